// player_session.cpp - machine, player_init, and the ticks as the host reports them.
#include "songtool/player_session.h"

#include <stdexcept>

#include "host/hosted/machine.h"
#include "player/inspect.h"
#include "player/module_image.h"
#include "player/player.h"
#include "songtool/cli.h"

namespace kvt::tool {
namespace {

constexpr uint16_t kCardPort = 0x220;

}  // namespace

PlayerSession::PlayerSession(ImageBytes image, const SessionOptions& options,
                             const std::string& label, std::function<void(const PortEvent&)> ports)
    : outputPath_(options.outputPath), volume_(options.volume), card_(options.card) {
    VirtualPcOptions o;
    o.card = options.card;
    o.cardPort = kCardPort;
    o.sound = options.sound;
    o.outputPath = options.outputPath;
    o.outputFrames = options.outputFrames;
    o.sampleRate = options.sampleRate;
    o.gainDb = options.gainDb;
    o.environment = std::vector<std::string>{};
    try {
        pc_ = std::make_unique<VirtualPc>(o);
    } catch (const std::exception& e) {
        throw InputError(e.what());
    }
    pc_->on_tick([this] { after_tick(); });
    if (ports) pc_->on_port_access(std::move(ports));
    // new[] gives memory aligned for any fundamental type, as the work area needs.
    workArea_ = std::make_unique<uint8_t[]>(PLAYER_WORK_AREA_SIZE);
    load(std::move(image), label);
}

void PlayerSession::load(ImageBytes image, const std::string& label) {
    stop();
    // Another machine may have been attached since (a song's duration is found on one).
    pc_->attach();
    // The output starts with the song, at play(): a listener does not want the seconds that
    // the card upload of player_init takes on the machine.
    pc_->hold_output();
    image_ = std::move(image);
    const uint32_t port = card_ ? kCardPort : 0;
    if (player_init(PLAYER_OPTION_PORT_GIVEN | port, workArea_.get(), 65536, image_.data()) != 1) {
        throw InputError(label + ": the player refused the image");
    }
    if (volume_) player_set_volume(*volume_);
    const ModuleHeader h{image_.data()};
    channels_ = h.channelCount();
    orders_ = h.orderCount();
}

void check_order_position(std::span<const uint8_t> image, uint32_t position,
                          const std::string& label) {
    const uint32_t orders = ModuleHeader{image.data()}.orderCount();
    if (position < orders) return;
    throw UsageError(label + ": start position " + std::to_string(position) +
                     " is past the song's " + std::to_string(orders) + " order positions (0.." +
                     std::to_string(orders - 1) + ")");
}

PlayerSession::~PlayerSession() {
    if (playing_) player_stop();
    if (pc_) {
        pc_->on_tick(nullptr);
        pc_->on_port_access(nullptr);
        pc_->restore_terminal();
    }
}

uint8_t PlayerSession::order_pattern(uint32_t position) const {
    return ModuleHeader{image_.data()}.order(position);
}

void PlayerSession::play(uint32_t order) {
    ticks_ = 0;
    const bool first = pc_->output_held();
    player_play(order);
    playing_ = true;
    if (first) start_output_at_first_update();
}

// Nothing can sound before the second tick: player_play leaves every voice silent, the
// timer's first interval is a whole timer period (55 ms) and the first tick reads row 0, whose
// notes reach the card at the next tick. So the output starts one count before the interrupt
// of that next tick, where the card is first given something to play.
void PlayerSession::start_output_at_first_update() {
    const pc::TimerChips& chips = pc_->timer_chips();
    while (ticks_ == 0) pc_->advance(chips.counts_to_next_pulse());
    // A tick longer than the longest timer interval is split; the tick is computed by the
    // interrupt that ends the last piece.
    while (!inspect::tick_at_next_interrupt()) pc_->advance(chips.counts_to_next_pulse());
    pc_->advance(chips.counts_to_next_pulse() - 1);
    pc_->release_output();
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
        // A file's errors name the file already.
        throw InputError(outputPath_.empty() ? "sound output: " + pc_->error() : pc_->error());
    }
}

void load_next(std::unique_ptr<PlayerSession>& session, ImageBytes image,
               const SessionOptions& options, const std::string& label) {
    if (session) {
        session->load(std::move(image), label);
    } else {
        session = std::make_unique<PlayerSession>(std::move(image), options, label);
    }
}

}  // namespace kvt::tool
