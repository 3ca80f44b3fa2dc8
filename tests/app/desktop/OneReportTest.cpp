// One report per bad source, on the real window offscreen: at adding time when the probe refuses the
// file or it is missing, otherwise once when its job fails; reports about files named on the
// command line wait until the window is on the screen.
#include "tests/app/mainwindow/WindowFixture.h"

#include "velmo/app/core/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWindow>
#include <sndfile.h>

namespace velmo::test {
namespace {

// Runs the main window over one bad source and one good one, then compares the recorded prompts,
// the log and the MP3s with what the case expects. Each case makes its own bad file, and the test
// queues it ahead of a good WAV to show that the run goes on. The prompt recorder and the folders
// outlive a case, so each round separates its results from earlier ones.
class OneReport : public WindowTest {
 protected:
  void WriteText(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no sound in here");
  }
};

TEST_F(OneReport, EachBadSourceOfTheCommandLineIsReportedOnceAfterTheWindowShows) {
  struct Case {
    const char* name;
    std::function<QString()> make;  // the bad source's path
    QString kind;                             // the one prompt: "showMessage" or "askYesNo"
    std::function<QString(const QString&)> text;
    std::function<QString(const QString&)> log;  // what velmo.log holds afterwards
  };
  const QString unreadable = QString::fromUtf8(sf_error_number(SF_ERR_UNRECOGNISED_FORMAT));
  const std::vector<Case> cases = {
      {"refused by the probe",
       [this]() {
         const QString path = FilePath("notes.wav");
         WriteText(path);
         return path;
       },
       "showMessage", [](const QString& path) { return "Unknown file format of file " + path; },
       [&](const QString& path) { return "EncodeExecuteAction: " + path + ": " + unreadable + "\r\n"; }},
      {"passes the probe, fails in its job",
       [this]() {
         const QString path = MakeWav("cut.wav", 44100, 2, 4.0);
         // 44 header bytes plus 2 s * 44100 frames * 4 bytes leave 352844 bytes, while the header
         // still announces four seconds. EXPECT is used because a fatal ASSERT cannot stand in a
         // lambda that returns a value.
         EXPECT_TRUE(QFile::resize(path, 44 + 2 * 44100 * 4));  // cut off after two seconds
         return path;
       },
       "askYesNo", [](const QString&) { return QString(); },
       [](const QString& path) { return path + ": the file is shorter than its header says\r\n"; }},
      {"missing", [this]() { return FilePath("gone.wav"); }, "showMessage",
       [](const QString& path) { return "File not found: " + path; }, [](const QString&) { return QString(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is later compared as a whole, so text from an earlier case would fail this one.
    QFile::remove(FilePath("velmo.log"));
    QFile::remove(QDir(installDir_.path()).filePath("velmo.log"));
    const QString bad = c.make();
    const QString good = MakeWav("good.wav", 44100, 2, 0.5);
    CommandLine commandLine;
    commandLine.encode = true;
    for (const QString& path : {bad, good}) {
      commandLine.paths << path;
      commandLine.sources << CommandLineSource{path};
    }
    const int before = int(prompts_.calls().size());
    auto window = std::make_unique<TVelmoMain>();
    std::vector<bool> onScreen;
    // Visibility has to be sampled during the prompt, since by the end of the run the window is
    // shown anyway. The handle is null until the native window exists.
    prompts_.onCall = [&](const RecordingPrompts::Call&) {
      onScreen.push_back(window->windowHandle() != nullptr && window->windowHandle()->isVisible());
    };
    window->UseCommandLine(commandLine);
    window->show();
    ASSERT_TRUE(WaitForRunEnd(*window));
    // The callback refers to locals of this round and must not outlive them.
    prompts_.onCall = nullptr;

    const std::vector<RecordingPrompts::Call> all = prompts_.calls();
    const std::vector<RecordingPrompts::Call> calls(all.begin() + before, all.end());
    ASSERT_EQ(calls.size(), 1u) << "one report for the one bad file";
    EXPECT_EQ(calls[0].kind, c.kind);
    // An empty expected text leaves the wording unchecked, as for the askYesNo case.
    if (!c.text(bad).isEmpty()) EXPECT_EQ(calls[0].text, c.text(bad));
    EXPECT_EQ(onScreen, std::vector<bool>({true})) << "no report before the window is on the screen";
    EXPECT_EQ(Log(), c.log(bad));
    EXPECT_FALSE(QFileInfo::exists(FilePath(QFileInfo(bad).completeBaseName() + ".mp3")));
    EXPECT_TRUE(QFileInfo::exists(FilePath("good.mp3")));
    window.reset();
    // Without this, a good.mp3 from this round would satisfy the next round's check.
    for (const QString& name : {"good.mp3", "good.wav"}) QFile::remove(FilePath(name));
  }
}

}  // namespace
}  // namespace velmo::test
