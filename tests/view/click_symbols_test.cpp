// Clicks and drags that place spanners, marks, lines, endings and signatures: each leaves the
// staff as its golden says and is one undo step that gives the staff (and the score) back byte
// for byte; then the rules of the single handlers.
#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "conversion/midi_link/midi_link_table.h"
#include "conversion/score_to_midi/score_midi_hooks.h"
#include "framework/command_target.h"
#include "midi/document/mid_doc.h"
#include "platform/app_settings.h"
#include "platform/check_message_box.h"
#include "model/beam_passes.h"
#include "model/model_hooks.h"
#include "store/byte_fields.h"
#include "store/column_records.h"
#include "store/spanners.h"
#include "store/stream_steps.h"
#include "store/score_header.h"
#include "store/record_view.h"
#include "store/voice_tables.h"
#include "support/golden.h"
#include "support/scoped_hooks.h"
#include "view/click_dialogs.h"
#include "view/click_fixture.h"
#include "view/palette_commands.h"
#include "view/score_view.h"
#include "view/score_view_commands.h"
#include "support/test_paths.h"

namespace view {
namespace {

using namespace edit_mode;

// A few notes in the first staff of the first system, which has treble clefs.
class Symbols : public ClickFixture {
public:
    void SetUp() override {
        ClickFixture::SetUp();
        choose({kTrebleClef});
        ASSERT_EQ(click(at(0.005, 132, 1)), kClickWider);
        ASSERT_EQ(click(at(0.005, 132)), kClickWider);
    }
    void notes(int command, const std::vector<double>& across, int step) {
        choose({command});
        for (double a : across) ASSERT_EQ(click(at(a, step)), kClickSystem) << a;
    }
    // The page point at the middle of the first record of the tag in the first staff.
    platform::Point centreOfFirst(const char (&tag)[5]) {
        at(0, 132);
        platform::Rect r;
        model().GetStaffRect(0, &r);
        const store::StaffBlockRef b = model().GetRowStaffBlock(0);
        for (int off = 0; off >= 0; off = store::streams::nextTopLevel(b, off))
            if (store::loadTag(b.record(off)) == store::tagWord(tag)) {
                const store::ShortRect box = store::RecordView(b.record(off)).box();
                return {r.left + (box.left + box.right) / 2, r.top + (box.top + box.bottom) / 2};
            }
        ADD_FAILURE() << "no " << tag;
        return {};
    }
    int count(const std::string& tag, platform::Point p) {
        const std::string d = staffDump(p);
        int n = 0;
        for (std::size_t i = d.find(tag); i != std::string::npos; i = d.find(tag, i + 1)) ++n;
        return n;
    }
};

// Scripted answers of the click dialogs.
class ScriptedDialogs : public ClickDialogs {
public:
    bool EditMetronomeMark(int& unit, int& bpm) override {
        ++asked;
        unit = 4, bpm = 96;
        return ok;
    }
    bool AskEndingRepeats(int& r) override {
        ++asked;
        r = repeats;
        return ok;
    }
    int asked = 0, repeats = 1;
    bool ok = true;
};

struct SymbolCase {
    const char* name;
    std::function<void(Symbols&)> setup;  // the notes the symbol needs
    std::vector<int> commands;
    double fromAcross;
    int fromStep;
    double toAcross;
    int toStep;
    int result;
};

const auto kTwoQuarters = [](Symbols& t) { t.notes(kNote1_4, {0.3, 0.5}, 132); };
const auto kThreeEighths = [](Symbols& t) { t.notes(kNote1_8, {0.3, 0.4, 0.5}, 130); };
const auto kNothing = [](Symbols&) {};

const SymbolCase kSymbols[] = {
    {"tie_to_the_next_note_of_the_pitch", kTwoQuarters, {16414}, 0.3, 132, 0.3, 132, kClickWider},
    {"triplet_over_three_eighths", kThreeEighths, {16499}, 0.28, 140, 0.52, 124, kClickStaff},
    // Dragged downwards, a hairpin is placed above the staff (upwards: below it).
    {"crescendo_hairpin_dragged_down_goes_above", kTwoQuarters, {16504}, 0.28, 122, 0.52, 120, kClickRecord},
    {"slur_over_two_notes", kTwoQuarters, {16436}, 0.28, 142, 0.52, 140, kClickStaff},
    {"trill_on_a_note", kTwoQuarters, {16440}, 0.3, 132, 0.3, 132, kClickRecord},
    {"forte_below_the_staff", kTwoQuarters, {16513}, 0.4, 120, 0.4, 120, kClickRecord},
    {"sforzando_moves_before_its_stem", kTwoQuarters, {16517}, 0.5, 132, 0.5, 132, kClickRecord},
    {"allegro_above_the_staff", kNothing, {16522}, 0.2, 146, 0.2, 146, kClickRecord},
    {"measure_repeat_in_an_empty_measure", kNothing, {16473}, 0.5, 132, 0.5, 132, kClickRecord},
    {"breath_mark", kTwoQuarters, {16551}, 0.4, 140, 0.4, 140, kClickRecord},
    {"ottava_line_dragged_upwards_goes_below", kTwoQuarters, {16546}, 0.28, 148, 0.52, 150, kClickStaff},
    {"crescendo_words_make_a_text_line", kTwoQuarters, {16506}, 0.28, 120, 0.52, 122, kClickStaff},
    {"pedal_line", kTwoQuarters, {16535}, 0.28, 118, 0.52, 118, kClickStaff},
    {"metronome_mark", kNothing, {16528}, 0.3, 146, 0.3, 146, kClickRecord},
};

class SymbolInsertion : public Symbols, public ::testing::WithParamInterface<SymbolCase> {};

TEST_P(SymbolInsertion, MatchesItsGoldenAndUndoGivesTheStaffBack) {
    const SymbolCase& c = GetParam();
    ScriptedDialogs dialogs;
    test::ScopedHooks dialogsGuard(installClickDialogs, &dialogs);
    c.setup(*this);
    const platform::Point from = at(c.fromAcross, c.fromStep), to = at(c.toAcross, c.toStep);
    const auto before = staffBytes(from);
    const std::string score = store::dump(*model().GetContext());
    choose(c.commands);
    EXPECT_EQ(drag(from, to), c.result);
    testing_support::expectMatchesGolden(staffDump(from),
                                         QV_TEST_DATA(std::string("goldens/symbol_") + c.name + ".txt"));
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(from), before);
    EXPECT_EQ(store::dump(*model().GetContext()), score);
}

INSTANTIATE_TEST_SUITE_P(Clicks, SymbolInsertion, ::testing::ValuesIn(kSymbols),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Symbols, TieDeletionTakesBothHalvesAndTheNoteBits) {
    kTwoQuarters(*this);
    const platform::Point p = at(0.3, 132);
    const std::string plain = staffDump(p);
    choose({16414});
    ASSERT_EQ(click(p), kClickWider);
    EXPECT_EQ(count("tieb", p), 1);
    EXPECT_EQ(count("tie-", p), 1);
    palette.SetEditMode(kModeMask, kDeleteByGroup);
    EXPECT_EQ(click(p), kClickWider);
    EXPECT_EQ(staffDump(p), plain);
    EXPECT_EQ(click(p), kClickNothing) << "no tie left";
}

TEST_F(Symbols, MultipleTieTiesEveryNoteOfTheChordInOneStep) {
    notes(kNote1_4, {0.3, 0.5}, 132);
    palette.SetEditMode(kModeMask, kInsert | kChord);
    for (int step : {134, 136}) {
        ASSERT_EQ(click(at(0.3, step)), kClickStaff);
        ASSERT_EQ(click(at(0.5, step)), kClickStaff);
    }
    const platform::Point p = at(0.3, 132);
    const auto before = staffBytes(p);
    choose({16415});
    ASSERT_EQ(click(p), kClickWider);
    EXPECT_EQ(count("tieb", p), 3);
    EXPECT_EQ(count("tie-", p), 3);
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(p), before);
}

