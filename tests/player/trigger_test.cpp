// trigger_test.cpp - the note trigger through whole rows: instrument only, key-off, notes
// with and without an instrument number, an instrument number beyond the count, notes that
// map to no sample, the sample offset and its memory, slides, and the note delay.
#include <gtest/gtest.h>

#include "tests/player/song_fixture.h"

namespace kvt::test {
namespace {

// Three instruments, each with one sample that tells them apart by its addresses, volume,
// panning and relative pitch: instrument i starts at 0x100 * i.
Song three_instruments() {
    Song song = basic_song(2, 1, 16);
    // Each instrument is a full copy with its own sample, so the loop can change one without
    // touching the others.
    song.instruments.resize(3, song.instruments[0]);
    for (uint32_t i = 0; i < 3; ++i) {
        SongSample& s = song.instruments[i].samples[0];
        // Index i is instrument number i + 1 in a pattern: number 2 has start 0x200, volume 41,
        // panning 61 and relative pitch 100.
        s.start = 0x100 * (i + 1);
        s.loopStart = s.start + 0x10;
        s.end = s.start + 0xFF;
        s.volume = static_cast<uint8_t>(40 + i);
        s.panning = static_cast<uint8_t>(60 + i);
        s.relativePitch = static_cast<int16_t>(100 * i);
    }
    // The highest end address is 0x3FF, so 0x400 sample values cover all three instruments.
    song.sampleData.assign(0x400, 0);
    song.sample8Count = 0x400;
    return song;
}

class TriggerTest : public ::testing::Test {
  protected:
    // Loads the song and plays its first `rows` rows (speed 6).
    void play(const Song& song, uint32_t rows) {
        // Loading zeroes the work area and resets the song, so a test can call play() once per
        // case without carrying state over. A test that looks at the state between rows calls
        // load() and rows() itself, since a second play() would start again.
        f.load(song);
        // rows() stops on the tick that reads the last row. The voice requests of that row are
        // therefore still set when the test looks; the next tick would clear them.
        f.rows(rows);
    }
    ChannelState& ch() { return f.channel(0); }
    SongFixture f;
};

// Row 0 must leave no trace, not even a remembered note in delayedNote. Row 1 repeats the same
// note with an instrument, which shows that the missing number was what held it back.
TEST_F(TriggerTest, NoteWithoutInstrumentOnAFreshChannelIsIgnored) {
    Song song = three_instruments();
    put(song, 0, 0, Ev(0).note(49));
    put(song, 0, 1, Ev(0).note(49, 1));
    f.load(song);
    f.rows(1);
    EXPECT_EQ(ch().voiceUsed, 0);
    EXPECT_EQ(ch().keyOn, 0);
    EXPECT_EQ(ch().delayedNote, 0);
    EXPECT_EQ(ch().volume, 0);
    EXPECT_EQ(ch().startOffset, -1);
    EXPECT_EQ(work_area().voiceRequests, 0);
    f.rows(1);
    EXPECT_EQ(ch().voiceUsed, 1);
    EXPECT_EQ(ch().stopVoice, 1);
    EXPECT_EQ(work_area().voiceRequests, 1);  // the driver's note of the request
    EXPECT_EQ(ch().loadAddresses, 1);
    // 0 asks for a start at the beginning of the sample, whereas -1 means that no start position
    // is requested.
    EXPECT_EQ(ch().startOffset, 0);
    EXPECT_EQ(ch().keyOn, 1);
    EXPECT_EQ(ch().sampleStart, 0x100u);
    EXPECT_EQ(ch().sampleLoopStart, 0x110u);
    EXPECT_EQ(ch().sampleEnd, 0x1FFu);
    EXPECT_EQ(ch().voiceMode, kVoiceLoop);
    EXPECT_EQ(ch().volume, 40);
    EXPECT_EQ(ch().panning, 60);
    EXPECT_EQ(ch().fadeoutVolume, 0x8000);
    // The qualifier is needed because the local variable song hides the function of that name.
    EXPECT_EQ(ch().instrument, kvt::song().instrumentAddresses[0]);
}

TEST_F(TriggerTest, NotePitchesInLinearMode) {
    const struct {
        uint8_t note;
        int32_t pitch;
    } cases[] = {{49, 0}, {1, 12288}, {61, -3072}};
    // A semitone is 256 units and higher notes have smaller values: (49 - 61) * 256 = -3072.
    // Instrument 1 has relative pitch 0, so nothing else enters the result.
    for (const auto& c : cases) {
        Song song = three_instruments();
        put(song, 0, 0, Ev(0).note(c.note, 1));
        play(song, 1);
        EXPECT_EQ(ch().period, c.pitch) << int(c.note);
        EXPECT_EQ(ch().portaTarget, c.pitch) << int(c.note);
        EXPECT_EQ(ch().tickPeriod, c.pitch) << int(c.note);  // no auto-vibrato, no effect
    }
}

TEST_F(TriggerTest, InstrumentNumberAboveTheCountActsAsTheCurrentOne) {
    Song song = three_instruments();
    put(song, 0, 0, Ev(0).note(49, 2));
    // Key-off and zero volume make the restart visible: without it, row 2 would leave keyOn and
    // volume at 0.
    put(song, 0, 1, Ev(0).note(97).vol(0x10));  // released, volume 0
    put(song, 0, 2, Ev(0).note(49, 5));
    play(song, 3);
    EXPECT_EQ(ch().instrumentNumber, 2);
    EXPECT_EQ(ch().sampleStart, 0x200u);
    // Note 49 gives 0, and the relative pitch 100 of instrument 2 is subtracted.
    EXPECT_EQ(ch().period, -100);
    EXPECT_EQ(ch().keyOn, 1);
    EXPECT_EQ(ch().volume, 41);  // the full restart: default volume
    EXPECT_EQ(ch().instrument, kvt::song().instrumentAddresses[1]);
}

TEST_F(TriggerTest, KeyOffThenNoteWithoutInstrumentPlaysReleased) {
    Song song = three_instruments();
    // The fade-out must be under way but not finished when row 2 comes, or the last comparison
    // could not hold. A restart of the instrument would put the level back to 0x8000 and fail it
    // too.
    song.instruments[0].fadeout = 1000;
    put(song, 0, 0, Ev(0).note(49, 1));
    put(song, 0, 1, Ev(0).note(97));
    put(song, 0, 2, Ev(0).note(61));
    f.load(song);
    f.rows(2);
    EXPECT_EQ(ch().keyOn, 0);
    EXPECT_EQ(ch().stopVoice, 0);  // a key-off starts nothing
    f.ticks(3);
    const uint16_t fading = ch().fadeoutVolume;
    f.rows(1);
    EXPECT_EQ(ch().keyOn, 0);
    EXPECT_EQ(ch().stopVoice, 1);
    EXPECT_EQ(ch().period, -3072);
    EXPECT_EQ(ch().volume, 40);
    EXPECT_LT(ch().fadeoutVolume, fading);  // the fade-out goes on
}

TEST_F(TriggerTest, InstrumentAloneRestartsTheInstrumentNotTheSample) {
    Song song = three_instruments();
    song.instruments[0].volumeEnvelope.points = {{4, 64}, {4, 32}, {0, 0}};
    put(song, 0, 0, Ev(0).note(49, 1));
    put(song, 0, 1, Ev(0).vol(0x20));  // volume 16
    put(song, 0, 2, Ev(0).note(0, 1));
    f.load(song);
    f.rows(2);
    f.ticks(3);
    // Both preconditions matter: with the volume still at 40 or the envelope still at its start,
    // the checks below would pass without any restart.
    ASSERT_EQ(ch().volume, 16);
    ASSERT_NE(ch().volEnvTick + ch().volEnvPoint, 0u);  // the envelope has moved on
    f.rows(1);
    EXPECT_EQ(ch().volume, 40);
    EXPECT_EQ(ch().stopVoice, 0);
    EXPECT_EQ(ch().startOffset, -1);
    // Restarted on the row tick, then stepped once by this tick's channel output.
    EXPECT_EQ(ch().volEnvPoint, 0u);
    EXPECT_EQ(ch().volEnvTick, 1);
}

// Unlike the case with the key held, the volume stays at 16 and the instrument address remains
// that of number 1. The stored number and the instrument in use therefore differ afterwards.
TEST_F(TriggerTest, InstrumentAloneAfterKeyOffOnlySetsTheNumber) {
    Song song = three_instruments();
    put(song, 0, 0, Ev(0).note(49, 1));
    put(song, 0, 1, Ev(0).note(97).vol(0x20));
    put(song, 0, 2, Ev(0).note(0, 3));
    play(song, 3);
    EXPECT_EQ(ch().instrumentNumber, 3);
    EXPECT_EQ(ch().volume, 16);
    EXPECT_EQ(ch().instrument, kvt::song().instrumentAddresses[0]);
}

TEST_F(TriggerTest, IgnoreSamplePanningKeepsThePanning) {
    Song song = three_instruments();
    song.flags |= kFlagIgnoreSamplePanning;
    song.channelPanning[0] = 200;
    put(song, 0, 0, Ev(0).note(49, 1));
    play(song, 1);
    EXPECT_EQ(ch().panning, 200);
    // The sample's panning is still loaded, but it is kept apart from the panning in use.
    EXPECT_EQ(ch().samplePanning, 60);
}

TEST_F(TriggerTest, NoteThatMapsToNoSampleStopsTheVoiceOnly) {
    Song song = three_instruments();
    // The map is indexed by note - 1.
    song.instruments[0].noteSample[60] = 4;  // note 61; the instrument has 1 sample
    put(song, 0, 0, Ev(0).note(49, 1));
    put(song, 0, 1, Ev(0).vol(0x30));
    put(song, 0, 2, Ev(0).note(61, 1));
    play(song, 3);
    EXPECT_EQ(ch().stopVoice, 1);
    EXPECT_EQ(ch().loadAddresses, 0);
    EXPECT_EQ(ch().startOffset, -1);
    // Pitch and volume stay those of rows 0 and 1; note 61 would have given -3072, and instrument
    // 1 a volume of 40.
    EXPECT_EQ(ch().period, 0);
    EXPECT_EQ(ch().volume, 32);
    EXPECT_EQ(ch().instrument, kvt::song().instrumentAddresses[0]);
}

TEST_F(TriggerTest, NotesAbove97CountAsNoNote) {
    for (uint8_t note : {98, 200, 255}) {
        Song song = three_instruments();
        put(song, 0, 0, Ev(0).note(49, 1));
        put(song, 0, 1, Ev(0).note(note));
        play(song, 2);
        EXPECT_EQ(ch().stopVoice, 0) << int(note);
        // Tells these values apart from 97, the key-off, which would have cleared keyOn.
        EXPECT_EQ(ch().keyOn, 1) << int(note);
        EXPECT_EQ(ch().delayedNote, 49) << int(note);
    }
}

TEST_F(TriggerTest, SampleOffsetAndItsMemory) {
    const struct {
        uint8_t first, second;
        int32_t offset;
    } cases[] = {{0x20, 0x00, 0x2000}, {0x00, 0x00, 0}, {0x20, 0x03, 0x300}};
    // A parameter of 0 reuses the last nonzero one: 0x20 then 0 gives 0x2000 again, and 3 replaces
    // it with 0x300. The offset is not limited to the sample's 0x100 addresses. The second case
    // relies on load() clearing the memory, or it would inherit 0x20 from the first.
    for (const auto& c : cases) {
        Song song = three_instruments();
        put(song, 0, 0, Ev(0).note(49, 1).fx('9', c.first));
        put(song, 0, 1, Ev(0).note(50).fx('9', c.second));
        f.load(song);
        f.rows(1);
        EXPECT_EQ(ch().startOffset, 0x100 * c.first);
        f.rows(1);
        EXPECT_EQ(ch().startOffset, c.offset) << int(c.first) << " then " << int(c.second);
    }
}

TEST_F(TriggerTest, SlidesOnlySetTheTarget) {
    const struct {
        const char* name;
        SongEvent slide;
    } cases[] = {
        {"3xx", Ev(0).note(61).fx('3', 0x10)},
        {"5xy", Ev(0).note(61).fx('5', 0x01)},
        {"volume Fx with 9xx", Ev(0).note(61).vol(0xF1).fx('9', 0x40)},
    };
    for (const auto& c : cases) {
        Song song = three_instruments();
        // Puts 0x20 into the offset memory, so that the last case can show that its 9xx with 0x40
        // is not taken up during a slide.
        put(song, 0, 0, Ev(0).note(49, 1).fx('9', 0x20));
        put(song, 0, 1, c.slide);
        f.load(song);
        f.rows(2);
        EXPECT_EQ(f.player().portaTrigger, 1) << c.name;
        EXPECT_EQ(ch().portaTarget, -3072) << c.name;
        EXPECT_EQ(ch().stopVoice, 0) << c.name;
        EXPECT_EQ(ch().startOffset, -1) << c.name;
        EXPECT_EQ(ch().sampleOffsetMemory, 0x20) << c.name;
        // The note is remembered although it did not start the voice.
        EXPECT_EQ(ch().delayedNote, 61) << c.name;
    }
}

TEST_F(TriggerTest, NoteDelayStartsTheNoteLaterAndKeepsTheVolume) {
    Song song = three_instruments();
    put(song, 0, 0, Ev(0).note(49, 2));
    put(song, 0, 1, Ev(0).vol(0x20));
    put(song, 0, 2, Ev(0).note(61, 1).ext(0xD, 3));
    f.load(song);
    f.rows(2);
    // rows(2) ended on the first tick of row 1, so five more finish it at speed 6 and the next
    // tick reads row 2.
    f.ticks(5);
    for (int t = 0; t < 3; ++t) {
        f.tick();
        EXPECT_EQ(ch().stopVoice, 0) << "tick " << t;
        EXPECT_EQ(ch().period, -100) << "tick " << t;
    }
    // This is tick 3 of the row, counted from 0, where the delay of 3 ends. Until then the pitch
    // was still the -100 of instrument 2.
    f.tick();
    EXPECT_EQ(ch().stopVoice, 1);
    EXPECT_EQ(ch().period, -3072);
    EXPECT_EQ(ch().sampleStart, 0x100u);
    EXPECT_EQ(ch().volume, 16);  // not the sample's default
    EXPECT_EQ(ch().sampleVolume, 40);
    EXPECT_EQ(ch().instrument, kvt::song().instrumentAddresses[0]);
    EXPECT_EQ(f.player().delayedTrigger, 1);
}

// Ticks at which the channel's voice was asked to start, over the first `ticks` ticks.
std::vector<int> start_ticks(SongFixture& f, int ticks) {
    std::vector<int> out;
    for (int t = 0; t < ticks; ++t) {
        // tick() clears the previous request before it runs the sequencer, so a start is recorded
        // only at the tick that asked for it. Counting begins at the call, not at the start of the
        // song.
        f.tick();
        if (f.channel(0).stopVoice) out.push_back(t);
    }
    return out;
}

TEST_F(TriggerTest, NoteDelayTiming) {
    const struct {
        const char* name;
        uint8_t delay;
        uint8_t patternDelay;
        std::vector<int> starts;
    } cases[] = {
        {"ED0 does not delay", 0, 0, {0}},
        {"ED2", 2, 0, {2}},
        {"ED at the speed never fires", 6, 0, {}},
        {"ED2 in a row held twice more", 2, 2, {2, 8, 14}},
        {"ED0 in a held row: again at each repeat's first tick", 0, 2, {0, 6, 12}},
    };
    for (const auto& c : cases) {
        Song song = three_instruments();
        put(song, 0, 0, Ev(0).note(49, 1).ext(0xD, c.delay));
        // The pattern delay goes on channel 1 because an event holds a single effect, and channel
        // 0 already uses its own for the note delay.
        if (c.patternDelay) put(song, 0, 0, Ev(1).ext(0xE, c.patternDelay));
        f.load(song);
        // 18 ticks are three rows at speed 6, or one row held twice more. With a delay of 2, the
        // held row starts its note at 2, 6 + 2 and 12 + 2; a delay of 6 is never reached, as ticks
        // run from 0 to 5.
        EXPECT_EQ(start_ticks(f, 18), c.starts) << c.name;
    }
}

TEST_F(TriggerTest, NoteDelayWithoutNoteReplaysTheLastNote) {
    Song song = three_instruments();
    put(song, 0, 0, Ev(0).note(52, 1));
    put(song, 0, 1, Ev(0).ext(0xD, 1));
    f.load(song);
    f.rows(1);
    // Finishes row 0, so that index 0 in start_ticks is the first tick of row 1.
    f.ticks(5);
    EXPECT_EQ(start_ticks(f, 6), (std::vector<int>{1}));
    // The pitch of note 52: (49 - 52) * 256.
    EXPECT_EQ(ch().period, -768);
}

}  // namespace
}  // namespace kvt::test
