#!/bin/sh
# The dissector against a capture the tests make: tshark's decoded fields, packet by packet. The
# program reads a reply in pieces (SOH, LEN, the rest), so a reply is whole in the third packet
# after its request; the slow one in the fifth; NAK in the first.
# usage: check_dissector.sh MAKE_CAPTURE DISSECTOR
set -eu
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$1" "$dir/line.pcap"
tshark -X lua_script:"$2" -r "$dir/line.pcap" -T fields -E separator='|' -E aggregator=, \
    -e frame.number -e kr600.direction -e kr600.type -e kr600.seq -e kr600.cmd -e kr600.data \
    -e kr600.checksum_ok -e kr600.status.set -e kr600.partial > "$dir/got.txt" 2> "$dir/err.txt" || true
cat > "$dir/want.txt" <<'WANT'
1|0|request|0x20|62||1||
2|1|||||||1
3|1|||||||2
4|1|reply|0x20|62|13-12-26 10:00:00|1||
5|0|request|0x21|44|1,1|1||
6|1|NAK||||||
7|0|request|0x21|44|1,1|1||
8|1|||||||1
9|1|||||||2
10|1|reply|0x21|44||1||
11|0|request|0x22|62||1||
12|1|||||||1
13|1|||||||2
14|1|||||||3
15|1|||||||12
16|1|reply|0x22|62|13-12-26 10:00:01|1||
17|0|request|0x23|48|1;7394,1|1||
18|1|||||||1
19|1|||||||2
20|1|reply|0x23|48||1|GeneralError#|
WANT
if ! diff -u "$dir/want.txt" "$dir/got.txt"; then
    cat "$dir/err.txt" >&2
    exit 1
fi
# The protocol's tree names each frame's command.
tshark -X lua_script:"$2" -r "$dir/line.pcap" -V 2>/dev/null | grep -q "Command: Citanje datuma i vremena (62)"
echo "dissector: 20 packets decoded as expected"