TEST_F(Symbols, ANoteWithoutPartnerAndAnEmptyPointMakeNoTie) {
    notes(kNote1_4, {0.3}, 132);
    notes(kNote1_4, {0.5}, 134);
    const std::string score = store::dump(*model().GetContext());
    choose({16414});
    EXPECT_EQ(click(at(0.3, 132)), kClickNothing);
    EXPECT_EQ(click(at(0.7, 132)), kClickNothing);
    EXPECT_EQ(store::dump(*model().GetContext()), score);
}

TEST_F(Symbols, DispatchSendsSharedCommandsToTheirFirstHandler) {
    kTwoQuarters(*this);
    const platform::Point p = at(0.3, 132);
    // Down Bow is an articulation of the stem, never a 'bowg' record.
    choose({16549});
    ASSERT_EQ(click(p), kClickStaff);
    EXPECT_EQ(count("bowg", p), 0);
    // 16506 is a crescendo text line, not a dynamic.
    choose({16506});
    ASSERT_EQ(drag(at(0.28, 120), at(0.52, 122)), kClickStaff);
    EXPECT_EQ(count("cres", p), 1);
    EXPECT_EQ(count("dyns", p), 0);
}

TEST_F(Symbols, NavigationMarksStandOnlyOverABarLineOfTheFirstStaff) {
    choose({kBarline});
    ASSERT_EQ(click(at(0.5, 132)), kClickWider);
    choose({16462});  // Da Capo al Coda
    const std::string score = store::dump(*model().GetContext());
    EXPECT_EQ(click(at(0.3, 132)), kClickNothing) << "away from a bar line";
    const platform::Point bar = at(0.5, 132);
    EXPECT_EQ(click(at(0.5, 132, 1)), kClickNothing) << "second staff";
    EXPECT_EQ(store::dump(*model().GetContext()), score);
    EXPECT_EQ(click(bar), kClickRecord);
    EXPECT_EQ(count("repe", bar), 1);
}

