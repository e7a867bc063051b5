// player_session.cpp - machine, player_init, and finding the ticks among the interrupts.
#include "songtool/player_session.h"

#include <stdexcept>

#include "player/module_image.h"
#include "player/player.h"
#include "player/work_area.h"
#include "songtool/cli.h"

namespace kvt::tool {
namespace {

constexpr uint16_t kCardPort = 0x220;

}  // namespace

PlayerSession::PlayerSession(std::vector<uint8_t> image, const SessionOptions& options,
                             const std::string& label, std::function<void(const PortEvent&)> ports)
    : image_(std::move(image)), outputPath_(options.outputPath) {
    VirtualPcOptions o;
    o.card = options.card;
    o.cardPort = kCardPort;
    o.sound = options.sound;
    o.outputPath = options.outputPath;
    o.sampleRate = options.sampleRate;
    o.gainDb = options.gainDb;
    o.environment = std::vector<std::string>{};
    try {
        pc_ = std::make_unique<VirtualPc>(o);
    } catch (const std::exception& e) {
        throw InputError(e.what());
    }
    pc_->attach();
    // The output starts with the song, at the first play(): a listener does not want the
    // seconds that the card upload of player_init takes on the machine.
    pc_->hold_output();
    pc_->on_irq0_return([this](uint32_t depth) { after_irq0(depth); });
    if (ports) pc_->on_port_access(std::move(ports));
    // new[] gives memory aligned for any fundamental type, as the work area needs.
    workArea_ = std::make_unique<uint8_t[]>(PLAYER_WORK_AREA_SIZE);
    const uint32_t port = options.card ? kCardPort : 0;
    if (player_init(PLAYER_OPTION_PORT_GIVEN | port, workArea_.get(), 65536, image_.data()) != 1) {
        throw InputError(label + ": the player refused the image");
    }
    if (options.volume) player_set_volume(*options.volume);
    const ModuleHeader h{image_.data()};
    channels_ = h.channelCount();
    orders_ = h.orderCount();
}

PlayerSession::~PlayerSession() {
    if (playing_) player_stop();
    if (pc_) {
        pc_->on_irq0_return(nullptr);
        pc_->on_port_access(nullptr);
        pc_->restore_terminal();
    }
}

uint8_t PlayerSession::order_pattern(uint32_t position) const {
    return ModuleHeader{image_.data()}.order(position);
}

void PlayerSession::play(uint32_t order) {
    ticks_ = 0;
    pc_->release_output();
    player_play(order);
    tickLengthBefore_ = state().tickLength;
    playing_ = true;
}

void PlayerSession::stop() {
    if (!playing_) return;
    player_stop();
    playing_ = false;
}

// An interrupt computed a tick when it found a tick boundary: it then set tickRemaining to
// the tick length it read on entry, which is the length in force at the previous return
// (only a tick changes it). Interrupts between boundaries leave less than a tick to go, and
// nested ones never compute a tick.
void PlayerSession::after_irq0(uint32_t depth) {
    if (!playing_ || depth != 0) return;
    const PlayerState& s = state();
    const bool tick = s.tickRemaining == tickLengthBefore_;
    tickLengthBefore_ = s.tickLength;
    if (!tick) return;
    const uint64_t number = ticks_++;
    if (tickHook_) tickHook_(number);
}

void PlayerSession::finish() {
    stop();
    if (!pc_->finish()) {
        throw InputError((outputPath_.empty() ? std::string("sound output") : outputPath_) + ": " +
                         pc_->error());
    }
}

}  // namespace kvt::tool
