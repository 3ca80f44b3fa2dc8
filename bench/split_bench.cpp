// bench_split whole <wav> <mp3>                 encodes the source with one encoder (EncodeSndFile),
//                                                LAME's tag frame written after, as a job does
// bench_split split <wav> <mp3> <pieces> <threads>  plans the pieces, encodes them on <threads>
//                                                worker threads and joins them into <mp3>
// Both at the settings a new row gets by default (128 kbit/s CBR, stereo, quality "High"), or VBR
// quality 4 with BENCH_VBR=1. The split prints its phases (seconds) and seams on standard error.
#include "lame_enc/lame_enc.h"
#include "velmo/engine/FrameJoin.h"
#include "velmo/engine/MP3export.h"
#include "velmo/engine/PieceEncode.h"
#include "velmo/engine/SplitPlan.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Seconds on the steady clock, so a change of the system time during a run cannot distort a phase.
double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Whole and Split both take their settings from here, so their times and files compare like with
// like. Only the exact value "1" of BENCH_VBR selects VBR; unset or anything else keeps the CBR
// defaults.
velmo::EncoderSettings Settings(int rate) {
  velmo::EncoderSettings s = velmo::DefaultSettings;
  s.dwSampleRate = uint32_t(rate);
  if (const char* vbr = std::getenv("BENCH_VBR"); vbr && std::strcmp(vbr, "1") == 0) {
    s.bEnableVBR = s.bWriteVBRHeader = velmo::kRecordTrue;
    s.nVBRQuality = 4;
    s.dwBitrate = 0;
  }
  return s;
}

// The output is closed before beWriteVBRHeader, which opens it again by name and patches the first
// frame in place.
int Whole(const char* wav, const char* mp3) {
  SF_INFO info{};
  SNDFILE* source = sf_open(wav, SFM_READ, &info);
  if (!source) return std::fprintf(stderr, "cannot read %s\n", wav), 1;
  const int out = ::open(mp3, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0) return std::fprintf(stderr, "cannot write %s\n", mp3), 1;
  const velmo::EncodeOutcome outcome = velmo::EncodeSndFile(source, out, info, Settings(info.samplerate), {});
  sf_close(source);
  ::close(out);
  if (!outcome.isCompleted()) return std::fprintf(stderr, "encode failed\n"), 1;
  // beWriteVBRHeader fails when this thread holds no tag frame, so a stream that left none also
  // gives exit code 1.
  return beWriteVBRHeader(mp3) == BE_ERR_SUCCESSFUL ? 0 : 1;
}

int Split(const char* wav, const char* mp3, int pieces, int threads) {
  // Started before the probe, so the printed encode time includes reading the header and planning.
  const auto start = Clock::now();
  SF_INFO info{};
  // Opened only for the frame count, channels and rate. Each piece is given the path instead, so
  // the workers share no SNDFILE.
  SNDFILE* probe = sf_open(wav, SFM_READ, &info);
  if (!probe) return std::fprintf(stderr, "cannot read %s\n", wav), 1;
  sf_close(probe);
  const velmo::EncoderSettings settings = Settings(info.samplerate);
  const velmo::SplitPlan plan = velmo::PlanSplit(info.frames, info.channels, settings, pieces);
  if (plan.pieces.empty()) return std::fprintf(stderr, "no plan: %s\n", plan.refusal.toUtf8().constData()), 1;

  // Sized before the threads start and not resized while they run, so each worker can write its
  // own element without a lock.
  std::vector<velmo::PieceOutcome> outcomes(plan.pieces.size());
  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&] {
      // The atomic increment hands out each index once, and a worker that finishes early takes the
      // next one. With 5 pieces and 2 threads, pieces 0 and 1 go first, whoever is free takes 2,
      // and next ends at 7 because each worker draws one index past the end.
      for (size_t i; (i = next++) < plan.pieces.size();)
        outcomes[i] = velmo::EncodePiece(QString::fromLocal8Bit(wav), plan, i, settings, {});
    });
  // No outcome may be read before this, and destroying a thread that was not joined would end the
  // program.
  for (std::thread& w : workers) w.join();
  const double encoded = Since(start);
  // Pointers into outcomes in plan order, whatever order the pieces finished in; outcomes must
  // outlive the join.
  std::vector<const velmo::PieceStream*> streams;
  for (const velmo::PieceOutcome& o : outcomes) {
    // Checked before the output is opened, so a failed piece does not truncate an existing file.
    if (!o.outcome.isCompleted()) return std::fprintf(stderr, "piece: %s\n", o.outcome.reason.toUtf8().constData()), 1;
    streams.push_back(&o.stream);
  }
  const int out = ::open(mp3, O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (out < 0) return std::fprintf(stderr, "cannot write %s\n", mp3), 1;
  const velmo::JoinResult joined = velmo::JoinPieces(plan, streams, out);
  ::close(out);
  if (!joined.outcome.isCompleted())
    return std::fprintf(stderr, "join: %s\n", joined.outcome.reason.toUtf8().constData()), 1;
  std::fprintf(stderr, "pieces %zu, encode %.3f s, join %.3f s, seams", plan.pieces.size(), encoded,
               Since(start) - encoded);
  for (size_t i = 0; i < joined.seams.size(); ++i)
    std::fprintf(stderr, " %lld (window %lld..%lld)", (long long)joined.seams[i], (long long)plan.pieces[i].seamFrom,
                 (long long)plan.pieces[i].seamTo);
  std::fprintf(stderr, "\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "whole") == 0) return Whole(argv[2], argv[3]);
  // atoi turns text that is no number into 0, and with 0 threads no piece would be encoded.
  if (argc == 6 && std::strcmp(argv[1], "split") == 0) return Split(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
  std::fprintf(stderr, "usage: bench_split whole <wav> <mp3> | split <wav> <mp3> <pieces> <threads>\n");
  return 2;
}
