/*
 * Checks exception reporting from end to end: the text block made from an exception, the log it is
 * appended to, the prompt that follows, and what a No does to the run and to the event loop. The
 * fixture points the settings key at a temporary folder and records the prompts; some tests
 * instead steer the log through the current directory, the environment or a read-only mount. These
 * are states of the whole process, so each change must be undone before the next test. Reports
 * also come from a second thread, and then the main thread has to process events for the prompt to
 * appear.
 */
#include "platform/registry/Registry.h"
#include "tests/support/ReadOnlyMount.h"
#include "tests/support/TestSupport.h"
#include "velmo/diagnostics/Debug.h"
#include "velmo/diagnostics/Exceptions.h"
#include "velmo/diagnostics/LogLocation.h"
#include "velmo/diagnostics/Prompts.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace diskfixtures {
// Declared outside the anonymous namespace, so that its type name reads plainly as
// diskfixtures::DiskFailure, the class name a case further down expects in the block.
struct DiskFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};
}  // namespace diskfixtures

namespace velmo::test {
namespace {

// Compared character for character, line ends included. The read-only folder test builds its own
// text by replacing "in file velmo.log." in this one, so that fragment must survive any rewording.
const QString kPromptText =
    "The program encountered with an exception.\r\n"
    "All necessary information is gathered in file velmo.log.\r\n"
    "Please contact the Product Technical Support for elimination of this problem\r\n"
    "\r\n"
    "Would you like to continue runnig this application?";
// Holds the version number, so it has to change together with the program's version.
const QString kPromptCaption = "CV MP3 Encoder v0.2.11 beta";

// Gives an empty array for a file that cannot be opened as well as for an empty one. The file is
// opened without QIODevice::Text, which would turn each "\r\n" into "\n" and hide the line ends
// the tests compare.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ReportExceptionTest : public ::testing::Test {
 protected:
  void SetUp() override { previousDir_ = QDir::currentPath(); }
  // The hooks capture locals of the test body by reference, and those are gone by now, so the hook
  // is cleared. A test's temporary current directory is gone too; without the way back, the next
  // test would start in a removed folder.
  void TearDown() override {
    SetStopRunHook({});
    QDir::setCurrent(previousDir_);
  }
  // The settings key with our temporary folder as the installation folder.
  QString installHere() {
    // Makes only the key, not the log, so a test can still check that the first report creates the
    // file.
    hive_.createSettingsKey(install_.path());
    return install_.filePath("velmo.log");
  }
  // Runs the application's event loop until something quits it; 7 when nothing did.
  static int runEventLoop(int graceMs) {
    // Turns a hang into a result: a quit by the program makes exec() return 0, the guard makes it
    // return 7. The timer is local, so it cannot fire into a later loop.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });
    guard.start(graceMs);
    return QCoreApplication::exec();
  }

