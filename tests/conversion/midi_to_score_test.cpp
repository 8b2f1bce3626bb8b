// The whole conversion: MIDI documents built in code become scores whose records are read back
// staff by staff, the driver's refusals, and every file of the shared corpus converted, saved as
// ENF and read again.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cctype>
#include <climits>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <cstdio>

#include "conversion/midi_link/midi_link_table.h"
#include "conversion/midi_to_score/interactive_conversion.h"
#include "conversion/score_to_midi/midi_creation.h"
#include "conversion/midi_to_score/midi_to_score.h"
#include "conversion/midi_to_score/options_dialog_state.h"
#include "document/enf/enf_dump.h"
#include "document/enf/enf_files.h"
#include "midi/document/channel_state.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/midi_track.h"
#include "midi/objects/note_event.h"
#include "midi/ports/port_settings.h"
#include "model/column_cursor.h"
#include "model/draw/page_render.h"
#include "model/score_model.h"
#include "niff/niff_export.h"
#include "niff/niff_importer.h"
#include "platform/memory_blocks.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/record_view.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/score_tree.h"
#include "store/sign_records.h"
#include "store/stream_steps.h"
#include "store/voice_tables.h"
#include "support/fakes.h"
#include "midi_tracks.h"

namespace conversion::midi_to_score {
namespace {

using namespace midi;

// A new, empty score and the engine over it.
struct NewScore {
    NewScore() {
        header = store::AllocScoreHeader();
        ctx = store::InitNewScore(header);
        model = std::make_unique<model::ScoreModel>(header, ctx);
    }
    ~NewScore() {
        model.reset();
        store::DestroyScoreHeader(header);
    }
    store::ScoreHeader* header = nullptr;
    store::ScoreContext* ctx = nullptr;
    std::unique_ptr<model::ScoreModel> model;
};

class Conversion : public ::testing::Test {
public:
    CMidiSequence& seq() { return doc.GetSequence(); }
    CMidiTrack& track() { return conversion::testing::addEmptyTrack(seq()); }
    static void addNote(CMidiTrack& t, std::int32_t tick, std::int32_t length, int key, int slot = 0) {
        conversion::testing::addNote(t, tick, length, key, slot);
    }
    int whole() { return seq().GetResolution(); }
    ConversionResult convert(const MidiToScoreOptions& options = {}) {
        return convertMidiToScore(doc, options, *score.model, "Test");
    }

    // The records of a staff that carry the music, one a word: "bar129 clef2 key1x2 time4/4 up4 n131a32
    // tie rest4 bar129 ..." (a stem: direction and duration; a note: step, then accidental and
    // tie bits when set).
    std::string staffText(int page, int system, int staff) {
        model::ScoreModel& e = *score.model;
        if (e.SelectRowPart(store::kEditRow, 0) != store::kLevelScorePart ||
            e.SelectRowPage(store::kEditRow, page) != store::kLevelPage ||
            e.SelectRowSystem(store::kEditRow, system) != store::kLevelSystem ||
            e.SelectRowStaff(store::kEditRow, staff) != store::kLevelStaff)
            return "no staff";
        store::StaffBlockRef b = store::CurrentStaffBlock(*score.ctx, store::kEditRow);
        std::string out;
        auto word = [&](const std::string& w) { out += (out.empty() ? "" : " ") + w; };
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
            const std::uint8_t* r = b.record(off);
            const store::TagWord tag = store::loadTag(r);
            if (tag == store::tagWord("clef")) word("clef" + std::to_string(store::ClefRec(b.record(off)).clefByte()));
            else if (tag == store::tagWord("kysg")) {
                store::KeySigRec k(b.record(off));
                word("key" + std::to_string(k.kind()) + "x" + std::to_string(k.count()));
            } else if (tag == store::tagWord("tmsg")) {
                store::TimeSigRec t(b.record(off));
                word("time" + std::to_string(t.numerator()) + "/" + std::to_string(t.denominator()));
            } else if (tag == store::tagWord("barl")) {
                word("bar" + std::to_string(store::BarLineRec(b.record(off)).style()));
            } else if (tag == store::tagWord("tupl")) {
                word("tupl");
            } else if (tag == store::tagWord("tieb") || tag == store::tagWord("tie-")) {
                word(tag == store::tagWord("tieb") ? "tie" : "tie-");
            } else if (tag == store::tagWord("stem")) {
                store::StemRec s(b.record(off));
                if (s.isRest()) word("rest" + std::to_string(s.durationCode()));
                else word((s.stemFlags() & store::StemRec::kDown ? "down" : "up") + std::to_string(s.durationCode()));
            } else if (tag == store::tagWord("not~")) {
                store::NoteRec n(b.record(off));
                std::string w = "n" + std::to_string(n.step());
                if (n.accidental()) w += "a" + std::to_string(n.accidental());
                if (n.tieBits()) w += "t" + std::to_string(n.tieBits());
                word(w);
            }
        }
        return out;
    }

