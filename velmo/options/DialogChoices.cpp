/*
 * Turns list positions from the options dialog into encoder values by bounds-checked table
 * lookups. A position outside its table gives no value, and ApplyEncoderChoices then skips that
 * assignment.
 */
#include "velmo/options/DialogChoices.h"

namespace velmo {
namespace {

template <typename Table>
std::optional<typename Table::value_type> At(const Table& table, int index) {
  if (index < 0 || index >= static_cast<int>(table.size())) return std::nullopt;
  return table[static_cast<size_t>(index)];
}

}  // namespace

std::optional<uint32_t> CbrBitrateAt(int index) { return At(BitrateTable, index); }

std::optional<uint32_t> VbrLimitAt(int index) {
  if (index == kNoBitrateLimitIndex) return 0u;
  return At(BitrateTable, index);
}

void ApplyEncoderChoices(const DialogChoices& choices, EncoderSettings& settings) {
  const int32_t vbr = RecordBool(choices.vbr());
  settings.bEnableVBR = vbr;
  settings.bWriteVBRHeader = vbr;
  if (const auto kbps = CbrBitrateAt(choices.bitrate)) settings.dwBitrate = *kbps;
  if (const auto mode = At(ModeTable, choices.stereoMode)) settings.nMode = *mode;
  if (const auto preset = At(QualityTable, choices.quality)) settings.nPreset = *preset;
  if (!choices.vbr()) return;
  if (choices.vbrQuality >= 0 && choices.vbrQuality <= kVbrQualityMax)
    settings.nVBRQuality = choices.vbrQuality;
  // Replaces the CBR bit rate written above, as dwBitrate doubles as the VBR minimum. With
  // minBitrate at -1 the CBR value stays; at kNoBitrateLimitIndex it becomes 0.
  if (const auto kbps = VbrLimitAt(choices.minBitrate)) settings.dwBitrate = *kbps;
  if (const auto kbps = VbrLimitAt(choices.maxBitrate)) settings.dwMaxBitrate = *kbps;
}

}  // namespace velmo
