#include "velmo/engine/thread/EncodeThread.h"

#include "lame_enc/lame_enc.h"
#include "velmo/diagnostics/Debug.h"
#include "velmo/diagnostics/Exceptions.h"
#include "velmo/diagnostics/utils.h"
#include "velmo/engine/MP3export.h"
#include "velmo/engine/Probe.h"
#include "velmo/engine/SoundFile.h"
#include "velmo/wma/wmaexmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <cerrno>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo {
namespace {

// The threads of the run going on, for stop requests that come from other threads (the exception
// report's "No"). Guarded, so a request never meets a thread that is being destroyed.
std::mutex runningMutex;
std::set<TMP3EncodeThread*> runningThreads;

// The MP3 file a job writes: created with its folder when the job starts, flushed and closed on
// every way out.
class DestinationFile {
 public:
  // Creates the destination's folder when it is missing (one level: a missing parent is an error)
  // and the file itself, always anew. The file is opened by its full path: changing the process's
  // current directory from this thread would move relative paths under the main thread's feet.
  explicit DestinationFile(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString folder = slash == 0 ? QStringLiteral("/") : path.left(slash);
    if (slash >= 0 && !QFileInfo(folder).isDir() && !QDir().mkdir(folder))
      throw Exception(QStringLiteral("Cannot create folder %1: %2").arg(folder, qt_error_string(errno)));
    fd_ = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) error_ = errno;
  }
  ~DestinationFile() { close(); }
  DestinationFile(const DestinationFile&) = delete;
  DestinationFile& operator=(const DestinationFile&) = delete;

