#pragma once
// Shared helpers of the test suite: fixture files made with libsndfile, a private registry hive,
// prompts that record what they were asked, and running the external tools.

#include "velmo/diagnostics/Prompts.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <vector>

namespace velmo::test {

// Writes a sine tone (440 Hz per channel, shifted per channel) with libsndfile.
// format: an SF_FORMAT_* major|subtype combination, e.g. SF_FORMAT_WAV | SF_FORMAT_PCM_16.
void WriteSoundFile(const QString& path, int format, int sampleRate, int channels, double seconds,
                    double amplitude = 0.5);
inline void WriteWav(const QString& path, int sampleRate, int channels, double seconds) {
  WriteSoundFile(path, 0x010000 /*SF_FORMAT_WAV*/ | 0x0002 /*PCM_16*/, sampleRate, channels, seconds);
}

// Runs a program and returns its exit code; its standard output and error go to *output when given.
int RunProgram(const QString& program, const QStringList& arguments, QByteArray* output = nullptr,
               int timeoutMs = 120000);

// Sets the file's modification time a minute back: a file nobody has written to for a while.
void AgeByAMinute(const QString& path);

// Removes what is below the folder path (path with its exact bytes, velmo/diagnostics/PathBytes.h),
// links not followed: QTemporaryDir lists by Qt's names and leaves behind those that are no UTF-8.
void RemoveContentsOf(const QString& path);

// Duration in seconds that ffprobe reads from a media file (negative when it cannot).
double ProbeDuration(const QString& path);
// Duration in seconds of the audio ffprobe decodes from the file's first audio stream: the samples
// of its frames, after the encoder delay and padding that a LAME tag declares are dropped
// (negative when it cannot).
double ProbeDecodedDuration(const QString& path);

// A private hive for the duration of a test: sets VELMO_REGISTRY to a file in a temporary folder.
class ScopedRegistry {
 public:
  ScopedRegistry();
  ~ScopedRegistry();
  QString path() const { return path_; }
  // Creates HKEY_LOCAL_MACHINE\Software\Corvina\MP3 Encoder with the given installation folder
  // (the default value; none when empty).
  void createSettingsKey(const QString& installFolder = {});
  QByteArray contents() const;

 private:
  QTemporaryDir dir_;
  QString path_;
  QByteArray previous_;
  bool hadPrevious_ = false;
};

// Records every prompt and answers from scripted replies; installed for the lifetime of the object.
class RecordingPrompts final : public Prompts {
 public:
  struct Call {
    QString kind;  // "openFiles", "browseFolder", "showMessage", "askYesNo", "openAddress"
    QString text;
    QString caption;
    bool question = false;  // askYesNo asked as a plain question (askQuestion)
  };
  RecordingPrompts();
  ~RecordingPrompts() override;

  QStringList filesToOpen;         // answer of openFiles
  OpenFilesRequest lastOpenRequest;
  QString folderToBrowse;          // answer of browseFolder
  bool yesNoAnswer = true;         // answer of askYesNo and askQuestion
  bool addressOpens = true;        // answer of openAddress
  std::function<void(const Call&)> onCall;  // runs on every call, on the main thread

  std::vector<Call> calls() const;
  int count(const QString& kind) const;

  QStringList openFiles(const OpenFilesRequest& request) override;
  QString browseFolder(const QString& title, const QString& initialFolder) override;
  void showMessage(const QString& text, const QString& caption) override;
  bool askYesNo(const QString& text, const QString& caption) override;
  // Recorded as "askYesNo" with question set.
  bool askQuestion(const QString& text, const QString& caption) override;
  bool openAddress(const QString& address) override;

 private:
  void record(const Call& call);
  std::vector<Call> calls_;
};

// The folder that holds the built binaries (velmo, velmo-reg, libvindra.so, libwmvcore.so).
QString BinDir();

}  // namespace velmo::test
