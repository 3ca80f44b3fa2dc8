#!/usr/bin/env bash
# The README's command lines, cut out of README.md and run as written, with its paths (~/Music,
# /srv/, /media/stick) moved into a folder of the test's: each must exit 0 and leave its outputs.
# Not run here:
#   bash scripts/start.sh  installs Debian packages and the program into /usr/local, and starts the
#                          window, which needs a display;
#   cpack -G DEB           builds the package (tests/package does);
#   the GNU parallel and Slurm recipes, which tests/cluster runs;
#   the "Build and run the tests" commands, which are this suite.
#   commands.sh BINDIR README
set -euo pipefail

bin=$(cd "$1" && pwd)
readme=$2
fail() { echo "FAILED: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An inline command of the README, quoted as `COMMAND`, found by its start.
inline() {
  local line
  line=$(grep -o "\`$1[^\`]*\`" "$readme" | head -n 1 | tr -d '`')
  [[ -n $line ]] || fail "README.md has no command starting with \"$1\""
  printf '%s\n' "$line"
}
# The indented block of the README's section whose heading is "## $1".
block() {
  awk -v heading="## $1" '
    $0 == heading { inside = 1; next }
    inside && /^## / { exit }
    inside && /^    / { print substr($0, 5); seen = 1; next }
    inside && seen && !/^    / { exit }' "$readme"
}
# Runs a README command in the folder given, its paths moved below the test's folder.
run() {
  local folder=$1 command=$2
  command=${command//\~\/Music/$work/Music}
  command=${command//\/srv\//$work/srv/}
  command=${command//\/media\/stick/$work/stick}
  echo "+ $command"
  (cd "$folder" && bash -euo pipefail -c "$command") || fail "exit $? from: $command"
}

# The library: WAVs in two album folders and a tagged one in a third with its cover and booklet, and
# a text file that is no audio.
music=$work/Music
for album in "Artist/Album 1" "Other/Live"; do
  mkdir -p "$music/$album"
  for track in 1 2; do
    sox -n -r 44100 -c 1 -b 16 "$music/$album/$track.wav" synth 0.3 sine $((track * 220))
  done
done
mkdir -p "$music/Band"
ffmpeg -v error -f lavfi -i sine=d=0.3 -metadata artist=Band -metadata album=Tour -metadata title=Opener \
  -metadata track=1 "$music/Band/1.wav"
ffmpeg -v error -f lavfi -i color=red:s=800x800 -frames:v 1 "$music/Band/cover.jpg"
echo "booklet" >"$music/Band/booklet.pdf"
echo "track list" >"$music/Artist/Album 1/notes.txt"
mkdir -p "$work/here" "$work/srv/mp3" "$work/stick"
sox -n -r 22050 -c 2 -b 16 "$work/here/extra.wav" synth 0.3 sine 440

wavs() { (cd "$music" && find . -name '*.wav'); }

export PATH="$bin:$PATH" HOME="$work/home" VELMO_REGISTRY="$work/registry.json"
mkdir -p "$HOME"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

run "$work/here" "$(inline 'velmo --help')" >"$work/help"
grep -q -- '--encode' "$work/help" || fail "velmo --help does not list --encode"

# A find -print0 list read from standard input, from the library's folder: its tree below -o.
run "$music" "$(inline 'find . -type f -print0 | velmo')"
wavs | while IFS= read -r wav; do
  [[ -s $work/srv/mp3/${wav%.wav}.mp3 ]] || fail "no MP3 of $wav below /srv/mp3"
done

# The copy for a phone: named by the pattern, the booklet copied beside the album's MP3s.
run "$work/here" "$(block 'A copy for a phone or a car stereo')"
[[ -s "$work/stick/Band/Tour/01 - Opener.mp3" ]] || fail "no Band/Tour/01 - Opener.mp3 on the stick"
[[ -s "$work/stick/Band/Tour/booklet.pdf" ]] || fail "the booklet was not copied to the stick"
# Last, as it writes into the library: every WAV gets its MP3 beside it, and so does the file named.
run "$work/here" "$(inline 'velmo --encode --exit ')"
wavs | while IFS= read -r wav; do
  [[ -s $music/${wav%.wav}.mp3 ]] || fail "no MP3 beside $wav"
done
[[ -s $work/here/extra.mp3 ]] || fail "no extra.mp3"
echo "every command ran"
