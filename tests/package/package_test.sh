#!/usr/bin/env bash
# The Debian package as a user who never ran scripts/start.sh gets it: `cpack -G DEB` in the build
# folder, the package's file list, lintian's verdict (no error, no warning), then the package
# unpacked with dpkg -x into a scratch root and run by a user of its own with a fresh home and no
# display (the window's language probe alone gets Qt's offscreen platform): the settings key is
# created, settings survive a restart, the log lands in the user's state folder, WMA sources decode
# through the libraries in /usr/lib/velmo, and the locale chooses the language of the menus.
# Usage: package_test.sh <build folder> <language probe>
set -euo pipefail

build=$1
probe=$2
key='HKLM\Software\Corvina\MP3 Encoder'

scratch=$(mktemp -d "${TMPDIR:-/tmp}/velmo-package.XXXXXX")
cleanup() {
  chmod -R u+w "$scratch" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
chmod 755 "$scratch"

failures=0
check() {  # check <what> <command…>: runs the command, counts a failure when it fails
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}
contains() { grep -qF -- "$2" <<<"$1"; }

# --- The package -------------------------------------------------------------------------------
# The tree was built before the tests run. CPack would first make the whole build again (its
# "preinstall" step, a make of every target that takes longer than the rest of this test and would
# rebuild binaries other tests are running); naming a generator without that step skips it.
if ! (cd "$build" && cpack -G DEB -B "$scratch/out" -D CPACK_CMAKE_GENERATOR=Ninja) >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "FAILED: cpack -G DEB" >&2
  exit 1
fi
deb=$(echo "$scratch"/out/velmo_*.deb)
[ -f "$deb" ] || { echo "FAILED: no package in $scratch/out" >&2; exit 1; }

files=$(dpkg-deb -c "$deb" | awk '{ sub(/^\./, "", $6); print $6 }')
check "no library in /usr/bin" bash -c '! grep -E "^/usr/bin/.*\.so" <<<"$1"' _ "$files"
check "every library in /usr/lib/velmo" bash -c '! grep -E "\.so" <<<"$1" | grep -v "^/usr/lib/velmo/lib[a-z-]*\.so$"' _ "$files"
for file in /usr/bin/velmo /usr/bin/velmo-reg /usr/lib/velmo/libvindra.so /usr/lib/velmo/libwmvcore.so /usr/lib/velmo/libvelmo-window.so \
            /usr/share/velmo/languages/fr.xml /usr/share/velmo/languages/de.xml \
            /usr/share/doc/velmo/copyright /usr/share/doc/velmo/changelog.Debian.gz \
            /usr/share/man/man1/velmo.1.gz /usr/share/man/man1/velmo-reg.1.gz; do
  check "the package holds $file" grep -qxF "$file" <<<"$files"
done
check "no language chosen at packaging time" bash -c '! grep -q "language\.xml$" <<<"$1"' _ "$files"
depends=$(dpkg-deb -f "$deb" Depends)
# What the binaries link (dpkg-shlibdeps), plus the SVG plugins that read the window's icon.
for package in "libsndfile1 " "libmp3lame0 " "libqt6widgets6 " "libqt6xml6 " libqt6svg6 \
               libavformat libavcodec libswresample libavutil; do
  check "the package depends on $package" contains "$depends" "$package"
done
check "a long description" bash -c '[ "$(dpkg-deb -f "$1" Description | wc -l)" -gt 3 ]' _ "$deb"

if lintian --fail-on error,warning "$deb" >"$scratch/lintian.log" 2>&1; then
  echo "ok: lintian reports no error and no warning"
else
  cat "$scratch/lintian.log" >&2
  echo "FAILED: lintian" >&2
  failures=$((failures + 1))
fi

# --- Installed for a user ----------------------------------------------------------------------
root=$scratch/root
dpkg -x "$deb" "$root"
home=$scratch/home
work=$scratch/work
mkdir -p "$home/runtime" "$work"
chmod 700 "$home/runtime"

# Tests run as root, whom no permission stops: the program runs as an unused uid instead, for which
# the unpacked tree is as read-only as /usr. Anyone else runs it as themselves over a tree made
# read-only.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  uid=64000
  while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do uid=$((uid + 1)); done
  chown -R "$uid:$uid" "$home" "$work"
  as_user=(setpriv --reuid="$uid" --regid="$uid" --clear-groups)
else
  chmod -R a-w "$root"
fi
# A fresh environment, but a sanitizer build keeps the options the suite runs it with.
kept=()
for variable in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS; do
  [ -z "${!variable:-}" ] || kept+=("$variable=${!variable}")
done
# No display and no toolkit platform, as on a server: each step names the platform it needs.
run() {  # run [VARIABLE=value…] <program> <arguments…>, as the user, in the work folder
  (cd "$work" && "${as_user[@]}" env -i HOME="$home" PATH=/usr/bin:/bin \
    XDG_RUNTIME_DIR="$home/runtime" "${kept[@]}" "$@")
}
velmo=$root/usr/bin/velmo
velmo_reg=$root/usr/bin/velmo-reg

# Small sources made here: two tones, a WMA file and a file no reader takes.
sox -n -r 44100 -c 2 "$work/first.wav" synth 1 sine 440
sox -n -r 22050 -c 1 "$work/second.wav" synth 1 sine 660
ffmpeg -loglevel error -f lavfi -i sine=d=1 -c:a wmav2 "$work/voice.wma"
head -c 4096 /dev/urandom >"$work/broken.wav"
[ -z "${as_user[*]}" ] || chown "$uid:$uid" "$work"/*

check "no settings hive before the first start" test ! -e "$home/.config/velmo/registry.json"
set +e
run "$velmo" --encode --exit first.wav voice.wma broken.wav >"$scratch/first-run.log" 2>&1
first_exit=$?
set -e
check "the first run fails for the broken source only (exit 1)" test "$first_exit" -eq 1
check "the WAV source became an MP3" test -s "$work/first.mp3"
check "the WMA source became an MP3 (libraries found in /usr/lib/velmo)" test -s "$work/voice.mp3"
default=$(run "$velmo_reg" query "$key" /ve || true)
check "the first start created the key naming the installation folder" \
  contains "$default" "REG_SZ    $root/usr/share/velmo"
log=$home/.local/state/velmo/velmo.log
check "the log is in the state folder" grep -q "broken.wav" "$log"
check "the state folder is the user's own" test "$(stat -c %a "$home/.local/state/velmo")" = 700
check "no log in the current folder" test ! -e "$work/velmo.log"
check "no log in the installation folder" test ! -e "$root/usr/share/velmo/velmo.log"
check "standard error names the failed source in one line" grep -qE "^velmo: .*broken.wav: " "$scratch/first-run.log"

set +e
run "$velmo" second.wav >"$scratch/no-display.log" 2>&1
no_display_exit=$?
set -e
check "a start that needs a window without a display ends with 2" test "$no_display_exit" -eq 2
check "and says so in one line" test "$(wc -l <"$scratch/no-display.log")" -eq 1
check "help comes without a display" contains "$(run "$velmo" --help)" "--encode"

# Values read at start-up and written back at shutdown: what the first run could not have chosen.
run "$velmo_reg" add "$key" /v MWidth /t REG_DWORD /d 777 /f >/dev/null
run "$velmo_reg" add "$key" /v Column0 /t REG_DWORD /d 140 /f >/dev/null
check "a second run succeeds" run "$velmo" --encode --exit second.wav >"$scratch/second-run.log" 2>&1
check "the window width survives the restart" contains "$(run "$velmo_reg" query "$key" /v MWidth)" "0x309"
check "a column width survives the restart" contains "$(run "$velmo_reg" query "$key" /v Column0)" "0x8c"

# --- Language at run time ----------------------------------------------------------------------
menus() { run QT_QPA_PLATFORM=offscreen "$@" "$probe" 2>/dev/null || true; }
check "LANG=fr_FR.UTF-8 gives the French menus" contains "$(menus LANG=fr_FR.UTF-8)" "File1: Fichier"
check "LANG=de_DE.UTF-8 gives the German menus" contains "$(menus LANG=de_DE.UTF-8)" "File1: Datei"
check "LC_MESSAGES comes before LANG" contains "$(menus LC_MESSAGES=de_DE.UTF-8 LANG=fr_FR.UTF-8)" "File1: Datei"
check "the C locale keeps English" contains "$(menus LC_ALL=C LANG=fr_FR.UTF-8)" "File1: File"
chmod u+w "$root/usr/share/velmo"
cp "$root/usr/share/velmo/languages/de.xml" "$root/usr/share/velmo/language.xml"
check "language.xml in the installation folder comes before the locale" \
  contains "$(menus LANG=fr_FR.UTF-8)" "File1: Datei"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed; the runs said:" >&2
  cat "$scratch/first-run.log" "$scratch/second-run.log" >&2
  exit 1
fi
echo "every check passed"