    CMidDoc doc;
    NewScore score;
};

TEST_F(Conversion, AMelodyInTwoFlatsBecomesClefKeyTimeNotesTiesAndBarLines) {
    track();  // conductor
    CMidiTrack& t = track();
    seq().InsertKeySignature(-2, false, 0);
    const int q = whole() / 4;
    addNote(t, 0, q, 63);          // E-flat on the bottom line: the key holds its flat
    addNote(t, q, q, 68);          // A-flat: on the A step with a flat
    addNote(t, 2 * q, q, 69);      // A natural
    addNote(t, 3 * q, q, 68);      // A-flat again after the natural
    addNote(t, 4 * q, 6 * q, 72);  // C5 over a bar line: tied pieces
    addNote(t, 10 * q, 2 * q, 74); // high notes of a lone voice turn their stems down

    const ConversionResult r = convert();
    ASSERT_TRUE(r) << conversionMessage(r.status);
    EXPECT_EQ(r.staves, 1);
    EXPECT_EQ(r.measures, 3);
    EXPECT_EQ(r.report.refused, 0);
    EXPECT_EQ(staffText(0, 0, 0),
              "bar129 clef1 key1x2 time4/4 "
              "up4 n128 up4 n131a32 up4 n131a8 up4 n131a32 bar129 "
              "up2 n133t128 tie bar129 "
              "down3 n133t8 tie- down3 n134 bar132");
    EXPECT_EQ(score.ctx->tempo, 120);
}

// A staff whose track has key signatures of its own shows and spells in them; one without takes
// the first track's key. A later change in one track changes only its staff.
TEST_F(Conversion, EachStaffShowsItsOwnTracksKey) {
    track();  // conductor in two flats
    seq().InsertKeySignature(-2, false, 0);
    CMidiTrack& flute = track();
    CMidiTrack& clarinet = track();
    clarinet.InsertKeySignature(0, false, 0);
    clarinet.InsertKeySignature(1, false, whole());
    addNote(flute, 0, whole(), 70);         // B-flat: the key's own flat
    addNote(flute, whole(), whole(), 70);
    addNote(clarinet, 0, whole(), 70);      // in C: written as A-sharp
    addNote(clarinet, whole(), whole(), 66);  // F-sharp in G: no accidental

    const ConversionResult r = convert();
    ASSERT_TRUE(r) << conversionMessage(r.status);
    EXPECT_EQ(staffText(0, 0, 0), "bar129 clef1 key1x2 time4/4 up2 n132 bar129 up2 n132 bar132");
    EXPECT_EQ(staffText(0, 0, 1), "bar129 clef1 time4/4 up2 n131a128 bar129 key16x1 up2 n129 bar132");
}

// The first tempo is the score's; every tempo of the conductor track becomes a tempo point at the
// start of its measure, the last one in a measure holding, none after the last measure.
TEST_F(Conversion, TempoChangesBecomeTempoPointsOfTheirMeasures) {
    track();
    seq().InsertTempo(500000, 0);
    seq().InsertTempo(375000, 2 * whole());          // 160 at measure 3
    seq().InsertTempo(600000, 2 * whole() + whole() / 2);  // 100, later in measure 3
    seq().InsertTempo(1000000, 9 * whole());         // past the music
    CMidiTrack& t = track();
    for (int m = 0; m < 4; ++m) addNote(t, m * whole(), whole(), 72);

    const ConversionResult r = convert();
    ASSERT_TRUE(r) << conversionMessage(r.status);
    EXPECT_EQ(score.ctx->tempo, 120);
    ASSERT_NE(score.ctx->tempoBlock, 0u);
    ASSERT_EQ(score.ctx->tempoBlockSize, 20);
    platform::BlockLock block(score.ctx->tempoBlock);
    const std::vector<std::uint8_t> bytes(block.data(), block.data() + 20);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 120, 0, 0, 0,  //
                                                3, 0, 0, 0, 0, 0, 100, 0, 0, 0}));
}

// Rests of two voices: one alone in its column sits above or below the middle by its voice; one
// that shares its column with another voice's note moves clear of that note.
TEST_F(Conversion, RestsOfSeveralVoicesKeepOutOfTheNotesWay) {
    track();
    CMidiTrack& t = track();
    const int e = whole() / 8;
    addNote(t, 0, e, 67);  // voice 0: G4 eighth, eighth rest, G4 quarters
    for (int q = 1; q < 4; ++q) addNote(t, q * 2 * e, 2 * e, 67);
    addNote(t, 0, 2 * e, 60);      // voice 1: C4 quarter, quarter rest under the G4, C4 half
    addNote(t, 4 * e, 4 * e, 60);

    MidiToScoreOptions three;  // room for both notes of a chord of two lengths
    three.maxVoices = 3;
    const ConversionResult r = convert(three);
    ASSERT_TRUE(r) << conversionMessage(r.status);
    ASSERT_EQ(staffText(0, 0, 0), "bar129 clef1 time4/4 up5 n130 down4 n126 rest5 up4 n130 rest4 up4 n130 down3 n126 up4 n130 bar132");
    store::StaffBlockRef b = store::CurrentStaffBlock(*score.ctx, store::kEditRow);
    const int u = r.geometry.halfSpace;
    std::vector<std::pair<int, int>> rests;  // voice, box top
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
        if (store::loadTag(b.record(off)) == store::tagWord("stem") && store::StemRec(b.record(off)).isRest())
            rests.emplace_back(store::StemRec(b.record(off)).voice(), store::StemRec(b.record(off)).box().top);
    // Voice 0's eighth rest alone: raised a space and a half; voice 1's quarter rest a space
    // below the G4's step (step 130, six half spaces down).
    EXPECT_EQ(rests, (std::vector<std::pair<int, int>>{{0, -u}, {1, 8 * u}}));
}

TEST_F(Conversion, LowNotesGoOnABassStaffAndChordsStayOnOneStem) {
    track();
    CMidiTrack& t = track();
    for (int key : {48, 52, 55}) addNote(t, 0, whole(), key);
    MidiToScoreOptions single;
    single.maxVoices = 1;
    const ConversionResult r = convert(single);
    ASSERT_TRUE(r) << conversionMessage(r.status);
    EXPECT_EQ(staffText(0, 0, 0), "bar129 clef2 time4/4 up2 n135 n133 n131 bar132");
}

