#!/usr/bin/env bash
# Builds the Debian package from a build tree, installs it into a scratch
# root whose package database is a copy of this machine's (so its
# dependencies are checked against what is really installed, and the
# machine itself is not touched), runs both programs from the installed
# paths, validates the desktop entry and the metainfo, and removes the
# package again.
#   check_package.sh BUILD_DIR VERSION
set -euo pipefail
BUILD=$(cd "${1:?usage: check_package.sh BUILD_DIR VERSION}" && pwd)
VERSION=${2:?usage: check_package.sh BUILD_DIR VERSION}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/vkr-package.XXXXXX")
trap 'rm -rf "$WORK"' EXIT INT TERM

fail() { echo "check_package: $*" >&2; exit 1; }
run_logged() {  # run_logged LOG cmd...: quiet unless it fails
  local log=$1; shift
  "$@" >"$log" 2>&1 || { cat "$log" >&2; fail "failed: $*"; }
}

run_logged "$WORK/cpack.log" cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$WORK/out"
DEBS=("$WORK"/out/*.deb)
[ ${#DEBS[@]} -eq 1 ] && [ -f "${DEBS[0]}" ] || fail "expected one .deb, found: ${DEBS[*]}"
DEB=${DEBS[0]}

# What the package holds and what it asks for.
CONTENTS=$(dpkg-deb -c "$DEB" | awk '{print $6}')
for f in ./usr/bin/vkr7k4-flowmatch ./usr/bin/vkr-sim ./usr/share/applications/vkr7k4-flowmatch.desktop \
  ./usr/share/icons/hicolor/scalable/apps/vkr7k4-flowmatch.svg \
  ./usr/share/metainfo/com.quernvale.vkr7k4_flowmatch.metainfo.xml \
  ./usr/share/doc/vkr7k4-flowmatch/copyright ./usr/share/doc/vkr7k4-flowmatch/changelog.gz \
  ./usr/share/man/man1/vkr7k4-flowmatch.1.gz ./usr/share/man/man1/vkr-sim.1.gz; do
  grep -qxF "$f" <<<"$CONTENTS" || fail "the package lacks $f"
done
if grep -E '^\./usr/(lib|include)/|/tst_|vkr-bench|vkr-screenshots' <<<"$CONTENTS"; then
  fail "the package holds files that are not for the user"
fi
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
# From the binaries (shlibdeps) and the drivers the record loads at run time.
for d in libqt6serialport6 libqt6widgets6 libc6 libqt6sql6-sqlite libqt6sql6-psql; do
  grep -qE "(^|, )$d( |,|$)" <<<"$DEPENDS" || fail "Depends lacks $d: $DEPENDS"
done
[ "$(dpkg-deb -f "$DEB" Version)" = "$VERSION" ] || fail "the package's version is $(dpkg-deb -f "$DEB" Version)"

ROOT="$WORK/root"
# A scratch root needs no superuser; dpkg asks for one unless told.
DPKG=(dpkg --root="$ROOT" --log=/dev/null)
[ "$(id -u)" -eq 0 ] || DPKG+=(--force-not-root)
ADMIN="$ROOT/var/lib/dpkg"
mkdir -p "$ADMIN/info" "$ADMIN/updates" "$ADMIN/triggers"
cp /var/lib/dpkg/status "$ADMIN/status"
: >"$ADMIN/available"
run_logged "$WORK/install.log" "${DPKG[@]}" -i "$DEB"
[ "$(dpkg-query --admindir="$ADMIN" -W -f='${Status}' vkr7k4-flowmatch)" = "install ok installed" ] ||
  fail "not installed after dpkg -i"

# Both programs from the installed paths, with the machine's libraries.
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data"
export XDG_RUNTIME_DIR="$WORK/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
for program in vkr7k4-flowmatch vkr-sim; do
  SHOWN=$(timeout 30 "$ROOT/usr/bin/$program" --version) || fail "$program --version failed"
  [ "$SHOWN" = "$program $VERSION" ] || fail "unexpected $program --version: $SHOWN"
  HELP=$(timeout 30 "$ROOT/usr/bin/$program" --help) || fail "$program --help failed"
  # Its manual page: read by man without a warning, of this version, and
  # naming every option --help offers.
  PAGE="$ROOT/usr/share/man/man1/$program.1.gz"
  WARNINGS=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$PAGE" 2>&1 >/dev/null) ||
    fail "man cannot read $program.1: $WARNINGS"
  [ -z "$WARNINGS" ] || fail "$program.1: $WARNINGS"
  zcat "$PAGE" | head -n 1 | grep -qF "\"$program $VERSION\"" || fail "$program.1 is not of version $VERSION"
  PAGE_TEXT=$(zcat "$PAGE" | sed 's/\\-/-/g')
  for option in $(grep -oE -- '--[a-z0-9-]+' <<<"$HELP" | sort -u); do
    grep -qF -- "$option" <<<"$PAGE_TEXT" || fail "$program.1 does not describe $option, which --help offers"
  done
done
HELP=$(timeout 30 "$ROOT/usr/bin/vkr-sim" --help) || fail "vkr-sim --help failed"
grep -q -- "--replay" <<<"$HELP" || fail "vkr-sim --help does not offer --replay: $HELP"
# The metainfo's release is the changelog's newest entry.
RELEASE=$(zcat "$ROOT/usr/share/doc/vkr7k4-flowmatch/changelog.gz" | sed -n 's/^ -- .*  \(.*\)$/\1/p' | head -n 1)
RELEASE_DAY=$(date -u -d "$RELEASE" +%Y-%m-%d) || fail "no date in the changelog: $RELEASE"
grep -qF "<release version=\"$VERSION\" date=\"$RELEASE_DAY\"/>" \
  "$ROOT/usr/share/metainfo/com.quernvale.vkr7k4_flowmatch.metainfo.xml" ||
  fail "the metainfo's release is not $VERSION of $RELEASE_DAY"
# Installed binaries must not look for anything in the build tree.
if readelf -d "$ROOT/usr/bin/vkr7k4-flowmatch" "$ROOT/usr/bin/vkr-sim" | grep -E 'R(UN)?PATH'; then
  fail "installed binaries carry a run path"
fi

# The qualification from the installed paths: every check passes, the
# installed files' hashes included; a file changed after installing fails
# exactly that check, and the exit status says so.
QUALIFIED=$(timeout 240 "$ROOT/usr/bin/vkr7k4-flowmatch" --qualify --output "$WORK/oq.pdf" 2>&1) ||
  fail "the installed program does not qualify: $QUALIFIED"
grep -q '^IQ-02  PASS' <<<"$QUALIFIED" || fail "the installed files were not checked: $QUALIFIED"
DESKTOP="$ROOT/usr/share/applications/vkr7k4-flowmatch.desktop"
cp "$DESKTOP" "$WORK/desktop.kept"
echo "# changed after installing" >>"$DESKTOP"
if CHANGED=$(timeout 240 "$ROOT/usr/bin/vkr7k4-flowmatch" --qualify --output "$WORK/oq-changed.pdf" 2>&1); then
  fail "a changed installed file passed the qualification: $CHANGED"
fi
[ "$(grep -c '^[IO]Q-[0-9]*  FAIL' <<<"$CHANGED")" = 1 ] && grep -q '^IQ-02  FAIL.*vkr7k4-flowmatch.desktop differs' <<<"$CHANGED" ||
  fail "a changed installed file did not fail IQ-02 alone: $CHANGED"
cp "$WORK/desktop.kept" "$DESKTOP"

run_logged "$WORK/desktop.log" desktop-file-validate "$ROOT/usr/share/applications/vkr7k4-flowmatch.desktop"
run_logged "$WORK/appstream.log" appstreamcli validate --no-net --explain \
  "$ROOT/usr/share/metainfo/com.quernvale.vkr7k4_flowmatch.metainfo.xml"

# Debian's own checks of the package: no error and no warning (what it
# reports only as information is explained in docs/developer-guide.md).
command -v lintian >/dev/null || fail "lintian is missing (./dev test installs it)"
run_logged "$WORK/lintian.log" lintian --fail-on error,warning "$DEB"

run_logged "$WORK/remove.log" "${DPKG[@]}" -r vkr7k4-flowmatch
LEFT=$(cd "$ROOT" && find usr -type f 2>/dev/null || true)
[ -z "$LEFT" ] || fail "files left after removal: $LEFT"
echo "check_package: $(basename "$DEB") installs, runs, validates and removes cleanly"
