// player_session.h - the player running a song on the virtual PC, for render, trace and play.
#ifndef KVT_SONGTOOL_PLAYER_SESSION_H
#define KVT_SONGTOOL_PLAYER_SESSION_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "songimage/image_writer.h"
#include "virtualpc/virtual_pc.h"

namespace kvt::tool {

struct SessionOptions {
    bool card = true;
    SoundOut sound = SoundOut::None;
    std::string outputPath;     // for SoundOut::File
    uint64_t outputFrames = 0;  // the longest the file's sound can be (0: not known)
    uint32_t sampleRate = 44100;
    std::optional<uint8_t> volume;  // player_set_volume after player_init when given
    double gainDb = 0;              // the card's output level (VirtualPcOptions::gainDb)
};

// UsageError naming the song `label` when `position` is not one of the order positions of
// the validated `image`.
void check_order_position(std::span<const uint8_t> image, uint32_t position,
                          const std::string& label);

// Builds the machine, attaches it and prepares the song with player_init (the card's port
// given, or no card). The image must have passed the validator. Throws InputError naming
// `label` when the player refuses the image or the output file cannot be made.
class PlayerSession {
  public:
    // `ports`, when given, sees every port access of the program from the machine's start on.
    PlayerSession(ImageBytes image, const SessionOptions& options, const std::string& label,
                  std::function<void(const PortEvent&)> ports = {});
    ~PlayerSession();
    PlayerSession(const PlayerSession&) = delete;
    PlayerSession& operator=(const PlayerSession&) = delete;

    // Stops the song and prepares another one on the same machine (player_init again), so
    // that a playlist plays through one output. The next play() starts the output at the
    // new song's first notes, as for the first song. Throws InputError naming `label`.
    void load(ImageBytes image, const std::string& label);

    VirtualPc& pc() { return *pc_; }
    uint32_t channel_count() const { return channels_; }
    uint32_t order_count() const { return orders_; }
    uint8_t order_pattern(uint32_t position) const;

    // player_play(order): tick numbers count from 0 again. The first play also runs the
    // machine through the song's silent lead-in (see start_output_at_first_update) and starts
    // the output there; what came before (player_init, the card upload) is dropped.
    void play(uint32_t order);
    // player_stop, when playing.
    void stop();

    // Called after every tick of the sequencer, before the card update that follows it, with
    // the tick's number since the latest play().
    void on_tick(std::function<void(uint64_t tick)> hook) { tickHook_ = std::move(hook); }

    // Ends the output (a file is completed and renamed). Throws InputError naming the file.
    void finish();

  private:
    void after_tick();
    void start_output_at_first_update();

    ImageBytes image_;
    std::unique_ptr<uint8_t[]> workArea_;
    std::unique_ptr<VirtualPc> pc_;
    std::string outputPath_;
    std::optional<uint8_t> volume_;
    bool card_ = true;
    uint32_t channels_ = 0;
    uint32_t orders_ = 0;
    bool playing_ = false;
    uint64_t ticks_ = 0;
    std::function<void(uint64_t)> tickHook_;
};

// The next song of a list on `session`: a new session for the first, load() for the others,
// so that the whole list plays through one machine and one output.
void load_next(std::unique_ptr<PlayerSession>& session, ImageBytes image,
               const SessionOptions& options, const std::string& label);

}  // namespace kvt::tool

#endif
