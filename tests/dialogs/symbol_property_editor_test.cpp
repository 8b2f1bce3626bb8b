// Properties mode on a real score: what each kind's dialog is given from the record and its far
// end, where the answer is written (one record, or every record of the kind and direction), the
// defaults kept for future files, and one Undo giving the score back; Cancel changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "dialogs/properties/symbol_property_editor.h"
#include "document/document_hooks_install.h"
#include "document/score_document.h"
#include "model/record_cursor.h"
#include "model/score_model.h"
#include "platform/temp_files.h"
#include "store/byte_fields.h"
#include "store/score_dump.h"
#include "store/score_levels.h"
#include "store/symbol_records.h"
#include "support/fakes.h"
#include "support/golden.h"
#include "support/new_score_fixture.h"

namespace dialogs {
namespace {

using K = SymbolProperty;

// The cast only presents the characters as bytes to loadTag. Nothing is checked here, so a literal
// must spell the whole four-character tag.
store::TagWord tagOf(const char* tag) { return store::loadTag(reinterpret_cast<const std::uint8_t*>(tag)); }

// Scripted answers; each records what its dialog was given.
struct ScriptedDialogs : PropertyDialogRunner {
    // An answer left unset counts as Cancel: each override returns `onX && onX(...)`, which is
    // false for an empty std::function.
    std::function<bool(SliderSettings&)> onSlider;
    std::function<bool(StemPropertiesPresenter&)> onStem;
    std::function<bool(std::uint8_t&, bool&)> onArpeggio, onTrill;
    std::function<bool(int&, int&)> onMark, onGroup;
    // One count for all the kinds, so a test can tell a dialog that was cancelled from one that
    // never came up.
    int opened = 0;
    // Filled by the slider dialog alone.
    SliderSettings seen;

    // The copy is taken before the script runs, because the script overwrites the same settings
    // with its answer. `seen` therefore holds what the editor passed in, not what goes back.
    bool slider(SliderSettings& s) override {
        ++opened;
        seen = s;
        return onSlider && onSlider(s);
    }
    // The comma operator counts the opening first and then returns the script's answer. The
    // overrides below use the same form.
    bool stem(StemPropertiesPresenter& p) override { return ++opened, onStem && onStem(p); }
    bool arpeggio(std::uint8_t& v, bool& all) override { return ++opened, onArpeggio && onArpeggio(v, all); }
    bool trill(std::uint8_t& v, bool& all) override { return ++opened, onTrill && onTrill(v, all); }
    bool metronomeMark(int& u, int& b) override { return ++opened, onMark && onMark(u, b); }
    bool rhythmicGroup(int& n, int& d) override { return ++opened, onGroup && onGroup(n, d); }
};

// `defaults` and `dialogs` outlive the single edits. Every edit builds a fresh editor on them, so
// whatever carries over from one edit to the next is in the score or in `defaults`.
struct SymbolPropertyEditorTest : test::NewScoreTest {
    platform::EnfDocumentSettings defaults;
    ScriptedDialogs dialogs;

