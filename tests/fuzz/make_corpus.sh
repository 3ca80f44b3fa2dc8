#!/usr/bin/env bash
# Regenerates the seeds in corpus/<what>/ with ffmpeg and the C compiler. Inputs that once crashed a
# target (named crash-*, timeout-*, oom-*) are kept: they are regression tests.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
corpus=$here/corpus
languages=$here/../../data/languages
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

reset() {
  mkdir -p "$corpus/$1"
  find "$corpus/$1" -type f -name 'seed-*' -delete
}
tone() {  # <seconds> <channels> <ffmpeg output options…> <file>
  local seconds=$1 channels=$2; shift 2
  ffmpeg -v error -y -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=$seconds" \
    -ac "$channels" -fflags +bitexact -flags:a +bitexact -map_metadata -1 "$@"
}

# Sound files of the kinds libsndfile reads.
reset sound_file
d=$corpus/sound_file
tone 0.05 1 -c:a pcm_s16le "$d/seed-mono16.wav"
tone 0.05 2 -c:a pcm_f32le "$d/seed-stereo-float.wav"
tone 0.03 6 -c:a pcm_s16le "$d/seed-six-channels.wav"
tone 0.05 2 -c:a pcm_s16be "$d/seed-stereo.aiff"
tone 0.05 1 -c:a pcm_mulaw -f au "$d/seed-mulaw.au"
tone 0.05 2 -c:a pcm_f64be -f au "$d/seed-double.au"
tone 0.02 1 -c:a flac "$d/seed-mono.flac"
tone 0.05 2 -c:a pcm_u8 -f w64 "$d/seed-u8.w64"
tone 0.05 1 -c:a pcm_s24le -f caf "$d/seed-24bit.caf"

# What FFmpeg reads beyond libsndfile's formats, lossy and lossless.
reset ffmpeg_source
d=$corpus/ffmpeg_source
tone 0.05 2 -c:a aac -b:a 32k "$d/seed-aac.m4a"
tone 0.05 1 -c:a alac "$d/seed-alac.m4a"
tone 0.05 2 -c:a wavpack "$d/seed-stereo.wv"
tone 0.05 1 -c:a tta "$d/seed-mono.tta"
tone 0.05 2 -c:a flac "$d/seed-flac.mka"
tone 0.05 1 -c:a libopus -b:a 16k "$d/seed-mono.opus"
tone 0.05 1 -c:a libmp3lame -b:a 32k "$d/seed-mono.mp3"
tone 0.05 2 -c:a mp2 -b:a 64k "$d/seed-stereo.mp2"
tone 0.05 6 -ar 48000 -c:a ac3 -b:a 96k "$d/seed-six-channels.ac3"

# The PCM path's canonical 44-byte header and 16-bit samples.
reset pcm_file
d=$corpus/pcm_file
tone 0.05 1 -c:a pcm_s16le "$d/seed-mono.wav"
tone 0.05 2 -c:a pcm_s16le "$d/seed-stereo.wav"
tone 0.02 5 -c:a pcm_s16le "$d/seed-five-channels.wav"

# ASF files with WMA audio and a few header attributes.
reset asf
d=$corpus/asf
tone 0.2 2 -c:a wmav2 -b:a 32k -metadata title=T -metadata artist=A -metadata album=B -metadata date=2001 \
  -metadata track=3 -metadata genre=G -f asf "$d/seed-stereo-tags.wma"
tone 0.2 1 -c:a wmav1 -b:a 24k -f asf "$d/seed-mono-wmav1.wma"

# Language files: the shipped ones and one with a collection and the stored variables.
reset language_file
d=$corpus/language_file
cp "$languages/fr.xml" "$d/seed-fr.xml"
cp "$languages/de.xml" "$d/seed-de.xml"
cat > "$d/seed-columns.xml" <<'XML'
<VelmoLanguage Language="xx">
  <Velmo Caption="X">
    <Components>
      <ListView Name="ListView1"><Columns><Item Caption="A" Width="90"/><Item Caption="B"/></Columns></ListView>
      <Action Name="EncodeAction" Caption="E" Hint="H"/>
    </Components>
    <XStoredVariables><Speed Value="S"/><ElapsedTime Value="E"/><EstimatedTime Value="T"/><ScanningDirInfoLocale Value="D"/></XStoredVariables>
  </Velmo>
  <PropertiesPopup Caption="P"><Components><CheckBox Name="CRCCheckBox" Caption="C" Checked="1"/></Components></PropertiesPopup>
</VelmoLanguage>
XML

# Hives: the installed key with values of each type, and odd entries.
reset registry_hive
d=$corpus/registry_hive
cat > "$d/seed-installed.json" <<'JSON'
{"HKEY_LOCAL_MACHINE\\Software\\Corvina\\MP3 Encoder": {"": {"type": "REG_SZ", "data": "/usr/share/velmo"},
 "Bitrate": {"type": "REG_DWORD", "data": 13}, "Dir": {"type": "REG_EXPAND_SZ", "data": "$HOME/music"}}}
