// sample_layout.cpp - sample placement on the card and the fit steps.
//
// Card address k is byte k of the block. 8-bit samples come first, each followed by one extra
// byte that the card's interpolation reads at the end: a copy of the loop-start value for a
// forward loop, of the value before the end for a bidirectional one, of the last value when
// the sample does not loop. The 16-bit samples follow, from an even address, each kept inside
// one 256 KiB bank of the card (a 16-bit voice cannot address across one) and stored with
// their addresses in the translated form that the voice registers take for 16-bit data.
#include "xm/sample_layout.h"

#include <algorithm>

#include "player/module_image.h"
#include "songimage/validate.h"
#include "xm/xm_module.h"

namespace kvt::xm {
namespace {

constexpr uint32_t kBank = 0x40000;

struct Place {
    uint32_t byteStart = 0;  // where the sample's first value goes
};

uint32_t stored_values(const WorkSample& s) {
    return static_cast<uint32_t>(s.values.size()) + 1;
}

// Computes every kept sample's byte address; gives the block's length before padding to 16.
uint64_t place_all(const std::vector<WorkSample>& samples, std::vector<Place>& places,
                   uint32_t& count8) {
    places.assign(samples.size(), Place{});
    uint64_t at = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i].dropped || samples[i].sixteenBit) continue;
        places[i].byteStart = static_cast<uint32_t>(at);
        at += stored_values(samples[i]);
    }
    at += at & 1;  // the words start at an even address
    count8 = static_cast<uint32_t>(at);
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i].dropped || !samples[i].sixteenBit) continue;
        const uint64_t bytes = 2 * uint64_t{stored_values(samples[i])};
        if (at / kBank != (at + bytes - 1) / kBank) at = (at / kBank + 1) * kBank;
        places[i].byteStart = static_cast<uint32_t>(at);
        at += bytes;
    }
    return at;
}

uint64_t padded(uint64_t n) {
    return (n + 15) / 16 * 16;
}

uint64_t sample_bytes(const WorkSample& s) {
    return uint64_t{stored_values(s)} * (s.sixteenBit ? 2 : 1);
}

std::string describe(const WorkSample& s) {
    return "ins " + std::to_string(s.instrument) + " smp " + std::to_string(s.index);
}

// The loops over a sample's values below run in whole blocks of 32 through pointers that do
// not overlap, so that the compiler does them a vector at a time: a large song has a megabyte
// of values. They are built once, for any processor: a version per instruction set chosen by
// the loader (an ifunc) runs before the sanitizers' run-time is up and brings their builds
// down, and it would save well under a million instructions on the largest song.

// The low byte of each of `n` values (8-bit samples keep their values in 16 bits).
void low_bytes(const int16_t* __restrict values, uint8_t* __restrict out, uint32_t n) {
    const uint32_t whole = n & ~31u;
    for (uint32_t k = 0; k < whole; ++k) out[k] = static_cast<uint8_t>(values[k]);
    for (uint32_t k = whole; k < n; ++k) out[k] = static_cast<uint8_t>(values[k]);
}

// Each of `n` values as two bytes, the low one first.
void le16_bytes(const int16_t* __restrict values, uint8_t* __restrict out, uint32_t n) {
    const auto put = [values, out](uint32_t k) {
        out[2 * k] = static_cast<uint8_t>(values[k]);
        out[2 * k + 1] = static_cast<uint8_t>(static_cast<uint16_t>(values[k]) >> 8);
    };
    const uint32_t whole = n & ~31u;
    for (uint32_t k = 0; k < whole; ++k) put(k);
    for (uint32_t k = whole; k < n; ++k) put(k);
}

// The mean of each of `n` pairs of values, rounded toward 0.
void pair_means(const int16_t* __restrict values, int16_t* __restrict out, size_t n) {
    const auto mean = [values](size_t i) {
        return static_cast<int16_t>((int32_t{values[2 * i]} + values[2 * i + 1]) / 2);
    };
    const size_t whole = n & ~size_t{31};
    for (size_t i = 0; i < whole; ++i) out[i] = mean(i);
    for (size_t i = whole; i < n; ++i) out[i] = mean(i);
}

