/*
 * Checks how four-letter tags map to type numbers and how the raw bytes of a record read as
 * fields. Most tests lay out a byte array by hand and look at it through a typed view; the anchor
 * test needs a built score, because an end record finds its x through its start record in the same
 * stream. The link id counter outlives a test, so the one that moves it sets it to 1 at the end.
 */
#include "store/record_types.h"

#include <gtest/gtest.h>

#include <cstring>

#include "score_fixture.h"
#include "store/column_records.h"
#include "store/line_records.h"
#include "store/score_cursor.h"
#include "store/sign_records.h"
#include "store/staff_records.h"

namespace store {
namespace {

using testing::ScoreFixture;

TEST(RecordTypes, TypeIndexOfTags) {
    struct Case {
        const char* bytes;
        int type;
    };
    // The lookup takes all four letters exactly: 'cre^' is known, while 'cre~' differs in the last
    // letter and 'CRE^' in case, and both give -1.
    const Case cases[] = {
        {"cre^", 47}, {"arpg", 0}, {"vrte", 15}, {"not~", 7}, {"tie-", 20},
        {"abcd", -1}, {"cre~", -1}, {"CRE^", -1}, {"\0\0\0\0", -1},
    };
    for (const Case& c : cases) {
        std::uint8_t r[8] = {};
        std::memcpy(r, c.bytes, 4);
        EXPECT_EQ(RecordTypeIndex(r), c.type) << c.bytes;
    }
    EXPECT_EQ(RecordTypeIndex(nullptr), -1);
    for (int type = 0; type < kRecordTypeCount; ++type) {
        std::uint8_t r[8] = {};
        InitRecordTag(r, type);
        // Also fails if two types share a tag, since the lookup can answer just one number for it.
        EXPECT_EQ(RecordTypeIndex(r), type);
        EXPECT_EQ(r[4], RecordTypeTable[std::size_t(type)].length);
    }
}

TEST(RecordTypes, TagWordsAreLittleEndianAndShapeFollowsTheFourthLetter) {
    // The first letter is the lowest byte: 'v' is 0x76 and 'e', the last, 0x65.
    EXPECT_EQ(tagWord("vrte"), 0x65747276u);
    EXPECT_EQ(tagWord("cre^"), 0x5E657263u);
    EXPECT_TRUE(sameTagStem(tagWord("cres"), tagWord("cre^")));
    EXPECT_TRUE(sameTagStem(tagWord("tieb"), tagWord("tie-")));
    EXPECT_FALSE(sameTagStem(tagWord("tieb"), tagWord("tril")));
    EXPECT_EQ(headerSize(tagWord("bea~")), 8);
    EXPECT_EQ(headerSize(tagWord("ped^")), 8);
    EXPECT_EQ(headerSize(tagWord("tie-")), 16);
}

TEST(RecordTypes, NextLinkIdWrapsPastZero) {
    SetLinkIdCounter(65535);
    // 65535 + 1 wraps to 0 in 16 bits, and 0 is passed over. The counter keeps the id given out
    // last.
    EXPECT_EQ(NextLinkId(), 1);
    EXPECT_EQ(LinkIdCounter(), 1);
    EXPECT_EQ(NextLinkId(), 2);
    SetLinkIdCounter(1);
}

TEST(RecordTypes, AnchorsOfFullGroupAndEndRecords) {
    ScoreFixture f;
    f.build(1, 1, 1, 1);
    ScoreContext& ctx = *f.ctx;
    const int clef = f.insertAt(0, 100, kTypeClef);
    EXPECT_EQ(RecordView(f.staff(0).record(clef)).box(), (ShortRect{96, 0, 104, 100}));
    EXPECT_EQ(RecordAnchorX(ctx, 0, clef), 100);

    const int note = f.insertAfter(0, clef, kTypeNote);
    EXPECT_EQ(RecordAnchorX(ctx, 0, note), -1);

    // A crescendo line: the end sits at its start's box left + its x offset; the partner
    // search matches "cres" to "cre^" by the first three letters and the id.
    const int start = f.insertAt(0, 300, kTypeCrescendo);
    CrescendoRec(f.staff(0).record(start)).setLinkId(7);
    const int end = f.insertAt(0, 500, kTypeCrescendoEnd);
    CrescendoEndRec e(f.staff(0).record(end));
    e.setLinkId(7);
    e.setXOffset(180);
    // The end was inserted at 500, yet its x comes from the start: box left 300 - 4 = 296, plus
    // 180, is 476.
    EXPECT_EQ(RecordAnchorX(ctx, 0, end), 296 + 180);
    e.setLinkId(8);
    EXPECT_EQ(RecordAnchorX(ctx, 0, end), 180 - 1) << "no start: -1 stands in for its x";
    EXPECT_EQ(FindLinkedBeginX(f.staff(0), tagWord("cre^"), 7), 296);
}

TEST(RecordLayouts, StemAndNoteBytesReadAsTheirFields) {
    std::uint8_t stemBytes[36] = {'s', 't', 'e', 'm', 36};
    // The view reads the array itself, so bytes written after this line show through it.
    StemRec stem = recordAs<StemRec>(stemBytes);
    ASSERT_TRUE(stem);
    stemBytes[18] = 0x38;
    EXPECT_EQ(stem.noteCount(), 3);
    EXPECT_EQ(stem.direction(), StemDirection::Up);
    stemBytes[16] = 0x8C;
    EXPECT_TRUE(stem.isMultiMeasureRest());
    EXPECT_EQ(stem.multiMeasureCount(), 12);
    stemBytes[21] = 0b10'11'00'10;
    // Two bits per mark, read from the top pair down: 2, 3, 0, 2.
    EXPECT_EQ(stem.staccato(), 2);
    EXPECT_EQ(stem.tenuto(), 3);
    EXPECT_EQ(stem.accent(), 0);
    EXPECT_EQ(stem.softAccent(), 2);

    std::uint8_t noteBytes[18] = {'n', 'o', 't', '~', 18};
    NoteRec note = recordAs<NoteRec>(noteBytes);
    ASSERT_TRUE(note);
    noteBytes[9] = 132;
    noteBytes[10] = 0x20;
    // A staff flag moves the step by 64: 132 + 64 = 196 for 0x20, 132 - 64 = 68 for 0x10.
    EXPECT_EQ(note.effectiveStep(), 196);
    noteBytes[10] = 0x10;
    EXPECT_EQ(note.effectiveStep(), 68);
    noteBytes[12] = 0x24;
    EXPECT_EQ(note.accidentalCode(), NoteRec::kFlat);
    EXPECT_TRUE(note.isParenthesised());

    EXPECT_FALSE(recordAs<StemRec>(noteBytes)) << "a view of another kind is null";
    stemBytes[4] = 30;
    EXPECT_FALSE(recordAs<StemRec>(stemBytes)) << "a record of another length is null";
}

TEST(RecordLayouts, StemDurations) {
    struct Case {
        std::uint8_t duration, dots, flags;
        platform::Fraction expected;
    };
    const platform::Fraction threeFour{3, 4};
    // Byte 16 counts from the whole note at 2, halving with each step up, so 4 is 1/4 and 9 is
    // 1/128. A dot adds half of the part before it: 1/4 + 1/8 + 1/16 = 7/16. Flags 0x10 mean one
    // note, 0 a rest.
    const Case cases[] = {
        {4, 0, 0x10, {1, 4}},    // quarter
        {3, 1, 0x10, {3, 4}},    // dotted half
        {4, 1, 0x10, {3, 8}},    // dotted quarter
        {4, 2, 0x10, {7, 16}},   // double-dotted quarter
        {1, 0, 0x10, {2, 1}},    // double whole
        {9, 0, 0x10, {1, 128}},
        {2, 0, 0x10, {1, 1}},    // whole note
        {2, 0, 0x00, {3, 4}},    // whole rest fills the measure
        {0x8C, 0, 0, {36, 4}},   // 12 measures of 3/4
        {0, 0, 0x10, {0, 1}},    // no duration
    };
    for (const Case& c : cases) {
        std::uint8_t b[36] = {'s', 't', 'e', 'm', 36};
        b[16] = c.duration;
        b[17] = c.dots;
        b[18] = c.flags;
        const platform::Fraction d = StemDuration(StemRec(b), threeFour);
        // Compared crosswise, so fractions need not be reduced alike: 9/1 equals 36/4.
        EXPECT_EQ(d.numerator * c.expected.denominator, c.expected.numerator * d.denominator)
            << "byte 16 " << int(c.duration) << ", dots " << int(c.dots) << ": " << d.numerator << "/" << d.denominator;
    }
}

TEST(RecordLayouts, BarLineStylesAndSignCodes) {
    EXPECT_EQ(BarLineStylePattern(200), 4) << "unknown styles draw a single thin line";
    EXPECT_EQ(BarLineStylePattern(140), 1255);
    // 138, 139, 140 and 145 stand in both lists: they end one repeat and start another.
    for (int style : {134, 136, 138, 139, 140, 143, 145}) EXPECT_TRUE(BarLineStartsRepeat(style)) << style;
    for (int style : {135, 137, 138, 139, 140, 144, 145}) EXPECT_TRUE(BarLineEndsRepeat(style)) << style;
    for (int style : {129, 130, 131, 132, 133, 142, 146, 200}) {
        EXPECT_FALSE(BarLineStartsRepeat(style)) << style;
        EXPECT_FALSE(BarLineEndsRepeat(style)) << style;
    }
    EXPECT_EQ(RepeatMarkNavigationBits(2), 320);
    EXPECT_EQ(RepeatMarkNavigationBits(10), 0);

    std::uint8_t t[20] = {'t', 'm', 's', 'g', 20};
    TimeSigRec sig(t);
    // The numerator stays 0 here; the denominator alone tells common time (4) from cut time (2).
    sig.setDenominator(4);
    EXPECT_TRUE(sig.isCommonTime());
    EXPECT_EQ(sig.measureLength().numerator, 1u);
    sig.setDenominator(2);
    EXPECT_FALSE(sig.isCommonTime());
    EXPECT_EQ(sig.measureLength().denominator, 1u) << "cut time measures one whole";
}

}  // namespace
}  // namespace store