  ScopedRegistry hive_;
  QTemporaryDir install_;
  // Left at its default answer it lets later reports prompt again; after a No they would not.
  RecordingPrompts prompts_;
  QString previousDir_;
};

TEST_F(ReportExceptionTest, FirstReportCreatesTheLogAndLaterOnesAppendWithAnEmptyLineBetween) {
  const QString log = installHere();
  ASSERT_FALSE(QFile::exists(log));
  const QString first = FormatExceptionInfo(Exception("Ungültiger Wert", "EConvertError"));
  ReportException(first);
  // The block already ends in a line end and the report adds another, which gives the empty line
  // before the next block.
  EXPECT_EQ(ReadAll(log), (first + "\r\n").toUtf8());
  const QString second = FormatExceptionInfo(registry::RegistryError("Invalid data type for 'Bitrate'"));
  ReportException(second);
  EXPECT_EQ(ReadAll(log), (first + "\r\n" + second + "\r\n").toUtf8());
  EXPECT_TRUE(ReadAll(log).contains("---Excepiton info---\r\n\r\n---Exception info---\r\n"));
  EXPECT_EQ(prompts_.count("askYesNo"), 2);
}

TEST_F(ReportExceptionTest, ReportIsAppendedToWhatTheLogHeld) {
  const QString log = installHere();
  {
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("earlier\r\n");
  }
  ReportException("later");
  EXPECT_EQ(ReadAll(log), "earlier\r\nlater\r\n");
}

// The log names the user's files: its owner alone reads it, and a link planted at its name is not
// written through (nor a FIFO waited on).
TEST_F(ReportExceptionTest, LogIsTheOwnersAloneAndNoLinkIsFollowed) {
  const QString log = installHere();
  // With this mask a file created with mode 0666 would get 0644, so the 0600 expected below must
  // come from the log's own mode and not from a strict mask in the test's environment.
  const mode_t umask = ::umask(022);
  ReportException("first");
  ::umask(umask);
  struct stat status {};
  ASSERT_EQ(::stat(QFile::encodeName(log).constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  // The name has to be free, as symlink() and mkfifo() both fail on an existing one.
  ASSERT_TRUE(QFile::remove(log));

  const QString target = install_.filePath("target.txt");
  {
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("someone else's file\n");
  }
  ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(log).constData()), 0);
  ReportException("through the link");
  EXPECT_EQ(ReadAll(target), "someone else's file\n");
  ASSERT_TRUE(QFile::remove(log));
  // A plain open of a FIFO for writing blocks until a reader comes, and none does here, so a
  // blocking open would hang the test.
  ASSERT_EQ(::mkfifo(QFile::encodeName(log).constData(), 0600), 0);
  ReportException("into a FIFO");  // returns: nothing waits for a reader
  // All three reports prompt, also the two whose log name was taken by a link or a FIFO.
  EXPECT_EQ(prompts_.count("askYesNo"), 3);
}

TEST_F(ReportExceptionTest, SystemErrorFromAnotherThreadIsOneLineAndPromptsOnTheMainThread) {
  const QString log = installHere();
  std::atomic<bool> promptOnMainThread{false};
  // Runs on the thread that carries out the prompt, so it can record which one that is.
  prompts_.onCall = [&](const RecordingPrompts::Call&) {
    promptOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
  };
  std::atomic<bool> done{false};
  std::thread encoder([&] {
    ReportException(QString::fromLocal8Bit(std::strerror(ENOENT)));
    done = true;
  });
  // The prompt is carried out on this thread, so events are processed while the other one reports.
  // Joining at once would leave the prompt with no thread to run it.
  const QDeadlineTimer deadline(30000);
  while (!done && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  encoder.join();
  EXPECT_EQ(ReadAll(log), "No such file or directory\r\n");
  EXPECT_TRUE(promptOnMainThread);
}

TEST_F(ReportExceptionTest, PromptAsksWhetherToGoOnWithTheProgramVersionInTheCaption) {
  installHere();
  ReportException("anything");
  // Stops the test when there is no call, since front() of an empty vector is undefined.
  ASSERT_EQ(prompts_.calls().size(), 1u);
  const RecordingPrompts::Call call = prompts_.calls().front();
  EXPECT_EQ(call.kind, "askYesNo");
  EXPECT_EQ(call.text, kPromptText);
  EXPECT_EQ(call.caption, kPromptCaption);
}

TEST_F(ReportExceptionTest, LogIsWrittenAsUtf8) {
  const QString log = installHere();
  ReportException(QString::fromUtf8("Größe: « ü »"));
  // The literal is split after \x9f because the "e" that follows is a hex digit and would be read
  // as part of the escape.
  EXPECT_EQ(ReadAll(log), QByteArray("Gr\xc3\xb6\xc3\x9f" "e: \xc2\xab \xc3\xbc \xc2\xbb\r\n"));
}

TEST_F(ReportExceptionTest, WithoutTheKeyTheLogIsVelmoLogInTheCurrentDirectory) {
  QTemporaryDir current;
  ASSERT_TRUE(QDir::setCurrent(current.path()));
  // A relative name, so the log lands in whatever directory is current when the report is written.
  EXPECT_EQ(LogFilePath(), "velmo.log");
  ReportException("no key");
  EXPECT_EQ(ReadAll(current.filePath("velmo.log")), "no key\r\n");
  EXPECT_EQ(prompts_.count("askYesNo"), 1);
}

TEST_F(ReportExceptionTest, LogFolderFollowsTheKeysDefaultValue) {
  hive_.createSettingsKey(install_.path());
  EXPECT_EQ(LogFilePath(), install_.filePath("velmo.log"));
  // A key without a default value puts the log at the root of the file system.
  ASSERT_EQ(RunProgram(BinDir() + "/velmo-reg",
                       {"delete", "HKLM\\Software\\Corvina\\MP3 Encoder", "/ve", "/f"}),
            0);
  EXPECT_EQ(LogFilePath(), "/velmo.log");
  // A default value of another type must not make the report itself fail.
  ASSERT_EQ(RunProgram(BinDir() + "/velmo-reg",
                       {"add", "HKLM\\Software\\Corvina\\MP3 Encoder", "/ve", "/t", "REG_DWORD", "/d", "5", "/f"}),
            0);
  // The number 5 names no folder, so the result is the same relative name as without a key.
  EXPECT_EQ(LogFilePath(), "velmo.log");
}

TEST_F(ReportExceptionTest, LogThatCannotBeWrittenStillPrompts) {
  // A folder below a regular file cannot exist; /dev/full takes no bytes.
  QFile plain(install_.filePath("plain"));
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.close();
  hive_.createSettingsKey(install_.filePath("plain/share"));
  ReportException("lost");
  EXPECT_EQ(prompts_.count("askYesNo"), 1);

  QTemporaryDir full;
  ASSERT_TRUE(QFile::link("/dev/full", full.filePath("velmo.log")));
  hive_.createSettingsKey(full.path());
  ReportException("lost again");
  // The count runs over the whole test, so the second report brings it to two.
  EXPECT_EQ(prompts_.count("askYesNo"), 2);
}

// Sets an environment variable for one test (nullptr: unset) and restores it afterwards.
class ScopedVariable {
 public:
  // Keeps the set flag beside the old value because qgetenv() returns an empty array both for an
  // unset variable and for one set to nothing.
  ScopedVariable(const char* name, const char* value)
      : name_(name), previous_(qgetenv(name)), wasSet_(qEnvironmentVariableIsSet(name)) {
    if (value)
      qputenv(name, value);
    else
      qunsetenv(name);
  }
  ~ScopedVariable() {
    if (wasSet_)
      qputenv(name_, previous_);
    else
      qunsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers pass string
  // literals.
  const char* name_;
  QByteArray previous_;
  bool wasSet_;
};

// A package installs the folder under /usr, which the user cannot write (root cannot write a
// read-only mount either): the log goes to the user's state folder, never to the current one, and
// the prompt names it by its whole path.
TEST_F(ReportExceptionTest, ReadOnlyInstallationFolderSendsTheLogToTheStateFolderAndThePromptNamesIt) {
  ReadOnlyMount installed;
  if (!installed.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << installed.error().toStdString();
  ASSERT_TRUE(installed.makeReadOnly()) << installed.error().toStdString();
  hive_.createSettingsKey(installed.root());
  QTemporaryDir current, home;
  ASSERT_TRUE(QDir::setCurrent(current.path()));
  const QString stateHome = home.filePath("state");  // not there yet
  const ScopedVariable state("XDG_STATE_HOME", QFile::encodeName(stateHome).constData());

  const QString expected = stateHome + "/velmo/velmo.log";
  // The path is already settled while the state folder does not exist; the first report then has
  // to create it.
  EXPECT_EQ(LogFilePath(), expected);
  ReportException("first");
  ReportException("second");
  EXPECT_EQ(ReadAll(expected), "first\r\nsecond\r\n");
  // In QFile's permission flags each hex digit is one class: owner, user, group, other. 0x0077
  // therefore covers every right of group and others.
  EXPECT_EQ(QFileInfo(stateHome + "/velmo").permissions() & 0x0077, 0) << "the state folder is the user's own";
  EXPECT_FALSE(QFile::exists(current.filePath("velmo.log")));
  EXPECT_FALSE(QFile::exists(installed.path("velmo.log")));
  ASSERT_EQ(prompts_.calls().size(), 2u);
  // Only the file name differs from the usual prompt: a log in a writable installation folder is
  // named by its bare name, this one by its whole path.
  QString text = kPromptText;
  text.replace("in file velmo.log.", "in file " + expected + ".");
  EXPECT_EQ(prompts_.calls().front().text, text);
  EXPECT_EQ(prompts_.calls().front().caption, kPromptCaption);
}

// A key that outlived its folder (an uninstalled or moved tree) still gets its log, in the state folder.
TEST_F(ReportExceptionTest, GoneInstallationFolderSendsTheLogToTheStateFolder) {
  hive_.createSettingsKey(install_.filePath("removed/share/velmo"));
  QTemporaryDir current, home;
  ASSERT_TRUE(QDir::setCurrent(current.path()));
  const QString stateHome = home.filePath("state");
  const ScopedVariable state("XDG_STATE_HOME", QFile::encodeName(stateHome).constData());

  const QString expected = stateHome + "/velmo/velmo.log";
  EXPECT_EQ(LogFilePath(), expected);
  ReportException("kept");
  EXPECT_EQ(ReadAll(expected), "kept\r\n");
  EXPECT_FALSE(QFile::exists(current.filePath("velmo.log")));
}

// An "@" in xdgStateHome stands for the test's home folder, whose path is known only at run time.
// "@/elsewhere/" becomes "<home>/elsewhere/", and the expected result shows that the final slash
// is not doubled.
struct StateHomeCase {
  const char* name;
  const char* xdgStateHome;  // nullptr: unset
  const char* expected;      // below the test's home folder
};

const StateHomeCase kStateHomes[] = {
    {"Unset", nullptr, "/.local/state/velmo"},
    {"Empty", "", "/.local/state/velmo"},
    // The base directory rules ignore a relative path.
    {"Relative", "state", "/.local/state/velmo"},
    {"Absolute", "@/elsewhere/", "/elsewhere/velmo"},
};

class StateFolderChoice : public ::testing::TestWithParam<StateHomeCase> {};

TEST_P(StateFolderChoice, FollowsXdgStateHomeWhenItIsAbsolute) {
  QTemporaryDir home;
  const ScopedVariable homeVariable("HOME", QFile::encodeName(home.path()).constData());
  QByteArray value = GetParam().xdgStateHome ? QByteArray(GetParam().xdgStateHome) : QByteArray();
  value.replace("@", QFile::encodeName(home.path()));
  // Asks the parameter again, not the value: the Empty case must set the variable to "", while the
  // Unset case must pass nullptr to remove it.
  const ScopedVariable state("XDG_STATE_HOME", GetParam().xdgStateHome ? value.constData() : nullptr);
  EXPECT_EQ(StateFolder(), home.path() + GetParam().expected);
}

// The case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Variables, StateFolderChoice, ::testing::ValuesIn(kStateHomes),
                         [](const ::testing::TestParamInfo<StateHomeCase>& info) { return info.param.name; });

TEST_F(ReportExceptionTest, YesGoesOnWithoutStoppingAnything) {
  installHere();
  std::atomic<int> hookCalls{0};
  SetStopRunHook([&] { ++hookCalls; });
  prompts_.yesNoAnswer = true;
  // Queued, so that the report is made from inside the running loop, where a quit would take
  // effect.
  QTimer::singleShot(0, [] { ReportException("recoverable"); });
  // Here 7 is the success: the loop ran its full 300 ms and nothing ended it.
  EXPECT_EQ(runEventLoop(300), 7);
  EXPECT_EQ(hookCalls, 0);
  EXPECT_EQ(prompts_.count("askYesNo"), 1);
}

TEST_F(ReportExceptionTest, NoStopsTheRunAndEndsTheProgram) {
  installHere();
  std::atomic<int> hookCalls{0};
  SetStopRunHook([&] { ++hookCalls; });
  prompts_.yesNoAnswer = false;
  QTimer::singleShot(0, [] { ReportException("fatal"); });
  // The 20 seconds only limit a hang; a No ends the loop with 0 long before.
  EXPECT_EQ(runEventLoop(20000), 0);
  EXPECT_EQ(hookCalls, 1);
}

// The prompt belongs to the main thread, but the stop hook is expected on the thread that made the
// report.
TEST_F(ReportExceptionTest, NoFromTheEncoderThreadStopsTheRunAndEndsTheProgram) {
  installHere();
  std::atomic<int> hookCalls{0};
  std::atomic<bool> hookOnEncoderThread{false};
  std::thread::id encoderId;
  SetStopRunHook([&] {
    ++hookCalls;
    hookOnEncoderThread = std::this_thread::get_id() == encoderId;
  });
  prompts_.yesNoAnswer = false;
  std::thread encoder;
  QTimer::singleShot(0, [&] {
    encoder = std::thread([] { ReportException("fatal in the encoder"); });
    encoderId = encoder.get_id();
  });
  const int exitCode = runEventLoop(20000);
  // The end of the loop does not show that the other thread has finished, so the hook's results
  // are checked only after the join.
  encoder.join();
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(hookCalls, 1);
  EXPECT_TRUE(hookOnEncoderThread);
}

TEST_F(ReportExceptionTest, NoBeforeTheEventLoopRunsEndsItAsSoonAsItStarts) {
  installHere();
  prompts_.yesNoAnswer = false;
  // A quit() before exec() has no effect by itself, so the No must be kept until the loop starts.
  // A result of 7 would mean it was lost.
  ReportException("during start-up");
  EXPECT_EQ(runEventLoop(20000), 0);
}

TEST_F(ReportExceptionTest, NoIsTheLastPromptOfTheProgram) {
  const QString log = installHere();
  prompts_.yesNoAnswer = false;
  ReportException("first");
  // A quit posted before the loop runs may be eaten by a nested loop; the program asks this instead.
  QCoreApplication::processEvents();
  EXPECT_TRUE(PromptingStopped());
  // After a No, reports are still logged but ask nothing, so this thread can be joined without
  // processing events, unlike one whose prompt is shown.
  std::thread encoder([] { ReportException("from the encoder"); });
  encoder.join();
  ReportException("second");
  // Plain messages are held back as well, not only the question of a report.
  CurrentPrompts().showMessage("a message", "caption");
  EXPECT_EQ(prompts_.count("askYesNo"), 1);
  EXPECT_EQ(prompts_.count("showMessage"), 0);
  EXPECT_EQ(ReadAll(log), "first\r\nfrom the encoder\r\nsecond\r\n");
}

// The date and time of a block made between two moments.
bool StampedBetween(const QString& block, const QDateTime& before, const QDateTime& after) {
  const QLocale locale;
  // The clock may tick while the block is made, so the stamp of either moment is accepted. A block
  // that took several seconds could match neither.
  for (const QDateTime& t : {before, after}) {
    const QString stamp = locale.toString(t.date(), QLocale::ShortFormat) + ' ' +
                          locale.toString(t.time(), QLocale::LongFormat);
    if (block.startsWith("---Exception info---\r\n DateTime: " + stamp + "\r\n")) return true;
  }
  return false;
}

TEST(FormatExceptionInfo, BlockHoldsTimeClassMessageAndAddress) {
  const QDateTime before = QDateTime::currentDateTime();
  const QString block = FormatExceptionInfo(
      Exception(QString::fromUtf8("Fichier source introuvable: é"), "EInOutError",
                reinterpret_cast<const void*>(uintptr_t(0x004A3F1C))));
  const QDateTime after = QDateTime::currentDateTime();
  EXPECT_TRUE(StampedBetween(block, before, after)) << block.toStdString();
  // Cuts off the time, checked above, so the rest can be compared as a whole. The address 0x4A3F1C
  // shows as 004A3F1C: eight upper-case digits, padded with zeros.
  const qsizetype rest = block.indexOf("\r\n Exception: ");
  ASSERT_GT(rest, 0);
  EXPECT_EQ(block.mid(rest), QString::fromUtf8("\r\n Exception: EInOutError"
                                               "\r\n Msg:Fichier source introuvable: é"
                                               "\r\n Address: 004A3F1C"
                                               "\r\n---Excepiton info---\r\n"));
}

TEST(FormatExceptionInfo, ClassNamesAndAddressesOfEveryKind) {
  struct Case {
    std::function<QString()> format;
    QString className, message, address;
  };
  // Addresses keep their low 32 bits: 0xFFFFFFFF12345678 shows as 12345678. Exceptions that carry
  // no address show 00000000. The class shown is the name given to Exception, ERegistryException
  // for a RegistryError, and the qualified C++ type name for the others.
  const Case cases[] = {
      {[] { return FormatExceptionInfo(Exception("m", "Exception", reinterpret_cast<const void*>(uintptr_t(0xFFFFFFFF12345678ull)))); },
       "Exception", "m", "12345678"},
      {[] { return FormatExceptionInfo(registry::RegistryError("Invalid data type for 'SMode'")); },
       "ERegistryException", "Invalid data type for 'SMode'", "00000000"},
      {[] { return FormatExceptionInfo(std::runtime_error("plain")); }, "std::runtime_error", "plain", "00000000"},
      {[] { return FormatExceptionInfo(std::out_of_range("range")); }, "std::out_of_range", "range", "00000000"},
      {[] { return FormatExceptionInfo(diskfixtures::DiskFailure("disk")); }, "diskfixtures::DiskFailure", "disk", "00000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className.toStdString());
    const QString block = c.format();
    EXPECT_TRUE(block.contains("\r\n Exception: " + c.className + "\r\n Msg:" + c.message +
                               "\r\n Address: " + c.address + "\r\n---Excepiton info---\r\n"))
        << block.toStdString();
  }
}

TEST(FormatExceptionInfo, RaisingAddressIsRecordedByDefault) {
  const QString block = FormatExceptionInfo(Exception("where"));
  const QRegularExpressionMatch match =
      QRegularExpression("\r\n Address: ([0-9A-F]{8})\r\n").match(block);
  ASSERT_TRUE(match.hasMatch()) << block.toStdString();
  // The address depends on where the program is loaded, so the test asks only that it is eight
  // digits and not zero.
  EXPECT_NE(match.captured(1), "00000000");
}

}  // namespace
}  // namespace velmo::test