// Each staff plays on its track's port and channel with the document's mixer settings, locked
// to that channel, and is named, in full and abbreviated, after its track's program (a channel
// the port plays drums on after its kit); the soloed channel's staff is the score's solo.
TEST_F(Conversion, StavesTakeTheirTracksChannelAndMixerSettings) {
    track();
    CMidiTrack& violin = track();
    addNote(violin, 0, whole(), 72, 0);
    CMidiTrack& cello = track();
    addNote(cello, 0, whole(), 48, 1);
    CMidiTrack& kit = track();
    addNote(kit, 0, whole(), 38, 2);
    midi::installPortSettingsTable();
    midi::BankSettings& bank = *midi::portSettingsTable().row(0).editBank(0);
    const midi::BankSettings savedBank = bank;
    bank.drumChannels = std::uint16_t(1u << (kit.GetChannelKey(2) & 15));
    ChannelStateRecord& v = doc.GetChannelState(violin.GetChannelKey(0));
    v.volume = 90;
    v.pan = 30;
    v.transposition = -2;
    v.flags |= ChannelStateRecord::kMuted;
    doc.GetChannelState(cello.GetChannelKey(1)).volume = 70;
    ASSERT_TRUE(convert());
    ASSERT_EQ(score.model->SelectRowPart(store::kEditRow, 0), store::kLevelScorePart);
    struct Expected {
        int staff, channel, volume, pan, transposition, mute;
    };
    for (const Expected& x : {Expected{0, violin.GetChannelKey(0) & 15, 90, 30 - 64, -2, 1},
                              Expected{1, cello.GetChannelKey(1) & 15, 70, 0, 0, 0}})
        for (int voice = 0; voice < 4; ++voice) {
            const store::VoiceSettingsRef vs = store::VoiceSettingsOf(*score.ctx, store::kEditRow, x.staff, voice);
            SCOPED_TRACE("staff " + std::to_string(x.staff) + " voice " + std::to_string(voice));
            EXPECT_EQ(vs.channel(), x.channel);
            EXPECT_EQ(vs.port(), 0);
            EXPECT_EQ(vs.channelLock(), 1);
            EXPECT_EQ(vs.volume(), x.volume);
            EXPECT_EQ(vs.pan(), x.pan);
            EXPECT_EQ(vs.transposition(), x.transposition);
            EXPECT_EQ(vs.mute(), x.mute);
        }
    for (const auto& [staff, track, slot] : {std::tuple{0, &violin, 0}, std::tuple{1, &cello, 1}}) {
        const char* name = nullptr;
        const char* abbreviation = nullptr;
        ASSERT_EQ(store::GetStaffNames(*score.ctx, store::kEditRow, staff, &name, &abbreviation), 1);
        const std::string program = track->GetProgramName(slot, track->GetProgramFrom(slot, 0, nullptr));
        EXPECT_EQ(std::string(name), program);
        EXPECT_EQ(std::string(abbreviation), program.substr(0, 15));
    }
    const char* name = nullptr;
    const char* abbreviation = nullptr;
    ASSERT_EQ(store::GetStaffNames(*score.ctx, store::kEditRow, 2, &name, &abbreviation), 1);
    EXPECT_EQ(std::string(name), "Standard Kit");
    bank = savedBank;
}

// A one-beat pickup completed by a three-beat last measure: both show the 4/4 of the measures
// between, as printed music does.
TEST_F(Conversion, APickupTheLastMeasureCompletesShowsTheMainTime) {
    track();
    CMidiTrack& t = track();
    const int q = whole() / 4;
    seq().InsertTimeSignature(1, 2, 24, 8, 0);
    seq().InsertTimeSignature(4, 2, 24, 8, q);
    seq().InsertTimeSignature(3, 2, 24, 8, 5 * q);
    addNote(t, 0, q, 67);
    addNote(t, q, 4 * q, 72);
    addNote(t, 5 * q, 3 * q, 72);
    const ConversionResult r = convert();
    ASSERT_TRUE(r) << conversionMessage(r.status);
    EXPECT_EQ(staffText(0, 0, 0), "bar129 clef1 time4/4 up4 n130 bar129 up2 n133 bar129 down3 n133 bar132");
}

TEST_F(Conversion, EmptyMeasuresShowAWholeRest) {
    track();
    CMidiTrack& t = track();
    addNote(t, 2 * whole(), whole(), 72);
    const ConversionResult r = convert();
    ASSERT_TRUE(r) << conversionMessage(r.status);
    EXPECT_EQ(staffText(0, 0, 0), "bar129 clef1 time4/4 rest2 bar129 rest2 bar129 up2 n133 bar132");
}

TEST_F(Conversion, LyricsAfterANoteOnBecomeItsColumnsText) {
    track();
    CMidiTrack& t = track();
    const int q = whole() / 4;
    const char* syllables[] = {"Twin", "kle ", "_", "star \x19Stern "};
    for (int i = 0; i < 4; ++i) {
        CMidiNote note(true);
        note.SetKey(72);
        note.SetTime(i * q);
        const ListKey on = note.InsertWithNoteOff(t, true, false, kOpenKey, q, false, false);
        CMidiMetaEvent lyric = CMidiMetaEvent::Text(CMidiMetaEvent::kLyric, syllables[i]);
        lyric.SetTime(i * q);
        lyric.PutIntoTrackList(t, true, on);  // right after its note-on, as lyric files have it
    }
    ASSERT_TRUE(convert());
    ASSERT_EQ(score.model->SelectRowStaff(store::kEditRow, 0), store::kLevelStaff);
    store::StaffBlockRef b = store::CurrentStaffBlock(*score.ctx, store::kEditRow);
    std::vector<std::string> texts;
    for (int off = 0; off >= 0; off = store::streams::nextTopLevel(b, off))
        if (store::loadTag(b.record(off)) == store::tagWord("vrte")) {
            const char* text = model::CColumnCursor(score.model.get(), store::kEditRow, off).GetColumnText();
            texts.push_back(text ? text : "");
        }
    // The staff's first syllable is drawn left-aligned (style bit 0x10).
    const std::vector<std::string> want = {"\x04\x1eTwin", "\x04\x0dkle", "\x04\x0f", "\x04\x0dstar\x04\x0dStern"};
    EXPECT_EQ(texts, want);
}

