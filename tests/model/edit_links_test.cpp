// What the store's edits ask of the engine once a document's engine owns the score: signatures
// aligned across the system, new hairpins placed above or below the staff, glissandos unlinked
// and relinked around deleted stems, and the other half of a cross-staff arpeggio kept when its
// column goes.
#include <gtest/gtest.h>

#include "engine_fixture.h"
#include "model/layout/glissando.h"
#include "model/layout/layout_hooks.h"
#include "model/staff_metrics.h"
#include "staff_builder.h"
#include "store/byte_fields.h"
#include "store/record_types.h"
#include "store/score_cursor.h"
#include "store/score_dump.h"
#include "store/signatures.h"
#include "store/spanners.h"
#include "store/staff_records.h"
#include "store/stem_edits.h"
#include "store/stream_steps.h"
#include "store/undo_history.h"

namespace model {
namespace {

using testing::Document;
using testing::StaffBuilder;

// The document registry of a running program, reduced to the one document of the test.
class OneDocument : public NullLayoutServices {
public:
    // Installs itself and remembers the services before it, which the destructor puts back. Two
    // instances therefore have to end in the reverse order of their creation.
    explicit OneDocument(ScoreModel& model) : m_model(model) { m_previous = installLayoutServices(this); }
    ~OneDocument() override { installLayoutServices(m_previous); }
    // Compares with the context the model has at the time of the call; for another context the
    // answer is null.
    ScoreModel* FindScoreModel(store::ScoreContext* context) override {
        return context == m_model.GetContext() ? &m_model : nullptr;
    }

private:
    ScoreModel& m_model;
    LayoutServices* m_previous = nullptr;
};

// Holds one document and its registry. The registry keeps a reference to the model, so build
// creates it last, and as the later member it is destroyed before the document.
class EditLinks : public ::testing::Test {
protected:
    void build(int systems, int staves) {
        testing::buildScore(doc, testing::newScoreSettings(0, systems, staves), 1);
        testing::selectStaff(engine(), 0, 0, 0, 0);
        services = std::make_unique<OneDocument>(engine());
    }
    ScoreModel& engine() { return *doc.model; }
    store::ScoreContext& ctx() { return *engine().GetContext(); }
    // Goes by the staff row 0 stands on at the time of the call: after selectStaff the same offset
    // names a place in another staff.
    std::uint8_t* rec(int off) { return engine().GetRowStaffBlock(0).record(off); }
    store::ShortRect box(int off) { return store::loadShortRect(rec(off) + 8); }
    // Offsets come in stream order, so back() is the last such record. The parameter type admits
    // tags of exactly four letters, and a negative offset from nextRecord ends the walk.
    std::vector<int> find(const char (&tag)[5]) {
        std::vector<int> out;
        store::StaffBlockRef b = engine().GetRowStaffBlock(0);
        for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
            if (store::loadTag(b.record(off)) == store::tagWord(tag)) out.push_back(off);
        return out;
    }
    // The page point of a staff-relative point of row 0's staff.
    platform::Point page(int x, int y) {
        platform::Rect r;
        engine().GetStaffRect(0, &r);
        return {r.left + x, r.top + y};
    }
    // A voice-1 stem at x with one note; its offset.
    int stem(int x, std::uint8_t glissando = 0) {
        StaffBuilder b(engine(), 0);
        // 0x18 is one note in the high four bits plus 0x08 for stem up. Byte 19 takes the voice
        // and byte 28 the glissando mark: 0x80 on the first stem of a pair, 0xC0 on the second.
        const int s = b.columnWithStem(x, 0x18);
        rec(s)[19] = 1;
        rec(s)[28] = glissando;
        b.note(s, 130);
        return s;
    }

