/*
 * Makes test sources sample by sample, runs them through the split encoder, and turns the result
 * back into samples and figures that a test can compare. WriteSignal lays a generated signal down
 * as a sound file; SplitEncode plans it, encodes the pieces side by side and hands their streams
 * to JoinPieces over one open file. DecoderComplaints and DecodeAt run external decoders on an
 * MP3, while SourceSamples reads the source into the same interleaved 16-bit layout. SnrDb and
 * WindowErrors then compare the two arrays index by index, so both must have the same channel
 * count, rate and starting point.
 */
#include "tests/engine/split/SplitFixtures.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>

namespace velmo::test {
namespace {

// Paul Kellet's filter of white noise into pink, one per channel.
class PinkFilter {
 public:
  // Each call moves the filter on by one sample, so a channel's samples must be asked for once
  // each and in order.
  double next(double white) {
    b_[0] = 0.99886 * b_[0] + white * 0.0555179;
    b_[1] = 0.99332 * b_[1] + white * 0.0750759;
    b_[2] = 0.96900 * b_[2] + white * 0.1538520;
    b_[3] = 0.86650 * b_[3] + white * 0.3104856;
    b_[4] = 0.55000 * b_[4] + white * 0.5329522;
    b_[5] = -0.7616 * b_[5] - white * 0.0168980;
    const double pink = b_[0] + b_[1] + b_[2] + b_[3] + b_[4] + b_[5] + b_[6] + white * 0.5362;
    // Set only after the sum above has used the old value, so this term enters one sample late.
    b_[6] = white * 0.115926;
    return pink * 0.11;
  }

 private:
  double b_[7] = {};
};

// The tones and clicks depend on i and channel alone, but both noise signals also advance the
// generator, so their result depends on the order of calls.
double SignalAt(Signal signal, int64_t i, int channel, int rate, std::minstd_rand& noise, PinkFilter& pink) {
  const double t = double(i) / rate;
  switch (signal) {
    case Signal::Silence: return 0;
    case Signal::PinkNoise: return 0.3 * pink.next(double(noise()) / double(std::minstd_rand::max()) * 2 - 1);
    case Signal::Noise: return 0.3 * (double(noise()) / double(std::minstd_rand::max()) * 2 - 1);
    case Signal::Clicks: {
      // A short pulse every 25 ms: two in every 50 ms window.
      const int64_t period = rate / 40;
      // The second channel runs 7 samples ahead of the first, so the pulses do not coincide
      // between channels.
      const int64_t phase = (i + channel * 7) % period;
      // The pulse is three samples long: 0.8, -0.8, 0.8.
      return phase < 3 ? 0.8 * (phase == 1 ? -1 : 1) : 0;
    }
    case Signal::Tones:
    case Signal::Mixed: {
      // A chord that changes every 2 s and swells slowly.
      static constexpr double kRoots[] = {220.0, 261.6, 196.0, 246.9};
      // At t = 5 s the index is 2, giving 196 Hz; channel 1 sounds half as high again, 294 Hz, so
      // stereo sources differ between sides.
      const double root = kRoots[int64_t(t / 2) % 4] * (1 + 0.5 * channel);
      const double swell = 0.6 + 0.4 * std::sin(2 * M_PI * 0.3 * t);
      double v = 0;
      // The four partials sum to at most 0.84, and the 0.5 and the swell (0.2 to 1) below keep the
      // result well inside full scale.
      for (int h = 1; h <= 4; ++h) v += std::sin(2 * M_PI * root * h * 1.5 * t + h) / (h * 2.5);
      // Mixed: 1 s of near silence after every 3 s of music, where LAME's ATH adjustment moves.
      if (signal == Signal::Mixed && std::fmod(t, 4.0) >= 3.0) return 1e-4 * v;
      return 0.5 * swell * v;
    }
  }
  return 0;
}

int16_t ToPcm16(float value) {
  const float scaled = value * 32767.0f;
  // Values are clamped before the conversion, since one beyond the 16-bit range would not survive
  // the cast; 1.0 becomes 32767 and -1.0 becomes -32767.
  return scaled >= 32767.0f ? 32767 : scaled <= -32768.0f ? -32768 : int16_t(std::lrintf(scaled));
}

}  // namespace

void WriteSignal(const QString& path, Signal signal, int format, int rate, int channels, double seconds) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
  // The assertion leaves only this function; the calling test carries on unless it checks for the
  // failure itself.
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  const int64_t frames = std::llround(seconds * rate);
  // The fixed seed makes the noise the same on every run, so results can be reproduced.
  std::minstd_rand noise(12345);
  std::vector<PinkFilter> pink{size_t(channels)};
  std::vector<double> block(4096 * size_t(channels));
  for (int64_t written = 0; written < frames;) {
    const int64_t n = std::min<int64_t>(4096, frames - written);
    // written + i is the position in the whole file, so the signal runs on across blocks; 10000
    // frames go out as 4096, 4096 and 1808.
    for (int64_t i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c) block[size_t(i * channels + c)] = SignalAt(signal, written + i, c, rate, noise, pink[size_t(c)]);
    sf_writef_double(file, block.data(), n);
    written += n;
  }
  sf_close(file);
}