// 16-bit values to 8-bit ones, rounded to the nearest, in place.
void narrow_values(int16_t* values, size_t n) {
    const auto narrow = [](int16_t v) {
        return static_cast<int16_t>(std::clamp((v + 128) >> 8, -128, 127));
    };
    const size_t whole = n & ~size_t{31};
    for (size_t i = 0; i < whole; ++i) values[i] = narrow(values[i]);
    for (size_t i = whole; i < n; ++i) values[i] = narrow(values[i]);
}

int16_t extra_value(const WorkSample& s) {
    if (s.loop & kVoiceBidirectional) return s.values[s.values.size() - 1];
    if (s.loop) return s.values[s.loopStart];
    return s.values.back();
}

void to_8_bits(WorkSample& s) {
    narrow_values(s.values.data(), s.values.size());
    s.sixteenBit = false;
}

// Half the rate: pairs of values become their mean, positions halve, and the pitch offset
// drops an octave's worth so that the sample, stepped half as fast, keeps its pitch.
bool halve(WorkSample& s) {
    if (s.values.size() < 4 || s.record.relativePitch < -32768 + 3072) return false;
    SampleValues half((s.values.size() + 1) / 2);
    pair_means(s.values.data(), half.data(), s.values.size() / 2);
    // An odd last value has no partner and stays as it is: the mean of it and itself.
    if (s.values.size() % 2 != 0) half.back() = s.values.back();
    s.values = std::move(half);
    s.loopStart /= 2;
    if (s.loop && s.loopStart >= s.values.size())
        s.loopStart = static_cast<uint32_t>(s.values.size() - 1);
    s.record.relativePitch = static_cast<int16_t>(s.record.relativePitch - 3072);
    ++s.halvings;
    return true;
}

[[noreturn]] void refuse(const std::vector<WorkSample>& samples, uint64_t need, uint32_t have) {
    std::vector<const WorkSample*> order;
    for (const WorkSample& s : samples) {
        if (!s.dropped) order.push_back(&s);
    }
    std::sort(order.begin(), order.end(), [](const WorkSample* a, const WorkSample* b) {
        return sample_bytes(*a) > sample_bytes(*b);
    });
    std::string text = "samples need " + grouped(need) + " bytes, card has " + grouped(have);
    for (size_t i = 0; i < order.size() && i < 3; ++i) {
        text += (i == 0 ? "; largest: " : ", ") + describe(*order[i]) + " (" +
                grouped(sample_bytes(*order[i])) + " bytes, " +
                (order[i]->sixteenBit ? "16-bit" : "8-bit") + ")";
    }
    throw Error(text + (order.empty() ? "" : "; --fit makes it fit"));
}

}  // namespace

std::string grouped(uint64_t n) {
    std::string digits = std::to_string(n);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ",");
    return digits;
}

uint32_t card_bytes_needed(const std::vector<WorkSample>& samples) {
    std::vector<Place> places;
    uint32_t count8 = 0;
    return static_cast<uint32_t>(
        std::min<uint64_t>(padded(place_all(samples, places, count8)), 0xFFFFFFFFu));
}

