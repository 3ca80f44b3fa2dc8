// bench_encode generate <wav> <seconds>   writes a 44.1 kHz stereo 16-bit test signal
// bench_encode tag <wav>                  gives it an `id3 ` chunk: text fields and a 512 KiB cover
// bench_encode copy-tags <wav> <mp3>     times the tag step alone: prints milliseconds per copy
// bench_encode cbr|vbr|cbr-tags <wav> <mp3>  encodes it with EncodeSndFile as an encoding job does:
//   cbr: 128 kbit/s CBR, quality "Normal"; vbr: VBR quality 4 with LAME's own limits, quality
//   "Normal"; cbr-tags: cbr with the source's tags copied first, as "Copy tags" does.
// bench_encode cbr-rg|vbr-rg <wav> <mp3>  cbr or vbr with ReplayGain: the tag with room, the
//   loudness measured while encoding, the track's frames, and the album's written in place after.
// bench_encode batch <jobs> cbr|cbr-rg|vbr|vbr-rg <wav> <folder>  that many encodes of the source
//   at once on threads of one process, as a run with that many encoder threads does; prints the
//   wall time in seconds.
#include "lame_enc/lame_enc.h"
#include "velmo/engine/MP3export.h"
#include "velmo/engine/Loudness.h"
#include "velmo/tags/ReplayGainTags.h"
#include "velmo/tags/WriteSourceTags.h"

#include <fcntl.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/wavfile.h>
#include <sndfile.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 44100;

// Music-like content: a few partials per channel under slow swells, over a little noise, so the
// psychoacoustic model and the VBR decisions have real work to do.
int Generate(const char* path, double seconds) {
  SF_INFO info{};
  info.samplerate = kRate;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path, SFM_WRITE, &info);
  if (!file) {
    std::fprintf(stderr, "cannot write %s: %s\n", path, sf_strerror(nullptr));
    return 1;
  }
  const long frames = std::lround(seconds * kRate);
  const double partials[] = {110.0, 220.5, 331.0, 441.0, 663.0, 887.0, 1320.0, 2650.0, 5300.0};
  std::vector<short> block(2 * 4096);
  uint32_t noise = 12345;
  for (long start = 0; start < frames; start += 4096) {
    const long n = std::min<long>(4096, frames - start);
    for (long i = 0; i < n; ++i) {
      const double t = double(start + i) / kRate;
      for (int c = 0; c < 2; ++c) {
        double v = 0;
        for (size_t k = 0; k < std::size(partials); ++k) {
          const double swell = 0.5 + 0.5 * std::sin(2 * M_PI * (0.13 + 0.07 * k + 0.05 * c) * t);
          v += swell / double(k + 2) * std::sin(2 * M_PI * partials[k] * (1 + 0.003 * c) * t);
        }
        noise = noise * 1664525u + 1013904223u;
        v += 0.02 * (double(noise >> 8) / double(1 << 24) - 0.5);
        block[2 * i + c] = short(std::lround(std::clamp(v * 0.5, -1.0, 1.0) * 32767));
      }
    }
    sf_writef_short(file, block.data(), n);
  }
  sf_close(file);
  return 0;
}

// What a tagged album track holds: the usual text fields and a cover of a typical size.
int Tag(const char* path) {
  TagLib::RIFF::WAV::File wav(path);
  if (!wav.isValid()) {
    std::fprintf(stderr, "cannot tag %s\n", path);
    return 1;
  }
  TagLib::ID3v2::Tag* tag = wav.ID3v2Tag();
  tag->setTitle("Benchmark title");
  tag->setArtist("Benchmark artist");
  tag->setAlbum("Benchmark album");
  tag->setGenre("Jazz");
  tag->setYear(2024);
  tag->setTrack(3);
  auto* cover = new TagLib::ID3v2::AttachedPictureFrame;
  cover->setMimeType("image/jpeg");
  cover->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
  TagLib::ByteVector bytes(512 * 1024, 0);
  for (unsigned i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 2654435761u >> 24);
  cover->setPicture(bytes);
  tag->addFrame(cover);
  return wav.save() ? 0 : 1;
}