TEST_F(Symbols, SforzandoWithoutAStemIsRefused) {
    choose({16517});
    const std::string score = store::dump(*model().GetContext());
    EXPECT_EQ(click(at(0.5, 132)), kClickNothing);
    EXPECT_EQ(store::dump(*model().GetContext()), score);
}

TEST_F(Symbols, ACancelledMetronomeDialogChangesNothing) {
    ScriptedDialogs dialogs;
    dialogs.ok = false;
    test::ScopedHooks dialogsGuard(installClickDialogs, &dialogs);
    choose({16528});
    const std::string score = store::dump(*model().GetContext());
    EXPECT_EQ(click(at(0.3, 146)), kClickNothing);
    EXPECT_EQ(dialogs.asked, 1);
    EXPECT_EQ(store::dump(*model().GetContext()), score);
}

TEST_F(Symbols, EndingStartSwitchesToEndAndRepeatsNumberTheNextEnding) {
    ScriptedDialogs dialogs;
    test::ScopedHooks dialogsGuard(installClickDialogs, &dialogs);
    choose({kBarline});
    for (double a : {0.3, 0.5, 0.7}) ASSERT_EQ(click(at(a, 132)), kClickWider);
    const auto barByte = [&](double a, int byte) {
        ScoreMouseController(model(), palette).ActivateStaffAtPoint(1, at(a, 132));
        store::StaffBlockRef b = model().GetRowStaffBlock(0);
        const platform::Point p = at(a, 132);
        platform::Rect r;
        model().GetStaffRect(0, &r);
        for (int off = 0; off >= 0 && off < b.sendOffset(); off += b.record(off)[4]) {
            const std::uint8_t* rec = b.record(off);
            const store::ShortRect box = store::loadShortRect(rec + 8);
            if (store::loadTag(rec) == store::tagWord("barl") && box.left + r.left <= p.x + 4 &&
                box.right + r.left >= p.x - 4)
                return int(rec[byte]);
        }
        return -1;
    };
    const auto before = staffBytes(at(0.3, 132));
    dialogs.repeats = 3;
    choose({16468});
    ASSERT_EQ(click(at(0.3, 132)), kClickWider);
    EXPECT_EQ(palette.GetCurrentCommand(), 16469) << "Start switches to End";
    EXPECT_EQ(barByte(0.3, 24), 0x01);
    EXPECT_EQ(barByte(0.3, 25), 3);
    EXPECT_EQ(barByte(0.3, 22), 129);
    ASSERT_EQ(click(at(0.5, 132)), kClickWider);
    EXPECT_EQ(palette.GetCurrentCommand(), 16468) << "End switches back";
    EXPECT_EQ(barByte(0.5, 24), 0x30) << "the first ending covers repeats 1 to 3";
    EXPECT_EQ(barByte(0.5, 22), 132);
    // The next ending starts where the first one ends: after three repeats it is number 4.
    dialogs.repeats = 1;
    ASSERT_EQ(click(at(0.5, 132)), kClickWider);
    EXPECT_EQ(barByte(0.5, 24), 0x44);
    EXPECT_EQ(dialogs.asked, 2);
    for (int i = 0; i < 3; ++i) doc.OnEditUndo();
    EXPECT_EQ(staffBytes(at(0.3, 132)), before);
}

TEST_F(Symbols, PlainClickMakesTheNoteCurrentAndAnUpButtonRefuses) {
    kTwoQuarters(*this);
    palette.ReleaseButtons(true);
    palette.SetEditMode(kModeMask, kInsert);
    ASSERT_EQ(palette.GetCurrentCommand(), 0);
    const platform::Point p = at(0.5, 132);
    model().SelectRowRecord(0, 0);
    ScoreMouseController(model(), palette).ActivateStaffAtPoint(1, p);
    platform::Rect r{p.x, p.y, p.x, p.y};
    EXPECT_EQ(ClickDispatch(model(), palette, {false, false}).DispatchEditClick(0, r, zoom), kClickRefused);
    const int note = model().GetRowRecords(0) ? model().GetCursorStem(0) : -1;
    EXPECT_GT(note, 0) << "the clicked note's stem is current";
    EXPECT_EQ(ClickDispatch(model(), palette).DispatchEditClick(0, r, zoom), kClickWider);
    EXPECT_EQ(ClickDispatch(model(), palette).DispatchEditClick(0, {at(0.9, 150).x, at(0.9, 150).y, 0, 0}, zoom),
              kClickNothing);
}

// Three eighths in one beam group, made as Beam Notes makes them.
class BeamedEighths : public Symbols {
public:
    void SetUp() override {
        Symbols::SetUp();
        notes(kNote1_8, {0.3, 0.4, 0.5}, 130);
        store::ScoreContext& ctx = *model().GetContext();
        std::vector<int> stems;
        store::StaffBlockRef b = model().GetRowStaffBlock(0);
        for (int off = 0; off >= 0 && off < b.sendOffset(); off += b.record(off)[4])
            if (store::loadTag(b.record(off)) == store::tagWord("stem")) stems.push_back(off);
        ASSERT_EQ(stems.size(), 3u);
        // From the last stem, so the earlier offsets stay valid.
        for (int i = 2; i >= 0; --i)
            ASSERT_GE(store::InsertStemAttachment(ctx, 0, stems[std::size_t(i)], i ? store::kTypeBeamCont : store::kTypeBeam,
                                                  77, i ? 0 : 3, i, 4),
                      0);
        p = at(0.3, 130);
        ASSERT_EQ(count("beam", p), 1) << staffDump(p);
        ASSERT_EQ(count("bea~", p), 2);
    }
    platform::Point p;
};