  int fd() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  // Why the file could not be created.
  QString failure() const { return qt_error_string(error_); }
  // The MP3 reaches the disk before its source goes.
  void sync() const {
    if (fd_ >= 0) ::fsync(fd_);
  }
  void close() {
    if (fd_ < 0) return;
    ::fsync(fd_);
    ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  int error_ = 0;
};

void WriteVbrHeader(const QString& destPath) {
  beWriteVBRHeader(QFile::encodeName(destPath).constData());
}

bool SameFile(const QString& a, const QString& b) {
  struct stat sa {}, sb {};
  if (::stat(QFile::encodeName(a).constData(), &sa) != 0) return false;
  if (::stat(QFile::encodeName(b).constData(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

TMP3EncodeThread::TMP3EncodeThread(EncodeRunHost& host, QObject& hostObject, bool manyFiles)
    : ManyFiles(manyFiles), host_(host), hostObject_(hostObject) {
  connect(this, &QThread::finished, this, &QObject::deleteLater);
  std::lock_guard lock(runningMutex);
  runningThreads.insert(this);
}

TMP3EncodeThread::~TMP3EncodeThread() {
  std::lock_guard lock(runningMutex);
  runningThreads.erase(this);
}

void TMP3EncodeThread::RequestStopOfRunningThreads() {
  std::lock_guard lock(runningMutex);
  for (TMP3EncodeThread* thread : runningThreads) thread->requestInterruption();
}

void TMP3EncodeThread::Synchronize(const std::function<void()>& call) {
  std::exception_ptr failure;
  QMetaObject::invokeMethod(
      &hostObject_,
      [&] {
        try {
          call();
        } catch (...) {
          failure = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (failure) std::rethrow_exception(failure);
}

void TMP3EncodeThread::run() {
  try {
    Synchronize([this] { host_.ShowRunStart(*this); });
    StartTick = GetTickCount();
    for (;;) {
      EncodeJob job;
      bool found = false;
      Synchronize([&] { found = host_.TakeNextJob(*this, job); });
      if (!found || isInterruptionRequested()) break;
      if (IsWmaPath(SourcePath))
        DoWmaJob(job);
      else
        DoSoundFileJob(job);
    }
  } catch (const std::exception& e) {
    ReportException(FormatExceptionInfo(e));
  } catch (...) {
    ReportException(FormatExceptionInfo(Exception(QStringLiteral("Unknown exception"))));
  }
  try {
    Synchronize([this] { host_.ShowRunEnd(*this); });
  } catch (const std::exception& e) {
    ReportException(FormatExceptionInfo(e));
  }
}

bool TMP3EncodeThread::DestinationIsSource() {
  if (!SameFile(SourcePath, DestPath)) return false;
  ReportException(QStringLiteral("Destination is the source file itself, job skipped: %1").arg(DestPath));
  return true;
}

void TMP3EncodeThread::ReportProgress(uint64_t done, uint64_t total, bool& cancel) {
  BytesDone = done;
  BytesTotal = total;
  Synchronize([this] { host_.ShowProgress(*this); });
  cancel = isInterruptionRequested();
}

TEncodeProgressEvent TMP3EncodeThread::ProgressEvent() {
  return [this](uint64_t done, uint64_t total, const void*, int, bool& cancel) {
    ReportProgress(done, total, cancel);
  };
}

void TMP3EncodeThread::BeginJob(uint64_t total) {
  BytesDone = 0;
  BytesTotal = total;
  LastBytesDone = 0;
}

void TMP3EncodeThread::FinishJob(bool completed) {
  if (completed) {
    BytesDone = BytesTotal;
    ++JobsCompleted;
  }
  Synchronize([this] { host_.ShowProgress(*this); });
}

bool TMP3EncodeThread::SettleJob(const EncodeOutcome& outcome) {
  switch (outcome.end) {
    case EncodeOutcome::Completed:
      return true;
    case EncodeOutcome::Stopped:
      ++JobsStopped;
      // Stopped before anything was encoded (a WMA job while decoding): no empty MP3 is left.
      if (QFileInfo(DestPath).size() != 0) return true;
      QFile::remove(DestPath);
      return false;
    case EncodeOutcome::Refused:
      // The encoder did not start: nothing was written, so no empty MP3 is left behind.
      QFile::remove(DestPath);
      if (!isInterruptionRequested())
        ReportException(QStringLiteral("%1: %2").arg(
            SourcePath, outcome.reason.isEmpty() ? QStringLiteral("the encoder could not start") : outcome.reason));
      return false;
    case EncodeOutcome::Failed:
      QFile::remove(DestPath);
      if (!outcome.reason.isEmpty()) ReportException(QStringLiteral("%1: %2").arg(SourcePath, outcome.reason));
      return false;
    case EncodeOutcome::Incomplete:
      // The MP3 of what was read stays; the job does not count as done and its source stays.
      if (!outcome.reason.isEmpty()) ReportException(QStringLiteral("%1: %2").arg(SourcePath, outcome.reason));
      return true;
  }
  return false;
}

void TMP3EncodeThread::DoSoundFileJob(const EncodeJob& job) {
  if (DestinationIsSource()) return;

  const SoundFile source(SourcePath);
  if (!source.isOpen()) {
    // No MP3 file is created for a source that cannot be read.
    ReportException(source.failure());
    return;
  }
  DestinationFile dest(DestPath);
  if (!dest.isOpen()) {
    ReportException(dest.failure());
    return;
  }

  BeginJob(source.pcmBytes());
  // An exception leaves the stream unfinished, so there is no tag of this file to write.
  const EncodeOutcome outcome = EncodeSndFile(source.get(), dest.fd(), source.info(), job.Settings, ProgressEvent());
  FinishJob(outcome.isCompleted());
  if (outcome.isCompleted() && job.DeleteSource && !isInterruptionRequested()) {
    dest.sync();
    QFile::remove(SourcePath);
  }
  dest.close();
  if (SettleJob(outcome) && job.Settings.bWriteVBRHeader != 0) WriteVbrHeader(DestPath);
}

void TMP3EncodeThread::DoWmaJob(const EncodeJob& job) {
  if (DestinationIsSource()) return;
  DestinationFile dest(DestPath);
  if (!dest.isOpen()) return;  // skipped without a message, as every WMA destination that cannot be made

  BeginJob(job.ExpectedBytes);
  const EncodeOutcome outcome = ConvertWmaToMp3(SourcePath, dest.fd(), ProgressEvent(), job.Settings);
  FinishJob(outcome.isCompleted());
  dest.close();
  // A VBR MP3 without its tag shows a wrong duration and seeks badly, whatever its source was.
  if (SettleJob(outcome) && job.Settings.bWriteVBRHeader != 0) WriteVbrHeader(DestPath);
}

}  // namespace velmo
