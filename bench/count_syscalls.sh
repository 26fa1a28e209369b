#!/bin/sh
# System calls per exchange of the program and of the minimal client, counted by strace on
# link_table --exchanges against kr600-sim in a process of its own (emulating no baud rate).
# The calls of a run without exchanges (start-up, open) are taken off.
# usage: bench/count_syscalls.sh [BUILD_DIR] [N]
set -eu
build=${1:-build}
n=${2:-1000}
out=$(mktemp -d)
"$build/sim/kr600-sim" > "$out/dev" &
sim=$!
trap 'kill $sim; rm -rf "$out"' EXIT
sleep 0.5
dev=$(cat "$out/dev")
calls() { # client count: the total of strace's summary
    strace -c -o "$out/summary" "$build/bench/link_table" --exchanges "$1" "$dev" "$2"
    awk '/^100.00/ { print $4 }' "$out/summary"
}
for client in program minimal; do
    base=$(calls $client 0)
    total=$(calls $client "$n")
    strace -c -o "$out/summary" "$build/bench/link_table" --exchanges $client "$dev" "$n"
    echo "$client: $(echo "scale=2; ($total - $base) / $n" | bc) system calls per exchange;" \
        "$(awk 'NR > 2 && $NF !~ /total|^-/ && $4 > '"$n"' / 2 { printf "%s %.2f  ", $NF, $4 / '"$n"' }' "$out/summary")"
done
