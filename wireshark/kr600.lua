-- The KR600 fiscal printer's line protocol, for Wireshark and tshark.
--
-- Captures made by danovik (--capture, or the monitor's "Snimaj pcap") and by the relay of
-- danovik-cmd are pcap files of link type USER0 (147): one packet for every write to the line
-- and every read from it, led by one byte for the direction, 0 from the host to the printer and
-- 1 from the printer to the host. A frame may come over several reads; this dissector joins
-- them, in each direction, and shows each frame in the packet where it became whole.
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

local f = {
    direction = ProtoField.uint8("kr600.direction", "Direction", base.DEC,
                                 {[0] = "host to printer", [1] = "printer to host"}),
    type = ProtoField.string("kr600.type", "Frame"),
    len = ProtoField.uint8("kr600.len", "LEN", base.HEX),
    seq = ProtoField.uint8("kr600.seq", "SEQ", base.HEX),
    cmd = ProtoField.uint8("kr600.cmd", "Command", base.DEC, commands),
    data = ProtoField.string("kr600.data", "Data"),
    status = ProtoField.bytes("kr600.status", "Status"),
    set_bits = ProtoField.string("kr600.status.set", "Status bits set"),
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

local SOH, ETX, EOT, ENQ, NAK, SYN = 0x01, 0x03, 0x04, 0x05, 0x15, 0x16

-- Per direction, the bytes waiting to become a frame; per packet, the frames it completed.
local pending, completed = {}, {}

function kr600.init()
    pending = {[0] = "", [1] = ""}
    completed = {}
end

-- Cuts the whole frames off the front of the bytes of one direction: each is
-- {kind, bytes}, kind being "request", "reply", "NAK", "SYN" or "stray".
local function take_frames(way, bytes)
    local frames = {}
    while #bytes > 0 do
        local first = bytes:byte(1)
        if first ~= SOH then
            local kind = "stray"
            if way == 1 and first == NAK then kind = "NAK" end
            if way == 1 and first == SYN then kind = "SYN" end
            frames[#frames + 1] = {kind, bytes:sub(1, 1)}
            bytes = bytes:sub(2)
        else
            if #bytes < 2 then break end
            local len = bytes:byte(2)
            local size = way == 0 and (len - 0x24 + 10) or (len - 28 + 2)
            if size < 3 then
                frames[#frames + 1] = {"stray", bytes:sub(1, 1)}
                bytes = bytes:sub(2)
            else
                if #bytes < size then break end
                frames[#frames + 1] = {way == 0 and "request" or "reply", bytes:sub(1, size)}
                bytes = bytes:sub(size + 1)
            end
        end
    end
    return frames, bytes
end

local function hex_of(text)
    return (text:gsub(".", function(c) return string.format("%02X", c:byte()) end))
end

local function dissect_frame(kind, buffer, tree, pinfo)
    local t = tree:add(kr600, buffer(), "KR600 " .. kind)
    t:add(f.type, kind)
    if kind ~= "request" and kind ~= "reply" then
        return kind
    end
    local n = buffer:len()
    t:add(f.len, buffer(1, 1))
    t:add(f.seq, buffer(2, 1))
    t:add(f.cmd, buffer(3, 1))
    local cmd = buffer(3, 1):uint()
    local data_end = kind == "request" and n - 6 or n - 13
    if data_end > 4 then
        t:add(f.data, buffer(4, data_end - 4))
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
    local good = received == sum % 65536 and buffer(n - 1, 1):uint() == ETX and buffer(n - 6, 1):uint() == ENQ
    if kind == "reply" then
        good = good and buffer(n - 13, 1):uint() == EOT
        local status = t:add(f.status, buffer(n - 12, 6))
        local set = {}
        for b = 0, 5 do
            local value = buffer(n - 12 + b, 1):uint() % 64
            for i = 0, 5 do
                local on = math.floor(value / 2 ^ i) % 2 == 1
                status:add(bit_fields[b][i], buffer(n - 12 + b, 1), on)
                if on then set[#set + 1] = bit_names[b + 1][i + 1] end
            end
        end
        t:add(f.set_bits, table.concat(set, ", "))
    end
    t:add(f.checksum_ok, good)
    local name = commands[cmd] or "?"
    return string.format("%s SEQ 0x%02X %d %s%s", kind, buffer(2, 1):uint(), cmd, name,
                         good and "" or " [BAD CHECKSUM]")
end

function kr600.dissector(tvb, pinfo, tree)
    pinfo.cols.protocol = "KR600"
    local way = tvb(0, 1):uint()
    tree:add(f.direction, tvb(0, 1))
    if not pinfo.visited then
        local frames, rest = take_frames(way, pending[way] .. tvb:raw(1))
        pending[way] = rest
        completed[pinfo.number] = {frames = frames, partial = #rest}
    end
    local done = completed[pinfo.number]
    if not done then return end
    local info = {}
    for _, frame in ipairs(done.frames) do
        local bytes = ByteArray.new(hex_of(frame[2]))
        local buffer = bytes:tvb(frame[1] == "reply" and "KR600 reply" or "KR600 " .. frame[1])
        info[#info + 1] = dissect_frame(frame[1], buffer, tree, pinfo)
    end
    if done.partial > 0 then
        tree:add(f.partial, done.partial)
        info[#info + 1] = string.format("(%d bytes of a frame)", done.partial)
    end
    pinfo.cols.info = (way == 0 and "> " or "< ") .. table.concat(info, "; ")
end

local encaps = wtap_encaps or wtap
DissectorTable.get("wtap_encap"):add(encaps.USER0, kr600)
