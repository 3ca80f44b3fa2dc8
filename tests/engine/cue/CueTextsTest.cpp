// The sheet's reports in French and German.
#include "velmo/engine/CueTexts.h"

#include "tests/support/ShippedTexts.h"

#include <gtest/gtest.h>

namespace velmo::test {
namespace {

// The English texts supply both the names to look up and the placeholders to match, so a format is
// checked as soon as NamedTexts lists it. A name that a language lacks ends the test.
TEST(CueTextsTest, FrenchAndGermanTranslateEveryFormatWithItsPlaceholders) {
  CueTexts english;
  for (const char* language : {"fr", "de"}) {
    const QHash<QString, QString> variables = ShippedStoredVariables(language);
    for (const auto& [name, text] : NamedTexts(english)) {
      ASSERT_TRUE(variables.contains(name)) << language << " lacks " << name.toStdString();
      EXPECT_EQ(Placeholders(variables[name]), Placeholders(*text)) << language << " " << name.toStdString();
    }
  }
}

}  // namespace
}  // namespace velmo::test
