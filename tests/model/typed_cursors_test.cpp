/*
 * Tests the typed record cursors of the score model: inserting, copying and pasting, string keys,
 * link ids, drawing and visibility. A cursor works on a row, which selectStaff points at a staff,
 * and on a byte offset in that staff's record stream; -1 stands for no record yet. Inserting or
 * pasting binds the cursor to the new record, whose raw bytes the tests then read and write
 * through GetData. In the paste tests between staves, row 0 holds the source and row 1 the target.
 * Linked records find each other through an id stored in both, so the tests write those ids before
 * they search.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cursor_fixture.h"
#include <QDir>
#include <QStringList>
#include <cstdio>

#include "model/column_cursor.h"
#include "store/column_records.h"
#include "model/model_hooks.h"
#include "model/music_font.h"
#include "model/music_font.h"
#include "model/recording_painter.h"

#include <QDirIterator>
#include "model/score_fonts.h"
#include "model/sign_cursors.h"
#include "model/staff_metrics.h"
#include "model/staff_text_store.h"
#include "model/tag_cursors.h"
#include "model/tempo_mark_cursor.h"
#include "model/text_cursor.h"
#include "model/view_services.h"
#include "staff_builder.h"
#include "store/record_view.h"
#include "support/scoped_hooks.h"
#include "support/music_font.h"

namespace model {
namespace {

using store::tagWord;
using testing::CursorTest;
using testing::selectStaff;
using testing::StaffBuilder;

// The cursor is asked twice: with null it only reports the length, then it fills a buffer of that
// length. The two answers have to agree, or the buffer would not fit what was written.
std::vector<std::uint8_t> copyOf(CRecordCursor& c) {
    std::vector<std::uint8_t> out(std::size_t(c.Copy(nullptr)));
    EXPECT_EQ(c.Copy(out.data()), int(out.size()));
    return out;
}

// Every kind with its own cursor class, made bound to (model, row, offset).
struct Kind {
    const char* tag;
    // Length of the bare record in bytes; the copied form of a text or a column is longer than
    // this.
    int size;
    // Hands over a new object that the caller owns, so the tests wrap it in a unique_ptr at once.
    std::function<CRecordCursor*(ScoreModel*, int, int)> make;
};
template <class C>
Kind kind(const char* tag, int size) {
    // Only the class differs between the kinds, and the template argument fixes it, so the lambda
    // needs no capture.
    return {tag, size, [](ScoreModel* m, int row, int off) -> CRecordCursor* { return new C(m, row, off); }};
}
// The sizes serve twice: they are checked against GetSize, and they are the lengths of the records
// inserted in the round trip. One entry here therefore puts a new cursor class under both tests.
const Kind kKinds[] = {
    kind<CClefCursor>("clef", 18),           kind<CDynamicCursor>("dyns", 18),
    kind<CTempoCursor>("temp", 18),          kind<CTrillCursor>("tril", 18),
    kind<CSlurCursor>("slur", 18),           kind<CSlurContCursor>("slu-", 18),
    kind<CHairpinCursor>("dyna", 18),        kind<CHairpinContCursor>("dyn-", 18),
    kind<CCrescendoCursor>("cres", 18),      kind<CCrescendoEndCursor>("cre^", 18),
    kind<CAccelerandoCursor>("acct", 18),    kind<CAccelerandoEndCursor>("acc^", 18),
    kind<CRitardandoCursor>("ritt", 18),     kind<CRitardandoEndCursor>("rit^", 18),
    kind<CTupletCursor>("tupl", 18),         kind<CPedalMarkCursor>("pedl", 18),
    kind<CFingeringCursor>("fing", 18),      kind<CBowingCursor>("bowg", 18),
    kind<CBreathMarkCursor>("brth", 18),     kind<CStemCursor>("stem", 36),
    kind<CTempoMarkCursor>("temk", 20),      kind<CGuitarChordCursor>("guch", 72),
    kind<CArpeggioCursor>("arpg", 24),       kind<CTextCursor>("text", 20),
    kind<CColumnCursor>("vrte", 24),
};

// Offset -1 leaves the cursors without a record, so tag and size have to come from the class
// itself. CreateNew must give the same kind again, also without a record.
TEST_F(CursorTest, EveryKindHasItsTagSizeAndFactory) {
    for (const Kind& k : kKinds) {
        std::unique_ptr<CRecordCursor> c(k.make(&model(), 0, -1));
        EXPECT_EQ(c->GetTag(), store::loadTag(reinterpret_cast<const std::uint8_t*>(k.tag))) << k.tag;
        EXPECT_EQ(c->GetSize(), k.size) << k.tag;
        std::unique_ptr<CRecordCursor> fresh(c->CreateNew());
        EXPECT_EQ(fresh->GetTag(), c->GetTag()) << k.tag;
        EXPECT_FALSE(fresh->IsBound()) << k.tag;
    }
    // A caller-tagged cursor makes a plain one, which takes any kind.
    CTagCursor plain(tagWord("clef"));
    // Tag 0 is the mark of the plain cursor: the tag given to the first one is not passed on.
    std::unique_ptr<CRecordCursor> fresh(plain.CreateNew());
    EXPECT_EQ(fresh->GetTag(), 0u);
}

// Inserting, copying to the copied form and pasting into another staff gives the same kind data
// there; a paste into the wrong kind is refused and inserts nothing.
TEST_F(CursorTest, EveryKindRoundTripsThroughItsCopiedForm) {
    // Row 1 looks at system 1, staff 1, so the pasted records land in another staff than row 0's
    // sources.
    selectStaff(model(), 1, 0, 1, 1);
    for (const Kind& k : kKinds) {
        SCOPED_TRACE(k.tag);
        const store::TagWord tag = store::loadTag(reinterpret_cast<const std::uint8_t*>(k.tag));
        // An untyped cursor inserts the record, so the test bytes do not depend on the insert
        // method of the class under test.
        CRecordCursor source(&model(), 0, -1);
        ASSERT_GT(source.InsertAt(page({300, 10, 340, 40}), tag, k.size), 0);
        std::uint8_t* p = source.GetData();
        // Each byte gets a value that depends on its place, so a shifted or skipped byte shows up.
        // Byte 16 becomes 112, and byte 37 wraps from 259 to 3.
        for (int i = 16; i < k.size; ++i) p[i] = std::uint8_t(i * 7);
        // The pattern would otherwise leave a nonzero key at byte 22 that names no string. Other
        // kinds of this length lose two pattern bytes too, which does no harm because the result
        // is compared with the copied bytes.
        if (k.size > 22) store::storeI16(p + 22, 0);  // no string key in a column
        std::unique_ptr<CRecordCursor> typed(k.make(&model(), 0, source.GetOffset()));
        // A text has its string key at byte 16, where the pattern has just written 112 and 119. It
        // must be cleared before the copy, which looks the string up.
        if (tag == tagWord("text")) store::storeI16(p + 16, 0);
        const std::vector<std::uint8_t> copied = copyOf(*typed);
        // GetCopySize has to find the length from the bytes alone, without the record they came
        // from.
        EXPECT_EQ(typed->GetCopySize(copied), int(copied.size()));

        std::unique_ptr<CRecordCursor> target(k.make(&model(), 1, -1));
        const std::string before = streamTags(1);
        int offset = 0;
        // The result is the number of bytes used, and the offset of the new record comes back
        // through the pointer. A refused paste gives -1 for both.
        const int used = target->PasteCopied(copied, &offset);
        ASSERT_GT(offset, 0);
        // A column's copied form is 25 bytes here, the record and the zero that ends its empty
        // text, but its paste reports only the 24 of the record.
        EXPECT_EQ(used, tag == tagWord("vrte") ? 24 : int(copied.size()));
        // The paste has bound the target to the new record, so its data is the pasted copy.
        const std::uint8_t* q = target->GetData();
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(store::loadTag(q), tag);
        // Texts keep their own key and columns are filled by the clipboard: no kind data here.
        const bool ownData = tag != tagWord("text") && tag != tagWord("vrte");
        for (int i = 16; ownData && i < k.size; ++i) EXPECT_EQ(q[i], copied[std::size_t(i)]) << "byte " << i;
        // Taking the record out again has to restore the stream exactly, and it gives the next
        // kind the same empty staff.
        ASSERT_TRUE(target->Remove());
        EXPECT_EQ(streamTags(1), before);

        // The wrong kind: -1 and nothing inserted.
        CClefCursor clef(&model(), 1, -1);
        // Clef is the one kind a clef cursor accepts, so the refusal is not tried for it.
        if (tag != tagWord("clef")) {
            EXPECT_EQ(clef.PasteCopied(copied, &offset), -1);
            EXPECT_EQ(offset, -1);
            EXPECT_EQ(streamTags(1), before);
        }
        source.Remove();
    }
}

// A column's form is its 24 bytes, the text and a zero: 25 when empty, 24 + 2 + 1 = 27 for "la". A
// text's form is 23 bytes plus the length of the string, so 26 for "abc" and 23 once the text is
// gone.
TEST_F(CursorTest, CopiedFormSizes) {
    StaffBuilder staff(model(), 0);
    const int column = staff.at(300, store::kTypeColumn);
    CColumnCursor c(&model(), 0, column);
    EXPECT_EQ(c.Copy(nullptr), 25);
    ASSERT_GT(c.SetColumnText("la"), 0);
    EXPECT_EQ(c.Copy(nullptr), 27);
    const std::vector<std::uint8_t> columnForm = copyOf(c);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(columnForm.data() + 24)), "la");
    EXPECT_EQ(c.GetCopySize(columnForm), 27);

    CTextCursor t(&model(), 0, -1);
    ASSERT_GT(t.Insert(page({400, 10, 440, 30}), "abc"), 0);
    EXPECT_EQ(t.Copy(nullptr), 26);
    EXPECT_EQ(t.GetCopySize(copyOf(t)), 26);
    t.SetText(nullptr);
    EXPECT_EQ(t.Copy(nullptr), 23);

    // A copied form without its terminating zero is no copied form.
    std::vector<std::uint8_t> cut = columnForm;
    // Without the last byte the search for the end of the string runs to the end of the buffer.
    // The size must then be -1 rather than a guess, and the paste must refuse the same bytes.
    cut.pop_back();
    EXPECT_EQ(c.GetCopySize(cut), -1);
    CColumnCursor target(&model(), 0, -1);
    int offset = 0;
    EXPECT_EQ(target.PasteCopied(cut, &offset), -1);
    EXPECT_EQ(offset, -1);
    // Ten bytes cannot hold an 18-byte clef record.
    EXPECT_EQ(CClefCursor().GetCopySize(std::vector<std::uint8_t>(10)), -1);
}

// String keys are places in one staff's string area, so a key copied from another staff would mean
// nothing there or name a different string. The paste has to store the text anew in the target
// staff and write the new key into the record.
TEST_F(CursorTest, APastedTextGetsAKeyOfItsOwnStaff) {
    selectStaff(model(), 1, 0, 0, 1);
    CTextCursor source(&model(), 0, -1);
    ASSERT_GT(source.Insert(page({400, 10, 440, 30}), "first"), 0);
    // The second insert moves the cursor on, so the copy below is of "abc" and not of "first".
    ASSERT_GT(source.Insert(page({500, 10, 540, 30}), "abc"), 0);
    const std::vector<std::uint8_t> copied = copyOf(source);
    // The target staff already holds a string under the key the source record carries.
    CTextCursor other(&model(), 1, -1);
    ASSERT_GT(other.Insert(page({100, 10, 140, 30}, 1), "zz"), 0);

    CTextCursor target(&model(), 1, -1);
    int offset = 0;
    EXPECT_EQ(target.PasteCopied(copied, &offset), 26);
    ASSERT_GT(offset, 0);
    EXPECT_STREQ(target.GetText(), "abc");
    EXPECT_STREQ(other.GetText(), "zz");
    // Both texts now live in the same staff, where two strings cannot share a key.
    EXPECT_NE(store::loadI16(target.GetData() + 16), store::loadI16(other.GetData() + 16));
    // Without a view to measure, the box keeps its place and takes the source's size.
    platform::Rect box;
    EXPECT_EQ(target.GetRect(box), 0);
    EXPECT_EQ(box.width(), 40);
    EXPECT_EQ(box.height(), 20);
}

// GetRect returns how far the anchor lies to the right of the box's left edge. Here that is 31, so
// the anchor is at -30 + 31 = 1, just inside the staff, while the box itself still begins at -30.
TEST_F(CursorTest, ATextLeftOfTheStaffKeepsItsBoxWithTheAnchorInside) {
    CTextCursor t(&model(), 0, -1);
    const int offset = t.Insert(page({-30, 10, 20, 30}), "left");
    ASSERT_GT(offset, 0);
    platform::Rect box;
    EXPECT_EQ(t.GetRect(box), 31);
    EXPECT_EQ(box, (platform::Rect{-30, 10, 20, 30}));
    EXPECT_STREQ(t.GetText(), "left");
    EXPECT_EQ(store::loadU16(t.GetData() + 18), 0);
    // The point lies inside the box, which spans -30 to 20 across and 10 to 30 down. Deleting
    // takes the string away with the record.
    EXPECT_TRUE(t.DeleteTextAt(pagePoint(0, 20)));
    EXPECT_EQ(streamTags(), "sbeg send");
    // An area without strings is 4 bytes long.
    EXPECT_EQ(block().stringAreaLength(), 4);
}

// Keys are offsets into the shared string area, so removing one string shifts those stored after
// it, and the records that hold them must be updated in the same step.
TEST_F(CursorTest, ColumnTextsAddReplaceAndRemove) {
    StaffBuilder staff(model(), 0);
    CColumnCursor a(&model(), 0, staff.at(300, store::kTypeColumn));
    CColumnCursor b(&model(), 0, staff.at(400, store::kTypeColumn));
    const int ka = a.SetColumnText("to");
    const int kb = b.SetColumnText("be");
    ASSERT_GT(ka, 0);
    ASSERT_GT(kb, ka);
    EXPECT_EQ(a.SetColumnText("do"), ka) << "same length keeps the key";
    EXPECT_EQ(a.SetColumnText(nullptr), 0);
    EXPECT_EQ(a.GetColumnText(), nullptr);
    // Removing the first string moved the second one's key in its record.
    EXPECT_STREQ(b.GetColumnText(), "be");
    // An entry takes the length of its text plus 5 bytes, so dropping a two-letter string moves
    // the later key down by 7.
    EXPECT_EQ(store::loadI16(b.GetData() + 22), kb - 7);
    EXPECT_EQ(b.GetColumnTextStyleIndex(), 0);
    EXPECT_EQ(b.SetColumnTextStyle(1), 1);
    EXPECT_EQ(b.GetColumnTextStyleIndex(), 1);
    EXPECT_NE(b.GetColumnTextStyle(), nullptr);
    EXPECT_EQ(a.SetColumnTextStyle(3), 3) << "no string: the argument";
}

// A key that does not point at the start of a string must be treated as no text: the getters give
// null, and the copied form shrinks to the 25 bytes of an empty column. The keys tried are
// negative, inside the area but off an entry, at its very end and far past it.
TEST_F(CursorTest, HostileTextKeysNameNothing) {
    StaffBuilder staff(model(), 0);
    CColumnCursor c(&model(), 0, staff.at(300, store::kTypeColumn));
    ASSERT_GT(c.SetColumnText("abc"), 0);
    // Taken while "abc" is stored, so as a key this length points just past the last entry.
    const int area = block().stringAreaLength();
    for (int key : {-5, 1, 3, 5, area, 30000}) {
        SCOPED_TRACE(key);
        store::storeI16(c.GetData() + 22, std::int16_t(key));
        EXPECT_EQ(c.GetColumnText(), nullptr);
        EXPECT_EQ(c.GetColumnTextEntry(), nullptr);
        EXPECT_EQ(c.Copy(nullptr), 25);
    }
    // Setting a text over a bad key adds a fresh entry and leaves the others alone.
    EXPECT_GT(c.SetColumnText("x"), 0);
    EXPECT_STREQ(c.GetColumnText(), "x");
    // The one-letter entry adds 1 + 5 = 6 bytes. The old "abc" stays, since the bad key no longer
    // leads to it.
    EXPECT_EQ(block().stringAreaLength(), area + 6);
}

// The low byte of the word is the note value and the high byte the number of dots. The durations
// follow 262144 >> value: 4 gives 16384, and one dot makes that 24576, two dots 28672. Value 0
// counts as a quarter, and 40 shifts everything out and gives 0.
TEST(BeatUnits, DurationsTemposAndFractions) {
    struct Case {
        int word, duration;
    };
    for (const Case& c : {Case{4, 16384}, Case{3, 32768}, Case{5, 8192}, Case{0x0104, 24576}, Case{0x0204, 28672},
                          Case{0, 16384}, Case{1, 131072}, Case{40, 0}}) {
        EXPECT_EQ(BeatUnitDuration(c.word), c.duration) << std::hex << c.word;
    }
    // A dotted quarter is 24576 against 16384 for a quarter, so 60 of them a minute are 60 * 1.5 =
    // 90 quarters.
    EXPECT_EQ(QuarterTempoOf(60, 0x0104), 90);
    // The exact value is -10.5; halves round away from zero for negative results too.
    EXPECT_EQ(MulDivRound(-7, 3, 2), -11);
}

TEST_F(CursorTest, MetronomeMarkTemposAndPaste) {
    CTempoMarkCursor m(&model(), 0, -1);
    ASSERT_GT(m.Insert(page({300, -40, 360, -10}), 0x0104, 60), 0);
    EXPECT_EQ(m.GetQuarterTempo(), 90);
    // The inverse of the line above: 90 quarters a minute are 90 / 1.5 = 60 dotted quarters, and
    // that stored number is the result.
    EXPECT_EQ(m.SetQuarterTempo(90, 0x0104), 60);
    // The sign of the tempo is dropped. Note value 0 becomes a plain quarter, which also discards
    // the dot given in the high byte, as the stored word 4 shows.
    EXPECT_EQ(m.SetQuarterTempo(-90, 0x0100), 90);
    EXPECT_EQ(store::loadU16(m.GetData() + 16), 4);
    struct Fraction {
        std::uint8_t unit, dots;
        std::pair<int, int> expected;
    };
    // With d dots the fraction is (2^(d+1) - 1) over 2^(unit - 2 + d), so a dotted quarter is 3/8.
    // The last case shows the limits that keep the shifts within an int: 14 dots and unit 16 give
    // 32767 over 2^28.
    for (const Fraction& f : {Fraction{4, 0, {1, 4}}, Fraction{4, 1, {3, 8}}, Fraction{3, 1, {3, 4}},
                              Fraction{1, 0, {2, 1}}, Fraction{200, 200, {32767, 16384 << 14}}}) {
        m.GetData()[16] = f.unit;
        m.GetData()[17] = f.dots;
        EXPECT_EQ(m.GetBeatUnitFraction(), f.expected) << int(f.unit) << "/" << int(f.dots);
    }
    store::storeU16(m.GetData() + 18, 0);
    m.GetData()[16] = 4;
    m.GetData()[17] = 0;
    // A stored tempo of 0 reads as 120.
    EXPECT_EQ(m.GetQuarterTempo(), 120);

    const std::vector<std::uint8_t> copied = copyOf(m);
    selectStaff(model(), 1, 0, 1, 0);
    CTempoMarkCursor target(&model(), 1, -1);
    int offset = 0;
    EXPECT_EQ(target.PasteCopied(copied, &offset), 20);
    ASSERT_GT(offset, 0);
    const int s = ComputeStaffMetrics(model(), 1, nullptr).lineSpacing;
    platform::Rect box;
    EXPECT_EQ(target.GetRect(box), 0);
    // The pasted box does not take the source's height: it is set from the line spacing of the
    // target staff, 8 spaces wide and from 4 spaces to 1 space above the zero line.
    EXPECT_EQ(box, (platform::Rect{box.left, -4 * s, box.left + 8 * s, -s}));
    // A quarter (and half) beat unit gets its stem drawn beside the head; a whole note has none.
    MusicFont emmentaler;
    QDirIterator fonts(QStringLiteral("/usr/share/lilypond"), {QStringLiteral("emmentaler-20.otf")}, QDir::Files,
                       QDirIterator::Subdirectories);
    const bool haveFont = fonts.hasNext() && emmentaler.loadFile(fonts.next());
    for (const auto& [unit, stems] : {std::pair{4, 1}, std::pair{3, 1}, std::pair{2, 0}}) {
        // Without the installed font there are no glyph outlines to draw, so this part is left out
        // and the rest of the test still counts.
        if (!haveFont) break;
        CTempoMarkCursor mark;
        // This cursor has no score behind it, so it needs a record of its own before a tempo can
        // be set; the unbound cursor below gets -1 for the same call.
        ASSERT_TRUE(mark.CreateDetached());
        mark.SetQuarterTempo(90, unit);
        RecordingPainter painter;
        painter.setMusicFont(&emmentaler);
        ASSERT_EQ(mark.Draw(painter, {0, 0, 400, 200}, 0, BackgroundMode::Transparent), 1) << unit;
        int fills = 0;
        // The search is pinned to position 0, so it matches only lines that begin with "fill ",
        // and each match adds one.
        for (const std::string& l : painter.lines) fills += l.rfind("fill ", 0) == 0;
        EXPECT_EQ(fills, stems) << unit;
    }
    CTempoMarkCursor none;
    EXPECT_EQ(none.GetQuarterTempo(), -1);
    EXPECT_EQ(none.SetQuarterTempo(90, 4), -1);
}

class FakePalette : public NullRecordViewServices {
public:
    // Just one pair has a glyph, a fingering of value 3; -1 tells the caller that there is none.
    int PaletteGlyph(store::TagWord tag, int value) override { return tag == tagWord("fing") && value == 3 ? 60 : -1; }
};

TEST_F(CursorTest, APastedSignTakesTheSizeOfItsGlyph) {
    FakePalette palette;
    CFingeringCursor target(&model(), 0, -1);
    int offset = 0;
    {
        // The palette is needed only while the paste looks up the glyph. The box is checked after
        // this scope, so it has to come from the record itself.
        test::ScopedHooks paletteGuard(installRecordViewServices, &palette);
        CFingeringCursor f(&model(), 0, -1);
        ASSERT_GT(f.Insert(page({300, 5, 330, 25}), 3), 0);
        const std::vector<std::uint8_t> copied = copyOf(f);
        EXPECT_EQ(target.PasteCopied(copied, &offset), 18);
    }
    const platform::Point size = GlyphPainter(ComputeStaffMetrics(model(), 0, nullptr)).GetGlyphSize(60);
    ASSERT_GT(size.x, 0);
    platform::Rect box;
    // The anchor sits in the middle of the glyph, so its distance from the left edge is half the
    // width.
    EXPECT_EQ(target.GetRect(box), size.x / 2);
    EXPECT_EQ(box, (platform::Rect{300, 5, 300 + size.x, 5 + size.y}));
}

// Start and far end belong together when the ids at their byte 16 are equal, not because they are
// neighbours. The record with id 6 stands between the two with id 5 and must be passed over.
TEST_F(CursorTest, StartsFindTheirEndsByLinkId) {
    selectStaff(model(), 1, 0, 0, 1);
    CSlurCursor slur(&model(), 0, -1);
    ASSERT_GT(slur.Insert(page({100, 0, 200, 20}), 0), 0);
    store::storeU16(slur.GetData() + 16, 5);
    // A far end of another slur first, then the partner.
    CSlurContCursor other(&model(), 0, -1), partner(&model(), 0, -1);
    ASSERT_GT(other.Insert(page({220, 0, 230, 20}), 0), 0);
    store::storeU16(other.GetData() + 16, 6);
    ASSERT_GT(partner.Insert(page({240, 0, 250, 20}), 0), 0);
    store::storeU16(partner.GetData() + 16, 5);
    // Offsets are looked up only now, since inserting records can move those already in the
    // stream.
    const int slurOffset = slur.FindAtPoint(pagePoint(150, 10));
    const int partnerOffset = partner.FindAtPoint(pagePoint(245, 10));
    EXPECT_EQ(slur.FindContinuation(), partnerOffset);
    // The search must not move the cursor it was called on.
    EXPECT_EQ(slur.GetOffset(), slurOffset);

    CRecordPair pair(&model(), 0, slurOffset, tagWord("slur"));
    EXPECT_EQ(pair.m_end.GetOffset(), partnerOffset);
    // SetHidden answers with the state before the call, so 0 here. The partner then reports 1 for
    // -1, which shows that the pair has hidden its far end as well.
    EXPECT_EQ(pair.SetHidden(1), 0);
    EXPECT_EQ(partner.SetHidden(-1), 1);
    // The result counts the records found: 2 for start and end, 1 for a start alone and 0 when the
    // record at the offset has another tag.
    EXPECT_EQ(pair.FindContinuation(), 2);
    // A slur whose far end lies in another staff.
    CSlurCursor lone(&model(), 1, -1);
    ASSERT_GT(lone.Insert(page({100, 0, 200, 20}, 1), 0), 0);
    // The same id 5 as the slur in the other staff, so a search that left its own staff would
    // wrongly find a partner.
    store::storeU16(lone.GetData() + 16, 5);
    CRecordPair split(&model(), 1, lone.GetOffset(), tagWord("slur"));
    EXPECT_EQ(split.FindContinuation(), 1);
    EXPECT_EQ(CRecordPair(&model(), 1, lone.GetOffset(), tagWord("tieb")).FindContinuation(), 0);

    CCrescendoCursor cres(&model(), 0, -1);
    ASSERT_GT(cres.Insert(page({300, 0, 320, 20}), 0), 0);
    store::storeU16(cres.GetData() + 16, 9);
    CRecordCursor end(&model(), 0, -1);
    ASSERT_GT(end.InsertAt(page({400, 0, 400, 0}), tagWord("cre^"), 20), 0);
    // The end record has its id at byte 10, while the start has it at byte 16.
    store::storeU16(end.GetData() + 10, 9);
    EXPECT_EQ(cres.FindEnd(), end.GetOffset());
}

TEST_F(CursorTest, SlurShapeValueAndTupletRatio) {
    CRecordCursor s(&model(), 0, -1);
    ASSERT_GT(s.InsertAt(page({100, 0, 200, 20}), tagWord("slur"), 42), 0);
    CSlurCursor slur(&model(), 0, s.GetOffset());
    slur.SetShapeValue(3, false);
    // The top bit of byte 19 is set when the second argument is false, and the low bits hold the
    // value: 0x80 | 3 = 0x83.
    EXPECT_EQ(slur.GetData()[19], 0x83);
    slur.SetShapeValue(3, true);
    EXPECT_EQ(slur.GetData()[19], 0x03);

    StaffBuilder staff(model(), 0);
    const int t = staff.at(300, store::kTypeTuplet);
    // The tuplet has its id at byte 16 and its group records theirs at byte 8. Only the first
    // group record shares id 4, so SetRatio must write to that one and leave the second alone.
    store::storeU16(staff.record(t) + 16, 4);
    const int c1 = staff.after(t, store::kTypeTupletCont);
    store::storeU16(staff.record(c1) + 8, 4);
    const int c2 = staff.after(c1, store::kTypeTupletCont);
    store::storeU16(staff.record(c2) + 8, 8);
    CTupletCursor tuplet(&model(), 0, t);
    tuplet.SetRatio(3, 2);
    EXPECT_EQ(staff.record(t)[24], 3);
    EXPECT_EQ(staff.record(t)[25], 2);
    EXPECT_EQ(staff.record(c1)[12], 3);
    EXPECT_EQ(staff.record(c1)[13], 2);
    EXPECT_EQ(staff.record(c2)[12], 0) << "another tuplet's group record";
    EXPECT_EQ(tuplet.GetOffset(), t);
}

// Unlike a metronome mark, an arpeggio is pasted with the source's own box.
TEST_F(CursorTest, ArpeggioPasteKeepsItsPlaceAndTheSourceSize) {
    CArpeggioCursor a(&model(), 0, -1);
    ASSERT_GT(a.InsertAt(page({300, 0, 310, 60}), tagWord("arpg"), 24), 0);
    a.GetData()[18] = 1;
    a.GetData()[19] = 2;
    const std::vector<std::uint8_t> copied = copyOf(a);
    selectStaff(model(), 1, 0, 1, 0);
    CArpeggioCursor target(&model(), 1, -1);
    int offset = 0;
    EXPECT_EQ(target.PasteCopied(copied, &offset), 24);
    platform::Rect box;
    EXPECT_EQ(target.GetRect(box), 0);
    EXPECT_EQ(box, (platform::Rect{300, 0, 310, 60}));
    EXPECT_EQ(target.GetData()[19], 2);
}

TEST_F(CursorTest, ArpeggioSpansOneOrTwoStaves) {
    CArpeggioCursor a(&model(), 0, -1);
    // A cursor without a record is neither kind, so one answer cannot be had by negating the
    // other.
    EXPECT_FALSE(a.IsSingleStaff());
    EXPECT_FALSE(a.IsCrossStaff());
    EXPECT_EQ(a.GetId(), 0);
    ASSERT_GT(a.InsertAt(page({300, 0, 310, 60}), tagWord("arpg"), 24), 0);
    // This is a view of the cursor's own bytes, so what is set through it shows in the cursor's
    // answers at once.
    store::ArpeggioRec rec(a.GetData());
    rec.setLinkId(0x1234);
    rec.setFirstStaff(1);
    rec.setLastStaff(1);
    EXPECT_TRUE(a.IsSingleStaff());
    EXPECT_FALSE(a.IsCrossStaff());
    rec.setLastStaff(2);
    EXPECT_FALSE(a.IsSingleStaff());
    EXPECT_TRUE(a.IsCrossStaff());
    EXPECT_EQ(a.GetId(), 0x1234);
}

}  // namespace
}  // namespace model

namespace model {
namespace {

// Head, flag and dots stand on the rectangle's bottom edge, in this order, then " = bpm".
TEST_F(CursorTest, MetronomeMarkDrawing) {
    if (!test::LoadMusicFont()) GTEST_SKIP() << "the music font is not installed";
    CTempoMarkCursor m(&model(), 0, -1);
    ASSERT_GT(m.Insert(page({300, -40, 360, -10}), 0x0205, 60), 0);  // a double-dotted eighth
    const platform::Rect rect{100, 0, 300, 80};
    RecordingPainter p;
    EXPECT_EQ(m.Draw(p, rect, 0x0000FF, BackgroundMode::Transparent), 1);
    // The outlines below must be measured in the size the mark was drawn in, a quarter of the
    // rectangle's height: 80 / 4 = 20.
    ScoreFontSelector music(p, kMusicFontKind, rect.height() / 4, 0, BackgroundMode::Transparent);
    std::vector<int> codes;
    double lastX = -1;
    for (const std::string& line : p.lines) {
        int code = 0;
        double x = 0, y = 0;
        // Painted lines that are not glyphs, such as the text, fail to give all three values and
        // are skipped.
        if (std::sscanf(line.c_str(), "glyph %d at %lf,%lf", &code, &x, &y) != 3) continue;
        codes.push_back(code);
        GlyphMetrics g;
        ASSERT_TRUE(p.glyphOutline(code, g)) << code;
        // The flag hangs on the stem and does not stand on the bottom edge, so its height is not
        // checked.
        if (code != 14) {
            EXPECT_NEAR(y, rect.bottom + g.originY - g.blackBoxY, 1) << line;
        }
        if (code == 52) {
            EXPECT_GT(x, lastX) << line;
        }
        lastX = x;
    }
    // Head, eighth flag and two dots.
    EXPECT_EQ(codes, (std::vector<int>{13, 14, 52, 52}));
    ASSERT_FALSE(p.lines.empty());
    EXPECT_NE(p.lines.back().find("text \" = 60  \" at "), std::string::npos) << p.lines.back();
    EXPECT_NE(p.lines.back().find("bold italic colour 0000FF"), std::string::npos) << p.lines.back();

    store::storeU16(m.GetData() + 18, 0);
    RecordingPainter none;
    // A stored tempo of 0 reads as 120 elsewhere but is not drawn: the result is 0 and the painter
    // stays untouched.
    EXPECT_EQ(m.Draw(none, rect, 0, BackgroundMode::Transparent), 0);
    EXPECT_TRUE(none.lines.empty());
}

class PrintingPainter : public RecordingPainter {
public:
    bool isPrinting() const override { return true; }
};

class ShowHiddenHooks : public NullModelHooks {
public:
    // This bit asks for hidden records to be shown; it works on screen but not in print.
    std::uint32_t EditModeWord() override { return 0x10000; }
};

// Hidden records never print, whatever else is set. On screen, being selected or the mode bit from
// the hooks makes them visible again.
TEST(RecordVisibility, HiddenRecordsShowOnlyOnScreenWhenSelectedOrAsked) {
    RecordingPainter screen;
    PrintingPainter printer;
    const std::uint8_t hidden = store::RecordView::kHidden, selected = store::RecordView::kSelected;
    EXPECT_TRUE(IsRecordVisible(screen, 0));
    EXPECT_TRUE(IsRecordVisible(printer, selected));
    EXPECT_FALSE(IsRecordVisible(screen, hidden));
    EXPECT_TRUE(IsRecordVisible(screen, hidden | selected));
    EXPECT_FALSE(IsRecordVisible(printer, hidden | selected));
    ShowHiddenHooks hooks;
    test::ScopedHooks hooksGuard(installModelHooks, &hooks);
    EXPECT_TRUE(IsRecordVisible(screen, hidden));
    EXPECT_FALSE(IsRecordVisible(printer, hidden));
}

}  // namespace
}  // namespace model