// Counts the steps of each stage and cancels after `cancelAfter` of them (0: never).
struct CountingProgress : ConversionProgress {
    explicit CountingProgress(int cancelAfter = 0) : cancelAfter(cancelAfter) {}
    void beginStage(const std::string& text, int steps) override {
        stages.push_back(text);
        announced = steps;
    }
    bool step() override {
        ++steps;
        return cancelAfter == 0 || steps < cancelAfter;
    }
    int cancelAfter = 0;
    int announced = 0;
    int steps = 0;
    std::vector<std::string> stages;
};

TEST_F(Conversion, ProgressStepsThroughEveryStaffAndMeasureAndCancelStops) {
    track();
    CMidiTrack& a = track();
    CMidiTrack& b = track();
    for (int m = 0; m < 6; ++m) {
        addNote(a, m * whole(), whole(), 72);
        addNote(b, m * whole(), whole(), 48);
    }
    CountingProgress all;
    const ConversionResult r = convertMidiToScore(doc, {}, *score.model, "Test", &all);
    ASSERT_TRUE(r) << conversionMessage(r.status);
    EXPECT_EQ(all.stages, std::vector<std::string>{"MIDI to ENF converting.\nStage 1\nPlease wait..."});
    EXPECT_EQ(all.announced, 2 * 6);
    EXPECT_EQ(all.steps, 2 * 6);

    NewScore other;
    CountingProgress cancel(5);
    const ConversionResult stopped = convertMidiToScore(doc, {}, *other.model, "Test", &cancel);
    EXPECT_EQ(stopped.status, ConversionStatus::Cancelled);
    EXPECT_EQ(cancel.steps, 5);
}

// The command's sequence: the 64-page question sends the user back to the dialog with the
// options just chosen (OK) or ends without a score (Cancel); failures are told.
TEST_F(Conversion, TooManyPagesAsksAgainAndFailuresAreTold) {
    track();
    CMidiTrack& t = track();
    for (int m = 0; m < 70; ++m) addNote(t, m * whole(), whole(), 72);
    testing_support::FakeServices services;

    std::vector<int> offered;  // systems per page each time the dialog shows
    auto dense = [&](OptionsDialogState& s) {
        offered.push_back(s.options().systemsPerPage);
        if (offered.size() == 1) {
            s.setMeasuresPerSystem(1);
            s.setSystemsPerPage(1);
        } else {
            s.setMeasuresPerSystem(0);
            s.setSystemsPerPage(0);
        }
        return true;
    };
    services.boxes.answers = {platform::kIdOk};
    const ConversionResult r = convertMidiDocument(doc, *score.model, "Test", dense);
    EXPECT_TRUE(r) << conversionMessage(r.status);
    EXPECT_EQ(offered, (std::vector<int>{0, 1}));  // the second dialog kept the first choice
    ASSERT_EQ(services.boxes.shown.size(), 1u);
    EXPECT_TRUE(services.boxes.shown[0].text.startsWith("This layout forces more than 64 pages."));

    NewScore other;
    services.boxes.shown.clear();
    services.boxes.answers = {platform::kIdCancel};
    int shown = 0;
    const ConversionResult cancelled = convertMidiDocument(doc, *other.model, "Test", [&](OptionsDialogState& s) {
        ++shown;
        s.setMeasuresPerSystem(1);
        s.setSystemsPerPage(1);
        return true;
    });
    EXPECT_EQ(cancelled.status, ConversionStatus::TooManyPages);
    EXPECT_EQ(shown, 1);

    doc.GetSequence().Clear();
    track();
    CMidiTrack& drums = track();
    addNote(drums, 0, 96, 36);
    drums.SetChannelKey(0, 9);
    services.boxes.shown.clear();
    NewScore third;
    const ConversionResult nothing = convertMidiDocument(doc, *third.model, "Test", [](OptionsDialogState&) { return true; });
    EXPECT_EQ(nothing.status, ConversionStatus::NothingToConvert);
    ASSERT_EQ(services.boxes.shown.size(), 1u);
    EXPECT_EQ(services.boxes.shown[0].text, "Nothing to convert. MIDI file is empty.");
    EXPECT_EQ(services.boxes.shown[0].caption, "ERROR");
}

TEST_F(Conversion, TripletsGetTheirBracketWithTuplets) {
    track();
    CMidiTrack& t = track();
    const int third = whole() / 12;  // an eighth of a triplet
    for (int i = 0; i < 3; ++i) addNote(t, i * third, third, 72 + 2 * i);
    addNote(t, whole() / 4, whole() / 4, 79);
    addNote(t, whole() / 2, whole() / 2, 77);
    MidiToScoreOptions o;
    chooseNoteOnGrid(o, 5);  // "1/8 Triplet": the duration grid follows
    ASSERT_TRUE(o.tuplets);
    const ConversionResult r = convert(o);
    ASSERT_TRUE(r) << conversionMessage(r.status);
    EXPECT_EQ(r.report.tuplets, 1);
    const std::string text = staffText(0, 0, 0);
    EXPECT_NE(text.find("tupl"), std::string::npos) << text;
}

