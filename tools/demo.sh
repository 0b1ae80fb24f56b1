#!/usr/bin/env bash
# Starts the instrument simulator with its flow-rig window, then the program
# with both instruments on the simulator's ports. Closing the program stops
# the simulator.
#
# The demo keeps its settings and its calibration record in BUILD_DIR/demo
# (config/ and data/), from one demo to the next and apart from the user's
# own settings and record of real transmitters.
set -euo pipefail
BUILD=$(cd "${1:?usage: demo.sh BUILD_DIR}" && pwd)
DEMO=$BUILD/demo
RUN=$(mktemp -d "${TMPDIR:-/tmp}/vkr-demo.XXXXXX")
SIM_PID=
cleanup() {
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null
  rm -rf "$RUN"
}
trap cleanup EXIT INT TERM

mkdir -p "$DEMO/config" "$DEMO/data"
# Earlier demos kept their record in BUILD_DIR/demo-data.
if [ -d "$BUILD/demo-data" ] && [ -z "$(ls -A "$DEMO/data")" ]; then
  rmdir "$DEMO/data" && mv "$BUILD/demo-data" "$DEMO/data"
fi
# The file dialogs start in the documents folder, which user-dirs.dirs
# beside the settings names: the demo's own, so that its certificates and
# exports land beside its record and the user's folders stay as they are.
mkdir -p "$DEMO/documents"
printf 'XDG_DOCUMENTS_DIR="%s"\n' "$DEMO/documents" >"$DEMO/config/user-dirs.dirs"
echo "demo: settings and record in $DEMO (kept from one demo to the next; remove it to start afresh)" >&2

# The instruments' links live in a folder of this demo's own (mktemp makes
# it the user's alone), on pseudo-terminals only their owner may open, and
# the program opens nothing else: no other COMn, no stored mapping.
chmod 700 "$RUN"
"$BUILD/sim/vkr-sim" --rig --link-dir "$RUN/ports" --log "$RUN/sim.log" &
SIM_PID=$!
for _ in $(seq 100); do
  [ -e "$RUN/ports/COM1" ] && [ -e "$RUN/ports/COM2" ] && break
  kill -0 "$SIM_PID" 2>/dev/null || { echo "demo: the simulator did not start" >&2; exit 1; }
  sleep 0.05
done

echo "demo: VKR7K4 on $RUN/ports/COM1, VKR9M2 on $RUN/ports/COM2 (simulated)" >&2
echo "demo: its sessions: $BUILD/src/vkr7k4-flowmatch --record $DEMO/data/vkr7k4-flowmatch/record.sqlite --list-records" >&2
echo "demo: its record's chain: $BUILD/src/vkr7k4-flowmatch --record $DEMO/data/vkr7k4-flowmatch/record.sqlite --verify-record" >&2
export XDG_CONFIG_HOME="$DEMO/config" XDG_DATA_HOME="$DEMO/data"
export VKR7K4_COM1="$RUN/ports/COM1" VKR7K4_COM2="$RUN/ports/COM2" VKR7K4_ONLY_NAMED_PORTS=1
"$BUILD/src/vkr7k4-flowmatch"
