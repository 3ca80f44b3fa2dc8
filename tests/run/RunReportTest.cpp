// The --report file read back as JSON Lines.
#include "velmo/run/RunReport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace velmo {
namespace {

// Parses a report into one object per line. A file that is not empty must end in a newline, so a
// line cut short fails here even if its JSON would parse. The checks are EXPECT, since gtest's
// ASSERT macros can't be used in a function that returns a value.
QList<QJsonObject> ReadLines(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QList<QJsonObject> objects;
  const QByteArray all = file.readAll();
  EXPECT_TRUE(all.isEmpty() || all.endsWith('\n'));
  for (const QByteArray& line : all.split('\n')) {
    // Splitting "a\nb\n" gives "a", "b" and an empty piece after the last newline, which is no
    // line of the report.
    if (line.isEmpty()) continue;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    objects << document.object();
  }
  return objects;
}

TEST(RunReport, OneJsonObjectPerJobOnItsOwnLine) {
  QTemporaryDir dir;
  const QString path = dir.filePath("report.jsonl");
  {
    // The block closes the file, so its bytes are on disk before the report is opened. The line
    // has a source and an outcome, so it passes for an earlier report.
    QFile old(path);  // an earlier run's report is replaced
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("{\"source\": \"/m/old.wav\", \"outcome\": \"encoded\"}\n");
  }
  // The second source holds quotes and a line break: unless both are escaped, its object would
  // spread over two lines and fail to parse.
  const FinishedJob jobs[] = {
      {"/m/a.wav", "/o/a.mp3", JobOutcome::Encoded, "", 1.25, 40960},
      {"/m/b \"quoted\"\n.flac", "/o/b.mp3", JobOutcome::Skipped, "", 0, 0},
      {QString::fromUtf8("/m/東京.wav"), "/o/c.mp3", JobOutcome::Failed, "read 10 of 20 bytes", 0.5, 0},
      {"/m/d.wav", "/o/d.mp3", JobOutcome::Stopped, "", 0.1, 0},
      {"/m/e.wav", "/o/e.mp3", JobOutcome::Encoded, "", 3, uint64_t(5) << 32},  // over 4 GiB
  };
  {
    const auto opened = RunReport::Open(path);
    ASSERT_TRUE(opened) << opened.reason().toStdString();
    RunReport& report = **opened;
    for (const FinishedJob& job : jobs) {
      EXPECT_TRUE(report.Write(job));
      // Each line is in the file as soon as it is written: a run killed now leaves it whole.
      EXPECT_EQ(ReadLines(path).size(), &job - jobs + 1);
    }
  }
  const QList<QJsonObject> lines = ReadLines(path);
  ASSERT_EQ(lines.size(), 5);
  const char* outcomes[] = {"encoded", "skipped", "failed", "stopped", "encoded"};
  for (int i = 0; i < 5; ++i) {
    const QJsonObject& line = lines[i];
    // QJsonObject gives its keys sorted, so this list is alphabetical whatever order the line has
    // them in.
    EXPECT_EQ(line.keys(), QStringList({"bytes", "destination", "outcome", "reason", "seconds", "source"}));
    EXPECT_EQ(line["source"].toString(), jobs[i].Source);
    EXPECT_EQ(line["destination"].toString(), jobs[i].Destination);
    EXPECT_EQ(line["outcome"].toString(), outcomes[i]);
    EXPECT_EQ(line["reason"].toString(), jobs[i].Reason);
    EXPECT_DOUBLE_EQ(line["seconds"].toDouble(), jobs[i].Seconds);
    // The last job's 5 << 32 is 21474836480, which a count cut to 32 bits would turn into 0.
    EXPECT_EQ(line["bytes"].toInteger(), qint64(jobs[i].Bytes));
  }
}

TEST(RunReport, AFileThatCannotBeWrittenIsToldAsItHappens) {
  const auto missing = RunReport::Open("/nonexistent-folder/report.jsonl");
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.reason(), "/nonexistent-folder/report.jsonl: No such file or directory");

  // On Linux /dev/full opens like a file and fails each write with "no space left", so the failure
  // has to come from Write and not from Open.
  const auto full = RunReport::Open("/dev/full");
  ASSERT_TRUE(full) << full.reason().toStdString();
  const Result<> written = (*full)->Write({"/m/a.wav", "/o/a.mp3", JobOutcome::Encoded, "", 1, 1});
  EXPECT_FALSE(written);
  EXPECT_FALSE(written.reason().isEmpty());
}

