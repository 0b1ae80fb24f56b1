#!/usr/bin/env bash
# The guides' pictures: the real window, driven through the work order
# against the simulated instruments, on a virtual X display of its own; and
# the pages of the certificate of the session it recorded and the first page
# of the qualification's report, made by the program's own command line and
# rendered by pdftoppm.
#   tools/screenshots.sh BUILD_DIR [--out DIR] [--pacing] [--offscreen]
# Writes docs/screenshots/*.png unless --out says otherwise. --offscreen uses
# Qt's offscreen platform instead of Xvfb (what the test suite does).
set -euo pipefail
BUILD=${1:?usage: screenshots.sh BUILD_DIR [--out DIR] [--pacing] [--offscreen]}
shift
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "$BUILD" && pwd)
OUT="$ROOT/docs/screenshots"
DRIVER_ARGS=()
OFFSCREEN=
while [ $# -gt 0 ]; do
  case "$1" in
    --out) OUT=${2:?--out takes a folder}; shift 2 ;;
    --pacing) DRIVER_ARGS+=(--pacing); shift ;;
    --offscreen) OFFSCREEN=1; shift ;;
    *) echo "screenshots: unknown argument $1" >&2; exit 2 ;;
  esac
done
DRIVER="$BUILD/tools/screenshots/vkr-screenshots"
[ -x "$DRIVER" ] || { echo "screenshots: $DRIVER is not built" >&2; exit 1; }

RUN=$(mktemp -d "${TMPDIR:-/tmp}/vkr-shots.XXXXXX")
trap 'rm -rf "$RUN"' EXIT INT TERM

# Settings and record folders of their own: the pictures never depend on, or
# touch, the operator's stored choices or calibration record.
export XDG_CONFIG_HOME="$RUN/config" XDG_DATA_HOME="$RUN/data" XDG_RUNTIME_DIR="$RUN/runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# The driver's session goes where the program keeps its record, so that the
# program's command line makes the certificate of it below.
DRIVER_ARGS+=(--record "$XDG_DATA_HOME/vkr7k4-flowmatch/record.sqlite")

if [ -n "$OFFSCREEN" ]; then
  QT_QPA_PLATFORM=offscreen "$DRIVER" --out "$RUN/pictures" "${DRIVER_ARGS[@]}" >/dev/null
else
  # xvfb-run -a takes a free display and gives it a cookie of its own; at
  # 96 dots per inch the fonts come out at the sizes the window asks for.
  xvfb-run -a -e "$RUN/xvfb.log" -s "-screen 0 1280x1024x24 -dpi 96 -nolisten tcp" \
    env QT_QPA_PLATFORM=xcb "$DRIVER" --out "$RUN/pictures" "${DRIVER_ARGS[@]}" >/dev/null ||
    { status=$?; cat "$RUN/xvfb.log" >&2 2>/dev/null || true; exit "$status"; }
fi

# The certificate of the session just driven: the newest in the record.
PROGRAM="$BUILD/src/vkr7k4-flowmatch"
ID=$("$PROGRAM" --list-records 2>/dev/null | awk -F'\t' 'NR == 2 { print $1 }' || true)
if [ -n "$ID" ]; then
  "$PROGRAM" --export-certificate "$ID" --output "$RUN/certificate.pdf" --paper A4 >/dev/null
  # The first page as certificate.png, the others as certificate-page-N.png.
  pdftoppm -png -r 80 -f 1 -l 1 -singlefile "$RUN/certificate.pdf" "$RUN/pictures/certificate"
  pdftoppm -png -r 80 -f 2 "$RUN/certificate.pdf" "$RUN/pages"
  for page in "$RUN"/pages-*.png; do
    [ -e "$page" ] || continue
    n=$(basename "$page" .png); n=${n##*-}; n=$((10#$n))
    mv "$page" "$RUN/pictures/certificate-page-$n.png"
  done
else
  echo "screenshots: the session left no calibration record; no certificate picture" >&2
fi

# The first page of the operational qualification's report, from the build.
"$PROGRAM" --qualify --output "$RUN/qualification.pdf" --paper A4 >/dev/null ||
  echo "screenshots: the qualification did not pass; its report is pictured as it stands" >&2
[ -f "$RUN/qualification.pdf" ] &&
  pdftoppm -png -r 80 -f 1 -l 1 -singlefile "$RUN/qualification.pdf" "$RUN/pictures/qualification-report"

mkdir -p "$OUT"
# Only the pixels go into the repository: no time stamps, so that pictures
# of an unchanged window stay byte for byte the same.
for png in "$RUN"/pictures/*.png; do
  convert "$png" -strip -define png:exclude-chunks=date,time "$OUT/$(basename "$png")"
  echo "$OUT/$(basename "$png")"
done