    Document doc;
    std::unique_ptr<OneDocument> services;
};

TEST_F(EditLinks, AKeySignatureInsertedInOneStaffIsAlignedWithTheOtherStaves) {
    build(1, 2);
    // Keys are placed after the clef before them: the lower staff's clef stands further right.
    ASSERT_GE(store::InsertClef(ctx(), page(200, 40), 1), 0);
    ASSERT_GT(store::InsertKeySignature(ctx(), 300, 16, 2), 0);
    testing::selectStaff(engine(), 0, 0, 0, 1);
    const int clef = store::InsertClef(ctx(), page(260, 40), 1);
    ASSERT_GE(clef, 0);
    const int clefRight = box(clef).right;
    ASSERT_GT(store::InsertKeySignature(ctx(), 360, 16, 2), 0);
    // Has to be read while row 0 still stands on the lower staff, since box and find follow row 0.
    const int lower = box(find("kysg")[0]).left;
    testing::selectStaff(engine(), 0, 0, 0, 0);
    // The upper key was placed after a clef at 200, so it agrees with the lower one only if the
    // second insertion moved it along.
    EXPECT_EQ(box(find("kysg")[0]).left, lower);
    EXPECT_GE(lower, clefRight);
}

TEST_F(EditLinks, NewHairpinsLieInABandAboveOrBelowTheStaff) {
    build(1, 1);
    store::ScorePartBlockRef part = store::CurrentScorePartBlock(ctx(), 0);
    part.setFlags(std::uint8_t(part.flags() | store::kPlaceSpannersAsGiven));
    const int s = ComputeStaffMetrics(engine(), 0, nullptr).lineSpacing;
    ASSERT_GT(s, 0);
    struct Case {
        // Bands are in line spacings from the staff's top. On a staff four spacings tall, -5 to -3
        // and 7 to 9 both leave three spacings free and are two high. The y values 20 and 40
        // passed below do not show in the result.
        bool above;
        int top, bottom;
    } cases[] = {{true, -5 * s, -3 * s}, {false, 7 * s, 9 * s}};
    int x = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.above ? "above" : "below");
        const platform::Point from = page(x, 20), to = page(x + 200, 40);
        const int pair = store::InsertLineSymbol(
            ctx(), {std::int16_t(from.x), std::int16_t(from.y), std::int16_t(to.x), std::int16_t(to.y)},
            store::kTypeHairpin, 0, false, false, c.above);
        // Checked before the value is split, as kNone holds no pair of offsets.
        ASSERT_NE(pair, store::kNone);
        // The two ends come packed in one int: the first offset in the low 16 bits, the second
        // above them. Both records carry the same box.
        for (int off : {pair & 0xFFFF, pair >> 16}) {
            EXPECT_EQ(box(off).top, c.top);
            EXPECT_EQ(box(off).bottom, c.bottom);
            EXPECT_EQ(box(off).left, x);
        }
        // Keeps the hairpins apart: the first spans 300 to 500, the second 900 to 1100.
        x += 600;
    }
}

