// The console's writes into a real score: a new score document with its linked MIDI document,
// the hooks called as the strips and the console call them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "conversion/midi_link/midi_link_table.h"
#include "document/score_document.h"
#include "midi/document/mid_doc.h"
#include "midi/ports/port_settings.h"
#include "model/score_model.h"
#include "platform/temp_files.h"
#include "playback_ui/console/score_console_hooks.h"
#include "store/score_cursor.h"
#include "store/score_header.h"
#include "store/score_levels.h"
#include "store/voice_tables.h"
#include "support/golden.h"

namespace playback_ui {
namespace {

// Checks that what the console changes in a linked MIDI document is written into the score behind
// it, and that the right document is marked as modified. SetUp makes a new score and its linked
// MIDI document. The tests then hand StripSettings, levels or a tempo to ScoreConsoleHooks
// together with the linked document, and read the result back from the score's store. Modified
// flags are shared state: they must be cleared before a call whose marking is checked.
class ScoreConsoleHooksTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::setPrivateTempDir(dir);
        midi::installPortSettingsTable();
        score = std::make_unique<document::CEMFDoc>();
        ASSERT_TRUE(score->onNewDocument());
        store::ScoreHeader* header = score->scoreHeader();
        // Creates the link only if the new document came without one, so the score never gets a
        // second.
        if (!conversion::FindLinkedMidiDoc(ctx(), header)) {
            ASSERT_EQ(conversion::CreateLinkedMidiDoc(header, ctx()), 1);
        }
        linked = conversion::GetLinkedMidiDoc(header, ctx());
        ASSERT_NE(linked, nullptr);
        // Building the documents may leave them marked; the tests start from clean flags.
        clearFlags();
    }
    // `linked` is a borrowed pointer, so the link table disposes of the document here, while the
    // score member still exists.
    void TearDown() override { conversion::RemoveAllLinkedMidiDocs(); }

    store::ScoreContext* ctx() { return score->scoreModel()->GetContext(); }
    void clearFlags() {
        score->setModifiedFlag(false);
        linked->SetModifiedFlag(false);
    }
    // Addresses a voice of the first staff in the first part. Fields not set here keep their
    // defaults, which leave the score's values alone, so a test sets just the field it is about.
    StripSettings voice(int v) {
        StripSettings s;
        s.part = 0;
        s.staff = 0;
        s.voice = v;
        s.voiceByte = v;
        return s;
    }
    // Moves the walk row back to the score and into part 0 on every call, so the reading doesn't
    // depend on where a hook left that row.
    store::VoiceSettingsView view(int v) {
        store::ResetRowToScore(*ctx(), store::kWalkRow);
        store::SelectScorePart(*ctx(), store::kWalkRow, 0);
        store::VoiceSettingsView out;
        store::GetVoiceSettingsView(*ctx(), store::kWalkRow, 0, v, out);
        return out;
    }

    std::filesystem::path dir = testing_support::testTempDir();
    std::unique_ptr<document::CEMFDoc> score;
    midi::CMidDoc* linked = nullptr;
    ScoreConsoleHooks hooks;
};