// Reading the source's tags and writing them to a new file, as each job with "Copy tags" does.
int TimeCopyTags(const char* source, const char* mp3) {
  constexpr int kCopies = 20;
  const auto start = std::chrono::steady_clock::now();
  qint64 bytes = 0;
  for (int i = 0; i < kCopies; ++i) {
    const int output = ::open(mp3, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0) {
      std::perror(mp3);
      return 1;
    }
    bytes = velmo::WriteSourceTags(QString::fromLocal8Bit(source), output, {});
    ::close(output);
  }
  const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  std::printf("%.3f ms per copy of a %lld-byte tag\n", spent.count() / kCopies, static_cast<long long>(bytes));
  return 0;
}

int Encode(bool vbr, bool copyTags, bool replayGain, const char* source, const char* mp3) {
  SF_INFO info{};
  SNDFILE* input = sf_open(source, SFM_READ, &info);
  if (!input) {
    std::fprintf(stderr, "cannot read %s: %s\n", source, sf_strerror(nullptr));
    return 1;
  }
  const int output = ::open(mp3, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (output < 0) {
    std::perror(mp3);
    return 1;
  }
  velmo::EncoderSettings settings = velmo::DefaultSettings;
  settings.dwSampleRate = static_cast<uint32_t>(info.samplerate);
  settings.nPreset = LQP_NORMAL;
  if (vbr) {
    settings.bEnableVBR = settings.bWriteVBRHeader = velmo::kRecordTrue;
    settings.nVBRQuality = 4;
    settings.dwBitrate = settings.dwMaxBitrate = 0;
  }
  // Progress the way the encoder thread asks for it, without a window to show it in.
  uint64_t reports = 0;
  auto progress = [&](uint64_t, uint64_t, const void*, int, bool&) { ++reports; };
  bool ok = false;
  velmo::LoudnessMeter meter;
  velmo::ReplayGainValues track, album;
  try {
    velmo::GainRoom room;
    if (copyTags || replayGain)
      velmo::WriteSourceTags(QString::fromLocal8Bit(source), output, {}, replayGain ? &room : nullptr);
    ok = velmo::EncodeSndFile(input, output, info, settings, progress, replayGain ? &meter : nullptr).isCompleted();
    if (ok && replayGain) {
      const velmo::ReplayGain measured = velmo::MeasureTrack({&meter});
      track = album = {measured.hasGain(), measured.gain(), measured.peak};
      ok = velmo::WriteTrackGain(output, room, track).ok();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "encoding failed: %s\n", e.what());
  }
  sf_close(input);
  ::close(output);
  if (ok) beWriteVBRHeader(mp3);  // the Xing or Info frame, as the encoder thread writes it
  if (ok && replayGain) ok = velmo::WriteAlbumGain(QString::fromLocal8Bit(mp3), album).ok();
  if (!ok) std::fprintf(stderr, "not encoded\n");
  return ok ? 0 : 1;
}

int EncodeBatch(int jobs, const std::string& mode, const char* source, const std::string& folder) {
  std::vector<int> results(size_t(std::max(jobs, 0)), 1);
  std::vector<std::thread> threads;
  const auto start = std::chrono::steady_clock::now();
  for (int job = 0; job < jobs; ++job)
    threads.emplace_back([&, job] {
      const std::string mp3 = folder + "/" + std::to_string(job) + ".mp3";
      results[size_t(job)] = Encode(mode.starts_with("vbr"), false, mode.ends_with("-rg"), source, mp3.c_str());
    });
  for (std::thread& thread : threads) thread.join();
  const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
  std::printf("%.3f\n", spent.count());
  return std::all_of(results.begin(), results.end(), [](int result) { return result == 0; }) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "generate" && argc == 4) return Generate(argv[2], std::atof(argv[3]));
  if (command == "tag" && argc == 3) return Tag(argv[2]);
  if (command == "copy-tags" && argc == 4) return TimeCopyTags(argv[2], argv[3]);
  if ((command == "cbr" || command == "vbr" || command == "cbr-tags" || command == "cbr-rg" ||
       command == "vbr-rg") &&
      argc == 4)
    return Encode(command.starts_with("vbr"), command == "cbr-tags", command.ends_with("-rg"), argv[2], argv[3]);
  if (command == "batch" && argc == 6) return EncodeBatch(std::atoi(argv[2]), argv[3], argv[4], argv[5]);
  std::fprintf(stderr,
               "usage: %s generate <wav> <seconds> | tag <wav> | copy-tags <wav> <mp3> | "
               "cbr|vbr|cbr-tags|cbr-rg|vbr-rg <wav> <mp3> | batch <jobs> cbr|cbr-rg|vbr|vbr-rg <wav> <folder>\n",
               argv[0]);
  return 2;
}
