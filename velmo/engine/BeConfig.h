#pragma once
// The BE_CONFIG that the encode routines hand to beInitStream for a job's settings record.

#include "lame_enc/lame_enc.h"
#include "velmo/engine/EncoderSettings.h"

#include <QString>
#include <cstddef>

namespace velmo {

// The record is the BE_CONFIG body; it is copied byte for byte behind dwConfig.
static_assert(sizeof(EncoderSettings) == sizeof(BE_CONFIG::format.LHV1));
static_assert(offsetof(BE_CONFIG, format.LHV1) + offsetof(EncoderSettings, nQuality) ==
              offsetof(BE_CONFIG, format.LHV1.nQuality));
static_assert(offsetof(BE_CONFIG, format.LHV1) + offsetof(EncoderSettings, btReserved) ==
              offsetof(BE_CONFIG, format.LHV1.btReserved));

// dwConfig BE_CONFIG_LAME, then the record, with the structure fields set and the frame-header
// fields fixed: copyright (not with LQP_NOPRESET, LAME's own header) and original on, private and
// CRC off, no forced output rate, MPEG version, psychoacoustic model and emphasis 0; the tag frame
// (Xing for VBR, Info for CBR) on.
BE_CONFIG BuildBeConfig(const EncoderSettings& settings);

// Why LAME refused a configuration, for the job's report.
QString BeConfigRefusalReason(const BE_CONFIG& config, BE_ERR error);

}  // namespace velmo
