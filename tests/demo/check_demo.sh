#!/usr/bin/env bash
# tools/demo.sh run twice on a build folder whose program is a stand-in
# (the simulator is the real one, its rig window offscreen): both runs get
# the same settings and record folders, BUILD_DIR/demo/config and data,
# apart from the user's own, and ports of its own; what the first run
# stored the second finds; the folder is printed at start; its file dialogs
# start in its own BUILD_DIR/demo/documents; a record an earlier demo kept
# in BUILD_DIR/demo-data moves in. Then a third run with the real program:
# the chain check the demo prints finds its record whole, and names the row
# an edit with sqlite3 changed.
#   check_demo.sh DEMO_SH VKR_SIM VKR_PROGRAM
set -euo pipefail
USAGE="usage: check_demo.sh DEMO_SH VKR_SIM VKR_PROGRAM"
DEMO_SH=${1:?$USAGE}
SIM=${2:?$USAGE}
PROGRAM=${3:?$USAGE}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vkr-demo-check.XXXXXX")
# The real program's demo, while it runs: never left behind.
APP= DEMO_PID=
ours() { [ "$(readlink -f "/proc/$1/exe" 2>/dev/null)" = "$(readlink -f "$PROGRAM")" ]; }
cleanup() {
  if [ -n "$APP" ] && ours "$APP"; then kill -KILL "$APP" 2>/dev/null || true; fi
  if [ -n "$DEMO_PID" ] && [ -z "$APP" ]; then
    for child in $(pgrep -P "$DEMO_PID" || true); do kill -KILL "$child" 2>/dev/null || true; done
  fi
  [ -n "$DEMO_PID" ] && wait "$DEMO_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM
fail() { echo "check_demo: $*" >&2; exit 1; }

BUILD=$WORK/build
mkdir -p "$BUILD/src" "$BUILD/sim" "$BUILD/demo-data/vkr7k4-flowmatch" "$WORK/home/.config"
ln -s "$SIM" "$BUILD/sim/vkr-sim"
echo "an earlier demo's record" >"$BUILD/demo-data/vkr7k4-flowmatch/record.sqlite"
# The user's own folders, which the demo must leave alone, its documents
# folder among them.
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/home/.config XDG_DATA_HOME=$WORK/home/.local/share
echo 'XDG_DOCUMENTS_DIR="$HOME/Dokumente"' >"$XDG_CONFIG_HOME/user-dirs.dirs"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The program: says where it keeps things and that its ports are there,
# reads back what the first run stored, stores the reference meter.
cat >"$BUILD/src/vkr7k4-flowmatch" <<'STUB'
#!/bin/sh
[ -e "$VKR7K4_COM1" ] && [ -e "$VKR7K4_COM2" ] || { echo "no ports"; exit 3; }
echo "ports: only named $VKR7K4_ONLY_NAMED_PORTS, folder $(stat -c %a "$(dirname "$(dirname "$VKR7K4_COM1")")"), devices $(stat -L -c %a "$VKR7K4_COM1") $(stat -L -c %a "$VKR7K4_COM2")"
echo "config=$XDG_CONFIG_HOME data=$XDG_DATA_HOME"
cat "$XDG_CONFIG_HOME/7K4 Quernvale.conf" 2>/dev/null || echo "no settings"
grep -H . "$XDG_CONFIG_HOME/user-dirs.dirs"
printf '[Record]\nMeterSerial=M-0815\n' >"$XDG_CONFIG_HOME/7K4 Quernvale.conf"
STUB
chmod +x "$BUILD/src/vkr7k4-flowmatch"

FIRST=$("$DEMO_SH" "$BUILD" 2>"$WORK/first.err" </dev/null) || { cat "$WORK/first.err" >&2; fail "the first demo failed"; }
SECOND=$("$DEMO_SH" "$BUILD" 2>"$WORK/second.err" </dev/null) || { cat "$WORK/second.err" >&2; fail "the second demo failed"; }

WHERE="config=$BUILD/demo/config data=$BUILD/demo/data"
grep -qxF "$WHERE" <<<"$FIRST" || fail "the first demo's folders: $FIRST"
grep -qxF "$WHERE" <<<"$SECOND" || fail "the second demo's folders: $SECOND"
grep -qxF "no settings" <<<"$FIRST" || fail "the first demo found settings: $FIRST"
# Its own ports: a private folder of links to devices of the user's alone,
# and nothing else opened.
grep -qxF "ports: only named 1, folder 700, devices 600 600" <<<"$FIRST" || fail "the demo's ports are not its own: $FIRST"
grep -qxF "MeterSerial=M-0815" <<<"$SECOND" || fail "the second demo lost the first's settings: $SECOND"
grep -qF "XDG_DOCUMENTS_DIR=\"$BUILD/demo/documents\"" <<<"$FIRST" ||
  fail "the demo's file dialogs do not start in its own folder: $FIRST"
[ -d "$BUILD/demo/documents" ] || fail "the demo's documents folder was not made"
[ ! -e "$HOME/Dokumente" ] || fail "the demo made the user's documents folder"
grep -qF "demo: settings and record in $BUILD/demo " "$WORK/first.err" || fail "the folder is not printed: $(cat "$WORK/first.err")"
grep -qF -- "--record $BUILD/demo/data/vkr7k4-flowmatch/record.sqlite --list-records" "$WORK/first.err" ||
  fail "the command line that lists the demo's sessions is not printed: $(cat "$WORK/first.err")"
[ "$(cat "$BUILD/demo/data/vkr7k4-flowmatch/record.sqlite")" = "an earlier demo's record" ] ||
  fail "the earlier demo's record did not move in"
[ ! -e "$BUILD/demo-data" ] || fail "the earlier demo's folder is still there"
# The user's own settings and data are untouched.
[ "$(ls -A "$XDG_CONFIG_HOME")" = "user-dirs.dirs" ] || fail "the user's settings folder changed: $(ls -A "$XDG_CONFIG_HOME")"
[ ! -e "$XDG_DATA_HOME" ] || fail "the demo wrote into the user's data folder"

# The real program on the demo's simulator, ended as a logout ends it once
# its session is in the record; then the chain check the demo printed.
rm -f "$BUILD/src/vkr7k4-flowmatch" "$BUILD/demo/data/vkr7k4-flowmatch/record.sqlite"
ln -s "$PROGRAM" "$BUILD/src/vkr7k4-flowmatch"
RECORD=$BUILD/demo/data/vkr7k4-flowmatch/record.sqlite
"$DEMO_SH" "$BUILD" 2>"$WORK/third.err" </dev/null >/dev/null &
DEMO_PID=$!
for _ in $(seq 600); do
  for child in $(pgrep -P "$DEMO_PID" || true); do ours "$child" && APP=$child; done
  [ -n "$APP" ] && [ "$(sqlite3 "$RECORD" "SELECT count(*) FROM sessions" 2>/dev/null || true)" = 1 ] && break
  sleep 0.1
done
[ -n "$APP" ] || fail "the real program did not start: $(cat "$WORK/third.err")"
kill -TERM "$APP"
wait "$DEMO_PID" || fail "the demo with the real program failed: $(cat "$WORK/third.err")"
DEMO_PID=
! ours "$APP" || fail "the real program did not end on SIGTERM"
VERIFY=$(sed -n "s/^demo: its record's chain: //p" "$WORK/third.err")
[ -n "$VERIFY" ] || fail "the demo did not print its chain check: $(cat "$WORK/third.err")"
OUT=$(env -u VKR7K4_RECORD_DB sh -c "$VERIFY" 2>&1) || fail "the chain check failed on the demo's record: $OUT"
grep -qE "the chain of [0-9]+ links is whole" <<<"$OUT" || fail "the chain check did not find the chain whole: $OUT"
sqlite3 "$RECORD" "UPDATE sessions SET technician = 'someone else'"
if OUT=$(env -u VKR7K4_RECORD_DB sh -c "$VERIFY" 2>&1); then fail "an edit with sqlite3 went unnoticed: $OUT"; fi
grep -qE "first change: sessions [^ ]+ was changed after link" <<<"$OUT" || fail "the edited row is not named: $OUT"
echo "check_demo: both demos kept their settings and record in $BUILD/demo; the real program's record's chain was checked"