TEST_F(BeamedEighths, ABarLineThroughTheGroupCutsIt) {
    const auto before = staffBytes(p);
    // Through the dispatch's whole click, as the view makes it.
    choose({kBarline});
    platform::Rect r{at(0.45, 132).x, at(0.45, 132).y, at(0.45, 132).x, at(0.45, 132).y};
    ASSERT_EQ(ClickDispatch(model(), palette).InsertSymbolWithUndo(kBarline, r, zoom), 1);
    EXPECT_EQ(count("beam", p), 2) << staffDump(p);
    EXPECT_EQ(count("bea~", p), 1) << "the last eighth starts a group of its own after the bar line";
    const auto cut = staffBytes(p);
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(p), before);
    doc.OnEditRedo();
    EXPECT_EQ(staffBytes(p), cut) << "Redo brings back the cut group too, not only the bar line";
}

TEST_F(BeamedEighths, WithBeamsKeptAcrossBarLinesTheGroupStaysWholeOverANewBarLine) {
    platform::EnfViewSettings& view = platform::programSettings().enfView;
    const std::uint16_t options = view.u16(0);
    view.setU16(0, std::uint16_t(options | 0x80));
    const auto before = staffBytes(p);
    choose({kBarline});
    const platform::Point bar = at(0.45, 132);
    platform::Rect r{bar.x, bar.y, bar.x, bar.y};
    ASSERT_EQ(ClickDispatch(model(), palette).InsertSymbolWithUndo(kBarline, r, zoom), 1);
    view.setU16(0, options);
    EXPECT_EQ(count("beam", p), 1) << staffDump(p);
    EXPECT_EQ(count("bea~", p), 2);
    // The stems on either side of the bar line carry the crossing.
    staffBytes(p);
    store::StaffBlockRef b = model().GetRowStaffBlock(0);
    std::vector<int> marks;
    for (int off = 0; off >= 0 && off < b.sendOffset(); off += b.record(off)[4])
        if (store::loadTag(b.record(off)) == store::tagWord("stem")) marks.push_back(b.record(off)[31]);
    EXPECT_EQ(marks, (std::vector<int>{0x00, 0x0F, 0xF0}));
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(p), before);
}

// A group cut at a bar line while beams were broken there is joined again by Undo once "Do Not
// Break" is on (switched on from another score, which rebeams only that one).
TEST_F(BeamedEighths, UndoJoinsAGroupCutAtABarLineOnceBeamsAreKeptAcrossIt) {
    platform::EnfViewSettings& view = platform::programSettings().enfView;
    const std::uint16_t options = view.u16(0);
    struct Restore {
        platform::EnfViewSettings& view;
        std::uint16_t options;
        ~Restore() { view.setU16(0, options); }
    } restore{view, options};
    const auto keepAcross = [&](bool on) { view.setU16(0, std::uint16_t(on ? options | 0x80 : options & ~0x80)); };
    const auto clickWith = [&](int command, platform::Point at) {
        choose({command});
        platform::Rect r{at.x, at.y, at.x, at.y};
        return ClickDispatch(model(), palette).InsertSymbolWithUndo(command, r, zoom);
    };
    keepAcross(true);
    ASSERT_EQ(clickWith(kBarline, at(0.45, 132)), 1);
    ASSERT_EQ(count("beam", p), 1) << staffDump(p);
    // Broken at bar lines again, the next edit of the staff cuts the group; the one after it is
    // recorded over the cut group.
    keepAcross(false);
    ASSERT_EQ(clickWith(kNote1_4, at(0.8, 132)), 1);
    ASSERT_EQ(count("beam", p), 2) << staffDump(p);
    ASSERT_EQ(clickWith(kNote1_4, at(0.9, 132)), 1);
    keepAcross(true);
    doc.OnEditUndo();
    keepAcross(false);
    EXPECT_EQ(count("beam", p), 1) << staffDump(p);
    EXPECT_EQ(count("bea~", p), 2);
}

