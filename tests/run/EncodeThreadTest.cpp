// The encoder thread on its own, with a host that hands out jobs and records the displays the
// thread has the main thread run: real sources, real MP3 files, real libraries.
#include "tests/support/FolderFixture.h"
#include "tests/support/Mp3Inspect.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TmpfsMount.h"
#include "velmo/run/EncodeThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <deque>
#include <FLAC/stream_encoder.h>
#include <sndfile.h>
#include <unistd.h>
#include <vector>
#include <functional>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <thread>


namespace velmo::test {
namespace {

class RecordingHost final : public QObject, public EncodeRunHost {
 public:
  struct Job {
    QString source;
    QString dest;
    EncoderSettings settings = DefaultSettings;
    bool deleteSource = false;
  };
  std::deque<Job> jobs;
  QStringList calls;
  int completedAtEnd = -1;
  bool onMainThread = true;
  std::function<void(TMP3EncodeThread&)> onProgress;

  bool TakeNextJob(TMP3EncodeThread&, EncodeJob& job) override {
    Note();
    if (jobs.empty()) return false;
    const Job next = jobs.front();
    jobs.pop_front();
    job.Record.Source = next.source;
    job.Record.Destination = next.dest;
    job.Position = taken_++;
    job.Record.Settings = next.settings;
    job.Options.DeleteSource = next.deleteSource;
    calls << QStringLiteral("take %1").arg(job.Position);
    return true;
  }
  void ShowRunStart(TMP3EncodeThread&) override {
    Note();
    calls << "start";
  }
  void ShowProgress(TMP3EncodeThread& thread) override {
    Note();
    const ThreadReport& report = thread.Report();
    calls << QStringLiteral("progress %1 %2/%3").arg(report.RowIndex).arg(report.BytesDone).arg(report.BytesTotal);
    if (onProgress) onProgress(thread);
  }
  void ShowRunEnd(TMP3EncodeThread& thread) override {
    Note();
    calls << "end";
    completedAtEnd = thread.Report().JobsCompleted;
  }
  // This host hands out whole jobs only.
  std::optional<SplitSettlement> PieceEnded(TMP3EncodeThread&, PieceOutcome, std::unique_ptr<LoudnessMeter>) override {
    return std::nullopt;
  }

  // Calls of one kind, e.g. "progress 1".
  QStringList Calls(const QString& prefix) const { return calls.filter(QRegularExpression("^" + prefix)); }

 private:
  void Note() { onMainThread = onMainThread && QThread::currentThread() == QCoreApplication::instance()->thread(); }
  int taken_ = 0;
};

class EncodeThread : public FolderTest {
 protected:
  // Runs the thread to its end; its owner frees it then.
  void RunThread(bool manyFiles = true) { RunThread(host_, manyFiles); }
  static void RunThread(RecordingHost& host, bool manyFiles) {
    TMP3EncodeThread thread(host, host, manyFiles);
    bool finished = false;
    QObject::connect(&thread, &QThread::finished, &host, [&] { finished = true; });
    thread.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 120000));
    thread.wait();
    EXPECT_TRUE(host.onMainThread);
    ASSERT_FALSE(host.calls.isEmpty());
    EXPECT_EQ(host.calls.front(), "start");
    EXPECT_EQ(host.calls.back(), "end");
    EXPECT_EQ(host.calls.count("end"), 1);
  }

  RecordingHost host_;
};

uint64_t Bytes(double seconds, int rate, int channels) { return uint64_t(std::llround(seconds * rate)) * channels * 2; }

TEST_F(EncodeThread, WithoutJobsItShowsTheRunStartAndEndsAtOnce) {
  RunThread(false);
  EXPECT_EQ(host_.calls, QStringList({"start", "end"}));
  EXPECT_EQ(host_.completedAtEnd, 0);
}

