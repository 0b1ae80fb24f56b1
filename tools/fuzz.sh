#!/usr/bin/env bash
# Runs the parsers under libFuzzer for a bounded time.
#   tools/fuzz.sh BUILD_DIR [SECS]     (default 60 s)
# The corpus grows in BUILD_DIR/fuzz-corpus/<target> from run to run; a crash
# leaves its input in BUILD_DIR/fuzz-artifacts and makes this exit non-zero.
set -euo pipefail
build=${1:?usage: tools/fuzz.sh BUILD_DIR [SECS]}
secs=${2:-60}
case "$secs" in (*[!0-9]*|'') echo "fuzz.sh: SECS must be a whole number of seconds, not '$secs'" >&2; exit 2;; esac

build=$(cd "$build" && pwd)
target=fuzz_parsing
exe="$build/fuzz/$target"
[ -x "$exe" ] || { echo "fuzz.sh: $exe is missing (configure with CXX=clang++ -DVKR_FUZZ=ON and build)" >&2; exit 2; }

corpus="$build/fuzz-corpus/$target"
artifacts="$build/fuzz-artifacts"
mkdir -p "$corpus" "$artifacts"
# A few well-formed replies to start from, so the fuzzer begins on the
# instruments' own framing.
seed() { [ -e "$corpus/seed-$1" ] || printf '%b' "$2" >"$corpus/seed-$1"; }
seed echo-value '\x1b\x00!VE 30\r10000\r'
seed measure '\x1b\x00!M\r!M 0000   12345\r'
seed meter '\x52\x00   12.34      190.5000  m3/h\r\n'
seed number '\x1b\x00-  12.34e+5'
seed trickle '\x1b\x32!VE 03\r2\r'
seed late '\x1b\xc8!VE 03\r2\r'

echo "fuzz: $target for ${secs}s, corpus $corpus" >&2
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# -max_total_time bounds the run; a crash, a sanitizer report or a broken
# property ends it with a non-zero status.
cd "$artifacts"
"$exe" -max_total_time="$secs" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus"