TEST_F(BeamedEighths, ContinuationsWithoutTheirFirstRecordAreRemoved) {
    store::StaffBlockRef b = model().GetRowStaffBlock(0);
    int stem = -1, beam = -1;
    for (int off = 0; off >= 0 && off < b.sendOffset() && beam < 0; off += b.record(off)[4]) {
        if (store::loadTag(b.record(off)) == store::tagWord("stem")) stem = off;
        if (store::loadTag(b.record(off)) == store::tagWord("beam")) beam = off;
    }
    ASSERT_EQ(store::RemoveStemAttachment(*model().GetContext(), 0, stem, beam), 1);
    EXPECT_EQ(model::CleanUpBeams(model(), 0), 2);
    EXPECT_EQ(count("bea~", p), 0);
    b = model().GetRowStaffBlock(0);
    for (int off = 0; off >= 0 && off < b.sendOffset(); off += b.record(off)[4])
        if (store::loadTag(b.record(off)) == store::tagWord("stem")) {
            EXPECT_EQ(b.record(off)[18] & 0x03, 0x01) << off;
            EXPECT_EQ(b.record(off)[20], 0) << off;
        }
    EXPECT_EQ(model::CleanUpBeams(model(), 0), 0) << "nothing left to clean";
}

// --- clefs and signatures: change, delete, drum clefs and the tempo of 2/4 ---

class ScriptedCheckBoxes : public platform::CheckMessageBoxes {
public:
    int run(platform::CheckMessageBoxRequest& request) override {
        texts.push_back(request.text);
        request.checked = tick;
        return platform::kIdOk;
    }
    std::vector<QString> texts;
    bool tick = false;
};

// A bar line inserted or deleted, and a note or rest entered, changed or deleted, move what the
// graphical controllers show: with the tempo band shown the stale-tempo warning comes up, with
// the velocity band the controller windows of the staff go. A click that changes nothing, or a
// changed bar-line style, does neither.
TEST_F(Symbols, BarLinesAndNotesWarnOfAStaleTempoControllerOrDropTheVelocityBand) {
    class CountingPane : public model::NullControllerPane {
    public:
        void RemoveControllers(std::uint32_t, int) override { ++removed; }
        int removed = 0;
    };
    const platform::ProgramSettings saved = platform::programSettings();
    platform::programSettings().application.setOption(platform::option_bits::kWarnTempoControllerStale, true);
    ScriptedCheckBoxes boxes;
    platform::ScopedCheckMessageBoxes scoped(boxes);
    auto* pane = new CountingPane;
    std::unique_ptr<model::ControllerPane> kept = std::exchange(model().m_Pane, std::unique_ptr<model::ControllerPane>(pane));

    constexpr std::uint8_t kTempoBand = 0x21, kVelocityBand = 0x11;
    const platform::Point bar = at(0.45, 132), note = at(0.3, 132), nowhere = at(0.3, 160);
    struct Case {
        const char* name;
        std::uint8_t controllers;
        int command;
        std::uint32_t mode;
        platform::Point point;
        bool done;  // the click changed the score
        int warnings;
        bool windowsRemoved;
    };
    const Case cases[] = {
        {"bar line inserted", kTempoBand, kBarline, kInsert, bar, true, 1, false},
        {"bar line style changed", kTempoBand, kDoubleBarline, kChange, bar, true, 0, false},
        {"bar line deleted", kTempoBand, kBarline, kDeleteByGroup, bar, true, 1, false},
        {"note entered", kTempoBand, kNote1_4, kInsert, note, true, 1, false},
        {"note changed", kTempoBand, kNote1_8, kChange, note, true, 1, false},
        {"note deleted", kTempoBand, kNote1_8, kDeleteByGroup, note, true, 1, false},
        {"note far off the staff", kTempoBand, kNote1_4, kInsert, nowhere, false, 0, false},
        {"note entered, velocity band", kVelocityBand, kNote1_4, kInsert, note, true, 0, true},
        {"bar line inserted, velocity band", kVelocityBand, kBarline, kInsert, bar, true, 0, false},
    };
    for (const Case& c : cases) {
        platform::programSettings().enfView.setU8(104, c.controllers);
        boxes.texts.clear();
        pane->removed = 0;
        choose({c.command}, c.mode);
        EXPECT_EQ(click(c.point) != kClickNothing, c.done) << c.name;
        EXPECT_EQ(int(boxes.texts.size()), c.warnings) << c.name;
        if (!boxes.texts.empty()) {
            EXPECT_TRUE(boxes.texts[0].startsWith(QStringLiteral("Graphical controller of tempo"))) << c.name;
        }
        EXPECT_EQ(pane->removed > 0, c.windowsRemoved) << c.name;
    }
    model().m_Pane = std::move(kept);
    platform::programSettings() = saved;
}

TEST_F(Symbols, ClefsChangeAndDeleteAsOneUndoStepEach) {
    kTwoQuarters(*this);
    choose({kTrebleClef});
    ASSERT_EQ(click(at(0.4, 132)), kClickWider);
    const platform::Point clef = at(0.4, 132);
    const auto before = staffBytes(clef);
    choose({kBassClef}, kChange);
    EXPECT_EQ(click(clef), kClickSystem);
    EXPECT_NE(staffBytes(clef), before);
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(clef), before);
    choose({kTrebleClef}, kDeleteByGroup);
    EXPECT_EQ(click(clef), kClickStaff);
    EXPECT_EQ(count("clef", clef), 1) << "only the opening clef is left";
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(clef), before);
}

