// player_session.cpp - machine, player_init, and the ticks as the host reports them.
#include "songtool/player_session.h"

#include <stdexcept>

#include "host/hosted/machine.h"
#include "player/module_image.h"
#include "player/player.h"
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
    set_tick_observer([this] { after_tick(); });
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
        set_tick_observer(nullptr);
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
    playing_ = true;
}

void PlayerSession::stop() {
    if (!playing_) return;
    player_stop();
    playing_ = false;
}

void PlayerSession::after_tick() {
    if (!playing_) return;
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
