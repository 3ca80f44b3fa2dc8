/*
 * Builds ASF test files with the ffmpeg command and derives cut, damaged and decoded versions from
 * them, each kept on disk under a name that tells how it was made. The tone, video and
 * multi-stream functions only put arguments together; MakeAsfFixture turns these into a path, and
 * Cached runs ffmpeg when nothing exists at that path yet. Derived files lie beside the file they
 * come from and pass through the same Cached step. The name is the whole cache key, so a file that
 * is already there is returned without a look at its contents.
 */
#include "tests/support/WmaFixtures.h"

#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>
#include <stdexcept>

namespace velmo::test {
namespace {

// The unit separator keeps argument boundaries in the hash: {"a b"} and {"a", "b"} give different
// digests. Twelve hex digits are 48 bits, which keeps file names short.
QString Digest(const QStringList& parts) {
  return QString::fromLatin1(
      QCryptographicHash::hash(parts.join('\x1f').toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

// Makes `target` by running make() on a private file beside it and renaming that into place, so
// that test processes running at the same time never see a half-written fixture.
template <class Make>
QString Cached(const QString& target, Make make) {
  // Two processes can both get past this check and make the fixture; the later rename then
  // replaces the earlier file.
  if (QFileInfo::exists(target)) return target;
  QTemporaryFile scratch(target + ".XXXXXX");
  scratch.setAutoRemove(true);
  if (!scratch.open()) throw std::runtime_error("cannot create " + target.toStdString());
  // The scratch file keeps its name after close(), so make() can open it by that name and fill it.
  // If make() throws, the destructor removes it.
  scratch.close();
  make(scratch.fileName());
  // std::rename replaces an existing target in one step, where QFile::rename would refuse. Both
  // names are in the same folder, so the move never crosses file systems.
  if (std::rename(QFile::encodeName(scratch.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
    throw std::runtime_error("cannot rename fixture " + target.toStdString());
  return target;
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
  return file.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    throw std::runtime_error("cannot write " + path.toStdString());
}

}  // namespace

void RunFfmpeg(const QStringList& arguments) {
  QByteArray output;
  QStringList all{"-v", "error", "-nostdin", "-y"};
  all << arguments;
  if (RunProgram("ffmpeg", all, &output) != 0)
    throw std::runtime_error("ffmpeg failed: " + all.join(' ').toStdString() + "\n" + output.toStdString());
}

QString WmaFixtureDir() {
  const QString dir = QDir(BinDir()).absoluteFilePath("../test-fixtures/wma");
  QDir().mkpath(dir);
  return QDir::cleanPath(dir);
}

QString MakeAsfFixture(const QString& name, const QStringList& ffmpegArguments) {
  // The digest covers only the caller's arguments, because the scratch name added below differs
  // from run to run. The scratch name ends in random letters, so ffmpeg can't tell the format from
  // it and needs "-f asf".
  const QString target = WmaFixtureDir() + "/" + name + "-" + Digest(ffmpegArguments) + ".asf";
  return Cached(target, [&](const QString& scratch) { RunFfmpeg(QStringList(ffmpegArguments) << "-f" << "asf" << scratch); });
}

QString ToneWma(int sampleRate, int channels, double seconds, const QStringList& extra) {
  QStringList tones;
  // Channel c sounds at 330 + 110 * c Hz: 330 for the first, 440 for the second. aevalsrc takes
  // one expression per channel, separated by '|'.
  for (int c = 0; c < channels; ++c) tones << QString("0.4*sin(%1*2*PI*t)").arg(330 + 110 * c);
  QStringList arguments{"-f", "lavfi", "-i",
                        QString("aevalsrc=exprs=%1:s=%2:d=%3").arg(tones.join('|')).arg(sampleRate).arg(seconds),
                        "-c:a", "wmav2"};
  // These land after the input, so ffmpeg reads them as output options. They change the digest but
  // not the readable part of the name.
  arguments << extra;
  return MakeAsfFixture(QString("tone-%1-%2ch").arg(sampleRate).arg(channels), arguments);
}

QString TaggedStereoWma() {
  return ToneWma(44100, 2, 3,
                 {"-metadata", QString("title=") + kTaggedTitle, "-metadata", QString("artist=") + kTaggedAuthor,
                  "-metadata", QString("album=") + kTaggedAlbum});
}

QString VideoWmv() {
  return MakeAsfFixture("video", {"-f", "lavfi", "-i", "aevalsrc=exprs=0.4*sin(440*2*PI*t):s=22050:d=2", "-f",
                                  "lavfi", "-i", "testsrc=size=160x120:rate=10:duration=2", "-map", "0:a", "-map",
                                  "1:v", "-c:a", "wmav2", "-c:v", "wmv2"});
}

QString TwoAudioStreamWma() {
  return MakeAsfFixture("two-audio", {"-f", "lavfi", "-i", "aevalsrc=exprs=0.4*sin(440*2*PI*t):s=22050:d=1", "-f",
                                      "lavfi", "-i",
                                      "aevalsrc=exprs=0.3*sin(550*2*PI*t)|0.3*sin(660*2*PI*t):s=44100:d=1.5", "-map",
                                      "0:a", "-map", "1:a", "-c:a", "wmav2"});
}

QString SixChannelPcmAsf() {
  return MakeAsfFixture("six-channels",
                        {"-f", "lavfi", "-i",
                         "aevalsrc=exprs=0.1*sin(200*2*PI*t)|0.1*sin(300*2*PI*t)|0.1*sin(400*2*PI*t)|"
                         "0.1*sin(500*2*PI*t)|0.1*sin(600*2*PI*t)|0.1*sin(700*2*PI*t):s=48000:d=0.5:c=5.1",
                         "-c:a", "pcm_s16le"});
}

QByteArray FfmpegPcm(const QString& path, const QStringList& extra) {
  // Only the path and the extra arguments name the decode, so a file must keep its contents once
  // it has been decoded here.
  const QString target = path + "-" + Digest(extra) + ".s16le";
  Cached(target, [&](const QString& scratch) {
    QStringList arguments{"-i", path};
    arguments << extra << "-f" << "s16le" << "-acodec" << "pcm_s16le" << scratch;
    RunFfmpeg(arguments);
  });
  return ReadAll(target);
}

QString TruncatedCopy(const QString& path, qint64 size) {
  // A size beyond the end of the file gives a full copy, since left() stops at the last byte.
  const QString target = path + QString("-cut%1.asf").arg(size);
  return Cached(target, [&](const QString& scratch) { WriteAll(scratch, ReadAll(path).left(size)); });
}

QString CorruptedCopy(const QString& path, qint64 offset, qint64 length) {
  const QString target = path + QString("-bad%1+%2.asf").arg(offset).arg(length);
  return Cached(target, [&](const QString& scratch) {
    QByteArray bytes = ReadAll(path);
    // The pattern depends on the position in the file: byte 0 becomes 0xA5, byte 1 becomes 0xA5 ^
    // 0x25 = 0x80. A range that runs past the end is clipped, so the file's size never changes.
    for (qint64 i = offset; i < offset + length && i < bytes.size(); ++i)
      bytes[i] = static_cast<char>(0xA5 ^ ((i * 37) & 0xFF));
    WriteAll(scratch, bytes);
  });
}

qint64 AsfFirstPacketOffset(const QString& path) {
  // The data object's identifier, 75B22636-668E-11CF-A6D9-00AA0062CE6C, as stored in the file;
  // its header is 50 bytes long.
  static const QByteArray kDataObject =
      QByteArray::fromHex("3626b2758e66cf11a6d900aa0062ce6c");
  const qint64 at = ReadAll(path).indexOf(kDataObject);
  // The 50 bytes count from the start of the identifier: a match at 5000 gives 5050.
  return at < 0 ? -1 : at + 50;
}

}  // namespace velmo::test
