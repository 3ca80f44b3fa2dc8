#pragma once
// WMA and other ASF fixtures made with the ffmpeg command, and ffmpeg's own 16-bit decode of them.
// Each fixture is made once per build folder and then shared by every test process, so that the
// many small test processes stay fast; its name carries a digest of the ffmpeg arguments.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velmo::test {

// Runs `ffmpeg -v error -nostdin -y <arguments>`; throws with its output when it fails.
void RunFfmpeg(const QStringList& arguments);

// The folder that keeps the fixtures of this build.
QString WmaFixtureDir();

// An ASF file made by `ffmpeg <arguments> -f asf <file>`; name is a readable part of the file name.
QString MakeAsfFixture(const QString& name, const QStringList& ffmpegArguments);

// A wmav2 file of sine tones (a different pitch per channel). extra goes before the output,
// e.g. {"-metadata", "title=x"}.
QString ToneWma(int sampleRate, int channels, double seconds, const QStringList& extra = {});

// Stereo 44.1 kHz wmav2 of 3 s with a title, an author and an album (non-ASCII on purpose).
inline constexpr const char* kTaggedTitle = "Tïtle ☃ of the tone";
inline constexpr const char* kTaggedAuthor = "Åuthor";
inline constexpr const char* kTaggedAlbum = "Album №1";
QString TaggedStereoWma();

// Audio (stream 1, mono 22.05 kHz wmav2) then video (stream 2, 160x120 wmv2 at 10 frames/s), 2 s.
// The last output is the video, so the format block the library reports is a VIDEOINFOHEADER.
QString VideoWmv();
inline constexpr int kVideoFrameBytes = 160 * 120 * 3 / 2;  // one decoded 4:2:0 frame

// Two audio streams: mono 22.05 kHz for 1 s, then stereo 44.1 kHz for 1.5 s.
QString TwoAudioStreamWma();

// Six channels (5.1) of 16-bit PCM at 48 kHz in ASF, 0.5 s: its format block is a 40-byte
// WAVEFORMATEXTENSIBLE.
QString SixChannelPcmAsf();

// What `ffmpeg -i <path> <extra> -f s16le -acodec pcm_s16le` writes, e.g. extra {"-map", "0:a:1"}.
QByteArray FfmpegPcm(const QString& path, const QStringList& extra = {});

// A copy of a fixture cut to its first `size` bytes, or with `length` bytes from `offset` on
// replaced by a fixed garbage pattern.
QString TruncatedCopy(const QString& path, qint64 size);
QString CorruptedCopy(const QString& path, qint64 offset, qint64 length);

// Offset of the first data packet of an ASF file (just after the data object's header), -1 if none.
qint64 AsfFirstPacketOffset(const QString& path);

}  // namespace velmo::test