TEST_F(Conversion, TheDriverRefusesWhatItCannotConvert) {
    struct Case {
        const char* name;
        std::function<void(Conversion&)> build;
        int maxVoices;
        ConversionStatus status;
    };
    const Case cases[] = {
        {"only the drum channel",
         [](Conversion& c) {
             c.track();
             CMidiTrack& t = c.track();
             addNote(t, 0, 96, 36);
             t.SetChannelKey(0, 9);
         },
         2, ConversionStatus::NothingToConvert},
        {"no track at all", [](Conversion&) {}, 2, ConversionStatus::NothingToConvert},
        {"one voice for a track playing two channels",
         [](Conversion& c) {
             c.track();
             CMidiTrack& t = c.track();
             addNote(t, 0, 96, 60, 0);
             addNote(t, 0, 96, 64, 1);
             t.SetChannelKey(1, 1);
         },
         1, ConversionStatus::SingleVoiceOnMultiChannelTrack},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Conversion& self = *this;
        doc.GetSequence().Clear();
        c.build(self);
        MidiToScoreOptions o;
        o.maxVoices = c.maxVoices;
        const ConversionResult r = convert(o);
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(conversionMessage(r.status).empty());
    }
    EXPECT_EQ(conversionMessage(ConversionStatus::NothingToConvert), "Nothing to convert. MIDI file is empty.");
}

TEST_F(Conversion, TooDenseALayoutAsksForAnotherOne) {
    track();
    CMidiTrack& t = track();
    for (int m = 0; m < 70; ++m) addNote(t, m * whole(), whole(), 72);
    MidiToScoreOptions o;
    o.measuresPerSystem = 1;
    o.systemsPerPage = 1;
    EXPECT_EQ(convert(o).status, ConversionStatus::TooManyPages);
    o.measuresPerSystem = 0;
    o.systemsPerPage = 0;
    const ConversionResult r = convert(o);
    EXPECT_TRUE(r) << conversionMessage(r.status);
}

// Drum-only tracks after the conductor leave nothing to divide the page among: no choice is
// offered and nothing is converted, instead of a division by zero.
TEST_F(Conversion, SystemsPerPageChoiceCountsPitchedTracks) {
    track();
    CMidiTrack& drums = track();
    addNote(drums, 0, 96, 36);
    drums.SetChannelKey(0, 9);
    EXPECT_EQ(maxSystemsPerPage(doc, false), kNothingToOffer);
    CMidiTrack& melody = track();
    addNote(melody, 0, 96, 60);
    CMidiTrack& bass = track();
    addNote(bass, 0, 96, 40);
    EXPECT_EQ(maxSystemsPerPage(doc, false), 16);
    // Beyond 32 pitched tracks "Auto" alone is offered: the layout check then refuses the staves.
    for (int k = 0; k < 31; ++k) addNote(track(), 0, 96, 50 + k);
    EXPECT_EQ(maxSystemsPerPage(doc, false), 0);
}

TEST(Tempo, MicrosecondsPerQuarterBecomeBeatsPerMinute) {
    EXPECT_EQ(tempoBpmOf(500000), 120);
    EXPECT_EQ(tempoBpmOf(666666), 90);
    EXPECT_EQ(tempoBpmOf(1000000), 60);
    EXPECT_EQ(tempoBpmOf(0), 120);
}

std::vector<std::filesystem::path> corpusFiles() {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(QV_SHARED_DIR) / "midi-corpus", error)) {
        const auto ext = entry.path().extension();
        if (ext == ".mid" || ext == ".kar") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The corpus files the conversion refuses with its default options, and why.
ConversionStatus expectedStatus(const std::filesystem::path& file) {
    const std::string name = file.stem().string();
    if (name == "crimson--default") return ConversionStatus::TooManyStaves;           // 127 tracks read of 380
    if (name == "freewheeling--bcf2000-preset") return ConversionStatus::NothingToConvert;  // system-exclusive only
    if (name == "planetblupi--music001") return ConversionStatus::TooManyPages;       // 877 measures
    return ConversionStatus::Converted;
}

class CorpusConversion : public ::testing::TestWithParam<std::filesystem::path> {};

// Per page, the top and bottom (page y) of what each system holds: its staves and every record
// with a box of its own (stems with their heads, beams, ties, clefs, signatures); bar lines,
// which reach from staff to staff by design, left out.
std::vector<std::vector<std::pair<int, int>>> systemMusicBoxes(model::ScoreModel& e) {
    std::vector<std::vector<std::pair<int, int>>> pages;
    const auto boxless = {store::tagWord("barl"), store::tagWord("sbeg"), store::tagWord("send"), store::tagWord("not~"),
                          store::tagWord("bea~")};
    e.SelectRowPart(store::kEditRow, 0);
    for (int p = 0; e.SelectRowPage(store::kEditRow, p) == store::kLevelPage; ++p) {
        pages.emplace_back();
        for (int s = 0; e.SelectRowSystem(store::kEditRow, s) == store::kLevelSystem; ++s) {
            int top = INT_MAX, bottom = INT_MIN;
            for (int t = 0; e.SelectRowStaff(store::kEditRow, t) == store::kLevelStaff; ++t) {
                platform::Rect staff;
                e.GetStaffRect(store::kEditRow, &staff);
                top = std::min(top, staff.top);
                bottom = std::max(bottom, staff.bottom);
                const store::StaffBlockRef b = e.GetRowStaffBlock(store::kEditRow);
                for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
                    const store::TagWord tag = store::loadTag(b.record(off));
                    if (std::find(boxless.begin(), boxless.end(), tag) != boxless.end()) continue;
                    const store::ShortRect box = store::RecordView(b.record(off)).box();
                    if (box.bottom <= box.top) continue;
                    top = std::min(top, staff.top + box.top);
                    bottom = std::max(bottom, staff.top + box.bottom);
                }
            }
            pages.back().emplace_back(top, bottom);
        }
        e.ReleaseCursorToLevel(store::kEditRow, store::kLevelScorePart);
    }
    return pages;
}