SplitRun SplitEncode(const QString& source, const QString& mp3, const EncoderSettings& settings, int pieces,
                     const SplitOptions& options) {
  SplitRun run;
  SF_INFO info{};
  SNDFILE* probe = sf_open(QFile::encodeName(source).constData(), SFM_READ, &info);
  if (!probe) {
    ADD_FAILURE() << "cannot open " << source.toStdString();
    return run;
  }
  sf_close(probe);
  // The plan decides how many pieces there are, and everything below is sized from it rather than
  // from the argument.
  run.plan = PlanSplit(info.frames, info.channels, settings, pieces);
  // Sized before any thread starts, so each thread fills its own element and none of them moves.
  run.pieces.resize(run.plan.pieces.size());
  for (size_t i = 0; options.measure && i < run.plan.pieces.size(); ++i)
    run.meters.push_back(std::make_unique<LoudnessMeter>(PieceLoudnessWindow(run.plan, i)));
  std::vector<std::thread> threads;
  for (size_t i = 0; i < run.plan.pieces.size(); ++i) {
    // The index is captured by value because the loop changes it while the threads run; the rest
    // is shared by reference and outlives them through the joins below.
    threads.emplace_back([&, i] {
      int calls = 0;
      const PieceProgressEvent progress = [&](uint64_t, uint64_t, bool& cancel) {
        // Calls are counted for the chosen piece alone, and the default of -1 matches no piece.
        if (int(i) == options.cancelPiece && ++calls == options.cancelAtCall) cancel = true;
      };
      const QString path = int(i) == options.failingPiece ? options.failingSource : source;
      run.pieces[i] = EncodePiece(path, run.plan, i, settings, progress, options.measure ? run.meters[i].get() : nullptr);
    });
  }
  for (std::thread& t : threads) t.join();

  // As a run does: a failed piece fails the job, with nothing joined.
  std::vector<const PieceStream*> streams;
  // A cancelled piece does not return here: its stream goes to JoinPieces with the others. The
  // pointers refer into run.pieces, which must not be resized before the join is done.
  for (const PieceOutcome& piece : run.pieces) {
    if (piece.outcome.end == EncodeOutcome::Failed || piece.outcome.end == EncodeOutcome::Refused) return run;
    streams.push_back(&piece.stream);
  }
  const int fd = ::open(QFile::encodeName(mp3).constData(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    ADD_FAILURE() << "cannot create " << mp3.toStdString();
    return run;
  }
  // Written first, so that JoinPieces receives the descriptor positioned just behind the prefix.
  if (!options.prefix.isEmpty()) {
    EXPECT_EQ(::write(fd, options.prefix.constData(), size_t(options.prefix.size())), options.prefix.size());
  }
  run.join = JoinPieces(run.plan, streams, fd);
  // Says only that the join was attempted; whether it succeeded is in run.join.outcome.
  run.joined = true;
  ::close(fd);
  return run;
}

QStringList DecoderComplaints(const QString& mp3) {
  QStringList complaints;
  QByteArray out;
  if (RunProgram("ffmpeg", {"-v", "warning", "-nostdin", "-i", mp3, "-f", "null", "-"}, &out) != 0)
    complaints << "ffmpeg failed";
  for (const QByteArray& line : out.split('\n'))
    if (!line.trimmed().isEmpty())  // without the decoder's address, the same in every run
      complaints << "ffmpeg: " + QString::fromUtf8(line).remove(QRegularExpression(" @ 0x[0-9a-f]+"));
  // mpg123 tells of every frame it could not decode whole on standard error, between its banner
  // and its closing line.
  out.clear();
  if (RunProgram("mpg123", {"-t", mp3}, &out) != 0) complaints << "mpg123 failed";
  for (const QByteArray& raw : out.split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    // mpg123 prints other text even for a good file, so only lines that look like trouble are
    // kept.
    if (line.contains("error", Qt::CaseInsensitive) || line.contains("warning", Qt::CaseInsensitive) ||
        line.startsWith("Note:") || line.contains("illegal", Qt::CaseInsensitive) ||
        line.contains("cannot", Qt::CaseInsensitive))
      complaints << "mpg123: " + line;
  }
  return complaints;
}

std::vector<int16_t> DecodeAt(const QString& mp3, int channels, int rate) {
  QProcess ffmpeg;
  ffmpeg.start("ffmpeg", {"-v", "error", "-nostdin", "-i", mp3, "-f", "s16le", "-ac", QString::number(channels), "-ar",
                          QString::number(rate), "-"});
  // A decoder that does not start, or takes longer than two minutes, yields an empty result.
  if (!ffmpeg.waitForStarted() || !ffmpeg.waitForFinished(120000)) return {};
  const QByteArray pcm = ffmpeg.readAllStandardOutput();
  std::vector<int16_t> samples(size_t(pcm.size()) / 2);
  std::memcpy(samples.data(), pcm.constData(), samples.size() * 2);
  return samples;
}

std::vector<int16_t> SourceSamples(const QString& path, int channels) {
  SF_INFO info{};
  SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
  if (!file) return {};
  std::vector<float> raw(size_t(info.frames * info.channels));
  sf_readf_float(file, raw.data(), info.frames);
  sf_close(file);
  std::vector<int16_t> out(size_t(info.frames * channels));
  for (int64_t f = 0; f < info.frames; ++f)
    for (int c = 0; c < channels; ++c) {
      // Equal counts are copied, stereo to mono takes the mean (0.5 and 0.25 give 0.375), and mono
      // to stereo repeats the sample. The last two cases hold for one or two channels only.
      float v = info.channels == channels ? raw[size_t(f * info.channels + c)]
                : channels == 1       ? (raw[size_t(f * 2)] + raw[size_t(f * 2 + 1)]) / 2
                                      : raw[size_t(f)];
      out[size_t(f * channels + c)] = ToPcm16(v);
    }
  return out;
}

double SnrDb(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded) {
  double signal = 0, error = 0;
  const size_t n = std::min(source.size(), decoded.size());
  for (size_t i = 0; i < n; ++i) {
    signal += double(source[i]) * source[i];
    const double e = double(decoded[i]) - source[i];
    error += e * e;
  }
  // Identical samples would divide by zero, so they get a fixed high figure, as do empty inputs.
  if (error == 0) return 200;
  // The floor of 1 keeps the logarithm finite for a silent source: an error energy of 10 then
  // gives -10 dB.
  return 10 * std::log10(std::max(signal, 1.0) / error);
}

std::vector<double> WindowErrors(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded,
                                 int channels, int64_t window) {
  std::vector<double> errors;
  const int64_t frames = int64_t(std::min(source.size(), decoded.size())) / channels;
  // Only full windows count: 1000 frames in windows of 300 give three values, and the last 100
  // frames are left out.
  for (int64_t start = 0; start + window <= frames; start += window) {
    double sum = 0;
    for (int64_t i = start * channels; i < (start + window) * channels; ++i) {
      const double e = double(decoded[size_t(i)]) - source[size_t(i)];
      sum += e * e;
    }
    errors.push_back(sum / double(window * channels));
  }
  return errors;
}

QByteArray Id3v2Tag(int size) {
  QByteArray tag(size, '\0');
  // The size field leaves out the 10-byte header itself, so size must be at least 10.
  const int body = size - 10;
  tag[0] = 'I'; tag[1] = 'D'; tag[2] = '3'; tag[3] = 3;
  // The length is stored seven bits to a byte with the top bit clear; a tag of 1034 bytes has a
  // body of 1024, stored as 0, 0, 8, 0.
  tag[6] = char((body >> 21) & 0x7F);
  tag[7] = char((body >> 14) & 0x7F);
  tag[8] = char((body >> 7) & 0x7F);
  tag[9] = char(body & 0x7F);
  return tag;
}

}  // namespace velmo::test