JSON
cat > "$d/seed-odd.json" <<'JSON'
{"hklm\\software\\corvina\\mp3 encoder": {"bitrate": {"type": "REG_DWORD", "data": 4294967296},
 "": {"type": "REG_DWORD", "data": 1}, "x": {"type": "REG_SZ", "data": [1, {"a": null}]}, "y": 3},
 "HKEY_LOCAL_MACHINE": []}
JSON

# Tagged sources of each kind TagLib reads for us, one with a small front cover.
reset tags
d=$corpus/tags
tags=(-metadata title=T -metadata artist=A -metadata album=B -metadata album_artist=C -metadata track=2/9
      -metadata disc=1/2 -metadata date=2001 -metadata genre=G -metadata composer=K -metadata comment=M)
ffmpeg -v error -y -f lavfi -i "color=c=red:s=8x8:d=1" -frames:v 1 "$tmp/cover.png"
tone 0.02 1 -c:a flac "$tmp/plain.flac"
ffmpeg -v error -y -i "$tmp/plain.flac" -i "$tmp/cover.png" -map 0 -map 1 -c:a copy -c:v copy \
  -disposition:v attached_pic "${tags[@]}" -fflags +bitexact "$d/seed-cover.flac"
tone 0.02 1 -c:a pcm_s16le "${tags[@]}" -fflags -bitexact -flags:a -bitexact "$d/seed-info.wav"
tone 0.02 1 -c:a pcm_s16be -write_id3v2 1 "${tags[@]}" "$d/seed-id3.aiff"
tone 0.1 1 -c:a libvorbis "${tags[@]}" "$d/seed-vorbis.ogg"
tone 0.1 1 -c:a libopus -b:a 16k "${tags[@]}" "$d/seed-opus.opus"
tone 0.2 1 -c:a wmav2 -b:a 24k "${tags[@]}" -f asf "$d/seed-tags.wma"

# CUE sheets: one image with a hidden track, pregaps and every field; one file a track with a gap in
# the file before and a data track; and one in UTF-16 and one in Windows-1252.
reset cue_sheet
d=$corpus/cue_sheet
cat > "$d/seed-image.cue" <<'CUE'
REM GENRE "Jazz"
REM DATE 1959
REM DISCNUMBER 1
REM TOTALDISCS 2
REM COMMENT "ExactAudioCopy v1.6"
CATALOG 5099706431626
PERFORMER "Quintet"
SONGWRITER "Leader"
TITLE "Blue Album"
FILE "CD.wav" WAVE
  TRACK 01 AUDIO
    TITLE "So What"
    PERFORMER "Soloist"
    ISRC USSM15900113
    FLAGS DCP
    INDEX 01 00:03:00
  TRACK 02 AUDIO
    TITLE "Freddie"
    PREGAP 00:02:00
    INDEX 00 09:00:00
    INDEX 01 09:02:33
  TRACK 03 AUDIO
    INDEX 01 19:30:74
    POSTGAP 00:01:00
CUE
cat > "$d/seed-files.cue" <<'CUE'
FILE "01 - One.wav" WAVE
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 00 04:10:20
FILE "02 - Two.flac" WAVE
    INDEX 01 00:00:00
FILE 03 - Three.wav WAVE
  TRACK 03 AUDIO
    INDEX 00 00:00:00
    INDEX 01 00:01:50
FILE "data.bin" BINARY
  TRACK 04 MODE1/2352
    INDEX 01 00:00:00
CUE
printf 'TITLE "Caf\xc3\xa9"\nFILE "CD.wav" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n' \
  | iconv -f UTF-8 -t UTF-16 > "$d/seed-utf16.cue"
printf 'TITLE "\x93Caf\xe9\x94"\r\nFILE C:\\Rips\\CD.wav WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n' \
  > "$d/seed-cp1252.cue"

# ELF files with and without a version note, of both classes (the dictionary has the byte orders).
reset file_version
d=$corpus/file_version
cat > "$tmp/note.c" <<'C'
struct note { unsigned namesz, descsz, type; char name[8]; unsigned desc[2]; };
__attribute__((section(".note.velmo.version"), aligned(4), used))
static const struct note n = {6, 8, 1, "Velmo", {0x00000002u, 0x0000000bu}};
void _start(void) {}
C
cc -Os -c "$tmp/note.c" -o "$d/seed-note64.o"
cc -Os -nostdlib -static -Wl,--build-id=none -Wl,-z,noseparate-code -s "$tmp/note.c" -o "$d/seed-note64-exe"
objcopy -O elf32-x86-64 "$d/seed-note64.o" "$d/seed-note32.o"
printf 'not an ELF file\n' > "$d/seed-text"

ls -l "$corpus"/*
