/*
 * Takes one encoder stream from configuration to closed handle and writes what each call produces
 * to a file as it goes. The first failing call ends the encoding and gives the result its error
 * code. A refused configuration returns before the file is opened, so nothing is created for it.
 */
#include "tests/lame_enc/LameStreamFixture.h"

#include <QFile>
#include <cmath>
#include <vector>

namespace lame_enc::test {

BE_CONFIG MakeConfig() {
  BE_CONFIG config{};
  config.dwConfig = BE_CONFIG_LAME;
  auto& s = config.format.LHV1;
  s.dwStructVersion = 1;
  s.dwStructSize = sizeof(BE_CONFIG);
  s.dwSampleRate = 44100;
  s.nMode = BE_MP3_MODE_STEREO;
  s.dwBitrate = 128;
  s.nPreset = LQP_NORMAL;
  return config;
}

StreamOutcome EncodeTone(const BE_CONFIG& config, int chunks, const QString& path) {
  StreamOutcome outcome;
  uint32_t samples = 0, bufferSize = 0;
  HBE_STREAM stream = nullptr;
  outcome.error = beInitStream(&config, &samples, &bufferSize, &stream);
  if (outcome.error != BE_ERR_SUCCESSFUL) return outcome;

  QFile file(path);
  file.open(QIODevice::Append);
  std::vector<short> input(samples);
  std::vector<uint8_t> output(bufferSize);
  // Runs on across chunks, so the sine has no jump where one chunk ends and the next begins.
  uint64_t t = 0;
  for (int chunk = 0; chunk < chunks && outcome.error == BE_ERR_SUCCESSFUL; ++chunk) {
    for (short& s : input) s = static_cast<short>(8000 * std::sin(0.06 * double(t++)));
    uint32_t produced = 0;
    outcome.error = beEncodeChunk(stream, samples, input.data(), output.data(), &produced);
    file.write(reinterpret_cast<const char*>(output.data()), produced);
    outcome.bytes += produced;
  }
  // The flush only follows clean encoding, while the close below runs in either case, so a failed
  // chunk does not leave the stream open.
  if (outcome.error == BE_ERR_SUCCESSFUL) {
    uint32_t produced = 0;
    outcome.error = beDeinitStream(stream, output.data(), &produced);
    file.write(reinterpret_cast<const char*>(output.data()), produced);
    outcome.bytes += produced;
  }
  beCloseStream(stream);
  return outcome;
}

}  // namespace lame_enc::test
