// The --report file read back as JSON Lines.
#include "velmo/run/RunReport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velmo {
namespace {

QList<QJsonObject> ReadLines(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  QList<QJsonObject> objects;
  const QByteArray all = file.readAll();
  EXPECT_TRUE(all.isEmpty() || all.endsWith('\n'));
  for (const QByteArray& line : all.split('\n')) {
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
    QFile old(path);  // an earlier run's report is replaced
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("{\"old\": true}\n");
  }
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
    EXPECT_EQ(line.keys(), QStringList({"bytes", "destination", "outcome", "reason", "seconds", "source"}));
    EXPECT_EQ(line["source"].toString(), jobs[i].Source);
    EXPECT_EQ(line["destination"].toString(), jobs[i].Destination);
    EXPECT_EQ(line["outcome"].toString(), outcomes[i]);
    EXPECT_EQ(line["reason"].toString(), jobs[i].Reason);
    EXPECT_DOUBLE_EQ(line["seconds"].toDouble(), jobs[i].Seconds);
    EXPECT_EQ(line["bytes"].toInteger(), qint64(jobs[i].Bytes));
  }
}

TEST(RunReport, AFileThatCannotBeWrittenIsToldAsItHappens) {
  const auto missing = RunReport::Open("/nonexistent-folder/report.jsonl");
  EXPECT_FALSE(missing);
  EXPECT_EQ(missing.reason(), "/nonexistent-folder/report.jsonl: No such file or directory");

  const auto full = RunReport::Open("/dev/full");
  ASSERT_TRUE(full) << full.reason().toStdString();
  const Result<> written = (*full)->Write({"/m/a.wav", "/o/a.mp3", JobOutcome::Encoded, "", 1, 1});
  EXPECT_FALSE(written);
  EXPECT_FALSE(written.reason().isEmpty());
}

}  // namespace
}  // namespace velmo