TEST_P(CorpusConversion, ConvertsSavesAndReadsBack) {
    CMidDoc doc;
    ASSERT_TRUE(doc.OpenBody(GetParam()));
    NewScore score;
    const ConversionResult r = convertMidiToScore(doc, MidiToScoreOptions{}, *score.model, GetParam().stem().string());
    ASSERT_EQ(r.status, expectedStatus(GetParam())) << conversionMessage(r.status);
    if (!r) {
        EXPECT_FALSE(conversionMessage(r.status).empty());
        return;
    }
    EXPECT_GT(r.report.notesWritten, 0);
    // The store may refuse a few heads (a fifth stem in a column), never a real share.
    EXPECT_LE(r.report.refused * 50, r.report.notesWritten) << r.report.refused << " refused";
    // Systems stand apart by what they hold: the music of two systems never meets.
    const auto pagesOfSystems = systemMusicBoxes(*score.model);
    for (std::size_t p = 0; p < pagesOfSystems.size(); ++p)
        for (std::size_t k = 1; k < pagesOfSystems[p].size(); ++k)
            EXPECT_LE(pagesOfSystems[p][k - 1].second, pagesOfSystems[p][k].first)
                << "page " << p + 1 << ", systems " << k << " and " << k + 1;

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::filesystem::path enf = std::filesystem::path(dir.path().toStdString()) / "score.enf";
    const document::enf::EnfWriteResult written = document::enf::saveEnfFile(enf, *score.model->GetContext(), {});
    ASSERT_TRUE(written) << written.error;
    const document::enf::EnfLoad load = document::enf::loadEnfFile(enf, {});
    ASSERT_TRUE(load.result) << load.result.detail;
    model::ScoreModel back(load.header.get(), load.ctx);
    int pages = 0;
    back.SelectRowPart(store::kEditRow, 0);
    while (back.SelectRowPage(store::kEditRow, pages) == store::kLevelPage) ++pages;
    EXPECT_EQ(pages, r.geometry.pageCount);
    // What the dump tool and the page export make of the file read back.
    EXPECT_NE(document::enf::dumpEnf(load.result, *load.ctx).find("stem"), std::string::npos);
    const QImage page = model::draw::RenderPrintedPageImage(back, 1, 25);
    ASSERT_FALSE(page.isNull());
    int inked = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) inked += qGray(page.pixel(x, y)) < 128;
    EXPECT_GT(inked, page.width() * 2) << "a page of at least a staff and its notes";
}

// The layout the defaults give a long file forces more than 64 pages; a denser choice, as the
// message asks, converts it.
TEST(CorpusConversionDensity, ALongFileFitsWhenTheLayoutIsDenser) {
    const std::filesystem::path file = std::filesystem::path(QV_SHARED_DIR) / "midi-corpus" / "planetblupi--music001.mid";
    if (!std::filesystem::exists(file)) GTEST_SKIP() << "no MIDI corpus";
    CMidDoc doc;
    ASSERT_TRUE(doc.OpenBody(file));
    MidiToScoreOptions options;
    options.measuresPerSystem = 6;
    options.systemsPerPage = 4;
    NewScore score;
    const ConversionResult r = convertMidiToScore(doc, options, *score.model, file.stem().string());
    ASSERT_TRUE(r) << conversionMessage(r.status);
    EXPECT_LE(r.geometry.pageCount, 64);
}

// "key@onset" of every pitched note of a sequence that has a length, the onset in `grid`-th parts of a whole note
// (nearest), so the file and the score's own MIDI compare at the converter's note-on grid.
std::multiset<std::pair<int, std::int64_t>> pitchedOnsets(const midi::CMidiSequence& seq, int grid) {
    std::multiset<std::pair<int, std::int64_t>> notes;
    const std::int64_t whole = seq.GetResolution();
    for (int t = seq.FirstTrackIndex(); t != midi::kNoTrack; t = seq.NextTrackIndex(t)) {
        const midi::CEventList& list = seq.GetTrack(t)->GetEvents();
        for (midi::ListKey k = list.GetFirstKey(); k != midi::kNoKey; k = list.GetNext(k)) {
            const midi::CMidiEvent* e = seq.GetTrack(t)->GetEventAt(k);
            if (!e->IsNoteOn() || (e->GetChannelKey() & 0x0F) == 9) continue;
            const CMidiNote* note = e->AsNoteEvent();
            // A note never ended, or ended where it starts, has no length to write.
            if (!note || !note->GetPartner() || note->GetPartner()->GetOwnTime() == e->GetOwnTime()) continue;
            notes.emplace(e->GetNoteKey(), (e->GetOwnTime() * grid + whole / 2) / whole);
        }
    }
    return notes;
}

// How many of the source's notes the played notes give back, each played note counted once.
std::size_t notesKept(const std::multiset<std::pair<int, std::int64_t>>& source,
                      std::multiset<std::pair<int, std::int64_t>> played) {
    std::size_t kept = 0;
    for (const auto& note : source) {
        const auto found = played.find(note);
        if (found == played.end()) continue;
        played.erase(found);
        ++kept;
    }
    return kept;
}

