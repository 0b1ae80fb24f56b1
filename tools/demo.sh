#!/usr/bin/env bash
# Starts the instrument simulator with its flow-rig window, then the program
# with both instruments on the simulator's ports. Closing the program stops
# the simulator.
set -euo pipefail
BUILD=${1:?usage: demo.sh BUILD_DIR}
RUN=$(mktemp -d "${TMPDIR:-/tmp}/vkr-demo.XXXXXX")
SIM_PID=
cleanup() {
  [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null && wait "$SIM_PID" 2>/dev/null
  rm -rf "$RUN"
}
trap cleanup EXIT INT TERM

"$BUILD/sim/vkr-sim" --rig --link-dir "$RUN/ports" --log "$RUN/sim.log" &
SIM_PID=$!
for _ in $(seq 100); do
  [ -e "$RUN/ports/COM1" ] && [ -e "$RUN/ports/COM2" ] && break
  kill -0 "$SIM_PID" 2>/dev/null || { echo "demo: the simulator did not start" >&2; exit 1; }
  sleep 0.05
done

echo "demo: VKR7K4 on $RUN/ports/COM1, VKR9M2 on $RUN/ports/COM2 (simulated)" >&2
# A settings folder of its own, so the demo starts on COM1 and COM2 and
# leaves the operator's stored choices alone.
export XDG_CONFIG_HOME="$RUN/config"
# The demo's calibration record stays beside the build, from one demo to the
# next, apart from the user's own record of real transmitters.
export XDG_DATA_HOME="$BUILD/demo-data"
export VKR7K4_COM1="$RUN/ports/COM1" VKR7K4_COM2="$RUN/ports/COM2"
"$BUILD/src/vkr7k4-flowmatch"