SampleLayout lay_out_samples(std::vector<WorkSample>& samples, const LayoutOptions& options,
                             std::vector<std::string>& steps) {
    // A 16-bit sample longer than a bank can only be played as 8-bit data.
    for (WorkSample& s : samples) {
        if (s.sixteenBit && 2 * uint64_t{stored_values(s)} > kBank) {
            steps.push_back(describe(s) + ": 16-bit sample of " + grouped(s.values.size()) +
                            " values is longer than a 256 KiB bank of the card; stored as 8 bits");
            to_8_bits(s);
        }
    }
    const uint32_t have = options.cardMemory;
    uint64_t need = card_bytes_needed(samples);
    if (need > have) {
        uint32_t dropped = 0;
        for (WorkSample& s : samples) {
            if (!s.reachable && !s.dropped) {
                s.dropped = true;
                ++dropped;
            }
        }
        if (dropped) {
            const uint64_t now = card_bytes_needed(samples);
            steps.push_back("dropped " + std::to_string(dropped) +
                            " samples of instruments that no pattern plays: " + grouped(need) +
                            " -> " + grouped(now) + " bytes");
            need = now;
        }
    }
    if (need > have && !options.fit) refuse(samples, need, have);
    if (need > have) {
        uint32_t converted = 0;
        for (WorkSample& s : samples) {
            if (s.sixteenBit && !s.dropped) {
                to_8_bits(s);
                ++converted;
            }
        }
        if (converted) {
            const uint64_t now = card_bytes_needed(samples);
            steps.push_back("converted " + std::to_string(converted) +
                            " 16-bit samples to 8 bits: " + grouped(need) + " -> " + grouped(now) +
                            " bytes");
            need = now;
        }
    }
    while (need > have) {
        // The longest of those halved least often, so that the loss is spread.
        WorkSample* longest = nullptr;
        for (WorkSample& s : samples) {
            if (s.dropped || s.values.size() < 4) continue;
            if (!longest || s.halvings < longest->halvings ||
                (s.halvings == longest->halvings && s.values.size() > longest->values.size())) {
                longest = &s;
            }
        }
        if (!longest || !halve(*longest)) refuse(samples, need, have);
        const uint64_t now = card_bytes_needed(samples);
        steps.push_back(describe(*longest) + ": half rate, " + grouped(longest->values.size()) +
                        " values, relative pitch " + std::to_string(longest->record.relativePitch) +
                        ": " + grouped(need) + " -> " + grouped(now) + " bytes");
        need = now;
    }

    std::vector<Place> places;
    SampleLayout layout;
    const uint64_t length = padded(place_all(samples, places, layout.count8));
    layout.byteStart.resize(samples.size());
    bool any16 = false;
    for (size_t i = 0; i < samples.size(); ++i) {
        WorkSample& s = samples[i];
        if (s.dropped) continue;
        const uint32_t first = places[i].byteStart;
        const uint32_t n = static_cast<uint32_t>(s.values.size());
        layout.byteStart[i] = first;
        if (s.sixteenBit) {
            any16 = true;
            s.record.start = card_voice_address_16(first);
            s.record.loopStart = card_voice_address_16(first + 2 * (s.loop ? s.loopStart : 0));
            s.record.end = card_voice_address_16(first + 2 * n);
            s.record.voiceMode = static_cast<uint8_t>(kVoice16Bit | s.loop);
        } else {
            s.record.start = first;
            s.record.loopStart = first + (s.loop ? s.loopStart : 0);
            s.record.end = first + n;
            s.record.voiceMode = s.loop;
        }
    }
    // The padding to 16 bytes belongs to the last region that holds data.
    if (any16) {
        layout.count16 = static_cast<uint32_t>((length - layout.count8) / 2);
    } else {
        layout.count8 = static_cast<uint32_t>(length);
    }
    return layout;
}

void write_sample_block(const std::vector<WorkSample>& samples, const SampleLayout& layout,
                        uint8_t* block) {
    for (size_t i = 0; i < samples.size(); ++i) {
        const WorkSample& s = samples[i];
        if (s.dropped) continue;
        const uint32_t n = static_cast<uint32_t>(s.values.size());
        const int16_t extra = extra_value(s);
        uint8_t* out = block + layout.byteStart[i];
        const int16_t* values = s.values.data();
        if (s.sixteenBit) {
            le16_bytes(values, out, n);
            write_le16(out + 2 * n, static_cast<uint16_t>(extra));
        } else {
            low_bytes(values, out, n);
            out[n] = static_cast<uint8_t>(extra);
        }
    }
}

}  // namespace kvt::xm