TEST_F(EncodeThread, EncodesEachJobInOrderWithItsOwnSettingsAndProgress) {
  EncoderSettings mono = DefaultSettings;
  mono.nMode = BE_MP3_MODE_MONO;
  mono.dwSampleRate = 22050;
  EncoderSettings stereo = DefaultSettings;
  stereo.dwSampleRate = 44100;
  host_.jobs = {{Wav("a.wav", 44100, 2, 8.0), Path("a.mp3"), stereo}, {Wav("b.wav", 22050, 2, 8.0), Path("b.mp3"), mono}};
  RunThread();

  EXPECT_EQ(host_.completedAtEnd, 2);
  const QStringList first = host_.Calls("progress 0 ");
  const QStringList second = host_.Calls("progress 1 ");
  ASSERT_GE(first.size(), 2);
  ASSERT_GE(second.size(), 2);
  const uint64_t totalA = Bytes(8.0, 44100, 2), totalB = Bytes(8.0, 22050, 2);
  EXPECT_EQ(first.back(), QStringLiteral("progress 0 %1/%1").arg(totalA));
  EXPECT_EQ(second.back(), QStringLiteral("progress 1 %1/%1").arg(totalB));
  EXPECT_LT(host_.calls.indexOf(first.back()), host_.calls.indexOf("take 1"));

  EXPECT_NEAR(ProbeDuration(Path("a.mp3")), 8.0, 0.1);
  EXPECT_NEAR(ProbeDuration(Path("b.mp3")), 8.0, 0.1);
  const Mp3Scan scanB = ScanMp3(Path("b.mp3"));
  ASSERT_FALSE(scanB.frames.empty());
  EXPECT_EQ(scanB.frames.front().channelMode, 3);  // the job's own record: mono
  EXPECT_TRUE(QFileInfo::exists(Path("a.wav")));
  EXPECT_TRUE(Log().isEmpty());
}

TEST_F(EncodeThread, AJobThatEndsBeforeItsFirstReportShowsItsOwnTotal) {
  host_.jobs = {{Wav("long.wav", 44100, 2, 5.0), Path("long.mp3")}, {Wav("short.wav", 44100, 1, 0.5), Path("short.mp3")}};
  RunThread();
  EXPECT_EQ(host_.Calls("progress 1 "), QStringList({QStringLiteral("progress 1 %1/%1").arg(Bytes(0.5, 44100, 1))}));
}

TEST_F(EncodeThread, CreatesAMissingDestinationFolderButNotItsMissingParent) {
  host_.jobs = {{Wav("a.wav", 44100, 2, 0.5), Path("new/a.mp3")},
                {Wav("b.wav", 44100, 2, 0.5), Path("missing/deeper/b.mp3")},
                {Wav("c.wav", 44100, 2, 0.5), Path("c.mp3")}};
  RunThread();
  EXPECT_NEAR(ProbeDuration(Path("new/a.mp3")), 0.5, 0.1);
  EXPECT_FALSE(QFileInfo::exists(Path("missing")));
  EXPECT_FALSE(QFileInfo::exists(Path("c.mp3")));  // the error ended the run
  const QString log = Log();
  // The job's file on a line of its own, then the exception's block with its bare message.
  EXPECT_TRUE(log.startsWith(Path("b.wav") + ":\r\n---Exception info---\r\n")) << log.toStdString();
  EXPECT_TRUE(log.contains(" Msg:Cannot create folder " + Path("missing/deeper") +
                           ": No such file or directory\r\n"))
      << log.toStdString();
  EXPECT_EQ(host_.completedAtEnd, 1);
}

// A folder or a device where the MP3 goes is refused unopened, and never replaced.
TEST_F(EncodeThread, ADestinationThatIsNoFileIsReportedByNameAndTheNextJobFollows) {
  ASSERT_TRUE(QDir(dir_.path()).mkdir("taken.mp3"));
  host_.jobs = {{Wav("a.wav", 44100, 2, 0.5), Path("taken.mp3")},
                {Wav("d.wav", 44100, 2, 0.5), "/dev/full", DefaultSettings, true},
                {Wav("b.wav", 44100, 2, 0.5), Path("b.mp3")}};
  RunThread();
  EXPECT_EQ(Log(), Path("a.wav") + ": " + Path("taken.mp3") + ": not a regular file (a folder)\r\n" +
                       Path("d.wav") + ": /dev/full: not a regular file (a device)\r\n");
  EXPECT_EQ(host_.Calls("progress 0 "), QStringList{"progress 0 0/0"});  // the job's end, nothing done
  EXPECT_TRUE(QFileInfo(Path("taken.mp3")).isDir());
  EXPECT_TRUE(QFileInfo::exists(Path("d.wav")));  // kept: its job did not end well
  EXPECT_NEAR(ProbeDuration(Path("b.mp3")), 0.5, 0.1);
  EXPECT_EQ(prompts_.count("askYesNo"), 2);
  EXPECT_EQ(host_.completedAtEnd, 1);
}