TEST_F(Symbols, APercussionClefGoesOnlyAtTheStartOfTheStaff) {
    ScriptedCheckBoxes boxes;
    platform::ScopedCheckMessageBoxes scoped(boxes);
    platform::ApplicationSettings& app = platform::programSettings().application;
    app.setOption(0x20, true);
    platform::Rect staff;
    model().GetStaffRect(0, &staff);
    const int h = staff.height();
    const std::string score = store::dump(*model().GetContext());
    choose({16553});
    const platform::Point far{staff.left + 3 * h, staff.top + h / 2};
    EXPECT_EQ(click(far), kClickNothing);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_TRUE(boxes.texts[0].startsWith(QStringLiteral("Drum clef may be placed only"))) << boxes.texts[0].toStdString();
    EXPECT_EQ(store::dump(*model().GetContext()), score);
    // Ticking the box keeps the warning away afterwards.
    boxes.tick = true;
    EXPECT_EQ(click(far), kClickNothing);
    EXPECT_EQ(click(far), kClickNothing);
    EXPECT_EQ(boxes.texts.size(), 2u);
    // A treble clef changed into a percussion clef takes the staff onto the drum channel, and
    // back off it again.
    const platform::Point near = at(0.005, 132);
    choose({kTrebleClef});
    ASSERT_EQ(click(near), kClickWider);
    choose({16553}, kChange);
    EXPECT_EQ(click(near), kClickWider);
    EXPECT_EQ(store::VoiceChannel(*model().GetContext(), 0, 0, 0), store::kDrumChannel);
    choose({kTrebleClef}, kChange);
    EXPECT_GT(click(near), 0);
    EXPECT_NE(store::VoiceChannel(*model().GetContext(), 0, 0, 0), store::kDrumChannel);
    app.setOption(0x20, true);
}

// A percussion clef placed at a staff's start is that staff's clef from there on: later systems
// open with it and its clef changes go, while the other staves keep theirs; one undo step.
TEST_F(Symbols, APercussionClefOpensItsStaffInTheLaterSystems) {
    const auto clefCodes = [&](int system, int staff) {
        model().SelectRowPart(0, 0);
        model().SelectRowPage(0, 0);
        EXPECT_EQ(model().SelectRowSystem(0, system), store::kLevelSystem);
        EXPECT_EQ(model().SelectRowStaff(0, staff), store::kLevelStaff);
        store::StaffBlockRef b = model().GetRowStaffBlock(0);
        std::vector<int> codes;
        for (int off = store::streams::nextTopLevel(b, 0); off >= 0 && off < b.sendOffset(); off = store::streams::nextTopLevel(b, off))
            if (store::streams::tagAt(b, off, store::tagWord("clef"))) codes.push_back(b.record(off)[16] & 0x7F);
        return codes;
    };
    choose({kBassClef});
    ASSERT_EQ(click(at(0.5, 132)), kClickWider);
    ASSERT_EQ(clefCodes(0, 0).size(), 2u);
    // A clef change in the other staff is that staff's own and stays.
    ASSERT_EQ(click(at(0.6, 132, 1)), kClickWider);
    const std::string score = store::dump(*model().GetContext());
    const std::vector<int> otherStaff = clefCodes(0, 1);
    ASSERT_EQ(otherStaff.size(), 2u);
    // The treble clef the staff opens with becomes a percussion clef.
    choose({16553}, kChange);
    ASSERT_EQ(click(at(0.005, 132)), kClickWider);
    EXPECT_EQ(clefCodes(0, 0), std::vector<int>{10});
    EXPECT_EQ(clefCodes(0, 1), otherStaff);
    EXPECT_EQ(clefCodes(1, 0), std::vector<int>{10});
    EXPECT_EQ(store::VoiceChannel(*model().GetContext(), 0, 0, 0), store::kDrumChannel);
    doc.OnEditUndo();
    EXPECT_EQ(store::dump(*model().GetContext()), score);
}

