#!/bin/sh
# The dissector against a capture the tests make (make_capture.cpp lists its exchanges): tshark's
# decoded fields, packet by packet. The program reads a reply in pieces (SOH, LEN, the rest), so a
# reply is whole in the third packet after its request; the slow one in the fifth; NAK in the
# first. Broken frames, a reply cut short, a stray 01 FF from the host, a bad direction byte, an
# empty packet and 64 KiB of noise each show as they should, with their expert notes, and never
# as a Lua error. Then a capture of every command the program names, with every status bit and
# every result, each shown by the names make_capture reads from the program: a dissector made
# from other names (an old build of it) fails.
# usage: check_dissector.sh MAKE_CAPTURE DISSECTOR
set -eu
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
# tshark with the dissector given and no other: the plugins and preferences in the home of whoever
# runs the tests are left out, and a dissector that fails to load (as it does beside another kr600
# in the system's plugin folder) fails the test, rather than leaving that one to decode.
export HOME="$dir" XDG_CONFIG_HOME="$dir/config"
decode() {
    tshark -X lua_script:"$dissector" "$@" 2> "$dir/err.txt" || true
    if grep -q "^tshark: " "$dir/err.txt"; then
        echo "tshark with $dissector:" >&2
        cat "$dir/err.txt" >&2
        exit 1
    fi
}
dissector=$2
"$1" "$dir/line.pcap"
decode -r "$dir/line.pcap" -T fields -E separator='|' -E aggregator=, \
    -e frame.number -e kr600.direction -e kr600.type -e kr600.count -e kr600.seq -e kr600.cmd -e kr600.data \
    -e kr600.status -e kr600.result -e kr600.checksum_ok -e kr600.partial -e _ws.col.Info \
    -e _ws.expert.message > "$dir/got.txt"