TEST_F(EditLinks, DeletingAStemUnlinksItsGlissandoPartner) {
    struct Case {
        const char* name;
        bool chord;  // the deleted stem shares its column: only the stem goes
    } cases[] = {{"lone stem", false}, {"stem of a chord", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to come before build. Otherwise the new registry would be installed first, and the
        // old one, destroyed by the assignment, would put back its own predecessor and so
        // uninstall the new one.
        services.reset();
        Document d;
        // The fresh document moves into the fixture and the used one into `d`, which ends with
        // this round.
        std::swap(doc.model, d.model);
        std::swap(doc.header, d.header);
        std::swap(doc.ctx, d.ctx);
        build(2, 1);
        const int a = stem(400, 0x80);
        const int b = stem(600, 0xC0);
        if (c.chord) {
            StaffBuilder builder(engine(), 0);
            int column = store::kNone;
            // Leaves the last column that starts before stem b, which is the one holding it.
            for (int off : find("vrte"))
                if (off < b) column = off;
            // The column gets a second stem, so byte 16 is raised to 2 to match. The new stem's
            // 0x14 means one note and stem down.
            rec(column)[16] = 2;
            const int second = builder.after(find("not~").back(), store::kTypeStem);
            store::storeShortRect(rec(second) + 8, {596, 60, 604, 100});
            rec(second)[16] = 4;
            rec(second)[18] = 0x14;
            builder.note(second, 124);
        }
        // Shows that the pair is linked before the deletion; otherwise the 0 expected at the end
        // would prove nothing.
        EXPECT_EQ(engine().FindGlissandoPartner(0), kGlissandoSameStaff);
        ASSERT_NE(store::DeleteStemAtPoint(ctx(), page(600, 10), 0, 0, 0, 1, 0, 0, 0), store::kNone);
        // Offset a is still good, because a stands before the deleted stem in the stream.
        EXPECT_EQ(rec(a)[28], 0);
        EXPECT_EQ(engine().FindGlissandoPartner(0), 0);
    }
}

TEST_F(EditLinks, RelinkingDropsMarksWithoutAPartnerAndKeepsRowZero) {
    build(2, 1);
    const int a = stem(400, 0x80);
    const int b = stem(600, 0xC0);
    testing::selectStaff(engine(), 0, 0, 1, 0);
    const int lone = stem(500, 0x80);  // the staff ends without a partner in a next system
    const int dangling = stem(800, 0xC0);
    rec(dangling)[19] = 2;  // no voice-2 stem before it
    testing::selectStaff(engine(), 0, 0, 0, 0);
    // Puts row 0 on a known record, so the checks below can tell whether relinking, which also
    // reaches system 1, brings the row back.
    ASSERT_EQ(store::SetRecordOffset(ctx(), 0, b), b);

    // The answer 4 matches the four marked stems: a and b, whose marks stay, and the two in the
    // next system, whose marks are cleared.
    EXPECT_EQ(engine().RelinkGlissandos(store::kLevelSystem), 4);
    EXPECT_EQ(rec(a)[28], 0x80);
    EXPECT_EQ(rec(b)[28], 0xC0);
    EXPECT_EQ(store::CurrentSystemIndex(ctx(), 0), 0);
    EXPECT_EQ(store::CurrentRecordOffset(ctx(), 0), b);
    testing::selectStaff(engine(), 0, 0, 1, 0);
    EXPECT_EQ(rec(lone)[28], 0);
    EXPECT_EQ(rec(dangling)[28], 0);
    EXPECT_EQ(engine().RelinkGlissandos(12), 0);  // no such scope
}

TEST_F(EditLinks, ACrossStaffArpeggioLosingItsUpperColumnStaysOnTheLowerStaff) {
    build(1, 2);
    ASSERT_EQ(store::PushUndoSnapshot(doc.header), 1);
    int arpeggios[2];
    for (int staff = 0; staff < 2; ++staff) {
        testing::selectStaff(engine(), 0, 0, 0, staff);
        const int s = stem(400);
        rec(s)[27] = 0x80;
        if (staff == 1) {  // a chord, which keeps an arpeggio of its own
            // The note count in the high four bits goes up to 2, in step with the note added next.
            rec(s)[18] = 0x28;
            StaffBuilder(engine(), 0).note(find("not~").back(), 124);
        }
        int column = store::kNone;
        for (int off : find("vrte")) column = off;
        arpeggios[staff] = StaffBuilder(engine(), 0).after(column, store::kTypeArpeggio);
        std::uint8_t* a = rec(arpeggios[staff]);
        // Both halves get the same number, 91. Once the upper half is gone, the kept one is
        // expected to carry a different number.
        store::storeU16(a + 16, 91);
        a[18] = 0;
        a[19] = 1;
        store::storeShortRect(a + 8, {380, 0, 390, 100});
    }
    testing::selectStaff(engine(), 0, 0, 0, 0);
    const std::string before = store::dump(ctx());

    // The step covers the system, because deleting in the upper staff also changes the arpeggio
    // record in the lower one.
    ASSERT_EQ(engine().BeginUndoStep(store::kStepSystem), 1);
    EXPECT_EQ(store::DeleteStemAtPoint(ctx(), page(400, 10), 0, 0, 0, 1, 0, 0, 0), 0);
    ASSERT_EQ(engine().EndUndoStep(1), 1);
    EXPECT_TRUE(find("arpg").empty());
    testing::selectStaff(engine(), 0, 0, 0, 1);
    ASSERT_EQ(find("arpg").size(), 1u);
    const std::uint8_t* kept = rec(find("arpg")[0]);
    EXPECT_EQ(kept[18], 1);
    EXPECT_EQ(kept[19], 1);
    EXPECT_NE(store::loadU16(kept + 16), 91);
    const std::string after = store::dump(ctx());

    store::ScoreContext* current = nullptr;
    ASSERT_NE(store::UndoStep(doc.header, &current), 0);
    // A single undo has to restore both staves, as the dump covers the whole deletion.
    EXPECT_EQ(store::dump(ctx()), before);
    ASSERT_NE(store::RedoStep(doc.header, &current), 0);
    EXPECT_EQ(store::dump(ctx()), after);
}

}  // namespace
}  // namespace model