TEST_F(ScoreConsoleHooksTest, StripSettingsReachTheVoiceAndMarkOnlyTheScore) {
    EXPECT_EQ(FindLinkedScoreDoc(*linked), score.get());
    // A MIDI document with no link must yield null, not some open score.
    midi::CMidDoc alone;
    EXPECT_EQ(FindLinkedScoreDoc(alone), nullptr);

    StripSettings s = voice(0);
    s.port = 0;
    s.channel = 3;
    hooks.ApplyStripSettings(*linked, s);
    EXPECT_EQ(view(0).channel, 3);
    EXPECT_TRUE(score->isModified());
    EXPECT_FALSE(linked->IsModified());

    struct Case {
        const char* what;
        void (*set)(StripSettings&);
        bool (*check)(const store::VoiceSettingsView&);
    };
    // The cases run in order on one score and build on each other: "unmute" counts as a change
    // only because "mute" came before it, and channel 5 differs from the 3 set above. The last one
    // also shows that port 0 survives a change of channel alone.
    const Case cases[] = {
        {"program", [](StripSettings& x) { x.program = 41; }, [](const store::VoiceSettingsView& v) { return v.program == 41; }},
        {"volume", [](StripSettings& x) { x.volume = 90; }, [](const store::VoiceSettingsView& v) { return v.volume == 90; }},
        {"pan", [](StripSettings& x) { x.pan = -10; }, [](const store::VoiceSettingsView& v) { return v.pan == -10; }},
        {"transposition", [](StripSettings& x) { x.transposition = -2; },
         [](const store::VoiceSettingsView& v) { return v.transposition == -2; }},
        {"mute", [](StripSettings& x) { x.mute = 1; }, [](const store::VoiceSettingsView& v) { return v.silenced; }},
        {"unmute", [](StripSettings& x) { x.mute = 0; }, [](const store::VoiceSettingsView& v) { return !v.silenced; }},
        {"channel", [](StripSettings& x) { x.channel = 5; }, [](const store::VoiceSettingsView& v) { return v.channel == 5 && v.port == 0; }},
    };
    for (const Case& c : cases) {
        clearFlags();
        StripSettings x = voice(0);
        c.set(x);
        hooks.ApplyStripSettings(*linked, x);
        EXPECT_TRUE(c.check(view(0))) << c.what;
        EXPECT_TRUE(score->isModified()) << c.what;
        EXPECT_FALSE(linked->IsModified()) << c.what;
        // The same value again changes nothing, so nothing is marked.
        clearFlags();
        hooks.ApplyStripSettings(*linked, x);
        EXPECT_FALSE(score->isModified()) << c.what;
    }

    clearFlags();
    StripSettings lock = voice(0);
    lock.lock = 1;
    hooks.ApplyStripSettings(*linked, lock);
    EXPECT_TRUE(hooks.IsVoiceChannelLocked(*linked, 0, 0, 0));
    // The lock belongs to one voice; its neighbour on the same staff stays unlocked.
    EXPECT_FALSE(hooks.IsVoiceChannelLocked(*linked, 0, 0, 1));
    EXPECT_TRUE(score->isModified());

    StripSettings name = voice(0);
    name.name = "Violin";
    hooks.ApplyStripSettings(*linked, name);
    store::SelectScorePart(*ctx(), store::kWalkRow, 0);
    const char* shown = nullptr;
    const char* abbreviation = nullptr;
    ASSERT_TRUE(store::GetStaffNames(*ctx(), store::kWalkRow, 0, &shown, &abbreviation));
    EXPECT_STREQ(shown, "Violin");

    // A colour goes into the voice's part entry as red, green and blue bytes; the same colour
    // again marks nothing.
    for (const bool first : {true, false}) {
        clearFlags();
        StripSettings colour = voice(0);
        colour.colour = 0x123456;
        colour.partEntry = 1;
        hooks.ApplyStripSettings(*linked, colour);
        // The outer bytes change places: 0x123456 is read back as 0x563412. The mask leaves the
        // top byte out of the comparison.
        EXPECT_EQ(store::GetPartTable(*ctx()).entry(1).colour() & 0xFFFFFF, 0x563412u);
        EXPECT_EQ(score->isModified(), first);
    }

    // Nothing reaches a voice out of range or a score part that does not exist.
    clearFlags();
    StripSettings bad = voice(4);
    bad.volume = 10;
    hooks.ApplyStripSettings(*linked, bad);
    bad = voice(0);
    bad.part = 40;
    bad.volume = 10;
    hooks.ApplyStripSettings(*linked, bad);
    EXPECT_FALSE(score->isModified());
    // 90 is still the value from the "volume" case: neither the rejected 10 nor the later calls
    // without a volume have touched it.
    EXPECT_EQ(view(0).volume, 90);
}

// Every strip reports its solo state in turn: an unsoloed strip leaves another voice's solo alone.
TEST_F(ScoreConsoleHooksTest, OnlyTheSoloedVoiceClearsTheSolo) {
    // Gives voices 0 and 1 channels of their own, 1 and 2, so that they can be silenced
    // separately.
    for (int v = 0; v < 2; ++v) {
        StripSettings s = voice(v);
        s.port = 0;
        s.channel = v + 1;
        hooks.ApplyStripSettings(*linked, s);
    }
    StripSettings on = voice(1);
    on.solo = 1;
    hooks.ApplyStripSettings(*linked, on);
    ASSERT_TRUE(view(1).soloed);
    StripSettings other = voice(0);
    other.solo = 0;
    hooks.ApplyStripSettings(*linked, other);
    EXPECT_TRUE(view(1).soloed);
    // Soloing voice 1 silences voice 0, and voice 0's own "not soloed" report must not undo that.
    EXPECT_TRUE(view(0).silenced);
    StripSettings off = voice(1);
    off.solo = 0;
    // The report comes from the soloed voice itself this time, so the solo ends and voice 0 sounds
    // again.
    hooks.ApplyStripSettings(*linked, off);
    EXPECT_FALSE(view(1).soloed);
    EXPECT_FALSE(view(0).silenced);
}

TEST_F(ScoreConsoleHooksTest, LevelsTranspositionAndTempoGoIntoTheScore) {
    // Unequal sides show which level is stored: 70 is expected, neither 60 nor an average of 65.
    midi::portSettingsTable().row(0).leftLevel = 70;
    midi::portSettingsTable().row(0).rightLevel = 60;
    linked->SetTransposition(-3);
    hooks.StoreConsoleLevels(*linked);
    EXPECT_EQ(store::GetPortValue(ctx(), 0), 70);
    // The general transposition is kept in this field, with its sign.
    EXPECT_EQ(store::GetPortFlag(ctx()), -3);
    EXPECT_TRUE(score->isModified());
    clearFlags();
    // Storing equal levels again must not mark the score.
    hooks.StoreConsoleLevels(*linked);
    EXPECT_FALSE(score->isModified());

    const int before = ctx()->tempo;
    hooks.SetScoreTempo(*linked, 90);
    // The sign of the stored tempo tells whether its mark is visible, so the size is compared
    // apart from it.
    EXPECT_EQ(std::abs(int(ctx()->tempo)), 90);
    // A score without a visible tempo mark keeps it hidden.
    if (before <= 0) {
        EXPECT_EQ(ctx()->tempo, -90);
    }
    EXPECT_TRUE(score->isModified());
    // The port table outlives the test, so its levels are put back for the tests that follow.
    midi::portSettingsTable().row(0).leftLevel = midi::kDefaultPortLevel;
    midi::portSettingsTable().row(0).rightLevel = midi::kDefaultPortLevel;
}

}  // namespace
}  // namespace playback_ui
