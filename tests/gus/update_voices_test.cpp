// update_voices_test.cpp - the per-tick programming of the voices, register by register.
#include "tests/gus/gus_fixture.h"

namespace kvt {
namespace {

constexpr uint8_t kAny = TestMachine::kAnyVoice;

class UpdateVoicesTest : public GusTest {
  protected:
    UpdateVoicesTest() { song().channelCount = 1; }

    // A channel playing a forward-looped 8-bit sample, with no request pending.
    ChannelState& playing(uint32_t i) {
        ChannelState& ch = channel(i);
        ch.voiceUsed = 1;
        ch.sampleStart = 0x1000;
        ch.sampleLoopStart = 0x1100;
        ch.sampleEnd = 0x11FF;
        ch.voiceMode = 0x08;
        ch.startOffset = -1;
        ch.gusPan = 7;
        ch.gusFrequency = 0x0400;
        ch.gusVolume = 0x8000;
        return ch;
    }
};

TEST_F(UpdateVoicesTest, NoteStartRegisterByRegister) {
    ChannelState& ch = playing(0);
    ch.stopVoice = 1;
    ch.loadAddresses = 1;
    ch.startOffset = 0x20;
    ch.gusVolume = 0xEFFF;
    // The silence ramp is still running at the first look, then ends; the voice last ran
    // backwards (direction bit), and after the restart it runs.
    machine_.script_card_read(0, 0x8D, {0x40, 0x41});
    machine_.script_card_read(0, 0x80, {0x4B, 0x48});
    machine_.script_card_read(0, 0x89, {0x0400});

    update_voices();

    CardLog log = expect();
    log.select(0).write8_twice(0x00, 0x0B).ramp_to_silence();  // pass 1
    log.select(0).read8(0x8D, 0x40).read8(0x8D, 0x41);         // pass 2
    log.select(0);                                             // pass 3
    log.write16(0x02, 0x0022).write16(0x03, 0x0000);           // loop start 0x1100
    log.write16(0x04, 0x0023).write16(0x05, 0xFE00);           // end 0x11FF
    log.write16(0x0A, 0x0020).write16(0x0B, 0x4000);           // position 0x1020
    log.read8(0x80, 0x4B).write8(0x00, 0x48);                  // start, once
    log.read8(0x80, 0x48);                                     // running
    log.write8(0x0C, 7).write16(0x01, 0x0400);                 // pan, frequency
    log.read16(0x89, 0x0400).write8(0x07, 0x10).write8(0x08, 0xEF).write8_twice(0x0D, 0x00);
    EXPECT_EQ(machine_.log(), log.lines());
    EXPECT_EQ(ch.stopVoice, 0);
    EXPECT_EQ(ch.loadAddresses, 0);
    EXPECT_EQ(ch.startOffset, -1);
}

TEST_F(UpdateVoicesTest, VolumeChangesByDirectWriteOrRamp) {
    struct Case {
        uint16_t current;
        uint16_t target;
        std::vector<std::string> tail;  // after the read of the current volume
    };
    const Case cases[] = {
        {0x8000, 0x8000, {}},
        {0x8000, 0x8800, CardLog(kBase).write16(0x09, 0x8800).lines()},
        {0x8800, 0x7801, CardLog(kBase).write16(0x09, 0x7801).lines()},
        // The direct write's limit, a distance of 0x1000, in both directions.
        {0x8000, 0x8FFF, CardLog(kBase).write16(0x09, 0x8FFF).lines()},
        {0x8000, 0x9000,
         CardLog(kBase).write8(0x07, 0x80).write8(0x08, 0x90).write8_twice(0x0D, 0x00).lines()},
        {0x9000, 0x8000,
         CardLog(kBase).write8(0x07, 0x80).write8(0x08, 0x90).write8_twice(0x0D, 0x40).lines()},
        {0x0400, 0xEFFF,
         CardLog(kBase).write8(0x07, 0x10).write8(0x08, 0xEF).write8_twice(0x0D, 0x00).lines()},
        {0xE000, 0x0000,
         CardLog(kBase).write8(0x07, 0x10).write8(0x08, 0xE0).write8_twice(0x0D, 0x40).lines()},
        {0x2000, 0xFFFF,
         CardLog(kBase).write8(0x07, 0x20).write8(0x08, 0xFC).write8_twice(0x0D, 0x00).lines()},
    };
    for (const Case& c : cases) {
        machine_.clear_log();
        machine_.script_card_read(kAny, 0x89, {c.current});
        gf1::ramp_volume(card(), c.target);
        std::vector<std::string> expected = CardLog(kBase).read16(0x89, c.current).lines();
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(machine_.log(), expected) << std::hex << c.current << " -> " << c.target;
    }
}

TEST_F(UpdateVoicesTest, RestartPositionStaysBeforeTheSampleEnd) {
    struct Case {
        int32_t offset;
        uint32_t position;
    };
    for (Case c :
         {Case{0, 0x1000}, Case{0x1FE, 0x11FE}, Case{0x1FF, 0x11FE}, Case{0x3000, 0x11FE}}) {
        ChannelState& ch = playing(0);
        ch.startOffset = c.offset;
        machine_.clear_log();
        update_voices();
        std::vector<std::string> expected = CardLog(kBase).set_address(0x0A, c.position).lines();
        std::vector<std::string> log = machine_.log();
        EXPECT_NE(std::search(log.begin(), log.end(), expected.begin(), expected.end()), log.end())
            << "offset " << std::hex << c.offset;
    }
}

TEST_F(UpdateVoicesTest, RetriggerRestartsWithoutStoppingOrSilencing) {
    ChannelState& ch = playing(0);
    ch.startOffset = 0;
    machine_.script_card_read(0, 0x89, {0x8000});
    update_voices();
    CardLog log = expect();
    log.select(0).read8(0x8D, 0x01);
    log.select(0).set_address(0x0A, 0x1000).read8(0x80, 0x00).write8(0x00, 0x08).read8(0x80, 0x08);
    log.write8(0x0C, 7).write16(0x01, 0x0400).read16(0x89, 0x8000);
    EXPECT_EQ(machine_.log(), log.lines());
}

TEST_F(UpdateVoicesTest, ChannelNeverUsedIsOnlySilenced) {
    song().channelCount = 2;
    ChannelState& unused = channel(1);
    unused.stopVoice = 1;
    unused.loadAddresses = 1;
    unused.startOffset = 0;
    playing(0);
    machine_.script_card_read(0, 0x89, {0x8000});
    update_voices();
    CardLog log = expect();
    log.select(0).read8(0x8D, 0x01).select(1).read8(0x8D, 0x01);
    log.select(0).read8(0x80, 0x00).write8(0x0C, 7).write16(0x01, 0x0400).read16(0x89, 0x8000);
    log.select(1).ramp_to_silence();
    EXPECT_EQ(machine_.log(), log.lines());
    EXPECT_EQ(unused.stopVoice, 1);           // kept until a note starts a sample
    EXPECT_EQ(work_area().voiceRequests, 1);  // and so is the note of requests
    EXPECT_EQ(unused.loadAddresses, 0);
    EXPECT_EQ(unused.startOffset, -1);
}

// The driver looks for requests only while the note of them is set (the stop pass, and the
// load and restart requests of a used channel), and clears the note once it has taken them.
TEST_F(UpdateVoicesTest, RequestsAreLookedForWhileTheirNoteIsSet) {
    ChannelState& ch = playing(0);
    ch.stopVoice = 1;
    machine_.fix_card_read(kAny, 0x89, 0x8000);
    auto first_accesses = [&](const CardLog& log) {
        const std::vector<std::string> all = machine_.log();
        const size_t n = std::min(all.size(), log.lines().size());
        return std::vector<std::string>(all.begin(), all.begin() + static_cast<ptrdiff_t>(n));
    };
    ch.loadAddresses = 1;
    ch.startOffset = 0;
    uint8_t& note = work_area().voiceRequests;
    note = 0;
    gus_update_voices(card(), work_area().channels, 1, work_area().rampsNeverEnd, note);
    CardLog untouched = expect();
    untouched.select(0).read8(0x8D, 0x01).select(0).read8(0x80, 0x00);
    untouched.write8(0x0C, 7).write16(0x01, 0x0400).read16(0x89, 0x8000);
    EXPECT_EQ(machine_.log(), untouched.lines());  // no stop, no addresses, no restart
    EXPECT_EQ(ch.stopVoice, 1);
    EXPECT_EQ(ch.loadAddresses, 1);
    EXPECT_EQ(ch.startOffset, 0);
    EXPECT_EQ(note, 0);

    machine_.clear_log();
    update_voices();
    const CardLog stop = expect().select(0).write8_twice(0x00, 0x0B).ramp_to_silence();
    EXPECT_EQ(first_accesses(stop), stop.lines());
    EXPECT_EQ(ch.stopVoice, 0);
    EXPECT_EQ(ch.loadAddresses, 0);
    EXPECT_EQ(ch.startOffset, -1);
    EXPECT_EQ(note, 0);
}

TEST_F(UpdateVoicesTest, StoppedVoiceIsSilencedInsteadOfProgrammed) {
    // A sample without a loop that has played to its end: the card reports the voice stopped.
    playing(0);
    machine_.script_card_read(0, 0x80, {0x01});
    update_voices();
    CardLog log = expect();
    log.select(0).read8(0x8D, 0x01).select(0).read8(0x80, 0x01).ramp_to_silence();
    EXPECT_EQ(machine_.log(), log.lines());
}

TEST_F(UpdateVoicesTest, NoteWithoutSampleStopsAndSilencesTwice) {
    ChannelState& ch = playing(0);
    ch.stopVoice = 1;
    update_voices();
    CardLog log = expect();
    log.select(0).write8_twice(0x00, 0x0B).ramp_to_silence();
    // The machine answers voice control with what was written: stopped.
    log.select(0).read8(0x8D, 0x41).select(0).read8(0x80, 0x0B).ramp_to_silence();
    EXPECT_EQ(machine_.log(), log.lines());
}

TEST_F(UpdateVoicesTest, RampWaitCoversALongRampAndGivesUpOnAStuckCard) {
    song().channelCount = 2;
    playing(0);
    playing(1);
    const uint64_t longest = 1825;  // the longest wait of a working card on real songs
    auto reads_of_one_update = [&] {
        const uint64_t before = machine_.card_reads_of(0x8D);
        update_voices();
        return machine_.card_reads_of(0x8D) - before;
    };
    // Voice 0: a real ramp as long as a working card's longest is waited out to its end.
    for (uint64_t i = 0; i < longest; ++i) machine_.script_card_read(0, 0x8D, {0x40});
    EXPECT_EQ(reads_of_one_update(), longest + 2);

    // A card that never reports the end of a ramp: the wait gives up within its budget and
    // the update goes on to program both voices...
    machine_.fix_card_read(kAny, 0x8D, 0x40);
    channel(0).startOffset = 0;
    channel(1).startOffset = 0;
    machine_.clear_log();
    const uint64_t first = reads_of_one_update();
    EXPECT_GT(first, longest);
    EXPECT_LE(first, 2048u + 2);
    EXPECT_EQ(channel(0).startOffset, -1);
    EXPECT_EQ(channel(1).startOffset, -1);
    std::vector<std::string> log = machine_.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "out8 0x323 0x0C"), 2) << "pan of both voices";
    // ...and at the next updates it looks once per voice and waits no more.
    EXPECT_EQ(reads_of_one_update(), 2u);
    EXPECT_EQ(reads_of_one_update(), 2u);

    // Once a ramp is seen to end, the card is waited for again.
    machine_.fix_card_read(kAny, 0x8D, 0x41);
    for (uint64_t i = 0; i < 100; ++i) machine_.script_card_read(1, 0x8D, {0x40});
    machine_.script_card_read(0, 0x8D, {0x41});
    EXPECT_EQ(reads_of_one_update(), 1u + 100 + 1);
}

}  // namespace
}  // namespace kvt
