#include "model/staff_text_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "model/score_engine.h"
#include "store/staff_records.h"

namespace model {
namespace {

using testing::Document;

class StaffTextStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::buildScore(doc, testing::newScoreSettings(0, 1, 1));
        testing::selectStaff(*doc.model, 0, 0, 0, 0);
    }
    store::StaffBlockRef block() { return doc.model->GetRowStaffBlock(0); }
    std::uint8_t* areaEnd() { return block().data() + block().allocatedSize(); }
    // The area's bytes from its lowest byte up.
    std::vector<std::uint8_t> area() {
        const int length = block().stringAreaLength();
        return {areaEnd() - length, areaEnd()};
    }
    std::vector<std::uint8_t> blockBytes() { return {block().data(), areaEnd()}; }
    // A record holding a key: a "text" record (key at 16) or a "vrte" column (key at 22).
    int addHolder(int x, int type, int key) {
        std::uint8_t* r = store::InsertRecordAtX(*doc.ctx, 0, x, store::typeLength(type), type);
        EXPECT_NE(r, nullptr);
        store::storeI16(r + (type == store::kTypeText ? 16 : 22), std::int16_t(key));
        return store::CurrentRecordOffset(*doc.ctx, 0);
    }
    int keyAt(int offset) {
        const std::uint8_t* r = block().record(offset);
        return store::loadI16(r + (store::loadTag(r) == store::tagWord("text") ? 16 : 22));
    }

    Document doc;
    StaffTextStore texts{doc.model.get(), 0};
};

TEST_F(StaffTextStoreTest, FirstStringOfANewBlockLaysOutItsEntryBelowTheTop) {
    ASSERT_EQ(block().stringAreaLength(), 4);
    const int free = block().freeBytes();
    EXPECT_EQ(texts.AddString("ab"), 4);
    EXPECT_EQ(block().stringAreaLength(), 11);
    EXPECT_EQ(block().freeBytes(), free - 7);
    const std::vector<std::uint8_t> expected = {0, 0, 0, 0, 'a', 'b', 0, 7, 0, 0, 0};
    EXPECT_EQ(area(), expected);
    EXPECT_STREQ(texts.GetString(4), "ab");
    EXPECT_EQ(texts.GetEntry(4), areaEnd() - 4);
}

TEST_F(StaffTextStoreTest, RemovingAnEntryLowersTheKeysAboveItInEveryRecord) {
    const int first = texts.AddString("ab");
    const int second = texts.AddString("xyz");
    const int third = texts.AddString("last");
    ASSERT_EQ(second, 11);
    ASSERT_EQ(third, 19);
    const int holdsFirst = addHolder(300, store::kTypeText, first);
    const int secondInText = addHolder(400, store::kTypeText, second);
    const int secondInColumn = addHolder(500, store::kTypeColumn, second);
    const int thirdInColumn = addHolder(600, store::kTypeColumn, third);
    const int noText = addHolder(700, store::kTypeColumn, 0);
    const int lengthBefore = block().stringAreaLength();
    const int freeBefore = block().freeBytes();

    EXPECT_EQ(texts.RemoveString(first), 7);

    EXPECT_EQ(keyAt(holdsFirst), first);  // the caller drops the key it removed
    EXPECT_EQ(keyAt(secondInText), 4);
    EXPECT_EQ(keyAt(secondInColumn), 4);
    EXPECT_EQ(keyAt(thirdInColumn), 12);
    EXPECT_EQ(keyAt(noText), 0);
    EXPECT_STREQ(texts.GetString(4), "xyz");
    EXPECT_STREQ(texts.GetString(12), "last");
    EXPECT_EQ(block().stringAreaLength(), lengthBefore - 7);
    EXPECT_EQ(block().freeBytes(), freeBefore + 7);
    const std::uint8_t* freed = areaEnd() - lengthBefore;
    EXPECT_EQ(std::vector<std::uint8_t>(freed, freed + 7), std::vector<std::uint8_t>(7, 0));
    EXPECT_EQ(std::vector<std::uint8_t>(freed + 7, freed + 11), std::vector<std::uint8_t>(4, 0));
}

TEST_F(StaffTextStoreTest, ReplaceKeepsTheKeyOnlyForTheSameLengthAndAlwaysTheStyle) {
    const int first = texts.AddString("one");
    const int second = texts.AddString("two");
    ASSERT_EQ(texts.SetStyle(first, 3), 3);

    EXPECT_EQ(texts.ReplaceString(first, "uno"), first);
    EXPECT_STREQ(texts.GetString(first), "uno");

    const int lengthBefore = block().stringAreaLength();
    const int moved = texts.ReplaceString(first, "eins!");
    EXPECT_EQ(moved, lengthBefore - 8);
    EXPECT_STREQ(texts.GetString(moved), "eins!");
    EXPECT_EQ(texts.GetStyle(moved, true), 3);
    EXPECT_STREQ(texts.GetString(4), "two");  // `second` followed its entry down to key 4
    EXPECT_EQ(second, 12);

    EXPECT_EQ(texts.ReplaceString(4, nullptr), 0);
    EXPECT_STREQ(texts.GetString(moved - 8), "eins!");
    EXPECT_EQ(texts.ReplaceString(0, "x"), 0);
}