// MIDI -> score -> MIDI: the score plays every note the file had, at its pitch and quantised
// onset, but those the conversion reports not placed (two notes of one key at one onset of a
// staff, sounding once on its channel): the report agrees with what plays back. With four voices
// the columns crowd: a stem written into the column of an earlier onset would sound late.
TEST_P(CorpusConversion, ScoreToMidiKeepsPitchesAndOnsets) {
    CMidDoc doc;
    ASSERT_TRUE(doc.OpenBody(GetParam()));
    for (const int voices : {2, 4}) {
        NewScore score;
        MidiToScoreOptions options;
        options.maxVoices = voices;
        const ConversionResult r = convertMidiToScore(doc, options, *score.model, GetParam().stem().string());
        ASSERT_EQ(r.status, expectedStatus(GetParam())) << conversionMessage(r.status);
        if (!r) return;
        ASSERT_EQ(CreateLinkedMidiDoc(score.header, score.ctx), 1);
        ASSERT_EQ(CreateMidiOfScore(*score.ctx), 1);
        const int grid = gridDivisor(options.noteOnGrid);
        const auto source = pitchedOnsets(doc.GetSequence(), grid);
        const std::size_t kept = notesKept(source, pitchedOnsets(FindLinkedMidiDoc(score.ctx, score.header)->GetSequence(), grid));
        RemoveAllLinkedMidiDocs();
        std::printf("%s, %d voices: %zu of %zu notes kept, %d not placed\n", GetParam().stem().string().c_str(), voices,
                    kept, source.size(), r.report.notesNotPlaced);
        EXPECT_EQ(kept + std::size_t(r.report.notesNotPlaced), source.size()) << voices << " voices";
    }
}

// MIDI -> score -> NIFF -> score -> MIDI: the score read back from its NIFF file plays the
// file's notes at their pitches and onsets (sixteenth grid) like the score itself. A staccato
// track, a round whose voices overlap in one track, and a rag of dense piano chords.
TEST(NiffRoadFromMidi, TheScoreReadBackPlaysTheFilesNotes) {
    for (const char* name : {"mma--after", "pianobooster--04-FrereJacques", "pyo--mapleleafrag"}) {
        SCOPED_TRACE(name);
        const std::filesystem::path file = std::filesystem::path(QV_SHARED_DIR) / "midi-corpus" / (std::string(name) + ".mid");
        if (!std::filesystem::exists(file)) GTEST_SKIP() << "no MIDI corpus";
        CMidDoc doc;
        ASSERT_TRUE(doc.OpenBody(file));
        NewScore score;
        const ConversionResult r = convertMidiToScore(doc, MidiToScoreOptions{}, *score.model, name);
        ASSERT_TRUE(r) << conversionMessage(r.status);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const std::filesystem::path nif = std::filesystem::path(dir.path().toStdString()) / "score.nif";
        std::string error;
        ASSERT_EQ(niff::ExportNiff(*score.model, nif, {}, nullptr, &error), niff::kExportWritten) << error;
        NewScore back;
        ASSERT_EQ(niff::CNiffImporter(*back.model).ImportNiff(nif), 1);
        store::ScoreContext* ctx = back.model->GetContext();
        ASSERT_EQ(CreateLinkedMidiDoc(back.header, ctx), 1);
        ASSERT_EQ(CreateMidiOfScore(*ctx), 1);
        constexpr int kSixteenths = 16;
        const auto source = pitchedOnsets(doc.GetSequence(), kSixteenths);
        const std::size_t kept = notesKept(source, pitchedOnsets(FindLinkedMidiDoc(ctx, back.header)->GetSequence(), kSixteenths));
        RemoveAllLinkedMidiDocs();
        EXPECT_GE(kept * 100, source.size() * 98) << kept << " of " << source.size();
    }
}

// Files as sequencers write them and people play them, built byte by byte and converted with the
// options dialog's defaults: the score plays every note at its key and at its onset on the
// sixteenth grid, and its systems stand apart.
namespace performed {

using Bytes = std::vector<std::uint8_t>;

struct Event {
    std::int32_t tick;
    Bytes data;  // status and data bytes, or FF, type, length and data
};

void varLen(Bytes& out, std::uint32_t v) {
    Bytes groups{std::uint8_t(v & 0x7F)};
    while (v >>= 7) groups.push_back(std::uint8_t(0x80 | (v & 0x7F)));
    out.insert(out.end(), groups.rbegin(), groups.rend());
}

// A format 1 file of tracks whose events stand in file order.
Bytes fileOf(int division, const std::vector<std::vector<Event>>& tracks) {
    Bytes out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, std::uint8_t(tracks.size()), std::uint8_t(division >> 8),
              std::uint8_t(division)};
    for (const std::vector<Event>& events : tracks) {
        Bytes body;
        std::int32_t tick = 0;
        for (const Event& e : events) {
            varLen(body, std::uint32_t(e.tick - tick));
            body.insert(body.end(), e.data.begin(), e.data.end());
            tick = e.tick;
        }
        body.insert(body.end(), {0, 0xFF, 0x2F, 0});
        const std::uint32_t n = std::uint32_t(body.size());
        out.insert(out.end(), {'M', 'T', 'r', 'k', std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)});
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

struct Note {
    std::int32_t start, end;
    int key;
};

// The notes' events in time order, a note-off before a note-on at one tick.
std::vector<Event> eventsOf(const std::vector<Note>& notes) {
    std::vector<Event> events;
    for (const Note& n : notes) {
        events.push_back({n.start, {0x90, std::uint8_t(n.key), 90}});
        events.push_back({n.end, {0x80, std::uint8_t(n.key), 0}});
    }
    std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.data[0] == 0x80 && b.data[0] != 0x80;
    });
    return events;
}

const Event kFourFour{0, {0xFF, 0x58, 4, 4, 2, 24, 8}};

struct Case {
    const char* name;
    int division;
    std::vector<std::vector<Event>> tracks;
    std::vector<Note> notes;  // what the file means
};

