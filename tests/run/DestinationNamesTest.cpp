// Destinations of one run kept apart: different sources meeting at one MP3, and one source twice.
#include "velmo/run/DestinationNames.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSet>
#include <gtest/gtest.h>

namespace velmo {
namespace {

// Pins down how the jobs of one run get destinations that do not overwrite each other.
// DistinctDestinations takes sources and destinations as parallel lists and answers with a
// destination for each job and repeatOf, which marks a job that repeats an earlier one. A table
// gives hand-written results, a second test holds numbered names to the 255-byte limit, and the
// last compares random job lists with NumberedOneByOne, a plain search that serves as the
// reference.
TEST(DistinctDestinations, DifferentSourcesAtOneNameGetNumbersOneSourceTwiceGetsOneName) {
  struct Case {
    const char* name;
    QStringList sources, destinations, expected;
    // Index of the earlier job with the same source and destination, or -1 for a job with an MP3
    // of its own. With sources a.wav, a.flac, a.flac, a.wav at one name, job 2 repeats 1 and job 3
    // repeats 0.
    QList<qsizetype> repeatOf;
  };
  const Case cases[] = {
      {"all distinct", {"/m/a.wav", "/m/b.wav"}, {"/x/a.mp3", "/x/b.mp3"}, {"/x/a.mp3", "/x/b.mp3"}, {-1, -1}},
      {"two sources, one name",
       {"/m/a.wav", "/m/a.flac", "/m/a.aiff"},
       {"/m/a.mp3", "/m/a.mp3", "/m/a.mp3"},
       {"/m/a.mp3", "/m/a (2).mp3", "/m/a (3).mp3"},
       {-1, -1, -1}},
      {"a number another job asks for is passed over",
       {"/m/1.wav", "/m/2.wav", "/m/3.wav"},
       {"/x/a.mp3", "/x/a.mp3", "/x/a (2).mp3"},
       {"/x/a.mp3", "/x/a (3).mp3", "/x/a (2).mp3"},
       {-1, -1, -1}},
      {"one source listed twice", {"/m/a.wav", "/m/a.wav"}, {"/x/a.mp3", "/x/a.mp3"}, {"/x/a.mp3", "/x/a.mp3"}, {-1, 0}},
      {"a repeat of a numbered job",
       {"/m/a.wav", "/m/a.flac", "/m/a.flac", "/m/a.wav"},
       {"/x/a.mp3", "/x/a.mp3", "/x/a.mp3", "/x/a.mp3"},
       {"/x/a.mp3", "/x/a (2).mp3", "/x/a (2).mp3", "/x/a.mp3"},
       {-1, -1, 1, 0}},
      {"one source, two destinations", {"/m/a.wav", "/m/a.wav"}, {"/x/a.mp3", "/y/a.mp3"}, {"/x/a.mp3", "/y/a.mp3"}, {-1, -1}},
      {"paths compared cleaned", {"/m/a.wav", "/m/./a.wav"}, {"/x//a.mp3", "/x/a.mp3"}, {"/x//a.mp3", "/x//a.mp3"}, {-1, 0}},
      {"cleaned clash", {"/m/a.wav", "/n/a.wav"}, {"/x//a.mp3", "/x/a.mp3"}, {"/x//a.mp3", "/x/a (2).mp3"}, {-1, -1}},
      {"no extension", {"/m/1", "/m/2"}, {"/x.y/a", "/x.y/a"}, {"/x.y/a", "/x.y/a (2)"}, {-1, -1}},
      {"a name that is all extension", {"/m/1", "/m/2"}, {"/x/.mp3", "/x/.mp3"}, {"/x/.mp3", "/x/.mp3 (2)"}, {-1, -1}},
  };
  for (const Case& c : cases) {
    const DistinctDestinationList result = DistinctDestinations(c.sources, c.destinations);
    EXPECT_EQ(result.destinations, c.expected) << c.name;
    EXPECT_EQ(result.repeatOf, c.repeatOf) << c.name;
  }
}

// Both names fit as given, but " (2)" adds four bytes, so the stem must shrink: 251 letters to at
// most 247, as 247 + 4 + 4 = 255.
TEST(DistinctDestinations, ANumberedNameStaysWithinTheNameLimit) {
  const QString longName = "/x/" + QString(251, 'a') + ".mp3";  // 255 bytes
  const QString utf8Name = "/x/" + QString::fromUtf8("é").repeated(125) + ".mp3";  // 254 bytes
  for (const QString& destination : {longName, utf8Name}) {
    const DistinctDestinationList result =
        DistinctDestinations({"/m/1.wav", "/m/2.wav", "/m/3.wav"}, {destination, destination, destination});
    EXPECT_EQ(QSet<QString>(result.destinations.begin(), result.destinations.end()).size(), 3);
    for (qsizetype i = 1; i < 3; ++i) {
      const QString name = result.destinations[i].mid(3);
      EXPECT_LE(name.toUtf8().size(), 255) << name.toStdString();
      EXPECT_TRUE(name.endsWith(QStringLiteral(" (%1).mp3").arg(i + 1))) << name.toStdString();
      EXPECT_EQ(QString::fromUtf8(name.toUtf8()), name);
    }
  }
}

// The numbering as a run always gave it, one name tried after another from " (2)": the faster
// numbering must give the same names.
QStringList NumberedOneByOne(const QStringList& destinations) {
  const auto numbered = [](const QString& path, int number) {
    const QString mark = QStringLiteral(" (%1)").arg(number);
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot starts an extension only after the name's first character: in "/x/.mp3" the slash is
    // at 2 and the dot at 3, so the mark goes to the end. The dot in "/x.y/a" lies before the
    // slash and does not count either.
    return dot > slash + 1 ? path.left(dot) + mark + path.mid(dot) : path + mark;
  };
  // Names asked for are gathered first, so a number never takes a later job's own name: a.mp3,
  // a.mp3, a (2).mp3 sends the second job to a (3).mp3.
  QSet<QString> named;
  for (const QString& d : destinations) named.insert(QDir::cleanPath(d));
  QSet<QString> taken;
  QStringList result;
  for (const QString& d : destinations) {
    const QString cleaned = QDir::cleanPath(d);
    if (!taken.contains(cleaned)) {
      taken.insert(cleaned);
      result << d;
      continue;
    }
    QString candidate;
    for (int n = 2;; ++n) {
      candidate = numbered(cleaned, n);
      if (!taken.contains(candidate) && !named.contains(candidate)) break;
    }
    taken.insert(candidate);
    result << candidate;
  }
  return result;
}

TEST(DistinctDestinations, NumbersAsEveryRunGaveThemForDifferentSources) {
  // The fixed seed gives the same job lists on each run, so a mismatch can be reproduced.
  QRandomGenerator random(20);
  const QStringList names = {"/x/a.mp3", "/x/a (2).mp3", "/x/a (3).mp3", "/x/b.mp3", "/x/a (2) (2).mp3", "/y/a.mp3", "/x/a"};
  for (int round = 0; round < 200; ++round) {
    QStringList sources, destinations;
    const int jobs = int(random.bounded(1, 12));
    for (int job = 0; job < jobs; ++job) {
      // Each job has its own source because the reference knows no repeats: it would number a
      // source listed twice, where DistinctDestinations gives both jobs one name.
      sources << QStringLiteral("/m/%1.wav").arg(job);
      destinations << names[random.bounded(int(names.size()))];
    }
    ASSERT_EQ(DistinctDestinations(sources, destinations).destinations, NumberedOneByOne(destinations))
        << destinations.join(", ").toStdString();
  }
}

}  // namespace
}  // namespace velmo