TEST_F(StaffTextStoreTest, StylesOutsideTheTableAreRefused) {
    const int k = texts.AddString("t");
    const int count = doc.model->m_TextStyles.GetSize();
    ASSERT_EQ(texts.SetStyle(k, 2), 2);
    EXPECT_EQ(texts.SetStyle(k, count), 0);
    EXPECT_EQ(texts.SetStyle(k, -1), 0);
    EXPECT_EQ(texts.GetStyle(k, false), 2);
    EXPECT_EQ(texts.GetStyleEntry(k), &doc.model->m_TextStyles.GetAt(2));

    store::storeI16(texts.GetEntry(k) + 2, std::int16_t(count));  // as a file may carry it
    EXPECT_EQ(texts.GetStyle(k, false), count);
    EXPECT_EQ(texts.GetStyle(k, true), 0);
    EXPECT_EQ(texts.GetStyleEntry(k), nullptr);
}

// Keys arrive from record bytes of files and the clipboard: anything but the start of a sound
// entry names nothing, and nothing is changed through it.
TEST_F(StaffTextStoreTest, HostileKeysNameNothingAndChangeNothing) {
    texts.AddString("ab");      // key 4, length 7
    texts.AddString("cdef");    // key 11, length 9; L = 20
    const int length = block().stringAreaLength();
    ASSERT_EQ(length, 20);
    struct Case {
        const char* what;
        int key;
    };
    const Case cases[] = {
        {"zero", 0},          {"negative", -7},        {"inside the terminator", 2},
        {"inside an entry", 6}, {"inside the second", 15}, {"the terminator", length},
        {"past the area", length + 1}, {"far past the block", 30000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> before = blockBytes();
        EXPECT_EQ(texts.GetEntry(c.key), nullptr);
        EXPECT_EQ(texts.GetString(c.key), nullptr);
        EXPECT_EQ(texts.RemoveString(c.key), 0);
        EXPECT_EQ(texts.ReplaceString(c.key, "zz"), 0);
        EXPECT_EQ(texts.SetStyle(c.key, 1), 0);
        EXPECT_EQ(texts.GetStyleEntry(c.key), nullptr);
        EXPECT_EQ(blockBytes(), before);
    }
}

TEST_F(StaffTextStoreTest, DamagedEntriesAndAreasAreNotUsed) {
    struct Case {
        const char* what;
        int offsetFromEnd;    // where the damage goes, counted down from E
        std::int16_t value;
        int key;              // the key that must then name nothing
        bool removable;       // the entry's bounds are still sound
    };
    const Case cases[] = {
        {"entry length below 5", 4, 4, 4, false},
        {"entry length reaching into the terminator", 4, 21, 4, false},
        {"entry length past the area", 4, 400, 4, false},
        {"a broken link hides the later entry", 4, 6, 11, false},
        {"string without its zero byte", 6, 0x4162, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::selectStaff(*doc.model, 0, 0, 0, 0);
        while (block().stringAreaLength() > 4) texts.RemoveString(4);
        texts.AddString("ab");
        texts.AddString("cdef");
        store::storeI16(areaEnd() - c.offsetFromEnd, c.value);
        const std::vector<std::uint8_t> before = blockBytes();
        EXPECT_EQ(texts.GetString(c.key), nullptr);
        if (!c.removable) {
            EXPECT_EQ(texts.RemoveString(c.key), 0);
            EXPECT_EQ(blockBytes(), before);
        }
        store::storeI16(areaEnd() - 4, 7);
        store::storeI16(areaEnd() - 6, 0x0062);  // 'b' and the zero byte back
    }

    // A header whose area would overlap the stream is not touched at all.
    store::StaffBlockRef b = block();
    b.setStringAreaLength(std::int16_t(b.allocatedSize()));
    EXPECT_EQ(texts.GetEntry(4), nullptr);
    EXPECT_EQ(texts.AddString("x"), 0);
}

TEST_F(StaffTextStoreTest, TheBlockGrowsForLongTextsAndKeysSurviveTheMove) {
    const int small = texts.AddString("kept");
    const std::string longText(1500, 'q');
    const int allocated = block().allocatedSize();
    const int big = texts.AddString(longText.c_str());
    ASSERT_NE(big, 0);
    EXPECT_GT(block().allocatedSize(), allocated);
    EXPECT_STREQ(texts.GetString(small), "kept");
    EXPECT_EQ(texts.GetString(big), longText);

    // Past the largest block nothing fits, and the area stays as it was.
    const std::vector<std::uint8_t> areaBefore = area();
    EXPECT_EQ(texts.AddString(std::string(32000, 'z').c_str()), 0);
    EXPECT_EQ(texts.ReplaceString(small, std::string(32000, 'z').c_str()), 0);
    EXPECT_EQ(area(), areaBefore);
    EXPECT_STREQ(texts.GetString(small), "kept");
}

// A reader's mark only shortens the walk: every order of lookups answers as a walk from the
// first key, for keys that name entries and keys that do not, and a mark taken before the area
// changed length or on another area is passed over.
TEST_F(StaffTextStoreTest, LookupsWithAMarkAnswerAsLookupsWithout) {
    const char* strings[] = {"ab", "cdef", "g", "hijklm", "no", "pqr"};
    std::vector<int> keys;
    for (const char* s : strings) keys.push_back(texts.AddString(s));
    ASSERT_EQ(keys.front(), 4);
    texts.SetStyle(keys[2], 2);
    store::storeI16(texts.GetEntry(keys[4]) + 2, std::int16_t(doc.model->m_TextStyles.GetSize()));  // out of range
    const int length = block().stringAreaLength();
    // Every key from below the first to past the area, entry starts and the bytes between them.
    std::vector<int> all;
    for (int k = -1; k <= length + 1; ++k) all.push_back(k);
    struct Case {
        const char* what;
        std::vector<int> order;
    };
    const std::vector<int> ascending = all;
    const std::vector<int> descending(all.rbegin(), all.rend());
    std::vector<int> entriesTwice;
    for (int k : keys) entriesTwice.insert(entriesTwice.end(), {k, k});
    std::vector<int> shuffled = all;
    for (std::size_t i = 0; i < shuffled.size(); ++i) std::swap(shuffled[i], shuffled[(i * 7 + 3) % shuffled.size()]);
    const Case cases[] = {
        {"ascending", ascending},
        {"descending", descending},
        {"each entry twice", entriesTwice},
        {"mixed", shuffled},
        {"back to an earlier entry", {keys[3], keys[1], keys[5], keys[0], keys[5] + 1, keys[4]}},
    };
    const std::vector<std::uint8_t> before = blockBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextChainMark mark;
        for (int k : c.order) {
            SCOPED_TRACE(k);
            TextChainMark forStyle = mark;
            TextChainMark forString = mark;
            EXPECT_EQ(texts.GetEntry(k, mark), texts.GetEntry(k));
            EXPECT_EQ(texts.GetString(k, forString), texts.GetString(k));
            EXPECT_EQ(texts.GetStyle(k, true, forStyle), texts.GetStyle(k, true));
        }
    }
    EXPECT_EQ(blockBytes(), before);

    // A broken link hides the later entries from a mark as from a walk, and failed lookups
    // leave the mark where it was.
    TextChainMark mark;
    ASSERT_NE(texts.GetEntry(keys[1], mark), nullptr);
    const TextChainMark atSecond = mark;
    store::storeI16(texts.GetEntry(keys[2]), 3);
    TextChainMark fresh;
    for (int k : {keys[3], keys[4]}) {
        EXPECT_EQ(texts.GetEntry(k), nullptr);
        EXPECT_EQ(texts.GetEntry(k, fresh), nullptr);
        EXPECT_EQ(texts.GetEntry(k, mark), nullptr);
    }
    EXPECT_EQ(mark.key, atSecond.key);
    store::storeI16(areaEnd() - keys[2], std::int16_t(keys[3] - keys[2]));

    // The area changed length since the mark was taken (an entry removed, a longer one added):
    // the mark's key now lies inside an entry and is not walked from.
    mark = {};
    ASSERT_STREQ(texts.GetString(keys[3], mark), "hijklm");
    ASSERT_EQ(texts.RemoveString(keys[0]), 7);
    ASSERT_NE(texts.AddString("zzz"), 0);
    const int shiftedNo = keys[4] - 7;
    ASSERT_GT(shiftedNo, mark.key);
    EXPECT_STREQ(texts.GetString(shiftedNo, mark), "no");
    // Nor is a mark of another area.
    TextChainMark other{areaEnd() - 2, block().stringAreaLength(), keys[3]};
    EXPECT_STREQ(texts.GetString(shiftedNo, other), "no");
}

TEST(StaffTextStoreWithoutStaff, EveryCallFailsQuietly) {
    Document doc;
    testing::buildScore(doc, testing::newScoreSettings(0, 1, 1));
    doc.model->ReleaseCursorToLevel(1, store::kLevelScore);
    for (StaffTextStore texts : {StaffTextStore(nullptr, 0), StaffTextStore(doc.model.get(), 4),
                                 StaffTextStore(doc.model.get(), -1), StaffTextStore(doc.model.get(), 1)}) {
        EXPECT_FALSE(texts.GetStaffBlock());
        EXPECT_EQ(texts.AddString("a"), 0);
        EXPECT_EQ(texts.GetEntry(4), nullptr);
        EXPECT_EQ(texts.RemoveString(4), 0);
        EXPECT_EQ(texts.ShiftKeys(0, 1), 0);
    }
}

}  // namespace
}  // namespace model
