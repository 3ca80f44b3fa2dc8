/*
 * Shared helpers for tests: tone files, runs of external programs, a private settings registry and
 * prompts that answer from preset fields. RunProgram carries the duration probes and the registry
 * setup, which turn its exit code into -1 or an exception. ScopedRegistry and RecordingPrompts
 * change state of the whole process, an environment variable and the current prompts, for as long
 * as they live, so they must be destroyed before other code relies on the usual state.
 */
#include "tests/support/TestSupport.h"
#include "velmo/diagnostics/PathBytes.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <cmath>
#include <ftw.h>
#include <sndfile.h>
#include <gtest/gtest.h>
#include <stdexcept>

namespace velmo::test {

void WriteSoundFile(const QString& path, int format, int sampleRate, int channels, double seconds,
                    double amplitude) {
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
  if (!file) throw std::runtime_error(std::string("sf_open for writing: ") + sf_strerror(nullptr));
  const sf_count_t frames = static_cast<sf_count_t>(std::llround(seconds * sampleRate));
  std::vector<double> block(4096 * channels);
  sf_count_t written = 0;
  while (written < frames) {
    const sf_count_t n = std::min<sf_count_t>(4096, frames - written);
    // Each channel gets its own pitch, 440 Hz, 550 Hz and so on, so swapped or mixed channels can
    // be told apart. The phase counts from the file's start, which joins the blocks without a
    // click.
    for (sf_count_t i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c)
        block[i * channels + c] =
            amplitude * std::sin(2 * M_PI * (440.0 + 110.0 * c) * double(written + i) / sampleRate);
    sf_writef_double(file, block.data(), n);
    written += n;
  }
  sf_close(file);
}

// Returns the exit code, or -1 when the program did not start, ran out of time or crashed.
// Standard output and error arrive merged; after a failed start or a timeout the output is left
// untouched.
int RunProgram(const QString& program, const QStringList& arguments, QByteArray* output,
               int timeoutMs) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForStarted()) return -1;
  // Gives a program that reads standard input an end of file instead of letting it wait until the
  // timeout.
  process.closeWriteChannel();
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished();
    return -1;
  }
  if (output) *output = process.readAll();
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

double ProbeDuration(const QString& path) {
  QByteArray out;
  const int rc = RunProgram("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                                        "default=noprint_wrappers=1:nokey=1", path},
                            &out);
  if (rc != 0) return -1;
  bool ok = false;
  const double d = out.trimmed().toDouble(&ok);
  // Output that is no number counts as a failure too.
  return ok ? d : -1;
}

// Adds up the samples of the decoded frames instead of taking the duration the container states:
// 100 frames of 1152 samples at 48000 Hz give 2.4 s.
double ProbeDecodedDuration(const QString& path) {
  QByteArray out;
  const int rc = RunProgram("ffprobe", {"-v", "error", "-select_streams", "a:0", "-show_entries",
                                        "stream=sample_rate:frame=nb_samples", "-of", "compact", path},
                            &out);
  if (rc != 0) return -1;
  double rate = 0, samples = 0;
  for (const QByteArray& line : out.split('\n')) {
    const QByteArray entry = line.trimmed();
    if (entry.startsWith("frame|nb_samples=")) samples += entry.mid(17).toDouble();
    if (entry.startsWith("stream|sample_rate=")) rate = entry.mid(19).toDouble();
  }
  return rate > 0 ? samples / rate : -1;
}

ScopedRegistry::ScopedRegistry() {
  // Remembered apart from the value because qgetenv gives an empty array both for an unset and for
  // an empty variable, and the destructor has to restore the right one.
  hadPrevious_ = qEnvironmentVariableIsSet("VELMO_REGISTRY");
  previous_ = qgetenv("VELMO_REGISTRY");
  path_ = dir_.filePath("registry.json");
  qputenv("VELMO_REGISTRY", QFile::encodeName(path_));
}

ScopedRegistry::~ScopedRegistry() {
  if (hadPrevious_)
    qputenv("VELMO_REGISTRY", previous_);
  else
    qunsetenv("VELMO_REGISTRY");
}

// The tool runs as a child process and so inherits VELMO_REGISTRY from the constructor. An empty
// folder adds the key alone, without a value.
void ScopedRegistry::createSettingsKey(const QString& installFolder) {
  const QString key = "HKEY_LOCAL_MACHINE\\Software\\Corvina\\MP3 Encoder";
  QStringList args{"add", key, "/f"};
  if (!installFolder.isEmpty()) args << "/ve" << "/t" << "REG_SZ" << "/d" << installFolder;
  QByteArray out;
  if (RunProgram(BinDir() + "/velmo-reg", args, &out) != 0)
    throw std::runtime_error("velmo-reg add failed: " + out.toStdString());
}

QByteArray ScopedRegistry::contents() const {
  QFile f(path_);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

RecordingPrompts::RecordingPrompts() { SetCurrentPrompts(this); }
// Sets no prompts rather than the earlier ones, so two of these must not be nested.
RecordingPrompts::~RecordingPrompts() { SetCurrentPrompts(nullptr); }

// The call is stored before the hook runs, so the hook finds it in calls(). The prompts read their
// preset answer only afterwards, which lets the hook still change it.
void RecordingPrompts::record(const Call& call) {
  calls_.push_back(call);
  if (onCall) onCall(call);
}

std::vector<RecordingPrompts::Call> RecordingPrompts::calls() const { return calls_; }

int RecordingPrompts::count(const QString& kind) const {
  int n = 0;
  for (const Call& c : calls_) n += c.kind == kind;
  return n;
}

QStringList RecordingPrompts::openFiles(const OpenFilesRequest& request) {
  lastOpenRequest = request;
  record({"openFiles", request.title, request.initialFolder});
  return filesToOpen;
}

QString RecordingPrompts::browseFolder(const QString& title, const QString& initialFolder) {
  record({"browseFolder", title, initialFolder});
  return folderToBrowse;
}

void RecordingPrompts::showMessage(const QString& text, const QString& caption) {
  record({"showMessage", text, caption});
}

bool RecordingPrompts::askYesNo(const QString& text, const QString& caption) {
  record({"askYesNo", text, caption});
  return yesNoAnswer;
}

bool RecordingPrompts::askQuestion(const QString& text, const QString& caption) {
  // Recorded under the same kind as askYesNo, so count() covers both; the last field tells them
  // apart.
  record({"askYesNo", text, caption, true});
  return yesNoAnswer;
}

bool RecordingPrompts::openAddress(const QString& address) {
  record({"openAddress", address, {}});
  return addressOpens;
}

// VELMO_BIN_DIR wins when it is set and not empty. Before an application object exists, its folder
// cannot be asked for and the current one stands in.
QString BinDir() {
  const QByteArray dir = qgetenv("VELMO_BIN_DIR");
  if (!dir.isEmpty()) return QString::fromLocal8Bit(dir);
  // The test executables are built into the same folder as the program.
  return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
}

void AgeByAMinute(const QString& path) {
  QFile file(path);
  // A failed assertion leaves only this helper; the calling test goes on, marked as failed.
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
}

void RemoveContentsOf(const QString& path) {
  // FTW_DEPTH visits contents before their folder, so a folder is already empty when it is
  // removed. FTW_PHYS does not follow links, so a link goes and its target stays. Level 0 is the
  // folder itself, which is kept.
  const auto removeOne = [](const char* name, const struct stat*, int, struct FTW* at) {
    return at->level == 0 ? 0 : ::remove(name);
  };
  ::nftw(PathBytes(path).constData(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace velmo::test