TEST_F(EncodeThread, AnEncoderErrorClosesTheJobAndEndsTheRunWithAReport) {
  TmpfsMount disk("64k");
  if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.error().toStdString();
  disk.add("earlier.mp3", "an earlier run");
  disk.fill(4096);
  host_.jobs = {{Wav("a.wav", 44100, 2, 2.0), disk.path("earlier.mp3"), DefaultSettings, true},
                {Wav("b.wav", 44100, 2, 0.5), Path("b.mp3")}};
  RunThread();
  EXPECT_TRUE(QFileInfo::exists(Path("a.wav")));  // kept: its job did not end well
  EXPECT_FALSE(QFileInfo::exists(Path("b.mp3")));
  const QString log = Log();
  EXPECT_TRUE(log.startsWith(Path("a.wav") + ":\r\n---Exception info---\r\n")) << log.toStdString();
  EXPECT_TRUE(log.contains("\r\n Exception: Exception\r\n Msg:Erreur d'\u00e9criture\r\n")) << log.toStdString();
  EXPECT_EQ(host_.completedAtEnd, 0);
  QFile earlier(disk.path("earlier.mp3"));
  ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
  EXPECT_EQ(earlier.readAll(), "an earlier run");
  EXPECT_EQ(QDir(disk.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            (QStringList{"earlier.mp3", "filler"}));
}

TEST_F(EncodeThread, DeletesASourceOnlyWhenAskedAndEncodedToTheEnd) {
  struct Case {
    const char* name;
    bool deleteSource;
    bool stop;
    bool sourceRemains;
    bool mp3;
  };
  const Case cases[] = {{"asked", true, false, false, true},
                        {"not asked", false, false, true, true},
                        {"asked but stopped", true, true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHost host;
    const QString source = Wav(QString(c.name) + ".wav", 44100, 2, 5.0);
    host.jobs = {{source, Path(QString(c.name) + ".mp3"), DefaultSettings, c.deleteSource}};
    if (c.stop) host.onProgress = [](TMP3EncodeThread& thread) { thread.requestInterruption(); };
    RunThread(host, false);
    EXPECT_EQ(QFileInfo::exists(source), c.sourceRemains);
    EXPECT_EQ(QFileInfo::exists(Path(QString(c.name) + ".mp3")), c.mp3);
  }
}

// A stopped job's MP3 would be shorter than its source and pass for a finished one: none is left,
// and an MP3 of an earlier run at its destination stays as it was.
TEST_F(EncodeThread, AStoppedJobLeavesNoMp3AndKeepsAnEarlierOneAndNoLaterJobRuns) {
  EncoderSettings vbr = DefaultSettings;
  vbr.bEnableVBR = vbr.bWriteVBRHeader = kRecordTrue;
  vbr.nVBRQuality = 4;
  vbr.dwSampleRate = 44100;
  const QString earlier = Path("a.mp3");
  {
    QFile file(earlier);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("an earlier run");
  }
  host_.jobs = {{Wav("a.wav", 44100, 2, 10.0), earlier, vbr}, {Wav("b.wav", 44100, 2, 0.5), Path("b.mp3"), vbr}};
  // The stop comes from another thread, as the exception report's "No" does.
  host_.onProgress = [](TMP3EncodeThread&) { std::thread([] { TMP3EncodeThread::RequestStopOfRunningThreads(); }).join(); };
  RunThread();

  QFile file(earlier);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "an earlier run");
  EXPECT_EQ(QDir(Path("")).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.mp3", "a.wav", "b.wav"}))
      << "no unfinished file is left";
  EXPECT_FALSE(QFileInfo::exists(Path("b.mp3")));
  EXPECT_EQ(host_.Calls("take").size(), 2);  // the next job was taken, then the stop was seen
  EXPECT_EQ(host_.completedAtEnd, 0);
}


// "Delete source" deletes only the file that was read, whole and unchanged: a recording still being
// written, a file that grew while it was read and one renamed over the source all stay, and the
// job fails without leaving an MP3.
TEST_F(EncodeThread, DeleteSourceKeepsASourceThatWasNotReadWholeAndUnchanged) {
  struct Case {
    const char* name;
    std::function<void(const QString& source)> beforeJob;  // to the source before its job
    std::function<void(const QString& source)> duringJob;  // at the job's first report
  };
  const auto patchSizes = [](const QString& source, quint32 size) {
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray bytes(reinterpret_cast<const char*>(&size), 4);  // little-endian here
    file.seek(4);
    file.write(bytes);  // RIFF size
    file.seek(40);
    file.write(bytes);  // data size
  };
  const auto append = [](const QString& source) {
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(QByteArray(44100 * 4, '\1'));
  };
  const Case cases[] = {
      {"a recorder's open sizes", [&](const QString& s) { patchSizes(s, 0xFFFFFFFFu); }, {}},
      {"a recorder's open sizes, growing", [&](const QString& s) { patchSizes(s, 0xFFFFFFFFu); }, append},
      {"exact sizes, growing", {}, append},
      {"renamed over", {}, [&](const QString& s) {
         const QString other = Wav("other.wav", 44100, 2, 1.0);
         ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(s).constData()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHost host;
    const QString source = Wav("live.wav", 44100, 2, 10.0);  // long enough for a report mid-job
    const QString mp3 = Path("live.mp3");
    QFile::remove(mp3);
    if (c.beforeJob) c.beforeJob(source);
    bool changed = false;
    host.onProgress = [&](TMP3EncodeThread&) {
      if (changed || !c.duringJob) return;
      changed = true;
      c.duringJob(source);
    };
    host.jobs = {{source, mp3, DefaultSettings, true}};
    RunThread(host, false);
    EXPECT_TRUE(QFileInfo::exists(source));
    EXPECT_FALSE(QFileInfo::exists(mp3));
    EXPECT_EQ(host.completedAtEnd, 0);
  }
}

// An MP3 is no more readable than its source.
TEST_F(EncodeThread, TheMp3TakesTheSourcesPermissionBits) {
  const mode_t mask = ::umask(022);
  const QString source = Wav("private.wav", 44100, 2, 0.5);
  ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0600), 0);
  host_.jobs = {{source, Path("private.mp3")}};
  RunThread(false);
  ::umask(mask);
  struct stat status {};
  ASSERT_EQ(::stat(QFile::encodeName(Path("private.mp3")).constData(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}


// Every major format libsndfile writes, with a subtype it writes in it; RAW, which nothing can
// read without being told its layout, aside.
struct WritableFormat {
  QString name;  // libsndfile's, for the trace
  QString extension;
  int format = 0;
  int rate = 8000;
};
std::vector<WritableFormat> WritableFormats() {
  std::vector<WritableFormat> formats;
  int count = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO major{};
    major.format = i;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &major, sizeof major);
    if (major.format == SF_FORMAT_RAW) continue;
    for (const int subtype : {SF_FORMAT_PCM_16, SF_FORMAT_PCM_S8, SF_FORMAT_VORBIS, SF_FORMAT_MPEG_LAYER_III,
                              SF_FORMAT_DWVW_16}) {
      SF_INFO info{};
      info.samplerate = 8000;
      info.channels = 1;
      info.format = major.format | subtype;
      if (!sf_format_check(&info)) continue;
      formats.push_back({QString::fromLatin1(major.name), QString::fromLatin1(major.extension), info.format, 8000});
      break;
    }
  }
  return formats;
}

// The formats whose header or stream can show a file was read whole.
bool ShowsItsLength(int format) {
  switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV: case SF_FORMAT_WAVEX: case SF_FORMAT_AIFF: case SF_FORMAT_AU:
    case SF_FORMAT_W64: case SF_FORMAT_RF64: case SF_FORMAT_CAF: case SF_FORMAT_FLAC:
      return true;
    default:
      return false;
  }
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
void Put(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

std::vector<short> Tone(int64_t frames) {
  std::vector<short> tone;
  for (int64_t i = 0; i < frames; ++i) tone.push_back(short((i * 37) % 4000 - 2000));
  return tone;
}

// A writer of its own, as a recorder writes: it opens the file, writes `frames` frames, and at
// half of them hands over to `midway` (run on its thread while it waits) before it writes on and
// closes. The file as it was at the open and at the half are what a copy taken then would hold.
void WriteLive(const QString& path, const WritableFormat& format, int64_t frames,
               const std::function<void()>& opened, const std::function<void()>& midway) {
  std::thread writer([&] {
    SF_INFO info{};
    info.samplerate = format.rate;
    info.channels = 1;
    info.format = format.format;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file) return;
    const std::vector<short> tone = Tone(frames);
    if (opened) opened();
    sf_writef_short(file, tone.data(), frames / 2);
    if (midway) midway();
    sf_writef_short(file, tone.data() + frames / 2, frames - frames / 2);
    sf_close(file);
  });
  writer.join();
}

// A source that cannot show it was read whole is never deleted: the formats that state their
// length are deleted when whole and refused, the earlier MP3 kept, when a copy was taken mid-write,
// their header was left open or they were cut; the others are encoded and kept, and say so.
TEST_F(EncodeThread, DeleteSourceTakesOnlyASourceThatShowsItWasReadWhole) {
  for (const WritableFormat& format : WritableFormats()) {
    SCOPED_TRACE(format.name.toStdString());
    const QString source = Path("source." + format.extension), mp3 = Path("source.mp3");
    QByteArray atOpen, atHalf;
    WriteLive(source, format, 16000, [&] { atOpen = FileBytes(source); }, [&] { atHalf = FileBytes(source); });
    const QByteArray whole = FileBytes(source);
    const auto runJob = [&](const QByteArray& bytes) {
      Put(source, bytes);
      QFile::remove(Path("velmo.log"));
      RecordingHost host;
      host.jobs = {{source, mp3, DefaultSettings, true}};
      RunThread(host, false);
      return host.completedAtEnd;
    };
    const bool shows = ShowsItsLength(format.format);
    const int wholeDone = runJob(whole);
    if (wholeDone == 0) continue;  // what libsndfile writes but cannot read back (SD2 without its fork)
    EXPECT_EQ(QFileInfo::exists(source), !shows);
    EXPECT_EQ(Log().count("kept: its length cannot be checked"), shows ? 0 : 1) << Log().toStdString();
    const QByteArray goodMp3 = FileBytes(mp3);
    ASSERT_FALSE(goodMp3.isEmpty());

    struct Case {
      const char* name;
      QByteArray bytes;
      bool refused;  // for a format that shows its length
    };
    const Case cases[] = {
        {"header with its length open", atOpen + whole.mid(atOpen.size()), true},
        {"copy taken mid-write", atHalf, (format.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_FLAC},
        {"cut at half", whole.left(whole.size() / 2), true},
        {"no frames", atOpen, false},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      if (c.bytes.isEmpty() || c.bytes == whole) continue;  // a writer that writes its header last (FLAC)
      Put(mp3, goodMp3);
      const int done = runJob(c.bytes);
      EXPECT_TRUE(QFileInfo::exists(source));
      if (shows && c.refused) {
        EXPECT_EQ(done, 0);
        EXPECT_EQ(FileBytes(mp3), goodMp3);
      }
    }
  }
}

// A FLAC written to a pipe has no total in its STREAMINFO (libFLAC's encoder cannot go back to it
// without a seek): it is read to its end and kept.
FLAC__StreamEncoderWriteStatus AppendTo(const FLAC__StreamEncoder*, const FLAC__byte bytes[], size_t size, uint32_t,
                                        uint32_t, void* stream) {
  static_cast<QByteArray*>(stream)->append(reinterpret_cast<const char*>(bytes), qsizetype(size));
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

TEST_F(EncodeThread, AFlacWrittenToAPipeIsEncodedAndKept) {
  QByteArray stream;
  FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
  FLAC__stream_encoder_set_channels(encoder, 1);
  FLAC__stream_encoder_set_bits_per_sample(encoder, 16);
  FLAC__stream_encoder_set_sample_rate(encoder, 44100);
  ASSERT_EQ(FLAC__stream_encoder_init_stream(encoder, AppendTo, nullptr, nullptr, nullptr, &stream),
            FLAC__STREAM_ENCODER_INIT_STATUS_OK);
  std::vector<FLAC__int32> samples;
  for (const short sample : Tone(44100)) samples.push_back(sample);
  ASSERT_TRUE(FLAC__stream_encoder_process_interleaved(encoder, samples.data(), uint32_t(samples.size())));
  ASSERT_TRUE(FLAC__stream_encoder_finish(encoder));
  FLAC__stream_encoder_delete(encoder);
  const QString source = Path("piped.flac"), mp3 = Path("piped.mp3");
  Put(source, stream);
  host_.jobs = {{source, mp3, DefaultSettings, true}};
  RunThread(false);
  EXPECT_EQ(host_.completedAtEnd, 1) << Log().toStdString();
  EXPECT_NEAR(ProbeDuration(mp3), 1.0, 0.05);
  EXPECT_TRUE(QFileInfo::exists(source));
  EXPECT_EQ(Log().count("kept: its length cannot be checked"), 1);
}

// What taggers append to a file they see no tag room in: an APEv2 tag, footer last.
QByteArray ApeTag() {
  QByteArray item = QByteArray::fromHex("05000000") + QByteArray(4, '\0') + "Title" + '\0' + "Ogg's";
  QByteArray footer = "APETAGEX" + QByteArray::fromHex("d0070000") +
                      QByteArray::fromHex(QByteArray::number(qint64(item.size() + 32), 16).rightJustified(2, '0')) +
                      QByteArray(3, '\0') + QByteArray::fromHex("01000000") + QByteArray(12, '\0');
  return item + footer;
}

// An Ogg stream states no length, but it shows a clean end: every page's CRC good, its last page
// marked so. Such a stream is encoded and kept, a tag a tagger appended after it too; one cut short
// or with a damaged page fails, and the earlier good MP3 stays as it was, byte for byte.
TEST_F(EncodeThread, AnOggStreamIsEncodedOnlyWhenItEndsCleanlyAndIsKept) {
  for (const int codec : {SF_FORMAT_VORBIS, SF_FORMAT_OPUS}) {
    const WritableFormat format{"Ogg", "ogg", SF_FORMAT_OGG | codec, 16000};
    SCOPED_TRACE(codec == SF_FORMAT_VORBIS ? "Vorbis" : "Opus");
    const QString source = Path("source.ogg"), mp3 = Path("source.mp3");
    WriteLive(source, format, 2 * 16000, {}, {});
    const QByteArray whole = FileBytes(source);
    ASSERT_FALSE(whole.isEmpty());
    const QByteArray goodMp3 = QByteArray("the earlier good MP3");
    QByteArray damaged = whole;
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    struct Case {
      const char* name;
      QByteArray bytes;
      const char* failure;  // what the log says of it; empty: encoded
    };
    // libsndfile's Opus reader looks for the length on the last page, and refuses a file without it.
    const char* const cut = codec == SF_FORMAT_OPUS ? ": Supported file format but file is malformed."
                                                    : ": its Ogg stream is cut inside a page";
    const Case cases[] = {
        {"whole", whole, ""},
        {"cut at half", whole.left(whole.size() / 2), cut},
        {"a damaged page", damaged, ": its Ogg stream is damaged: a page fails its check"},
        {"an ID3v1 tag after its last page", whole + "TAG" + QByteArray(125, 'O'), ""},
        {"an APE tag after its last page", whole + ApeTag(), ""},
        {"a page after a tag", whole + "TAG" + QByteArray(125, 'O') + whole.right(whole.size() - whole.lastIndexOf("OggS")),
         ": its Ogg stream is damaged: a page fails its check"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Put(source, c.bytes);
      Put(mp3, goodMp3);
      QFile::remove(Path("velmo.log"));
      RecordingHost host;
      EncoderSettings settings = DefaultSettings;
      settings.dwSampleRate = uint32_t(format.rate);
      host.jobs = {{source, mp3, settings, true}};
      RunThread(host, false);
      EXPECT_TRUE(QFileInfo::exists(source));
      if (!*c.failure) {
        EXPECT_EQ(host.completedAtEnd, 1) << Log().toStdString();
        EXPECT_NEAR(ProbeDuration(mp3), 2.0, 0.1);
        EXPECT_EQ(Log().count("kept: its length cannot be checked"), 1) << Log().toStdString();
      } else {
        EXPECT_EQ(host.completedAtEnd, 0);
        EXPECT_EQ(FileBytes(mp3), goodMp3);
        EXPECT_EQ(Log().count(source + c.failure), 1) << Log().toStdString();
      }
    }
  }
}

// The CAF made with its chunks in another order: the packet table before the audio, as Apple's
// writers put it, where FFmpeg's puts it after. A cut then leaves the table that states the length.
QByteArray PacketTableFirst(const QByteArray& caf) {
  QByteArray chunks, data;
  for (qsizetype at = 8; at + 12 <= caf.size();) {
    const qsizetype size = 12 + qsizetype(qFromBigEndian<qint64>(caf.constData() + at + 4));
    (caf.mid(at, 4) == "data" ? data : chunks) += caf.mid(at, size);
    at += size;
  }
  return caf.left(8) + chunks + data;
}

// ALAC in CAF, which libsndfile here cannot decode, is read by FFmpeg; a cut one fails and the
// earlier good MP3 stays as it was, byte for byte, however it was cut. A PCM CAF libsndfile refuses
// is still refused with libsndfile's reason, no other reader guessing at it.
TEST_F(EncodeThread, AnAlacCafIsReadWholeAndACutCafOfEitherCodecFails) {
  const QString wav = Path("tone.wav"), alac = Path("alac.caf"), pcm = Path("pcm.caf");
  WriteWav(wav, 44100, 2, 2.0);
  ASSERT_EQ(RunProgram("ffmpeg", {"-v", "error", "-y", "-i", wav, "-c:a", "alac", "-f", "caf", alac}), 0);
  ASSERT_EQ(RunProgram("ffmpeg", {"-v", "error", "-y", "-i", wav, "-c:a", "pcm_s16be", "-f", "caf", pcm}), 0);
  const QByteArray wholeAlac = FileBytes(alac), wholePcm = FileBytes(pcm);
  const QByteArray tableFirst = PacketTableFirst(wholeAlac);
  ASSERT_EQ(tableFirst.size(), wholeAlac.size());
  const QByteArray goodMp3 = QByteArray("the earlier good MP3");
  const struct {
    const char* name;
    QByteArray bytes;
    const char* failure;  // what the log says of it; empty: encoded
  } cases[] = {
      {"ALAC whole", wholeAlac, ""},
      {"ALAC, its table first, whole", tableFirst, ""},
      {"ALAC cut at half", wholeAlac.left(wholeAlac.size() / 2), ": Invalid data found when processing input"},
      {"ALAC, its table first, cut at half", tableFirst.left(tableFirst.size() / 2),
       ":\r\n---Exception info---"},
      {"PCM cut at half", wholePcm.left(wholePcm.size() / 2), ": Supported file format but file is malformed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString source = Path("source.caf"), mp3 = Path("source.mp3");
    Put(source, c.bytes);
    Put(mp3, goodMp3);
    QFile::remove(Path("velmo.log"));
    RecordingHost host;
    host.jobs = {{source, mp3, DefaultSettings, false}};
    RunThread(host, false);
    if (!*c.failure) {
      EXPECT_EQ(host.completedAtEnd, 1) << Log().toStdString();
      EXPECT_NEAR(ProbeDuration(mp3), 2.0, 0.05);
    } else {
      EXPECT_EQ(host.completedAtEnd, 0);
      EXPECT_EQ(FileBytes(mp3), goodMp3);
      EXPECT_EQ(Log().count(source + c.failure), 1) << Log().toStdString();
    }
  }
}

}  // namespace
}  // namespace velmo::test
