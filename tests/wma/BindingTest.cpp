// The states of the WMA binding: which runtime and library make WMA support available, and that no
// call reaches the library when it is not.
#include "platform/version/FileVersion.h"
#include "tests/support/TestSupport.h"
#include "tests/wma/WmaTestSupport.h"
#include "velmo/diagnostics/Debug.h"
#include "velmo/wma/WmaRuntime.h"
#include "velmo/diagnostics/Version.h"
#include "velmo/wma/vindra.h"
#include "velmo/wma/wmaexmain.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace velmo {
namespace {

using namespace velmo::test;
using fileversion::MakeFileVersion;

// Files of a binding case, named before the test program knows its folders: "bin/<name>" is a
// real library, any other name a stand-in's folder and file.
const char* const kRealLibrary = "bin/libvindra.so";
const char* const kRealRuntime = "bin/libwmvcore.so";
const char* const kOldRuntime = "old_runtime/libwmvcore.so";

QString Resolve(const QString& file) {
  return file.startsWith("bin/") ? BinDir() + file.mid(3) : StandInFolder(file);
}

QStringList Resolve(const QStringList& files) {
  QStringList paths;
  for (const QString& file : files) paths << Resolve(file);
  return paths;
}

TEST(WmaRuntimeVersion, MajorNineOrLaterIsRecentEnough) {
  struct Case {
    uint64_t version;
    bool sufficient;
  };
  const Case cases[] = {
      {MakeFileVersion(9, 0, 0, 0), true},
      {MakeFileVersion(8, 0, 0, 4487), false},
      {MakeFileVersion(8, 65535, 65535, 65535), false},
      {MakeFileVersion(10, 0, 0, 1), true},
      {MakeFileVersion(11, 0, 0, 0), true},
      {MakeFileVersion(12, 3, 4, 5), true},
      {MakeFileVersion(65535, 0, 0, 0), true},
      {0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsWmaRuntimeVersionSufficient(c.version), c.sufficient) << std::hex << c.version;
}

TEST(WmaRuntimeVersion, TheSearchFindsTheRuntimeBesideTheExecutable) {
  // Test programs live beside the real libraries, as velmo does.
  const QString found = FindWmaRuntime();
  ASSERT_FALSE(found.isEmpty());
  EXPECT_EQ(QFileInfo(found).canonicalFilePath(),
            QFileInfo(Resolve(kRealRuntime)).canonicalFilePath());
  EXPECT_TRUE(WmaRuntimeAvailable());
}

TEST(WmaRuntimeVersion, FilesOfOtherVersionsOrNoneFail) {
  const QString old = Resolve(kOldRuntime);
  EXPECT_EQ(ReadFileVersion(old), MakeFileVersion(8, 0, 0, 4487));
  EXPECT_FALSE(WmaRuntimeFileAvailable(old));
  EXPECT_TRUE(WmaRuntimeFileAvailable(Resolve(kRealRuntime)));
  EXPECT_FALSE(WmaRuntimeFileAvailable(BinDir() + "/no-such-runtime.so"));
  EXPECT_FALSE(WmaRuntimeFileAvailable(QString()));
  const QString unversioned = Resolve("without_vindra_GetHeaderAttr/libvindra.so");
  EXPECT_FALSE(WmaRuntimeFileAvailable(unversioned));
}

struct BindCase {
  const char* name;
  QStringList files;  // copied into the folder the library is bound from
  bool available;
  bool libraryLoaded;
};

void PrintTo(const BindCase& c, std::ostream* os) { *os << c.name; }

class BindingState : public ::testing::TestWithParam<BindCase> {
 protected:
  void SetUp() override {
    registry_.createSettingsKey(logFolder_.path());
    CopyInto(folder_.path(), Resolve(GetParam().files));
  }
  // The library in the folder if the binding loaded it; nothing is loaded by asking.
  void* LoadedLibrary() const {
    return dlopen(QFile::encodeName(folder_.filePath("libvindra.so")).constData(),
                  RTLD_LAZY | RTLD_NOLOAD);
  }

  ScopedRegistry registry_;
  QTemporaryDir logFolder_;
  QTemporaryDir folder_;
  RecordingPrompts prompts_;
};

TEST_P(BindingState, DecidesAvailabilityAndNeverCallsAnIncompleteLibrary) {
  const BindCase& c = GetParam();
  EXPECT_EQ(BindVindraFrom(folder_.path()), c.available);
  EXPECT_EQ(WmaAvailable(), c.available);
  void* library = LoadedLibrary();
  EXPECT_EQ(library != nullptr, c.libraryLoaded);
  if (c.available) {
    EXPECT_TRUE(WmaUnavailableReason().isEmpty());
    return;
  }
  const QString reason = WmaUnavailableReason();
  EXPECT_TRUE(reason.startsWith("WMA support is not available")) << reason.toStdString();

  // Queries raise the binding's error, not a library result.
  const QString wma = WmaFixture(22050, 1, 1.5);
  try {
    GetWmaSampleRate(wma);
    ADD_FAILURE() << "no error";
  } catch (const EOleSysError&) {
    ADD_FAILURE() << "a library result";
  } catch (const Exception& e) {
    EXPECT_EQ(e.message(), reason);
  }
  EXPECT_THROW(GetWmaPcmSize(wma), Exception);

  // A conversion reports it once, by the file's name, and encodes nothing.
  QTemporaryDir out;
  const ScopedTempFolder temp;
  const int mp3 = open(QFile::encodeName(out.filePath("out.mp3")).constData(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(mp3, 0);
  EncoderSettings settings = DefaultSettings;
  settings.dwSampleRate = 22050;
  EXPECT_EQ(ConvertWmaToMp3(wma, mp3, {}, settings).end, EncodeOutcome::Failed);
  close(mp3);
  ASSERT_EQ(prompts_.count("askYesNo"), 1);
  QFile log(LogFilePath());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(log.readAll()), wma + ": Exception: " + reason + "\r\n");
  EXPECT_TRUE(temp.entries().isEmpty()) << temp.entries().join(' ').toStdString();

  if (library) {
    const auto* calls = static_cast<const int*>(dlsym(library, "incomplete_vindra_calls"));
    ASSERT_NE(calls, nullptr);
    EXPECT_EQ(*calls, 0);
    dlclose(library);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Wma, BindingState,
    ::testing::Values(BindCase{"Complete", {kRealLibrary, kRealRuntime}, true, true},
                      BindCase{"RuntimeMissing", {kRealLibrary}, false, false},
                      BindCase{"RuntimeTooOld", {kRealLibrary, kOldRuntime}, false, false},
                      BindCase{"LibraryMissing", {kRealRuntime}, false, false},
                      BindCase{"HeaderAttrMissing",
                               {"without_vindra_GetHeaderAttr/libvindra.so", kRealRuntime},
                               false,
                               true},
                      BindCase{"StreamNumbersMissingIsStillComplete",
                               {"without_vindra_GetStreamNumbers/libvindra.so", kRealRuntime},
                               true,
                               true}),
    [](const ::testing::TestParamInfo<BindCase>& info) { return std::string(info.param.name); });

TEST(WmaBinding, UnbindingEndsSupportAndLaterCallsRaise) {
  ASSERT_TRUE(BindVindraFrom(BinDir()));
  UnbindVindra();
  EXPECT_FALSE(WmaAvailable());
  EXPECT_THROW(WmaInit(), Exception);
  EXPECT_THROW(GetWmaSampleRate(WmaFixture(22050, 1, 1.5)), Exception);
}

// The start-up binding itself, run from copies of a small program in folders of their own: the
// library is found by its bare name in the executable's folder, and the runtime there decides.
TEST(WmaBinding, StartUpSearchesTheExecutablesFolder) {
  struct Case {
    const char* name;
    QStringList files;
    const char* expected;
  };
  const Case cases[] = {
      {"complete", {kRealLibrary, kRealRuntime}, "available=1 loaded=1"},
      {"library missing", {kRealRuntime}, "available=0 loaded=0"},
      {"runtime too old", {kRealLibrary, kOldRuntime}, "available=0 loaded=0"},
  };
  for (const Case& c : cases) {
    QTemporaryDir folder;
    CopyInto(folder.path(), Resolve(c.files) << BindProbe());
    QByteArray output;
    EXPECT_EQ(RunProgram(folder.filePath("wma_bind_probe"), {}, &output), 0) << c.name;
    EXPECT_EQ(output.trimmed().toStdString(), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace velmo
