// song_effects_test.cpp - effect commands through whole rows and ticks of the sequencer, on
// songs built with the image writer: speed 1, pattern delays, memories across new notes,
// tick-exact commands, glissando in both pitch modes and the envelope position.
#include <gtest/gtest.h>

#include <vector>

#include "tests/player/song_fixture.h"

namespace kvt::test {
namespace {

// Plays small songs through the whole player and compares channel state after chosen ticks with
// exact numbers. Each test fills in its song, loads it into a fixture and then ticks it; the
// events have to be in place before the load. A note with instrument 1 starts at the sample's
// volume of 48 and, in linear mode, at period 0, from which each semitone up takes 256. No state
// passes from one test to another.
constexpr uint8_t kNote = 49;

// Ticks the song `n` times and gives one channel field after each tick.
template <typename F>
std::vector<int> trace(SongFixture& f, uint32_t n, F get) {
    std::vector<int> out;
    for (uint32_t i = 0; i < n; ++i) {
        f.tick();
        out.push_back(static_cast<int>(get(f)));
    }
    return out;
}

TEST(SongAtSpeed1, NothingSlidesWhileArpeggioAndRetriggersAct) {
    Song song = basic_song(8, 1, 8);
    song.initialSpeed = 1;
    put(song, 0, 0, Ev(6).note(kNote, 1).fx('2', 0x10));
    put(song, 0, 0, Ev(7).note(kNote, 1));
    put(song, 0, 1, Ev(7).note(kNote + 12, 0).fx('3', 0x40));
    put(song, 0, 0, Ev(0).note(kNote, 1).fx('1', 0x10));
    put(song, 0, 0, Ev(1).note(kNote, 1).fx('0', 0x47));
    put(song, 0, 0, Ev(2).note(kNote, 1).fx('A', 0x0F));
    put(song, 0, 0, Ev(3).note(kNote, 1).fx('4', 0x8F));
    put(song, 0, 0, Ev(4).note(kNote, 1).fx('T', 0x11));
    for (uint32_t row = 1; row < 6; ++row) {
        put(song, 0, row, Ev(0).fx('1', 0x10));
        put(song, 0, row, Ev(1).fx('0', 0x47));
        put(song, 0, row, Ev(2).fx('A', 0x0F));
        put(song, 0, row, Ev(3).fx('4', 0x8F));
        put(song, 0, row, Ev(4).fx('T', 0x00));
        put(song, 0, row, Ev(5).fx('R', 0x00).vol(0x63));
        put(song, 0, row, Ev(6).fx('2', 0x00));
        // Row 1 of channel 7 already holds the event with the target note, so the repeats with
        // parameter 00 start at row 2.
        if (row > 1) put(song, 0, row, Ev(7).fx('3', 0x00));
    }
    SongFixture f;
    f.load(song);
    std::vector<int> arpeggio;
    std::vector<int> restarts;
    for (int t = 0; t < 6; ++t) {
        f.tick();
        ASSERT_EQ(f.player().rowTick, 1);
        EXPECT_EQ(f.channel(0).period, 0) << "tick " << t;
        EXPECT_EQ(f.channel(2).volume, 48) << "tick " << t;
        EXPECT_EQ(f.channel(3).vibratoPos, 0) << "tick " << t;
        EXPECT_EQ(f.channel(4).tremorCounter, 0) << "tick " << t;
        EXPECT_EQ(f.channel(6).period, 0) << "tick " << t;
        EXPECT_EQ(f.channel(7).period, 0) << "tick " << t;
        arpeggio.push_back(f.channel(1).tickPeriod);
        restarts.push_back(f.channel(5).startOffset);
    }
    // Parameter 47 cycles through 0, 4 and 7 semitones: 4 x 256 = 1024 and 7 x 256 = 1792 below
    // the note's 0. The cycle carries on across rows; otherwise speed 1 would sound only its first
    // step.
    EXPECT_EQ(arpeggio, (std::vector<int>{0, -1024, -1792, 0, -1024, -1792}));
    // Channel 5 never had a note, but the restart request is made on every tick all the same.
    EXPECT_EQ(restarts, (std::vector<int>{-1, 0, 0, 0, 0, 0}));
}

TEST(SongWithPatternDelay, SlidesMoveOnTheFirstTickOfEveryRepeat) {
    Song song = basic_song(6, 1, 4);
    song.initialSpeed = 3;
    put(song, 0, 0, Ev(0).ext(0xE, 1));
    put(song, 0, 0, Ev(1).note(kNote, 1).fx('1', 0x10));
    put(song, 0, 0, Ev(2).note(kNote, 1).fx('A', 0x01));
    put(song, 0, 0, Ev(3).note(kNote, 1).ext(0xC, 0));
    put(song, 0, 0, Ev(4).note(kNote, 1).fx('K', 0x00));
    put(song, 0, 0, Ev(5).note(kNote, 1).vol(0xE2));
    SongFixture f;
    f.load(song);
    f.ticks(3);  // the row as read: slides on two ticks; K00 and EC0 do nothing
    // Ticks 1 and 2 slide by 16 x 16 = 256 each. The repeat adds three steps, not two, because its
    // first tick slides as well: -768, -1024, -1280.
    EXPECT_EQ(f.channel(1).period, -512);
    EXPECT_EQ(f.channel(2).volume, 46);
    EXPECT_EQ(f.channel(3).volume, 48);
    EXPECT_EQ(f.channel(4).keyOn, 1);
    EXPECT_EQ(f.channel(5).panning, 104);
    f.tick();  // the first tick of the repeat: tickCounter 0, rowTick 0
    ASSERT_EQ(f.player().tickCounter, 0);
    // A tick that reads a row leaves rowTick at 1. Here 0, together with tickCounter 0, marks the
    // start of a repeat, where K00 and EC0 do act.
    ASSERT_EQ(f.player().rowTick, 0);
    EXPECT_EQ(f.channel(1).period, -768);
    EXPECT_EQ(f.channel(2).volume, 45);
    EXPECT_EQ(f.channel(3).volume, 0);
    EXPECT_EQ(f.channel(4).keyOn, 0);
    EXPECT_EQ(f.channel(5).panning, 106);
    f.ticks(2);
    EXPECT_EQ(f.channel(1).period, -1280);
    EXPECT_EQ(f.channel(2).volume, 43);
}

TEST(SongMemories, SurviveNewNotesAndRows) {
    Song song = basic_song(3, 1, 4);
    song.initialSpeed = 3;
    put(song, 0, 0, Ev(0).note(kNote, 1).fx('A', 0x02));
    // Parameter 00 takes up the 2 of row 0. Two slides from 48 give 44; a volume kept from row 0
    // would end at 40, a lost memory at 48.
    put(song, 0, 1, Ev(0).note(kNote, 1).fx('A', 0x00));
    put(song, 0, 0, Ev(1).note(kNote, 1).fx('1', 0x20));
    put(song, 0, 1, Ev(1).note(kNote, 1).fx('1', 0x00));
    put(song, 0, 1, Ev(2).note(kNote, 1).ext(1, 3));
    put(song, 0, 2, Ev(2).note(kNote, 1).ext(1, 0));
    SongFixture f;
    f.load(song);
    f.ticks(6);
    EXPECT_EQ(f.channel(0).volume, 48 - 4);  // the new note reset the volume to 48
    EXPECT_EQ(f.channel(1).period, -1024);   // and the pitch to note 49's
    // The seventh tick reads row 2, where E10 repeats the 3 of row 1 as one step of 3 x 16 = 48.
    // Without the new note's pitch reset the period would be -96.
    f.ticks(1);
    EXPECT_EQ(f.channel(2).period, -48);
}

TEST(SongTickCommands, TremorT11AtSpeed9) {
    Song song = basic_song(1, 1, 2);
    song.initialSpeed = 9;
    put(song, 0, 0, Ev(0).note(kNote, 1).fx('T', 0x11));
    SongFixture f;
    f.load(song);
    // After the channel output tickVolume is the final volume: 0 exactly when silenced.
    auto sounding = trace(f, 9, [](SongFixture& s) { return s.channel(0).tickVolume != 0; });
    // Both digits are 1, so two counted ticks sound and two are silent in turn. Tick 0 reads the
    // row and is not counted, which makes the first stretch three ticks long.
    EXPECT_EQ(sounding, (std::vector<int>{1, 1, 1, 0, 0, 1, 1, 0, 0}));
}

TEST(SongTickCommands, RetriggersWithoutANote) {
    Song song = basic_song(2, 1, 2);
    song.initialSpeed = 12;
    put(song, 0, 0, Ev(0).note(kNote, 1));
    put(song, 0, 0, Ev(1).note(kNote, 1));
    put(song, 0, 1, Ev(0).fx('R', 0x03));
    put(song, 0, 1, Ev(1).ext(9, 3));
    SongFixture f;
    f.load(song);
    f.ticks(12);
    std::vector<int> multi;
    std::vector<int> plain;
    for (int t = 0; t < 12; ++t) {
        f.tick();
        // A startOffset of 0 stands for a restart asked for on this tick. R03 restarts every four
        // ticks, first on tick 3, while E93 goes by multiples of 3 and so takes tick 0 too.
        if (f.channel(0).startOffset == 0) multi.push_back(t);
        if (f.channel(1).startOffset == 0 && t < 6) plain.push_back(t);
    }
    EXPECT_EQ(multi, (std::vector<int>{3, 7, 11}));
    EXPECT_EQ(plain, (std::vector<int>{0, 3}));  // E93 at speed 6 would give the same
}

struct GlissandoCase {
    const char* name;
    bool linear;
    std::vector<int> tickPeriods;
    std::vector<int> periods;
};

TEST(SongGlissando, SoundingPitchHoldsTheNearestSemitone) {
    const GlissandoCase cases[] = {
        {"linear", true, {0, 0, 0, -256, -256, -256}, {0, -64, -128, -192, -256, -320}},
        {"period",
         false,
         {6848, 6848, 6848, 6848, 6463, 6463},
         {6848, 6784, 6720, 6656, 6592, 6528}},
    };
    for (const GlissandoCase& c : cases) {
        Song song = basic_song(1, 1, 3);
        if (!c.linear) {
            song.flags = 0;
            song.minPeriod = 453;
            song.maxPeriod = 109568;
        }
        put(song, 0, 0, Ev(0).note(kNote, 1).ext(3, 1));
        // Parameter 04 slides by 4 x 16 = 64 a tick after the row tick. In linear pitch -128 lies
        // halfway and still sounds as 0, while -192 is nearer to -256. In period mode 6656 is 192
        // away from 6848 and 193 from 6463, so the sounding pitch changes only at 6592.
        put(song, 0, 1, Ev(0).note(kNote + 3, 0).fx('3', 0x04));
        SongFixture f;
        f.load(song);
        f.ticks(6);
        std::vector<int> tickPeriods;
        std::vector<int> periods;
        for (int t = 0; t < 6; ++t) {
            f.tick();
            tickPeriods.push_back(f.channel(0).tickPeriod);
            periods.push_back(f.channel(0).period);
        }
        EXPECT_EQ(tickPeriods, c.tickPeriods) << c.name;
        EXPECT_EQ(periods, c.periods) << c.name;
    }
}

TEST(SongEnvelopePosition, BeyondTheEndHoldsOnTheLastPoint) {
    Song song = basic_song(1, 1, 2);
    SongEnvelope& env = song.instruments[0].volumeEnvelope;
    // Each point is a length in ticks and a value. The lengths add up to 8 here and to 6 for the
    // panning, so position F0, which is 240, lies past both ends.
    env.points = {{4, 64}, {4, 32}, {0, 16}};
    song.instruments[0].panningEnvelope.points = {{6, 32}, {0, 0}};
    put(song, 0, 0, Ev(0).note(kNote, 1));
    put(song, 0, 1, Ev(0).fx('L', 0xF0));
    SongFixture f;
    f.load(song);
    f.ticks(7);
    EXPECT_EQ(f.player().rowTick, 1);
    EXPECT_EQ(f.channel(0).volEnvPoint, 2u);
    EXPECT_EQ(f.channel(0).volEnvTick, 0);
    EXPECT_EQ(f.channel(0).panEnvPoint, 1u);
    EXPECT_EQ(f.channel(0).panEnvTick, 0);
    // Held at the last point: a quarter of the sample's 48.
    EXPECT_EQ(f.channel(0).tickVolume, 24);
}

}  // namespace
}  // namespace kvt::test
