// envelope_convert.h - XM envelopes (absolute tick positions) to image envelopes (lengths).
#ifndef KVT_XM_ENVELOPE_CONVERT_H
#define KVT_XM_ENVELOPE_CONVERT_H

#include <string>
#include <vector>

#include "songimage/song.h"
#include "xm/warnings.h"
#include "xm/xm_module.h"

namespace kvt::xm {

enum class EnvelopeKind { kVolume, kPanning };

// Converts one envelope so that the player steps through it as FastTracker 2 does. An
// envelope that is off becomes, for panning, the single centre point; for volume, the
// two-point form that holds 64 while the key is down and drops to 0 at key-off (the tracker
// cuts such notes at key-off). `where` names the envelope in warnings ("instrument 3 volume
// envelope").
SongEnvelope convert_envelope(const EnvelopeData& xm, EnvelopeKind kind, const std::string& where,
                              Warnings& warnings);

}  // namespace kvt::xm

#endif
