// The run lines of the windowless run from a language file: the window's stored variables of the
// "Velmo" element, each replacing its English text; nothing from a file the window would not apply.
#include "velmo/app/core/RunLineLanguage.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmo {
namespace {

struct FileCase {
  const char* name;
  const char* xml;       // nullptr: no file
  const char* encoded;   // the "LineEncoded" text read
  const char* skipped;   // the "LineSkipped" text read
};

const FileCase kFiles[] = {
    {"VariablesOfTheMainForm",
     "<VelmoLanguage><Velmo><Components/><XStoredVariables><Speed Value=\"Vitesse\"/>"
     "<LineEncoded Value=\"%1 encodés\"/><LineSkipped Value=\"%1 ignorés\"/></XStoredVariables></Velmo>"
     "</VelmoLanguage>",
     "%1 encodés", "%1 ignorés"},
    {"LackedVariableKeepsEnglish",
     "<VelmoLanguage><Velmo><XStoredVariables><LineEncoded Value=\"%1 kodiert\"/></XStoredVariables></Velmo>"
     "</VelmoLanguage>",
     "%1 kodiert", "%1 skipped"},
    {"OtherFormsVariablesDoNotCount",
     "<VelmoLanguage><PropertiesPopup><XStoredVariables><LineEncoded Value=\"%1 encodés\"/></XStoredVariables>"
     "</PropertiesPopup></VelmoLanguage>",
     "%1 encoded", "%1 skipped"},
    {"NotWellFormedKeepsEnglish",
     "<VelmoLanguage><Velmo><XStoredVariables><LineEncoded Value=\"%1 encodés\"/></XStoredVariables></Velmo>",
     "%1 encoded", "%1 skipped"},
    {"NoFile", nullptr, "%1 encoded", "%1 skipped"},
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class RunLineLanguage : public ::testing::TestWithParam<FileCase> {};

TEST_P(RunLineLanguage, ReadsTheTextsTheWindowWouldApply) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("language.xml");
  if (GetParam().xml) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().xml);
  }
  const RunLineTexts texts = RunLineTextsFrom(path);
  EXPECT_EQ(texts.encoded, QString::fromUtf8(GetParam().encoded));
  EXPECT_EQ(texts.skipped, QString::fromUtf8(GetParam().skipped));
  EXPECT_EQ(texts.summary, RunLineTexts{}.summary);
}

INSTANTIATE_TEST_SUITE_P(Files, RunLineLanguage, ::testing::ValuesIn(kFiles),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmo
