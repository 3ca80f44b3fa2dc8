// Destinations of one run that would name one file.
#include "velmo/run/DestinationNames.h"

#include <gtest/gtest.h>

namespace velmo::test {
namespace {

TEST(DestinationNames, LaterJobsOfOneNameGetNumbers) {
  struct Case {
    const char* name;
    QStringList destinations;
    QStringList expected;
  };
  const Case cases[] = {
      {"all distinct", {"/m/a.mp3", "/m/b.mp3", "/n/a.mp3"}, {"/m/a.mp3", "/m/b.mp3", "/n/a.mp3"}},
      {"a.wav and a.flac", {"/m/a.mp3", "/m/a.mp3"}, {"/m/a.mp3", "/m/a (2).mp3"}},
      {"three of one name", {"/m/a.mp3", "/m/b.mp3", "/m/a.mp3", "/m/a.mp3"},
       {"/m/a.mp3", "/m/b.mp3", "/m/a (2).mp3", "/m/a (3).mp3"}},
      {"equal once cleaned", {"/m/a.mp3", "/m//x/../a.mp3"}, {"/m/a.mp3", "/m/a (2).mp3"}},
      {"a number another row asks for is skipped", {"/m/a.mp3", "/m/a.mp3", "/m/a (2).mp3"},
       {"/m/a.mp3", "/m/a (3).mp3", "/m/a (2).mp3"}},
      {"case matters", {"/m/a.mp3", "/m/A.mp3"}, {"/m/a.mp3", "/m/A.mp3"}},
      {"a dot in a folder name", {"/m.d/a", "/m.d/a"}, {"/m.d/a", "/m.d/a (2)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DistinctDestinations(c.destinations), c.expected);
  }
}

}  // namespace
}  // namespace velmo::test