// An accidental clicked where no note head is goes to the trill there, else to the ornament of
// the nearest stem of the column: a trill shows a sharp, a flat or a natural (others leave it
// plain), an ornament the same in its bits 1-3; Delete by Group takes it off. One undo step each.
TEST_F(Symbols, AnAccidentalClickedOnATrillOrAnOrnamentMarksIt) {
    kTwoQuarters(*this);
    choose({16440});
    ASSERT_EQ(click(at(0.3, 132)), kClickRecord);
    const platform::Point trillAt = centreOfFirst("tril");
    // The trill's and its continuation's style byte.
    const auto trillBits = [&] {
        staffBytes(trillAt);
        const store::StaffBlockRef b = model().GetRowStaffBlock(0);
        std::vector<int> bits;
        for (int off = 0; off >= 0 && off < b.sendOffset(); off += b.record(off)[4])
            if (store::loadTag(b.record(off)) == store::tagWord("tril") || store::loadTag(b.record(off)) == store::tagWord("tri-"))
                bits.push_back(b.record(off)[18] & 7);
        return bits;
    };
    struct Case {
        int command;
        std::uint32_t mode;
        int bits;
    };
    for (const Case c : {Case{kSharp, kInsert, 2}, Case{kFlat, kChange, 4}, Case{kNatural, kInsert, 6},
                         Case{kDoubleSharp, kInsert, 1}, Case{kSharp, kInsert, 2}, Case{kSharp, kDeleteByGroup, 1}}) {
        SCOPED_TRACE(c.command);
        choose({c.command}, c.mode);
        EXPECT_EQ(click(trillAt), kClickStaff);
        EXPECT_EQ(trillBits(), (std::vector<int>{c.bits, c.bits}));
    }
    const auto plain = staffBytes(trillAt);
    choose({kFlat});
    ASSERT_EQ(click(trillAt), kClickStaff);
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(trillAt), plain);

    // A mordent on the second note; the accidental clicked above the staff over its column.
    choose({16441});
    ASSERT_EQ(click(at(0.5, 132)), kClickStaff);
    const platform::Point over = at(0.5, 146);
    const auto mordentBits = [&] {
        staffBytes(over);
        const store::StaffBlockRef b = model().GetRowStaffBlock(0);
        int bits = -1;
        for (int off = 0; off >= 0 && off < b.sendOffset(); off += b.record(off)[4])
            if (store::loadTag(b.record(off)) == store::tagWord("stem") && b.record(off)[22]) bits = b.record(off)[22];
        return bits;
    };
    const int mordent = mordentBits();
    ASSERT_GT(mordent, 0);
    const auto unmarked = staffBytes(over);
    choose({kFlat});
    EXPECT_EQ(click(over), kClickStaff);
    EXPECT_EQ(mordentBits(), mordent | 0x04);
    choose({kSharp}, kChange);
    EXPECT_EQ(click(over), kClickStaff);
    EXPECT_EQ(mordentBits(), mordent | 0x02) << "a new accidental replaces the old";
    choose({kSharp}, kDeleteByGroup);
    EXPECT_EQ(click(over), kClickStaff);
    EXPECT_EQ(mordentBits(), mordent);
    doc.OnEditUndo();
    doc.OnEditUndo();
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(over), unmarked);

    // Between the notes there is nothing to take it.
    const std::string score = store::dump(*model().GetContext());
    choose({kSharp});
    EXPECT_EQ(click(at(0.7, 146)), kClickNothing);
    EXPECT_EQ(store::dump(*model().GetContext()), score);
}

// A sharp entered on a note close after another gets room as after a transposition: the measure
// is re-spaced from the note before to the bar line in every staff of the system alike, so the
// note below it in the other staff stays aligned; nothing is left colliding, and Undo gives the
// whole system back.
TEST_F(Symbols, AnEnteredAccidentalGetsRoomInEveryStaffOfTheSystem) {
    constexpr double kCloseAfter = 0.32;  // a head and a little after the first note
    notes(kNote1_4, {0.30, kCloseAfter}, 132);
    choose({kBarline});
    ASSERT_EQ(click(at(0.6, 132)), kClickWider);
    choose({kNote1_4});
    ASSERT_EQ(click(at(kCloseAfter, 132, 1)), kClickSystem);
    const std::string score = store::dump(*model().GetContext());
    // The stem x of each column of a staff.
    const auto stemXs = [&](int staff) {
        staffBytes(at(0.5, 132, staff));
        const store::StaffBlockRef b = model().GetRowStaffBlock(0);
        std::vector<int> xs;
        for (int off = 0; off >= 0 && off < b.sendOffset(); off += b.record(off)[4])
            if (store::loadTag(b.record(off)) == store::tagWord("stem"))
                xs.push_back(store::RecordView(b.record(off)).box().left + store::loadI16(b.record(off) + 6));
        return xs;
    };
    const std::vector<int> upper = stemXs(0), lower = stemXs(1);
    ASSERT_EQ(upper.size(), 2u);
    ASSERT_EQ(lower.size(), 1u);
    ASSERT_EQ(upper[1], lower[0]);

    choose({kSharp});
    EXPECT_EQ(click(at(kCloseAfter, 132)), kClickSystem);
    const std::vector<int> spacedUpper = stemXs(0), spacedLower = stemXs(1);
    EXPECT_EQ(spacedUpper[0], upper[0]) << "the note before stays";
    EXPECT_GT(spacedUpper[1], upper[1]);
    EXPECT_EQ(spacedLower[0], spacedUpper[1]) << "notes sounding together stay aligned";
    // The sharp as drawn (the stem's x less the note's accidental offset) keeps clear of the
    // first note's column by at least a sixteenth of the staff's height.
    staffBytes(at(0.5, 132));
    const store::StaffBlockRef b = model().GetRowStaffBlock(0);
    int firstRight = 0, stemX = 0, sharpLeft = 0, columns = 0;
    for (int off = 0; off >= 0 && off < b.sendOffset(); off += b.record(off)[4]) {
        std::uint8_t* r = b.record(off);
        const store::TagWord t = store::loadTag(r);
        if (t == store::tagWord("vrte") && ++columns == 1) firstRight = store::RecordView(r).box().right;
        if (t == store::tagWord("stem")) stemX = store::RecordView(r).box().left + store::loadI16(r + 6);
        if (t == store::tagWord("not~") && r[12]) sharpLeft = stemX - store::loadI16(r + 16);
    }
    EXPECT_GE(sharpLeft, firstRight + b.staffHeight() / 16) << staffDump(at(0.5, 132));

    doc.OnEditUndo();
    EXPECT_EQ(store::dump(*model().GetContext()), score);
}