// A FIFO's or a socket's contents are none: reading one would wait.
QByteArray Contents(const QString& path) {
  // QFileInfo follows links: a link to a file gives the target's bytes, while a dangling one
  // doesn't exist and ends as "(unreadable)".
  if (QFileInfo(path).exists() && !QFileInfo(path).isFile()) return "(not a file)";
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// What a shell glob or a wrong argument could name: none of it becomes the report, and none of it
// changes. Nothing here may block: a FIFO nobody reads is refused at once.
TEST(RunReport, TakesOnlyAFreshFileAnEmptyOneOrAnEarlierReport) {
  QTemporaryDir dir;
  // The length 16 is given because the header holds zero bytes, at the first of which a plain C
  // string would end.
  const QByteArray sound = QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) + QByteArray(28, '\x01');
  const QByteArray earlier = "{\"source\":\"/m/a.wav\",\"outcome\":\"encoded\"}\n";
  WriteFile(dir.filePath("sound.wav"), sound);
  WriteFile(dir.filePath("notes.txt"), "a line\n");
  WriteFile(dir.filePath("other.json"), "{\"source\":\"x\"}\n");  // JSON, but no outcome
  WriteFile(dir.filePath("empty"), "");
  WriteFile(dir.filePath("earlier.jsonl"), earlier);
  ASSERT_EQ(::symlink(qPrintable(dir.filePath("sound.wav")), qPrintable(dir.filePath("link"))), 0);
  ASSERT_EQ(::symlink(qPrintable(dir.filePath("earlier.jsonl")), qPrintable(dir.filePath("link-to-report"))), 0);
  ASSERT_EQ(::symlink(qPrintable(dir.filePath("nowhere")), qPrintable(dir.filePath("dangling"))), 0);
  ASSERT_EQ(::mkfifo(qPrintable(dir.filePath("fifo")), 0600), 0);
  const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray socketPath = QFile::encodeName(dir.filePath("socket"));
  // Strictly less, so that a zero byte of the cleared address still ends the path after the copy.
  ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
  std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
  // Binding is enough to make the socket's entry in the folder; nothing has to listen on it.
  ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  const struct {
    const char* name;
    bool taken;
    const char* reason;  // the end of a refusal's reason
  } cases[] = {
      {"fresh.jsonl", true, ""},
      {"empty", true, ""},
      {"earlier.jsonl", true, ""},
      {"sound.wav", false, "it is not empty and holds no report of Velmo's; it is left as it is"},
      {"notes.txt", false, "it is not empty and holds no report of Velmo's; it is left as it is"},
      {"other.json", false, "it is not empty and holds no report of Velmo's; it is left as it is"},
      {"link", false, "it is a symbolic link"},
      {"link-to-report", false, "it is a symbolic link"},
      {"dangling", false, "it is a symbolic link"},
      {"fifo", false, "it is a FIFO or a socket"},
      {"socket", false, "it is a FIFO or a socket"},
  };
  for (const auto& c : cases) {
    const QString path = dir.filePath(c.name);
    // Taken anew for each case, since an earlier case may have rewritten the file that a later one
    // links to.
    const QByteArray before = Contents(path);
    const auto opened = RunReport::Open(path);
    ASSERT_EQ(bool(opened), c.taken) << c.name;
    if (c.taken) {
      EXPECT_TRUE((*opened)->Write({"/m/b.wav", "/o/b.mp3", JobOutcome::Encoded, "", 1, 1})) << c.name;
      // Exactly one line: for earlier.jsonl this shows that the old line was replaced and not
      // added to.
      EXPECT_EQ(Contents(path), RunReport::Line({"/m/b.wav", "/o/b.mp3", JobOutcome::Encoded, "", 1, 1})) << c.name;
      continue;
    }
    EXPECT_EQ(opened.reason(), path + ": " + c.reason) << c.name;
    EXPECT_EQ(Contents(path), before) << c.name;
  }
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("nowhere")));  // no file made through the link
  EXPECT_EQ(Contents(dir.filePath("sound.wav")), sound);
  // The line is the one its own case wrote, so the refused link-to-report, which came later,
  // neither emptied nor changed its target.
  EXPECT_EQ(Contents(dir.filePath("earlier.jsonl")), RunReport::Line({"/m/b.wav", "/o/b.mp3", JobOutcome::Encoded, "", 1, 1}));
  ::close(listening);
}

}  // namespace
}  // namespace velmo
