#include "velmo/engine/EncodeThread.h"

#include "lame_enc/lame_enc.h"
#include "velmo/diagnostics/Debug.h"
#include "velmo/diagnostics/Exceptions.h"
#include "velmo/engine/MP3export.h"
#include "velmo/wma/wmaexmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmo {
namespace {

uint64_t SteadyMilliseconds() {
  using namespace std::chrono;
  return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::atomic<uint64_t (*)()> tickSource{&SteadyMilliseconds};

// The thread of the run going on, for stop requests that come from other threads (the exception
// report's "No"). Guarded, so a request never meets a thread that is being destroyed.
std::mutex runningMutex;
TMP3EncodeThread* runningThread = nullptr;

// Creates the destination's folder when it is missing (one level: a missing parent is an error)
// and the file itself, always anew. The file is opened by its full path: changing the process's
// current directory from this thread would move relative paths under the main thread's feet.
int OpenDestination(const QString& destPath) {
  const qsizetype slash = destPath.lastIndexOf(u'/');
  const QString folder = slash == 0 ? QStringLiteral("/") : destPath.left(slash);
  if (slash >= 0 && !QFileInfo(folder).isDir() && !QDir().mkdir(folder))
    throw Exception(QStringLiteral("Cannot create folder %1: %2").arg(folder, qt_error_string(errno)));
  return ::open(QFile::encodeName(destPath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                0666);
}

// Flushes and closes an MP3 file the thread has written.
void CloseDestination(int fd) {
  ::fsync(fd);
  ::close(fd);
}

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

uint64_t GetTickCount() { return tickSource.load()(); }

void SetTickCountSource(uint64_t (*source)()) { tickSource.store(source ? source : &SteadyMilliseconds); }

QString SndFileOpenFailureText(int savedErrno) {
  const QString reason = QString::fromLocal8Bit(sf_strerror(nullptr));
  // errno says something only when libsndfile failed on a system call; after a format it does not
  // know, errno is whatever an earlier call left there.
  if (sf_error(nullptr) != SF_ERR_SYSTEM || savedErrno == 0) return reason;
  return QStringLiteral("%1 (%2)").arg(qt_error_string(savedErrno), reason);
}

bool IsWmaPath(const QString& path) { return path.endsWith(QLatin1String(".wma"), Qt::CaseInsensitive); }

TMP3EncodeThread::TMP3EncodeThread(EncodeRunHost& host, QObject& hostObject, bool manyFiles)
    : ManyFiles(manyFiles), host_(host), hostObject_(hostObject) {
  connect(this, &QThread::finished, this, &QObject::deleteLater);
  std::lock_guard lock(runningMutex);
  runningThread = this;
}

TMP3EncodeThread::~TMP3EncodeThread() {
  std::lock_guard lock(runningMutex);
  if (runningThread == this) runningThread = nullptr;
}

void TMP3EncodeThread::RequestStopOfRunningThread() {
  std::lock_guard lock(runningMutex);
  if (runningThread) runningThread->requestInterruption();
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

void TMP3EncodeThread::DoSoundFileJob(const EncodeJob& job) {
  if (DestinationIsSource()) return;

  SF_INFO info{};
  errno = 0;
  SNDFILE* source = sf_open(QFile::encodeName(SourcePath).constData(), SFM_READ, &info);
  if (!source) {
    // No MP3 file is created for a source that cannot be read.
    ReportException(SndFileOpenFailureText(errno));
    return;
  }
  int dest = -1;
  try {
    dest = OpenDestination(DestPath);
  } catch (...) {
    sf_close(source);
    throw;
  }
  if (dest < 0) {
    const QString message = qt_error_string(errno);
    sf_close(source);
    ReportException(message);
    return;
  }

  BeginJob(uint64_t(info.frames) * uint64_t(info.channels) * 2);
  bool encoded = false;
  QString failure;
  try {
    encoded = EncodeSndFile(source, dest, info, job.Settings, ProgressEvent(), &failure);
    FinishJob(encoded);
  } catch (...) {
    // The stream did not end, so there is no tag of this file to write.
    sf_close(source);
    CloseDestination(dest);
    throw;
  }
  sf_close(source);
  const bool stopped = isInterruptionRequested();
  if (encoded && job.DeleteSource && !stopped) {
    ::fsync(dest);  // the MP3 is on disk before its source goes
    QFile::remove(SourcePath);
  }
  CloseDestination(dest);
  if (!encoded && !stopped) {
    // The encoder did not start: nothing was written, so no empty MP3 is left behind.
    QFile::remove(DestPath);
    ReportException(QStringLiteral("%1: %2").arg(
        SourcePath, failure.isEmpty() ? QStringLiteral("the encoder could not start") : failure));
    return;
  }
  if (job.Settings.bWriteVBRHeader != 0) WriteVbrHeader(DestPath);
}

void TMP3EncodeThread::DoWmaJob(const EncodeJob& job) {
  if (DestinationIsSource()) return;
  const int dest = OpenDestination(DestPath);
  if (dest < 0) return;  // skipped without a message, as every WMA destination that cannot be made

  BeginJob(job.ExpectedBytes);
  bool converted = false;
  QString failure;
  try {
    converted = ConvertWmaToMp3(SourcePath, dest, ProgressEvent(), job.Settings, &failure);
    FinishJob(converted);
  } catch (...) {
    CloseDestination(dest);
    throw;
  }
  CloseDestination(dest);
  if (!converted && !isInterruptionRequested()) {
    // Nothing was encoded; a conversion that failed on its own files has reported that already.
    QFile::remove(DestPath);
    if (!failure.isEmpty()) ReportException(QStringLiteral("%1: %2").arg(SourcePath, failure));
    return;
  }
  if (!converted && QFileInfo(DestPath).size() == 0) {
    // Stopped while decoding: the encode phase never ran, so no empty MP3 is left behind.
    QFile::remove(DestPath);
    return;
  }
  // A VBR MP3 without its tag shows a wrong duration and seeks badly, whatever its source was.
  if (job.Settings.bWriteVBRHeader != 0) WriteVbrHeader(DestPath);
}

}  // namespace velmo