TEST_F(Symbols, KeySignaturesChangeAndDelete) {
    choose({16483});
    ASSERT_EQ(click(at(0.04, 132)), kClickWider);
    // The key is laid out right after the clef: later clicks go to where it stands.
    const platform::Point key = centreOfFirst("kysg");
    const auto withKey = staffBytes(key);
    choose({16485}, kChange);
    EXPECT_EQ(click(key), kClickWider);
    EXPECT_NE(staffBytes(key), withKey);
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(key), withKey);
    choose({16485}, kDeleteByGroup);
    EXPECT_EQ(click(key), kClickWider);
    EXPECT_EQ(count("kysg", key), 0);
}

TEST_F(Symbols, TwoFourHalvesTheScoreTempoAndBackDoublesIt) {
    choose({16479});  // 4/4
    const platform::Point time = at(0.04, 132);
    ASSERT_EQ(click(time), kClickWider);
    model().GetContext()->tempo = 120;
    conversion::ScopedScoreMidiHooks midiHooks;
    ASSERT_EQ(conversion::CreateLinkedMidiDoc(doc.scoreHeader(), model().GetContext()), 1);
    // The tempo the linked MIDI plays, in quarters per minute.
    const auto played = [&] {
        midi::CMidDoc* midi = conversion::GetLinkedMidiDoc(doc.scoreHeader(), model().GetContext());
        return midi ? 60000000 / midi->GetSequence().GetTempoAt(0) : 0;
    };
    const auto tempo = [&] { return model().GetContext()->tempo; };
    choose({16477}, kChange);  // 2/4
    ASSERT_EQ(click(time), kClickWider);
    EXPECT_EQ(tempo(), 60);
    EXPECT_EQ(played(), 60);
    // The tempo is a step of its own: Undo gives it back before the time signature.
    doc.OnEditUndo();
    EXPECT_EQ(tempo(), 120);
    EXPECT_EQ(played(), 120);
    doc.OnEditRedo();
    EXPECT_EQ(tempo(), 60);
    choose({16478}, kChange);  // 3/4 after 2/4: doubled back
    ASSERT_EQ(click(time), kClickWider);
    EXPECT_EQ(tempo(), 120);
    choose({16478}, kChange);  // 3/4 again: no 2/4 concerned
    ASSERT_EQ(click(time), kClickWider);
    EXPECT_EQ(tempo(), 120);
    choose({16478}, kDeleteByGroup);
    EXPECT_EQ(click(time), kClickWider);
    EXPECT_EQ(count("tmsg", time), 0);
    conversion::RemoveAllLinkedMidiDocs();
}

// View > Cross-measure Beams > Do Not Break: switched off, the groups kept across bar lines are
// cut in every staff of the score part, as one undo step; the menu item shows the option.
TEST_F(BeamedEighths, SwitchingDoNotBreakOffCutsTheKeptGroupsAsOneUndoStep) {
    const platform::ProgramSettings saved = platform::programSettings();
    platform::EnfViewSettings& options = platform::programSettings().enfView;
    options.setU16(0, std::uint16_t(options.u16(0) | 0x80));
    choose({kBarline});
    const platform::Point bar = at(0.45, 132);
    platform::Rect r{bar.x, bar.y, bar.x, bar.y};
    ASSERT_EQ(ClickDispatch(model(), palette).InsertSymbolWithUndo(kBarline, r, zoom), 1);
    ASSERT_EQ(count("beam", p), 1) << "kept across the bar line";
    const auto kept = staffBytes(p);
    auto* v = new CEMFView;
    doc.addView(v);
    v->onInitialUpdate();
    framework::CommandTarget* chain[] = {v, &doc};
    EXPECT_EQ(framework::routeUpdate(chain, kCmdCrossMeasureBeams).check, 1);
    doc.setModifiedFlag(false);
    ScoreMouseController(model(), palette).ActivateStaffAtPoint(1, at(0.9, 132, 1));  // the row elsewhere
    ASSERT_TRUE(framework::routeCommand(chain, kCmdCrossMeasureBeams));
    EXPECT_EQ(framework::routeUpdate(chain, kCmdCrossMeasureBeams).check, 0);
    EXPECT_EQ(model().GetRowStaffIndex(0), 1) << "the row is put back";
    EXPECT_EQ(count("beam", p), 2) << staffDump(p);
    EXPECT_EQ(count("bea~", p), 1);
    EXPECT_TRUE(doc.isModified());
    doc.OnEditUndo();
    EXPECT_EQ(staffBytes(p), kept) << "one step for the whole score part";
    doc.removeView(v);
    delete v;
    platform::programSettings() = saved;
}

}  // namespace
}  // namespace view
