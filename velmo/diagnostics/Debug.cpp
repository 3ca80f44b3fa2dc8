#include "velmo/diagnostics/Debug.h"
#include "velmo/diagnostics/PathBytes.h"

#include "platform/registry/Registry.h"
#include "velmo/diagnostics/Exceptions.h"
#include "velmo/diagnostics/LogLocation.h"
#include "velmo/diagnostics/Prompts.h"
#include "velmo/diagnostics/RunOnMainThread.h"
#include "velmo/diagnostics/SettingsKey.h"
#include "velmo/diagnostics/Version.h"
#include "velmo/diagnostics/WriteAll.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QMetaObject>
#include <QThread>

#include <cxxabi.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeinfo>

namespace velmo {
namespace {

const QString kPromptText = QStringLiteral(
    "The program encountered with an exception.\r\n"
    "All necessary information is gathered in file velmo.log.\r\n"
    "Please contact the Product Technical Support for elimination of this problem\r\n"
    "\r\n"
    "Would you like to continue runnig this application?");
const QString kPromptCaptionPrefix = QStringLiteral("CV MP3 Encoder v");

std::mutex hookMutex;
std::function<void()> stopRunHook;

// Reports from two threads at once must not interleave their bytes.
std::mutex logMutex;

// Reports of several encoder threads are shown one at a time: a thread that fails while another's
// prompt is up waits for its turn. The main thread never waits for it, since it shows the prompts.
std::mutex promptTurn;

// The log holds file names and reasons of the user's files: it is made readable by its owner only,
// and a link or anything but a regular file planted at its name is not written through.
void AppendToLog(const QString& path, const QString& text) {
  const std::lock_guard<std::mutex> lock(logMutex);
  const int fd = ::open(PathBytes(path).constData(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
  if (fd < 0) return;
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    const QByteArray bytes = (ShownLines(text) + QStringLiteral("\r\n")).toUtf8();
    WriteAll(fd, bytes.constData(), size_t(bytes.size()));
  }
  ::close(fd);
}

QString ProgramVersionText() {
  static const QString version = GetVersionText();
  return version;
}

QString DemangledTypeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  return QString::fromUtf8(status == 0 && name ? name.get() : type.name());
}

}  // namespace

QString ExceptionClassName(const std::exception& e) {
  if (const auto* ours = dynamic_cast<const Exception*>(&e)) return QString::fromUtf8(ours->className());
  if (dynamic_cast<const registry::RegistryError*>(&e)) return QStringLiteral("ERegistryException");
  return DemangledTypeName(typeid(e));
}

QString ExceptionMessage(const std::exception& e) {
  if (const auto* ours = dynamic_cast<const Exception*>(&e)) return ours->message();
  return QString::fromUtf8(e.what());
}

QString ExceptionText(const std::exception& e) { return ExceptionClassName(e) + QStringLiteral(": ") + ExceptionMessage(e); }

QString FormatExceptionInfo(const std::exception& e) {
  const QDateTime now = QDateTime::currentDateTime();
  const QLocale locale;
  uintptr_t address = 0;  // unknown for exceptions that do not record where they were raised
  if (const auto* ours = dynamic_cast<const Exception*>(&e)) address = ours->address();
  return QStringLiteral("---Exception info---\r\n DateTime: ") +
         locale.toString(now.date(), QLocale::ShortFormat) + u' ' +
         locale.toString(now.time(), QLocale::LongFormat) + QStringLiteral("\r\n Exception: ") +
         ExceptionClassName(e) + QStringLiteral("\r\n Msg:") + ExceptionMessage(e) +
         QStringLiteral("\r\n Address: ") +
         QStringLiteral("%1").arg(quint32(address), 8, 16, QLatin1Char('0')).toUpper() +
         QStringLiteral("\r\n---Excepiton info---\r\n");
}

namespace {

LogLocation CurrentLogLocation() {
  std::optional<QString> folder;
  try {
    folder = ReadInstallFolder(/*readOnly=*/true);
  } catch (const std::exception&) {
    // A default value of the wrong type: the report itself must not fail.
  }
  return ChooseLogLocation(folder);
}

// The prompt names the log by its name, which is where it lies for a program installed for one
// user; a log kept in the user's state folder is named by its whole path, so it can be found.
QString PromptText(const LogLocation& log) {
  if (!log.inStateFolder) return kPromptText;
  QString text = kPromptText;
  return text.replace(QStringLiteral("in file velmo.log."), QStringLiteral("in file ") + log.path + u'.');
}

}  // namespace

QString LogFilePath() { return CurrentLogLocation().path; }

void SetStopRunHook(std::function<void()> hook) {
  const std::lock_guard<std::mutex> lock(hookMutex);
  stopRunHook = std::move(hook);
}

void AppendLogLine(const QString& text) { AppendToLog(LogFilePath(), text); }

void ReportException(const QString& text) {
  std::unique_lock turn(promptTurn, std::defer_lock);
  if (!IsMainThread()) turn.lock();
  const LogLocation log = CurrentLogLocation();
  AppendToLog(log.path, text);
  if (PromptingStopped()) return;  // the program is ending already
  bool goOn = true;
  // Asked and answered on the main thread, so a report of another thread waiting behind this one
  // sees the end and asks nothing.
  RunOnMainThread([&] {
    goOn = CurrentPrompts().askToGoOnAfterReport(text, PromptText(log), kPromptCaptionPrefix + ProgramVersionText());
    if (!goOn) StopPrompting();
  });
  if (goOn) return;

  std::function<void()> hook;
  {
    const std::lock_guard<std::mutex> lock(hookMutex);
    hook = stopRunHook;
  }
  if (hook) hook();
  // Queued, so the main loop ends through its normal shutdown whichever thread reported.
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

}  // namespace velmo
