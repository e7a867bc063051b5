// song_builder.h - turns the parsed tune source into a kvt::Song: instruments with their
// synthesised samples laid back to back from card address 0, patterns by number.
#ifndef KVT_DEMO_GENERATOR_SONG_BUILDER_H
#define KVT_DEMO_GENERATOR_SONG_BUILDER_H

#include <optional>
#include <string>
#include <vector>

#include "demo/generator/sample_synth.h"
#include "demo/generator/tune_source.h"
#include "songimage/song.h"

namespace kvt::tune {

struct BuiltSong {
    Song song;
    std::vector<SynthResult> samples;  // per instrument, for the report
};

// Gives the song, or nothing with `error` set to the first fault of the source (missing
// settings, instruments or patterns not numbered 1..n and 0..n-1 without gaps).
std::optional<BuiltSong> build_song(const TuneSource& source, std::string& error);

}  // namespace kvt::tune

#endif
