-- The KR600 fiscal printer's line protocol, for Wireshark and tshark.
--
-- Captures made by danovik (--capture, or the monitor's "Snimaj pcap") and by the relay of
-- danovik-cmd are pcap files of link type USER0 (147): one packet for every write to the line
-- and every read from it, led by one byte for the direction, 0 from the host to the printer and
-- 1 from the printer to the host. A frame may come over several reads; this dissector joins
-- them, in each direction, and shows each frame in the packet where it became whole.
--
-- A broken frame ends where it breaks: after a LEN that cannot be, at a SOH where SEQ, CMD or a
-- byte of the frame's tail is due, or, when its fixed bytes (EOT, ENQ, ETX) are wrong once it is
-- whole by its LEN, at the next SOH inside it; decoding starts again there, and the bytes skipped
-- show as stray, with their count. A request from the host starts a new attempt: a reply still incomplete then was
-- cut short. Runs of stray bytes, of SYN and of NAK show as one item each, with their count.
--
--   request  SOH LEN SEQ CMD DATA 05 BCC BCC BCC BCC ETX              LEN = n + 0x24
--   reply    SOH LEN SEQ CMD DATA 04 S0..S5 05 BCC BCC BCC BCC ETX     LEN = m + 0x2B
--
-- Install: copy this file into ~/.local/lib/wireshark/plugins/ (or the package puts it in the
-- system's plugin folder); for one run: tshark -X lua_script:kr600.lua -r capture.pcap

local kr600 = Proto("kr600", "KR600 fiscal printer line")

local commands = {
    [35] = "Display dole", [39] = "Zatvaranje nefiskalnog racuna", [43] = "Linija zaglavlja",
    [44] = "Pomeranje papira", [45] = "Secenje papira", [47] = "Display gore",
    [48] = "Otvaranje racuna", [52] = "Prodaja artikla", [53] = "Placanje",
    [56] = "Zatvaranje racuna", [61] = "Upis datuma i vremena", [62] = "Citanje datuma i vremena",
    [64] = "Broj dnevnih izvestaja", [68] = "Preostali dnevni izvestaji", [69] = "Dnevni izvestaj",
    [71] = "Diagnostika stampaca", [72] = "Fiskalizacija", [74] = "Citanje statusa",
    [76] = "Status racuna", [79] = "Periodican izvestaj", [83] = "Poreske grupe",
    [90] = "Diagnosticki podaci", [91] = "Upis IBFM", [92] = "Potvrda IBFM",
    [97] = "Citanje poreskih stopa", [98] = "Upis PIB", [99] = "Citanje PIB",
    [103] = "Podaci o racunu", [106] = "Otvaranje fioke", [107] = "Artikli",
    [111] = "Artikli prodati u danu", [116] = "Citanje fiskalne memorije",
}

local bit_names = {
    {"#SyntaxError", "#InvalidCmd", "DateTime Not Set", "Display Not Conn", "#PrintingMech", "GeneralError#"},
    {"MathOverflow", "#ExecDisable", "#EmergencyClr", "#3 NotUsed", "#RamDestroyed", "CoverOpen"},
    {"#NoPaper", "PaperNearEnd", "NoPaperJrnl", "FiscReceiptOpen", "PapNearEndJrnl", "NonFiscOpen"},
    {"1-AutoCut", "Jrnl 100% height", "TransparentDsp", "Baud Low", "4 NotUsed", "5 NotUsed"},
    {"*FMWriteError", "1 NotUsed", "NoFModule", "FMem <50", "*FMemFull", "FMemAll*"},
    {"*FMemRO", "FMemFrmt", "*2 NotUsed", "IsFiscalized", "TaxProgramm", "SerialProgramm"},
}

local results = {
    [0] = "OK",
    [97] = "Povezite Display za kupca sa Stampacem!",
    [98] = "Nema JOURNAL papira!",
    [99] = "Nema BON papira!",
    [100] = "Greska 100!",
}

local f = {
    direction = ProtoField.uint8("kr600.direction", "Direction", base.DEC,
                                 {[0] = "host to printer", [1] = "printer to host"}),
    type = ProtoField.string("kr600.type", "Frame"),
    count = ProtoField.uint32("kr600.count", "Bytes"),
    len = ProtoField.uint8("kr600.len", "LEN", base.HEX),
    seq = ProtoField.uint8("kr600.seq", "SEQ", base.HEX),
    cmd = ProtoField.uint8("kr600.cmd", "Command", base.DEC, commands),
    data = ProtoField.string("kr600.data", "Data"),
    status = ProtoField.string("kr600.status", "Status"),
    status_raw = ProtoField.bytes("kr600.status.raw", "Status as sent"),
    set_bits = ProtoField.string("kr600.status.set", "Status bits set"),
    result = ProtoField.uint8("kr600.result", "Result", base.DEC, results),
    checksum = ProtoField.uint16("kr600.checksum", "Checksum", base.HEX),
    checksum_ok = ProtoField.bool("kr600.checksum_ok", "Checksum good"),
    partial = ProtoField.uint16("kr600.partial", "Bytes of a frame still coming"),
}
local bit_fields = {}
for b = 0, 5 do
    bit_fields[b] = {}
    for i = 0, 5 do
        local field = ProtoField.bool(string.format("kr600.status.b%d.%d", b, i),
                                      string.format("%d.%d %s", b, i, bit_names[b + 1][i + 1]))
        bit_fields[b][i] = field
        f["bit" .. b .. i] = field
    end
end
kr600.fields = f

local e = {
    broken = ProtoExpert.new("kr600.broken", "Broken frame", expert.group.MALFORMED, expert.severity.ERROR),
    stray = ProtoExpert.new("kr600.stray", "Bytes outside any frame", expert.group.PROTOCOL, expert.severity.WARN),
    cut = ProtoExpert.new("kr600.cut_short", "Reply cut short", expert.group.SEQUENCE, expert.severity.WARN),
    checksum = ProtoExpert.new("kr600.bad_checksum", "Bad checksum", expert.group.CHECKSUM, expert.severity.ERROR),
    packet = ProtoExpert.new("kr600.bad_packet", "Malformed packet", expert.group.MALFORMED, expert.severity.ERROR),
}
kr600.experts = {e.broken, e.stray, e.cut, e.checksum, e.packet}

local SOH, ETX, EOT, ENQ, NAK, SYN = 0x01, 0x03, 0x04, 0x05, 0x15, 0x16
local MAX_REQUEST_LEN = 0x24 + 204

-- Per direction, the bytes of a frame still coming; per packet, what it completed.
local pending, completed = {}, {}

function kr600.init()
    pending = {[0] = "", [1] = ""}
    completed = {}
end

local function next_soh(bytes, from)
    return bytes:find("\1", from, true) or #bytes + 1
end

-- Why a frame broke, from the values scan gives; made only for the few notes shown.
local function why_broken(why, a, b)
    if why == "len" then return string.format("LEN 0x%02X cannot be", a) end
    if why == "soh" then return string.format("SOH at byte %d of %d", a, b) end
    return string.format("no EOT, ENQ or ETX where LEN 0x%02X puts them", a)
end

-- What the bytes from the SOH at position at hold: "frame" and its size, "broken" with the
-- bytes to skip and why, or "more". A frame whose LEN cannot be ends after its LEN; one with a
-- SOH where SEQ, CMD or a byte of its tail is due ends at that SOH; one whole by its LEN with
-- wrong fixed bytes ends at the next SOH inside it, or at its end. The skip never looks past the
-- broken frame, so what follows reads the same however the packets cut it.
local function scan(bytes, at, reply)
    local n = #bytes - at + 1
    if n < 2 then return "more" end
    local len = bytes:byte(at + 1)
    local possible
    if reply then
        possible = len >= 0x2B
    else
        possible = len >= 0x24 and len <= MAX_REQUEST_LEN
    end
    if not possible then
        return "broken", math.min(next_soh(bytes, at + 1), at + 2) - at, "len", len
    end
    local size = reply and len - 28 + 2 or len - 0x24 + 10
    -- SEQ, CMD and the tail are never SOH: a SOH there is the next frame's.
    local tail = size - (reply and 13 or 6)
    local p = 2
    while p < n and p < size do
        if bytes:byte(at + p) == SOH then
            return "broken", p, "soh", p + 1, size
        end
        p = p == 3 and tail or p + 1
    end
    if n < size then return "more" end
    local function at_end(back) return bytes:byte(at + size - back) end
    if at_end(1) ~= ETX or at_end(6) ~= ENQ or (reply and at_end(13) ~= EOT) then
        return "broken", math.min(next_soh(bytes, at + 1), at + size) - at, "layout", len
    end
    return "frame", size
end

-- Cuts what it can off the front of one direction's bytes: whole frames ({kind, bytes}) and runs
-- of NAK, SYN and stray bytes ({kind, count, why}); returns them and the bytes of a frame still
-- coming. Every step moves on by at least one byte and looks at a bounded part of the rest.
local function take_frames(way, bytes)
    local items = {}
    local function run(kind, count, why, a, b)
        local last = items[#items]
        if last and last.kind == kind and last.count then
            last.count = last.count + count
        else
            last = {kind = kind, count = count, why = {}}
            items[#items + 1] = last
        end
        if why then
            last.broken = (last.broken or 0) + 1
            if #last.why < 3 then
                local text = why_broken(why, a, b)
                if last.why[#last.why] ~= text then last.why[#last.why + 1] = text end
            end
        end
    end
    local at, n = 1, #bytes
    while at <= n do
        local first = bytes:byte(at)
        if first == SOH then
            local what, size, why, a, b = scan(bytes, at, way == 1)
            if what == "more" then break end
            if what == "broken" then
                run("stray", size, why, a, b)
            else
                items[#items + 1] = {kind = way == 0 and "request" or "reply", bytes = bytes:sub(at, at + size - 1)}
            end
            at = at + size
        elseif way == 1 and first == NAK then
            local _, last = bytes:find("^\21+", at)
            run("NAK", last - at + 1)
            at = last + 1
        elseif way == 1 and first == SYN then
            local _, last = bytes:find("^\22+", at)
            run("SYN", last - at + 1)
            at = last + 1
        else
            local stop = (way == 1 and bytes:find("[\1\21\22]", at) or bytes:find("\1", at, true)) or n + 1
            run("stray", stop - at)
            at = stop
        end
    end
    return items, bytes:sub(at)
end

local function hex_of(text)
    return (text:gsub(".", function(c) return string.format("%02X", c:byte()) end))
end

-- The bytes 0x80 to 0xBF of Windows-1251; 0xC0 to 0xFF are U+0410 to U+044F in order.
local cp1251 = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
}

local function utf8_of(cp)
    if cp < 0x80 then return string.char(cp) end
    if cp < 0x800 then return string.char(0xC0 + math.floor(cp / 64), 0x80 + cp % 64) end
    return string.char(0xE0 + math.floor(cp / 4096), 0x80 + math.floor(cp / 64) % 64, 0x80 + cp % 64)
end

local function text_of(bytes)
    return (bytes:gsub("[\128-\255]", function(c)
        local b = c:byte()
        return utf8_of(b >= 0xC0 and 0x0410 + b - 0xC0 or cp1251[b - 0x80 + 1])
    end))
end

local function dissect_frame(kind, buffer, tree)
    local t = tree:add(kr600, buffer(), "KR600 " .. kind)
    t:add(f.type, kind)
    local n = buffer:len()
    t:add(f.len, buffer(1, 1))
    t:add(f.seq, buffer(2, 1))
    t:add(f.cmd, buffer(3, 1))
    local cmd = buffer(3, 1):uint()
    local data_end = kind == "request" and n - 6 or n - 13
    if data_end > 4 then
        t:add(f.data, buffer(4, data_end - 4), text_of(buffer(4, data_end - 4):raw()))
    else
        t:add(f.data, "")
    end
    local sum = 0
    for i = 1, n - 6 do
        sum = sum + buffer(i, 1):uint()
    end
    local received = 0
    for i = n - 5, n - 2 do
        received = received * 16 + (buffer(i, 1):uint() % 16)
    end
    t:add(f.checksum, buffer(n - 5, 4), received)
    local good = received == sum % 65536
    local result
    if kind == "reply" then
        -- Each status byte is sent with bit 7 set; its low six bits are the flags, as the
        -- program and its monitor show them.
        local masked, set, bits = {}, {}, {}
        for b = 0, 5 do
            local value = buffer(n - 12 + b, 1):uint() % 64
            masked[#masked + 1] = string.format("%02X", value)
            bits[b] = function(i) return math.floor(value / 2 ^ i) % 2 == 1 end
        end
        local status = t:add(f.status, buffer(n - 12, 6), table.concat(masked))
        status:append_text(" (as sent: " .. hex_of(buffer(n - 12, 6):raw()) .. ")")
        status:add(f.status_raw, buffer(n - 12, 6))
        for b = 0, 5 do
            for i = 0, 5 do
                status:add(bit_fields[b][i], buffer(n - 12 + b, 1), bits[b](i))
                if bits[b](i) then set[#set + 1] = bit_names[b + 1][i + 1] end
            end
        end
        t:add(f.set_bits, table.concat(set, ", "))
        if good then
            if bits[2](0) then
                result = bits[2](2) and 98 or 99
            elseif bits[0](5) then
                result = bits[0](3) and 97 or 100
            else
                result = 0
            end
            t:add(f.result, result)
        end
    end
    local check = t:add(f.checksum_ok, good)
    if not good then
        check:add_proto_expert_info(e.checksum, string.format("Checksum 0x%04X, the bytes sum to 0x%04X", received, sum % 65536))
    end
    local name = commands[cmd] or "?"
    local text = string.format("%s SEQ 0x%02X %d %s", kind, buffer(2, 1):uint(), cmd, name)
    if not good then
        text = text .. " [BAD CHECKSUM]"
    elseif result and result ~= 0 then
        text = text .. string.format(" [%d %s]", result, results[result])
    end
    return text
end

local function plural(count, one)
    return string.format("%d %s%s", count, one, count == 1 and "" or "s")
end

local function dissect_run(item, tree)
    local t = tree:add(kr600, "KR600 " .. item.kind)
    t:add(f.type, item.kind)
    t:add(f.count, item.count)
    if item.kind == "stray" then
        local note = plural(item.count, "byte") .. " outside any frame"
        if item.broken then
            note = string.format("%s: %s (%s%s)", note, item.broken == 1 and "a broken frame" or item.broken .. " broken frames",
                                 table.concat(item.why, "; "), #item.why < item.broken and "; ..." or "")
        end
        t:add_proto_expert_info(item.broken and e.broken or e.stray, note)
    elseif item.kind == "reply cut short" then
        t:add_proto_expert_info(e.cut, "The printer's reply stopped after " .. plural(item.count, "byte") ..
                                ": the host sent its next request")
        return string.format("%s (%s)", item.kind, plural(item.count, "byte"))
    end
    return item.count == 1 and item.kind or string.format("%s x%d", item.kind, item.count)
end

function kr600.dissector(tvb, pinfo, tree)
    pinfo.cols.protocol = "KR600"
    if tvb:len() == 0 then
        tree:add(kr600, "KR600"):add_proto_expert_info(e.packet, "An empty packet: no direction byte")
        pinfo.cols.info = "empty packet"
        return
    end
    local way = tvb(0, 1):uint()
    local direction = tree:add(f.direction, tvb(0, 1))
    if way > 1 then
        direction:add_proto_expert_info(e.packet, string.format("Direction byte %d: neither 0 nor 1", way))
        pinfo.cols.info = string.format("direction byte %d", way)
        return
    end
    if not pinfo.visited then
        local items, rest = take_frames(way, pending[way] .. (tvb:len() > 1 and tvb:raw(1) or ""))
        pending[way] = rest
        -- A request from the host starts a new attempt: the printer's frame still coming was
        -- cut short, and its bytes go.
        for i, item in ipairs(items) do
            if item.kind == "request" then
                if #pending[1] > 0 then
                    table.insert(items, i, {kind = "reply cut short", count = #pending[1], why = {}})
                    pending[1] = ""
                end
                break
            end
        end
        completed[pinfo.number] = {items = items, partial = #rest}
    end
    local done = completed[pinfo.number]
    if not done then return end
    local info = {}
    for _, item in ipairs(done.items) do
        if item.bytes then
            local buffer = ByteArray.new(hex_of(item.bytes)):tvb("KR600 " .. item.kind)
            info[#info + 1] = dissect_frame(item.kind, buffer, tree)
        else
            info[#info + 1] = dissect_run(item, tree)
        end
    end
    if done.partial > 0 then
        tree:add(f.partial, done.partial)
        info[#info + 1] = string.format("(%s of a frame)", plural(done.partial, "byte"))
    end
    pinfo.cols.info = (way == 0 and "> " or "< ") .. table.concat(info, "; ")
end

local encaps = wtap_encaps or wtap
DissectorTable.get("wtap_encap"):add(encaps.USER0, kr600)