std::vector<Case> cases() {
    std::vector<Case> out;
    {
        // A key struck again at one tick, the new note-on written before the old note-off as often
        // as after it: the new note was lost and the old one held through it.
        Case c{"a key struck again, note-on and note-off in either order", 96, {{kFourFour}, {}}, {}};
        std::vector<Event>& t = c.tracks[1];
        t.push_back({0, {0x90, 67, 90}});
        for (int i = 1; i < 8; ++i) {
            const Event on{96 * i, {0x90, 67, 90}}, off{96 * i, {0x80, 67, 0}};
            t.push_back(i % 2 ? on : off);
            t.push_back(i % 2 ? off : on);
        }
        t.push_back({768, {0x80, 67, 0}});
        for (int i = 0; i < 8; ++i) c.notes.push_back({96 * i, 96 * (i + 1), 67});
        out.push_back(c);
    }
    {
        // Played without a click: a bass held over the bar line, a melody overlapping itself and a
        // note just before a bar line that rounds onto it.
        Case c{"rubato across bar lines", 192, {{kFourFour}}, {{5876, 6657, 47}, {6248, 6552, 72}, {6524, 6797, 73},
                                                              {6931, 7042, 67}, {8802, 9007, 71}, {8995, 9032, 75}}};
        c.tracks.push_back(eventsOf(c.notes));
        out.push_back(c);
    }
    {
        // Two lines in passing: a note struck under a shorter one above it, the upper line going
        // on below it once it has ended. Smoothing the voices put the waiting note into the upper
        // voice after the shorter one, where it sounded a sixteenth late and lengthened the
        // measure: every later note came back late.
        Case c{"a lower note struck while an upper one sounds", 96, {{kFourFour}},
               {{24, 70, 79}, {50, 94, 75}, {190, 290, 74}, {405, 460, 75}, {478, 570, 77}}};
        c.tracks.push_back(eventsOf(c.notes));
        out.push_back(c);
    }
    {
        // In four sharps: C-sharp and C struck together share the C step in one column; the
        // C-sharp, relying on the key signature, played as the C after it.
        Case c{"keys a semitone apart struck together", 96,
               {{kFourFour, {0, {0xFF, 0x59, 2, 4, 0}}}},
               {{0, 48, 75}, {0, 48, 73}, {0, 48, 72}, {48, 96, 72}, {96, 192, 73}}};
        c.tracks.push_back(eventsOf(c.notes));
        out.push_back(c);
    }
    {
        // A piano's two hands on one channel of one track: one staff, whose low bass and high
        // chords reach far past its lines.
        Case c{"one-channel piano chords", 96, {}, {}};
        for (int m = 0; m < 24; ++m)
            for (int beat = 0; beat < 4; ++beat) {
                const std::int32_t t = (4 * m + beat) * 96;
                const int i = 4 * m + beat;
                if (beat % 2 == 0) {
                    const int bass = 28 + (i * 5) % 13;
                    c.notes.push_back({t, t + 96, bass});
                    c.notes.push_back({t, t + 96, bass + 12});
                } else {
                    const int root = 48 + (i * 3) % 8;
                    for (int k : {0, 4, 7}) c.notes.push_back({t, t + 96, root + k});
                }
                for (int half = 0; half < 2; ++half) {
                    const int top = 76 + (i * 7 + half * 3) % 16;
                    for (int k : {0, -4, -7}) c.notes.push_back({t + 48 * half, t + 48 * half + 48, top + k});
                }
            }
        std::vector<Event> track = eventsOf(c.notes);
        track.insert(track.begin(), kFourFour);
        c.tracks.push_back(track);
        out.push_back(c);
    }
    return out;
}

TEST(PerformedFiles, EveryNoteComesBackAndSystemsStandApart) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "performed.mid";
        const Bytes bytes = fileOf(c.division, c.tracks);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        CMidDoc doc;
        ASSERT_TRUE(doc.OpenBody(file));
        const CMidiSequence& seq = doc.GetSequence();
        const bool single = seq.NextTrackIndex(seq.FirstTrackIndex()) == kNoTrack;
        const OptionsDialogState dialog(single, maxSystemsPerPage(doc, single));
        NewScore score;
        const ConversionResult r = convertMidiToScore(doc, dialog.options(), *score.model, c.name);
        ASSERT_TRUE(r) << conversionMessage(r.status);
        EXPECT_EQ(r.report.notesNotPlaced, 0);
        const auto boxes = systemMusicBoxes(*score.model);
        for (std::size_t p = 0; p < boxes.size(); ++p)
            for (std::size_t k = 1; k < boxes[p].size(); ++k)
                EXPECT_LE(boxes[p][k - 1].second, boxes[p][k].first) << "page " << p + 1 << ", systems " << k << " and " << k + 1;

        ASSERT_EQ(CreateLinkedMidiDoc(score.header, score.ctx), 1);
        ASSERT_EQ(CreateMidiOfScore(*score.ctx), 1);
        const midi::CMidiSequence& played = FindLinkedMidiDoc(score.ctx, score.header)->GetSequence();
        std::multiset<std::pair<int, std::int64_t>> meant;
        const std::int64_t whole = 4 * c.division;
        for (const Note& n : c.notes) meant.emplace(n.key, (n.start * 16 + whole / 2) / whole);
        const std::size_t kept = notesKept(meant, pitchedOnsets(played, 16));
        RemoveAllLinkedMidiDocs();
        EXPECT_EQ(kept, meant.size());
    }
}

}  // namespace performed

INSTANTIATE_TEST_SUITE_P(MidiCorpus, CorpusConversion, ::testing::ValuesIn(corpusFiles()),
                         [](const ::testing::TestParamInfo<std::filesystem::path>& info) {
                             std::string name = info.param.stem().string();
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CorpusConversion);

}  // namespace
}  // namespace conversion::midi_to_score