    std::string dump() { return store::dump(*m().GetContext()); }
    // Puts row 0 on a staff of the first system of the first page, choosing each level from the
    // part downwards. A failing ASSERT leaves only this helper; the caller runs on with the
    // failure recorded.
    void onStaff(int staff) {
        m().SelectRowPart(0, 0);
        m().SelectRowPage(0, 0);
        m().SelectRowSystem(0, 0);
        ASSERT_TRUE(m().SelectRowStaff(0, staff));
    }
    // A zeroed record at x on the staff with its id (or code) word at 16.
    void put(int staff, const char* tag, int size, int x, int idOffset, int id) {
        onStaff(staff);
        // x counts from the staff's left edge, so the tests can place records without knowing
        // where the page puts the staff.
        const store::ShortRect s = m().GetRowStaffBlock(0).rect().get();
        model::CRecordCursor c(&m(), 0, -1);
        ASSERT_GT(c.InsertAt({s.left + x, s.top, s.left + x + 10, s.top + 20}, tagOf(tag), size), 0);
        // The offset differs by tag: the tests keep this word at 16 for opening records, and at 8,
        // 10 or 16 for far ends.
        store::storeU16(c.GetData() + idOffset, std::uint16_t(id));
    }
    // The record of the tag whose word at `idOffset` is `id`, and its offset.
    std::uint8_t* find(int staff, const char* tag, int idOffset, int id, int* offset = nullptr) {
        // Walks the staff's records of the tag and stops at the first match. The pointer leads
        // into the score's own data, so tests write through it directly, and they look the record
        // up again after an edit instead of keeping it.
        onStaff(staff);
        model::CRecordCursor c(&m(), 0, -1);
        while (c.FindNext(tagOf(tag)) >= 0)
            if (store::loadU16(c.GetData() + idOffset) == id) {
                if (offset) *offset = c.GetOffset();
                return c.GetData();
            }
        ADD_FAILURE() << tag << " " << id;
        // After a miss the caller still gets memory it can read and write, so the test fails with
        // the message above and does not crash. The buffer must stay larger than the highest byte
        // the tests touch, which is 33.
        static std::uint8_t none[64];
        return none;
    }
    // The n-th record of the tag in the staff, and its offset.
    std::uint8_t* nth(int staff, const char* tag, int n, int* offset = nullptr) {
        // Counts from 0 in the order FindNext meets them. Unlike `find` it does not depend on the
        // id word, which some slider cases overwrite.
        onStaff(staff);
        model::CRecordCursor c(&m(), 0, -1);
        for (int i = 0; c.FindNext(tagOf(tag)) >= 0; ++i)
            if (i == n) {
                if (offset) *offset = c.GetOffset();
                return c.GetData();
            }
        ADD_FAILURE() << tag << " " << n;
        static std::uint8_t none[64];
        return none;
    }
    int editAt(K kind, int staff, int offset) {
        onStaff(staff);
        // A new editor per call, so nothing remembered inside one can help the next edit to pass.
        SymbolPropertyEditor editor(dialogs, defaults);
        return editor.Edit(kind, m(), offset);
    }
    int edit(K kind, int staff, const char* tag, int idOffset, int id) {
        // A record that is not found leaves -1 here, and the edit still runs after the failure is
        // recorded.
        int offset = -1;
        find(staff, tag, idOffset, id, &offset);
        return editAt(kind, staff, offset);
    }
};

// Each two-slider kind: the dialog gets the record's and its far end's values, the range and the
// factory values of the kind and direction; OK writes both records in one undo step.
TEST_F(SymbolPropertyEditorTest, SliderKindsReadAndWriteTheRecordAndItsFarEnd) {
    struct Case {
        const char* what;
        K kind;
        const char* tag;
        int size;
        const char* partner;   // null: no far end
        int partnerIdOffset;
        // Sets the starting values in the near record and its far end; the second pointer is null
        // for kinds without one.
        std::function<void(std::uint8_t*, std::uint8_t*)> fill;
        int first, second, minimum, maximum, resetFirst, resetSecond;  // what the dialog is given
        int newFirst, newSecond;
        std::function<std::pair<int, int>(const std::uint8_t*, const std::uint8_t*)> read;
    };
    using store::loadU16;
    const auto bytes19 = [](const std::uint8_t* a, const std::uint8_t* b) { return std::pair<int, int>{a[19], b[19]}; };
    // The text and tempo kinds keep the start value in the word at 22 of the near record and the
    // end value in the word at 16 of the far one.
    const auto words = [](const std::uint8_t* a, const std::uint8_t* b) {
        return std::pair<int, int>{store::loadU16(a + 22), store::loadU16(b + 16)};
    };
    // Each code goes into byte 16 of its record and also selects the expected factory value, so
    // the two cannot drift apart. It replaces the low byte of the id `put` wrote there: the tempo
    // word's 1 becomes 3.
    const int tempoCode = 3, dynamicCode = 5;
    // Direction is stored per kind: byte 18 set to 1 makes the hairpin a crescendo, bit 0x08 in
    // byte 20 makes "acct" a decelerando with the range 35 to 100 instead of 100 to 400. The
    // slur's 0x80 | 20 must arrive as None with 20 on the second slider; after OK both bytes must
    // be plain 30, with the high bit gone.
    const Case cases[] = {
        {"crescendo hairpin", K::kHairpin, "dyna", 22, "dyn-", 16,
         [](std::uint8_t* a, std::uint8_t* b) { a[18] = 1, a[19] = 60, b[19] = 90; }, 60, 90, 10, 127, 50, 105, 70, 100,
         bytes19},
        {"text decrescendo", K::kTextCrescendo, "cres", 24, "cre^", 10,
         [](std::uint8_t* a, std::uint8_t* b) { store::storeU16(a + 22, 100), store::storeU16(b + 16, 40); }, 100, 40, 10,
         127, 105, 50, 110, 30, words},
        {"decelerando", K::kAccelerando, "acct", 24, "acc^", 10,
         [](std::uint8_t* a, std::uint8_t* b) { a[20] = 0x08, store::storeU16(a + 22, 90), store::storeU16(b + 16, 50); },
         90, 50, 35, 100, 100, 35, 95, 40, words},
        {"accelerando", K::kAccelerando, "acct", 24, "acc^", 10,
         [](std::uint8_t* a, std::uint8_t* b) { store::storeU16(a + 22, 100), store::storeU16(b + 16, 200); }, 100, 200,
         100, 400, 100, 150, 120, 300, words},
        {"ritenuto", K::kRitenuto, "ritt", 24, "rit^", 10,
         [](std::uint8_t* a, std::uint8_t* b) { store::storeU16(a + 22, 100), store::storeU16(b + 16, 60); }, 100, 60, 35,
         100, 100, 35, 90, 50, words},
        {"tempo word", K::kTempoWord, "temp", 22, nullptr, 0,
         [&](std::uint8_t* a, std::uint8_t*) { a[16] = tempoCode, store::storeU32(a + 18, 96); }, 96, 0, 20, 400,
         store::DefaultTempoWordBpm(tempoCode), 0, 132, 0,
         [](const std::uint8_t* a, const std::uint8_t*) { return std::pair<int, int>{int(store::loadU32(a + 18)), 0}; }},
        {"dynamic", K::kDynamic, "dyns", 20, nullptr, 0,
         [&](std::uint8_t* a, std::uint8_t*) { a[16] = dynamicCode, a[17] = 80; }, 80, 0, 10, 127,
         store::DefaultDynamicVelocity(dynamicCode), 0, 90, 0,
         [](const std::uint8_t* a, const std::uint8_t*) { return std::pair<int, int>{a[17], 0}; }},
        {"slur with None", K::kSlur, "slur", 42, "slu-", 16,
         [](std::uint8_t* a, std::uint8_t* b) { a[19] = b[19] = 0x80 | 20; }, 0, 20, 10, 50, 0, 25, 30, 30, bytes19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts on an empty score, so indexes 0 and 1 are its own two records.
        newScore();
        put(0, c.tag, c.size, 100, 16, 1);
        if (c.partner) put(0, c.partner, c.size, 300, c.partnerIdOffset, 1);
        put(0, c.tag, c.size, 500, 16, 2);  // another of the kind, left alone
        if (c.partner) put(0, c.partner, c.size, 600, c.partnerIdOffset, 2);
        // Filling comes after the last insertion, so no record is added while these pointers are
        // in use, and before the dump, so Undo is measured against the filled values.
        c.fill(nth(0, c.tag, 0), c.partner ? nth(0, c.partner, 0) : nullptr);
        const std::string before = dump();

        dialogs.onSlider = [&](SliderSettings& s) {
            // `applyToAll` is left as the editor passed it, hence the expected kOne below.
            s.first = c.newFirst, s.second = c.newSecond, s.none = false;
            return true;
        };
        int offset = -1;
        nth(0, c.tag, 0, &offset);
        ASSERT_EQ(editAt(c.kind, 0, offset), SymbolPropertyEditor::kOne);
        EXPECT_EQ(dialogs.seen.first, c.first);
        EXPECT_EQ(dialogs.seen.second, c.second);
        EXPECT_EQ(dialogs.seen.rangeMinimum, c.minimum);
        EXPECT_EQ(dialogs.seen.rangeMaximum, c.maximum);
        EXPECT_EQ(dialogs.seen.resetFirst, c.resetFirst);
        EXPECT_EQ(dialogs.seen.resetSecond, c.resetSecond);
        EXPECT_FALSE(dialogs.seen.title.isEmpty());
        if (c.kind == K::kSlur) {
            EXPECT_TRUE(dialogs.seen.none && dialogs.seen.hideFirst && !dialogs.seen.hideNone);
        }

        const std::uint8_t* end = c.partner ? nth(0, c.partner, 0) : nullptr;
        EXPECT_EQ(c.read(nth(0, c.tag, 0), end), (std::pair<int, int>{c.newFirst, c.newSecond}));
        // The second pair was never filled, so it must still read as zeros.
        const std::uint8_t* otherEnd = c.partner ? nth(0, c.partner, 1) : nullptr;
        EXPECT_EQ(c.read(nth(0, c.tag, 1), otherEnd), (std::pair<int, int>{0, 0}));
        // A single Undo has to restore both ends; a far end written as a step of its own would
        // show up in the dump.
        doc->OnEditUndo();
        EXPECT_EQ(dump(), before);
    }
}

// "Apply to all" reaches only the records of the clicked one's direction, as one undo step; the
// defaults kept are those of the kind and direction: the values shown with "for all future
// files", the factory values after Reset Defaults.
TEST_F(SymbolPropertyEditorTest, ApplyToAllKeepsToTheDirectionAndStoresItsDefaults) {
    put(0, "dyna", 22, 100, 16, 1);
    put(0, "dyn-", 22, 200, 16, 1);
    put(1, "dyna", 22, 100, 16, 2);
    put(1, "dyn-", 22, 200, 16, 2);
    put(1, "dyna", 22, 300, 16, 3);  // a decrescendo
    put(1, "dyn-", 22, 400, 16, 3);
    // Byte 18 makes ids 1 and 2 crescendos. Id 3 keeps its zero and is the record "all" must pass
    // over, although it shares a staff with id 2.
    find(0, "dyna", 16, 1)[18] = 1;
    find(1, "dyna", 16, 2)[18] = 1;
    const std::string before = dump();

    dialogs.onSlider = [](SliderSettings& s) {
        s.first = 40, s.second = 120, s.applyToAll = true, s.forFutureFiles = true;
        return true;
    };
    // The click is on staff 0, while id 2 lies on staff 1, so this also shows that "all" crosses
    // staves.
    EXPECT_EQ(edit(K::kHairpin, 0, "dyna", 16, 1), SymbolPropertyEditor::kAll);
    for (int id : {1, 2}) {
        const int staff = id - 1;
        EXPECT_EQ(find(staff, "dyna", 16, id)[19], 40) << id;
        EXPECT_EQ(find(staff, "dyn-", 16, id)[19], 120) << id;
    }
    EXPECT_EQ(find(1, "dyna", 16, 3)[19], 0);
    // A crescendo's defaults: start in byte 49, end in byte 50.
    EXPECT_EQ(defaults.u8(49), 40);
    EXPECT_EQ(defaults.u8(50), 120);
    doc->OnEditUndo();
    EXPECT_EQ(dump(), before);

    // A decrescendo's defaults: start in byte 52, end in 51.
    dialogs.onSlider = [](SliderSettings& s) {
        // The record is to take 70 and 20, but the reset flag makes the stored defaults the
        // factory 105 and 50.
        s.first = 70, s.second = 20, s.defaultsReset = true;
        return true;
    };
    EXPECT_EQ(edit(K::kHairpin, 1, "dyna", 16, 3), SymbolPropertyEditor::kOne);
    EXPECT_EQ(defaults.u8(52), 105);
    EXPECT_EQ(defaults.u8(51), 50);
    // Still 40 from the first edit: the Undo above did not take the defaults back, and the
    // decrescendo's reset leaves the crescendo's bytes alone.
    EXPECT_EQ(defaults.u8(49), 40);
}

// Two ways to end in kNothing: the dialog is opened and cancelled, or the far end cannot be found
// and no dialog opens at all.
TEST_F(SymbolPropertyEditorTest, CancelAndAMissingFarEndChangeNothing) {
    put(0, "cres", 24, 100, 16, 1);
    put(0, "cre^", 24, 200, 10, 1);
    put(0, "ritt", 24, 300, 16, 2);  // its far end is in no staff
    find(0, "cres", 16, 1)[20] = 1;
    const std::string before = dump();
    const auto settings = defaults;

    // The script changes a value and sets both flags before it cancels, so anything taken over in
    // spite of Cancel would show in the dump or the defaults.
    dialogs.onSlider = [](SliderSettings& s) {
        s.first = 20, s.applyToAll = true, s.forFutureFiles = true;
        return false;
    };
    EXPECT_EQ(edit(K::kTextCrescendo, 0, "cres", 16, 1), SymbolPropertyEditor::kNothing);
    EXPECT_EQ(dialogs.opened, 1);
    EXPECT_EQ(edit(K::kRitenuto, 0, "ritt", 16, 2), SymbolPropertyEditor::kNothing);
    // The count stays at 1, so the second edit gave up before asking the user.
    EXPECT_EQ(dialogs.opened, 1);
    EXPECT_EQ(dump(), before);
    EXPECT_TRUE(std::ranges::equal(defaults.bytes(), settings.bytes()));
    // An edit that gives up must not leave an undo level open either.
    EXPECT_EQ(m().OpenUndoLevel(), 0);
    EXPECT_FALSE(doc->isModified());
}

// The kinds with their own dialogs: a trill's mode and value, an arpeggio across two staves, the
// stem of a clicked column, a metronome mark, a tuplet with its continuation.
TEST_F(SymbolPropertyEditorTest, OwnDialogKindsWriteWhereTheirSymbolLives) {
    put(0, "tril", 20, 100, 16, 1);
    find(0, "tril", 16, 1)[19] = 0x84;
    dialogs.onTrill = [](std::uint8_t& v, bool&) {
        EXPECT_EQ(v, 0x84);
        v = 0x45;  // value 5 in fixed divisions
        return true;
    };
    EXPECT_EQ(edit(K::kTrill, 0, "tril", 16, 1), SymbolPropertyEditor::kOne);
    EXPECT_EQ(find(0, "tril", 16, 1)[19], 0x45);

    // One arpeggio is a record on each staff with the same id, 7; bytes 18 and 19 carry the two
    // staves, 0 and 1.
    for (int staff : {0, 1}) {
        put(staff, "arpg", 24, 200, 16, 7);
        std::uint8_t* a = find(staff, "arpg", 16, 7);
        a[18] = 0, a[19] = 1, store::storeU16(a + 22, 40);
    }
    // Same staff and same starting value but another id: it must keep its 40.
    put(1, "arpg", 24, 400, 16, 8);
    store::storeU16(find(1, "arpg", 16, 8) + 22, 40);
    dialogs.onArpeggio = [](std::uint8_t& v, bool&) {
        EXPECT_EQ(v, 40);
        v = 64;
        return true;
    };
    // Clicked on staff 1, yet the record on staff 0 must follow.
    EXPECT_EQ(edit(K::kArpeggio, 1, "arpg", 16, 7), SymbolPropertyEditor::kOne);
    EXPECT_EQ(store::loadU16(find(0, "arpg", 16, 7) + 22), 64);
    EXPECT_EQ(store::loadU16(find(1, "arpg", 16, 7) + 22), 64);
    EXPECT_EQ(store::loadU16(find(1, "arpg", 16, 8) + 22), 40);

    // The click lands on the "vrte" record while the value lives in the "stem" record; the two
    // share the word 9 at offset 16.
    put(0, "vrte", 40, 600, 16, 9);
    put(0, "stem", 40, 601, 16, 9);
    std::uint8_t* stem = find(0, "stem", 16, 9);
    stem[21] = 0x30, stem[33] = 40;  // tenuto playing at 140
    dialogs.onStem = [](StemPropertiesPresenter& p) {
        EXPECT_EQ(p.tab(0).value, 140);
        p.tab(0).value = 120;
        p.accept();
        return true;
    };
    EXPECT_EQ(edit(K::kStem, 0, "vrte", 16, 9), SymbolPropertyEditor::kOne);
    // The byte holds the amount above 100: 40 was shown as 140, and 120 goes back as 20.
    EXPECT_EQ(find(0, "stem", 16, 9)[33], 20);

    // For this tag the word at 16 is the unit the dialog receives, so the 4 used to find the
    // record is also the expected unit. The script leaves it unchanged, and the lookup after the
    // edit still works.
    put(0, "temk", 20, 700, 16, 4);
    store::storeU16(find(0, "temk", 16, 4) + 18, 100);
    dialogs.onMark = [](int& unit, int& bpm) {
        EXPECT_EQ(unit, 4);
        EXPECT_EQ(bpm, 100);
        bpm = 80;
        return true;
    };
    EXPECT_EQ(edit(K::kMetronomeMark, 0, "temk", 16, 4), SymbolPropertyEditor::kOne);
    EXPECT_EQ(store::loadU16(find(0, "temk", 16, 4) + 18), 80);

    put(0, "tupl", 30, 800, 16, 5);
    // The continuation keeps its id at 8, and its count and normal number in bytes 12 and 13. They
    // start at zero, so the 5 and 4 checked below can only come from the edit.
    put(0, "tup~", 16, 850, 8, 5);
    std::uint8_t* t = find(0, "tupl", 16, 5);
    t[24] = 3, t[25] = 2;
    dialogs.onGroup = [](int& count, int& normal) {
        EXPECT_EQ(count, 3);
        EXPECT_EQ(normal, 2);
        count = 5, normal = 4;
        return true;
    };
    EXPECT_EQ(edit(K::kTuplet, 0, "tupl", 16, 5), SymbolPropertyEditor::kOne);
    EXPECT_EQ(find(0, "tupl", 16, 5)[24], 5);
    EXPECT_EQ(find(0, "tup~", 8, 5)[12], 5);
    EXPECT_EQ(find(0, "tup~", 8, 5)[13], 4);

    // Each was its own step: five undos give the trill back its byte.
    for (int i = 0; i < 5; ++i) doc->OnEditUndo();
    // The trill was put in before the first edit, so the state the fifth Undo returns to still
    // contains it, with its original byte.
    EXPECT_EQ(find(0, "tril", 16, 1)[19], 0x84);
}

}  // namespace
}  // namespace dialogs