cat > "$dir/want.txt" <<'WANT'
1|0|request||0x20|62||||1||> request SEQ 0x20 62 Citanje datuma i vremena|
2|1|||||||||1|< (1 byte of a frame)|
3|1|||||||||2|< (2 bytes of a frame)|
4|1|reply||0x20|62|13-12-26 10:00:00|000000000000|0|1||< reply SEQ 0x20 62 Citanje datuma i vremena|
5|0|request||0x21|44|1,1|||1||> request SEQ 0x21 44 Pomeranje papira|
6|1|NAK|1||||||||< NAK|
7|0|request||0x21|44|1,1|||1||> request SEQ 0x21 44 Pomeranje papira|
8|1|||||||||1|< (1 byte of a frame)|
9|1|||||||||2|< (2 bytes of a frame)|
10|1|reply||0x21|44||000000000000|0|1||< reply SEQ 0x21 44 Pomeranje papira|
11|0|request||0x22|62||||1||> request SEQ 0x22 62 Citanje datuma i vremena|
12|1|||||||||1|< (1 byte of a frame)|
13|1|||||||||2|< (2 bytes of a frame)|
14|1|||||||||3|< (3 bytes of a frame)|
15|1|||||||||12|< (12 bytes of a frame)|
16|1|reply||0x22|62|13-12-26 10:00:01|000000000000|0|1||< reply SEQ 0x22 62 Citanje datuma i vremena|
17|0|request||0x23|48|1;7394,1|||1||> request SEQ 0x23 48 Otvaranje racuna|
18|1|||||||||1|< (1 byte of a frame)|
19|1|||||||||2|< (2 bytes of a frame)|
20|1|reply||0x23|48||200000000000|100|1||< reply SEQ 0x23 48 Otvaranje racuna [100 Greska 100!]|
21|0|request||0x24|62||||1||> request SEQ 0x24 62 Citanje datuma i vremena|
22|1|||||||||1|< (1 byte of a frame)|
23|1|||||||||2|< (2 bytes of a frame)|
24|1|||||||||32|< (32 bytes of a frame)|
25|0|reply cut short,request|32|0x24|62||||1||> reply cut short (32 bytes); request SEQ 0x24 62 Citanje datuma i vremena|The printer's reply stopped after 32 bytes: the host sent its next request
26|1|||||||||1|< (1 byte of a frame)|
27|1|||||||||2|< (2 bytes of a frame)|
28|1|reply||0x24|62|13-12-26 10:00:03|000000000000|0|1||< reply SEQ 0x24 62 Citanje datuma i vremena|
29|0|request||0x25|74||||1||> request SEQ 0x25 74 Citanje statusa|
30|1|||||||||1|< (1 byte of a frame)|
31|1|||||||||2|< (2 bytes of a frame)|
32|1|||||||||4|< (4 bytes of a frame)|
33|0|reply cut short,request|4|0x25|74||||1||> reply cut short (4 bytes); request SEQ 0x25 74 Citanje statusa|The printer's reply stopped after 4 bytes: the host sent its next request
34|1|||||||||1|< (1 byte of a frame)|
35|1|||||||||2|< (2 bytes of a frame)|
36|1|reply||0x25|74|0,0,0|000000000000|0|1||< reply SEQ 0x25 74 Citanje statusa|
37|0|stray|2||||||||> stray x2|2 bytes outside any frame: a broken frame (LEN 0xFF cannot be)
38|0|request||0x26|90|1|||1||> request SEQ 0x26 90 Diagnosticki podaci|
39|1|||||||||1|< (1 byte of a frame)|
40|1|||||||||2|< (2 bytes of a frame)|
41|1|reply||0x26|90|1.22SR,АГ001234|000000000030|0|1||< reply SEQ 0x26 90 Diagnosticki podaci|
42|0|request||0x27|74||||1||> request SEQ 0x27 74 Citanje statusa|
43|1|SYN|1||||||||< SYN|
44|1|SYN|1||||||||< SYN|
45|1|SYN|1||||||||< SYN|
46|1|||||||||1|< (1 byte of a frame)|
47|1|||||||||2|< (2 bytes of a frame)|
48|1|reply||0x27|74|0,0,0|000000000000|0|1||< reply SEQ 0x27 74 Citanje statusa|
49|0|request||0x28|62||||1||> request SEQ 0x28 62 Citanje datuma i vremena|
50|1|||||||||1|< (1 byte of a frame)|
51|1|stray|2||||||||< stray x2|2 bytes outside any frame: a broken frame (LEN 0x25 cannot be)
52|1|stray|9||||||||< stray x9|9 bytes outside any frame
53|0|request||0x28|62||||1||> request SEQ 0x28 62 Citanje datuma i vremena|
54|1|||||||||1|< (1 byte of a frame)|
55|1|||||||||2|< (2 bytes of a frame)|
56|1|reply||0x28|62|13-12-26 10:00:03|000000000000|0|1||< reply SEQ 0x28 62 Citanje datuma i vremena|
57|0|request||0x29|62||||1||> request SEQ 0x29 62 Citanje datuma i vremena|
58|1|||||||||1|< (1 byte of a frame)|
59|1|stray|2||||||||< stray x2|2 bytes outside any frame: a broken frame (LEN 0x1D cannot be)
60|2||||||||||direction byte 2|Direction byte 2: neither 0 nor 1
61|||||||||||empty packet|An empty packet: no direction byte
62|1|stray|65536||||||||< stray x65536|65536 bytes outside any frame: 241 broken frames (no EOT, ENQ or ETX where LEN 0x3C puts them; no EOT, ENQ or ETX where LEN 0x31 puts them; no EOT, ENQ or ETX where LEN 0x74 puts them; ...)
WANT
if ! diff -u "$dir/want.txt" "$dir/got.txt"; then
    cat "$dir/err.txt" >&2
    exit 1
fi
decode -r "$dir/line.pcap" -V > "$dir/tree.txt"
if grep -n "Lua Error" "$dir/tree.txt" >&2; then
    exit 1
fi
# The protocol's tree names each frame's command, and shows the status bytes masked beside them as
# sent.
grep -q "Command: Citanje datuma i vremena (62)" "$dir/tree.txt"
grep -q "Status: 000000000030 (as sent: 8080808080B0)" "$dir/tree.txt"

"$1" --every-command "$dir/names.pcap" "$dir/names-want.txt" "$dir/byte-names.txt"
decode -r "$dir/names.pcap" -Y kr600.cmd -T fields -E separator='|' -e _ws.col.Info -e kr600.status.set \
    > "$dir/names-got.txt"
if ! diff -u "$dir/names-want.txt" "$dir/names-got.txt"; then
    cat "$dir/err.txt" >&2
    exit 1
fi
decode -r "$dir/names.pcap" -V > "$dir/names-tree.txt"
while IFS= read -r name; do
    if ! grep -qF "$name: 0x" "$dir/names-tree.txt"; then
        echo "no status byte named \"$name\" in the decoded tree" >&2
        exit 1
    fi
done < "$dir/byte-names.txt"
echo "dissector: $(wc -l < "$dir/want.txt") packets decoded as expected;" \
    "$(grep -c '^> request' "$dir/names-want.txt") frames of every command named as the program names them"
