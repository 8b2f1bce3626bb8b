#include "midi/objects/event_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "midi/objects/midi_object.h"
#include "platform/memory_blocks.h"

namespace midi {
namespace {

// The list stores pointers only; distinct dummies make entries tell apart.
struct Items {
    std::vector<CMidiObject> objects = std::vector<CMidiObject>(64);
    CMidiObject* operator[](std::size_t i) { return &objects[i]; }
};

std::vector<CMidiObject*> walk(const CEventList& list, bool forward = true) {
    std::vector<CMidiObject*> out;
    for (ListKey key = forward ? list.GetFirstKey() : list.GetLastKey(); key != kNoKey;)
        out.push_back(list.StepEvent(key, forward));
    return out;
}

TEST(EventList, FirstAllocationMakesThousandEntriesAndKeyOne) {
    Items items;
    CEventList list;
    EXPECT_FALSE(list.HasBlock());
    EXPECT_EQ(list.GetFirstEvent(), nullptr);
    EXPECT_EQ(list.AddLast(items[0]), 1u);
    EXPECT_TRUE(list.HasBlock());
    EXPECT_EQ(list.GetCapacity(), 1000u);
    EXPECT_EQ(list.AddFirst(items[1]), 2u);
    EXPECT_EQ(walk(list), (std::vector<CMidiObject*>{items[1], items[0]}));
    EXPECT_EQ(list.GetUsedCount(), 2u);
}

TEST(EventList, ReleasingTheTopKeyLowersHighWaterPastFreedKeys) {
    Items items;
    CEventList list;
    for (int i = 0; i < 6; ++i) list.AddLast(items[static_cast<std::size_t>(i)]);  // keys 1..6
    list.Remove(4);
    list.Remove(5);
    EXPECT_EQ(list.GetFreeCount(), 2u);
    EXPECT_EQ(list.GetHighWaterKey(), 6u);
    list.Remove(6);
    EXPECT_EQ(list.GetHighWaterKey(), 3u);
    EXPECT_EQ(list.GetFreeCount(), 0u);
    EXPECT_EQ(list.GetFreeHead(), kNoKey);
    EXPECT_EQ(list.AddLast(items[9]), 4u);  // handed out fresh, not from a stale free list
}

TEST(EventList, StepEventStopsAtZeroAndAtTheEnds) {
    Items items;
    CEventList list;
    ListKey key = kNoKey;
    EXPECT_EQ(list.StepEvent(key, true), nullptr);
    EXPECT_EQ(key, kNoKey);
    list.AddLast(items[0]);
    list.AddLast(items[1]);
    key = list.GetFirstKey();
    EXPECT_EQ(list.StepEvent(key, true), items[0]);
    EXPECT_EQ(list.StepEvent(key, true), items[1]);
    EXPECT_EQ(key, kNoKey);
    key = 500;  // above the high-water key
    EXPECT_EQ(list.StepEvent(key, true), nullptr);
    EXPECT_EQ(key, 500u);
}

TEST(EventList, SetAtFarKeyFreesTheKeysBetweenNewestFirst) {
    Items items;
    CEventList list;
    list.AddLast(items[0]);                       // key 1
    EXPECT_EQ(list.SetAt(2500, items[1]), 2500u);  // grows past the first block
    EXPECT_GE(list.GetCapacity(), 2501u);
    EXPECT_EQ(list.GetHighWaterKey(), 2500u);
    EXPECT_EQ(list.GetFreeCount(), 2498u);
    EXPECT_EQ(list.AddLast(items[2]), 2499u);
    EXPECT_EQ(list.AddLast(items[3]), 2498u);
    EXPECT_EQ(walk(list), (std::vector<CMidiObject*>{items[0], items[1], items[2], items[3]}));
    // An occupied key takes a new object in place.
    EXPECT_EQ(list.SetAt(1, items[4]), 1u);
    EXPECT_EQ(walk(list).front(), items[4]);
    // A freed key is stored again under that very key, linked at the end.
    list.Remove(2499);
    EXPECT_EQ(list.SetAt(2499, items[5]), 2499u);
    EXPECT_EQ(walk(list).back(), items[5]);
}

TEST(EventList, MovesRelinkAndLeaveOrderAloneWhenAlreadyThere) {
    Items items;
    CEventList list;
    for (int i = 0; i < 4; ++i) list.AddLast(items[static_cast<std::size_t>(i)]);  // 1 2 3 4
    EXPECT_EQ(list.MoveBefore(2, 4), 4u);
    EXPECT_EQ(walk(list), (std::vector<CMidiObject*>{items[0], items[3], items[1], items[2]}));
    EXPECT_EQ(list.MoveAfter(kNoKey, 3), 3u);  // to the front
    EXPECT_EQ(list.MoveBefore(kNoKey, 1), 1u);  // to the end
    EXPECT_EQ(walk(list), (std::vector<CMidiObject*>{items[2], items[3], items[1], items[0]}));
    EXPECT_EQ(walk(list, false), (std::vector<CMidiObject*>{items[0], items[1], items[3], items[2]}));
    EXPECT_EQ(list.MoveAfter(3, 4), 4u);  // already there
    EXPECT_EQ(list.MoveBefore(1, 99), kNoKey);
    EXPECT_EQ(list.PopLast(), items[0]);
    EXPECT_EQ(list.GetLastKey(), 2u);
    EXPECT_EQ(list.GetNext(2), kNoKey);
}

// A free entry's links belong to the free list, and the first free key is the one handed out
// next: linking next to it would join the two lists or link an entry to itself.
TEST(EventList, NothingIsLinkedNextToAFreeKey) {
    Items items;
    CEventList list;
    for (int i = 0; i < 5; ++i) list.AddLast(items[static_cast<std::size_t>(i)]);  // 1 2 3 4 5
    list.Remove(3);
    list.Remove(2);  // free list 2 3
    const auto before = walk(list);
    for (ListKey freeKey : {2u, 3u}) {
        EXPECT_EQ(list.MoveAfter(freeKey, 5), kNoKey);
        EXPECT_EQ(list.MoveBefore(freeKey, 1), kNoKey);
        EXPECT_EQ(list.InsertAfter(freeKey, items[9]), kNoKey);
        EXPECT_EQ(list.InsertBefore(freeKey, items[9]), kNoKey);
    }
    EXPECT_EQ(walk(list), before);
    EXPECT_EQ(walk(list, false), (std::vector<CMidiObject*>{items[4], items[3], items[0]}));
    EXPECT_EQ(list.GetFreeCount(), 2u);
    EXPECT_EQ(list.InsertAfter(4, items[9]), 2u);
    EXPECT_EQ(list.InsertAfter(4, items[8]), 3u);
    EXPECT_EQ(walk(list), (std::vector<CMidiObject*>{items[0], items[3], items[8], items[9], items[4]}));
}

// A list filled under a caller's lock (a track placing notes) answers and links as one filled
// without: the same keys, order both ways, counts, refusals of anchors past the high-water key,
// growth of the block and reuse of freed keys.
TEST(EventList, InsertingAfterUnderALockLinksAsWithout) {
    Items items;
    CEventList plain;
    CEventList locked;
    std::vector<ListKey> plainKeys;
    std::vector<ListKey> lockedKeys;
    auto fill = [&](CEventList& list, std::vector<ListKey>& keys) {
        // Front, behind the last, behind an inner one, and anchors past the high-water key, over
        // the first block's 1000 entries; then freed keys handed out again.
        for (ListKey i = 0; i < 1500; ++i) {
            const ListKey hw = list.GetHighWaterKey();
            const ListKey anchor = i % 4 == 0 ? kNoKey : i % 4 == 1 ? list.GetLastKey() : i % 4 == 2 ? hw / 2 + 1 : hw + 1 + i % 3;
            keys.push_back(list.InsertAfter(anchor, items[i % 64]));
        }
        keys.push_back(list.InsertAfter(CEventList::kMaxCapacity, items[0]));
        for (ListKey k = 10; k < 20; ++k) list.Remove(k);
        for (ListKey i = 0; i < 12; ++i) keys.push_back(list.InsertAfter(list.GetFirstKey(), items[i]));
    };
    // A lock holds a block only once there is one.
    plain.AddLast(items[63]);
    locked.AddLast(items[63]);
    fill(plain, plainKeys);
    {
        ListLock outer(locked);
        fill(locked, lockedKeys);
    }
    EXPECT_EQ(lockedKeys, plainKeys);
    EXPECT_EQ(std::count(plainKeys.begin(), plainKeys.end(), kNoKey), 376);
    EXPECT_EQ(walk(locked), walk(plain));
    EXPECT_EQ(walk(locked, false), walk(plain, false));
    EXPECT_EQ(locked.GetUsedCount(), plain.GetUsedCount());
    EXPECT_EQ(locked.GetHighWaterKey(), plain.GetHighWaterKey());
    EXPECT_EQ(locked.GetFreeCount(), plain.GetFreeCount());
    EXPECT_EQ(locked.GetCapacity(), plain.GetCapacity());
}

TEST(EventList, GrowthStopsAtTheCapacityLimitAndLeavesTheListUnchanged) {
    Items items;
    CEventList list(0xFFFE);  // 16-bit keys: 1..0xFFFD
    for (ListKey k = 1; k <= 0xFFFD; ++k) ASSERT_EQ(list.AddLast(items[k % 64]), k);
    EXPECT_EQ(list.GetCapacity(), 0xFFFEu);
    EXPECT_EQ(list.AddLast(items[0]), kNoKey);
    EXPECT_EQ(list.SetAt(0xFFFE, items[0]), kNoKey);
    EXPECT_EQ(list.GetUsedCount(), 0xFFFDu);
    EXPECT_EQ(list.GetLastKey(), 0xFFFDu);
    // A freed key is still available at the limit.
    list.Remove(7);
    EXPECT_EQ(list.AddLast(items[1]), 7u);
}

TEST(EventList, FailedGrowthKeepsTheOldBlock) {
    Items items;
    CEventList list;
    for (ListKey k = 1; k < 1000; ++k) list.AddLast(items[k % 64]);
    const auto before = walk(list);
    platform::failBlockAllocationsAfter(0);
    EXPECT_EQ(list.AddLast(items[0]), kNoKey);
    EXPECT_EQ(list.InsertAfter(5, items[0]), kNoKey);
    platform::failBlockAllocationsAfter(-1);
    EXPECT_EQ(list.GetCapacity(), 1000u);
    EXPECT_EQ(walk(list), before);
    EXPECT_EQ(list.AddLast(items[0]), 1000u);
}

// Entries pack object and links into shared words: objects side by side (addresses differing in
// every low bit) and keys past 16 bits must all come back as stored, both ways.
TEST(EventList, KeysPastSixteenBitsAreHandedOutAndEveryObjectComesBack) {
    std::vector<CMidiObject> items(70000);
    CEventList list;
    ListKey last = kNoKey;
    for (CMidiObject& item : items) last = list.AddLast(&item);
    EXPECT_EQ(last, 70000u);
    EXPECT_EQ(list.GetUsedCount(), 70000u);
    std::vector<CMidiObject*> stored;
    for (CMidiObject& item : items) stored.push_back(&item);
    EXPECT_EQ(walk(list), stored);
    std::reverse(stored.begin(), stored.end());
    EXPECT_EQ(walk(list, false), stored);
    // Relinking and freeing next to keys past 16 bits leaves the objects in place.
    EXPECT_EQ(list.MoveAfter(kNoKey, 69999), 69999u);
    EXPECT_EQ(list.Remove(65537), &items[65536]);
    EXPECT_EQ(list.GetFirstEvent(), &items[69998]);
    EXPECT_EQ(list.GetNext(69999), 1u);
    EXPECT_EQ(list.GetNext(65536), 65538u);
    EXPECT_EQ(list.GetPrevious(65538), 65536u);
    EXPECT_EQ(list.GetAt(65537), nullptr);
    EXPECT_EQ(list.AddLast(&items[65536]), 65537u);
    EXPECT_EQ(list.GetLastEvent(), &items[65536]);
}

TEST(EventList, NestedLocksAndStrayUnlocksStayBalanced) {
    Items items;
    CEventList list;
    list.AddLast(items[0]);
    list.AddLast(items[1]);
    {
        ListLock lock(list);
        ListLock nested(list);
        EXPECT_EQ(walk(list).size(), 2u);
    }
    // Unbalanced unlocks are ignored; the list still works.
    list.Unlock();
    EXPECT_EQ(walk(list).size(), 2u);
}

TEST(EventList, ReservingKeepsEntriesAndFreeKeysLockedOrNot) {
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked);
        Items items;
        CEventList list;
        for (int i = 0; i < 10; ++i) list.AddLast(items[static_cast<std::size_t>(i)]);  // keys 1..10
        list.Remove(3);
        list.Remove(7);
        const auto before = walk(list);
        {
            std::optional<ListLock> lock;
            if (locked) lock.emplace(list);
            ASSERT_TRUE(list.Reserve(5000));
            EXPECT_GE(list.GetCapacity(), 5000u);
            EXPECT_EQ(walk(list), before);
            EXPECT_EQ(walk(list, false), std::vector<CMidiObject*>(before.rbegin(), before.rend()));
        }
        // The freed keys are handed out again before fresh ones.
        const ListKey a = list.AddLast(items[20]);
        const ListKey b = list.AddLast(items[21]);
        EXPECT_EQ(std::min(a, b), 3u);
        EXPECT_EQ(std::max(a, b), 7u);
        EXPECT_EQ(list.AddLast(items[22]), 11u);
    }
    // Without memory the list stays as it was.
    Items items;
    CEventList list;
    for (int i = 0; i < 5; ++i) list.AddLast(items[static_cast<std::size_t>(i)]);
    const auto before = walk(list);
    platform::failBlockAllocationsAfter(0);
    EXPECT_FALSE(list.Reserve(5000));
    platform::failBlockAllocationsAfter(-1);
    EXPECT_EQ(list.GetCapacity(), 1000u);
    EXPECT_EQ(walk(list), before);
}

TEST(EventList, ReservingInSmallStepsGrowsTheListGeometrically) {
    // A run appended per measure reserves a little more each time; each step must not copy the
    // whole list into a block only as large as asked.
    CEventList list;
    ASSERT_TRUE(list.Reserve(5000));
    const std::uint32_t first = list.GetCapacity();
    ASSERT_TRUE(list.Reserve(first + 1));
    EXPECT_GE(list.GetCapacity(), first * 3 / 2);
}

// A run linked in one go must leave the list as linking its items one by one before the same
// anchor does, in both directions, and refuse (changing nothing) where fresh keys in a row cannot
// be had.
TEST(EventList, RunLinksLikeOneByOneInsertionOrRefusesWholly) {
    struct Case {
        const char* name;
        int anchor;  // index of the existing item the run goes before; -1: at the end
        int existing;
    };
    const Case cases[] = {{"at the end", -1, 4}, {"before the first", 0, 4}, {"in the middle", 2, 4},
                          {"before the last", 3, 4}, {"into an empty list", -1, 0}};
    for (const Case& c : cases) {
        Items items;
        CEventList run, single;
        ASSERT_TRUE(run.Reserve(100));
        ASSERT_TRUE(single.Reserve(100));
        std::vector<ListKey> keys;
        for (int i = 0; i < c.existing; ++i) {
            keys.push_back(run.AddLast(items[std::size_t(i)]));
            single.AddLast(items[std::size_t(i)]);
        }
        const ListKey anchor = c.anchor < 0 ? kNoKey : keys[std::size_t(c.anchor)];
        const ListKey first = run.InsertRunBefore(anchor, 5, [&](std::uint32_t i) { return items[10 + i]; });
        for (std::size_t i = 0; i < 5; ++i) {
            const ListKey key = single.InsertBefore(anchor, items[10 + i]);
            EXPECT_EQ(key, first + i) << c.name;
        }
        EXPECT_EQ(walk(run), walk(single)) << c.name;
        EXPECT_EQ(walk(run, false), walk(single, false)) << c.name;
        EXPECT_EQ(run.GetUsedCount(), single.GetUsedCount()) << c.name;
        EXPECT_EQ(run.GetHighWaterKey(), single.GetHighWaterKey()) << c.name;
        EXPECT_EQ(run.GetAt(first + 4), items[14]) << c.name;
    }

    Items items;
    CEventList list;
    for (int i = 0; i < 4; ++i) list.AddLast(items[std::size_t(i)]);
    const auto before = walk(list);
    auto item = [&](std::uint32_t i) { return items[20 + i % 40]; };
    list.Remove(2);  // a free key would be handed out first
    const auto withFreeKey = walk(list);
    EXPECT_EQ(list.InsertRunBefore(kNoKey, 3, item), kNoKey);
    EXPECT_EQ(walk(list), withFreeKey);
    EXPECT_EQ(list.InsertBefore(3, items[1]), 2u);
    EXPECT_EQ(walk(list), before);
    // No room for the whole run in the block: nothing is linked, even where some would fit.
    EXPECT_EQ(list.InsertRunBefore(kNoKey, list.GetCapacity() - list.GetHighWaterKey(), item), kNoKey);
    EXPECT_EQ(list.InsertRunBefore(9, 1, item), kNoKey);  // an anchor above the high-water key
    EXPECT_EQ(walk(list), before);
    EXPECT_EQ(list.InsertRunBefore(kNoKey, list.GetCapacity() - list.GetHighWaterKey() - 1, item), 5u);
    EXPECT_EQ(list.GetHighWaterKey(), list.GetCapacity() - 1);
}

// A long run into a fresh block, whose pages are made present a stretch at a time as the run
// reaches them, takes every key in turn up to the room asked for and past it.
TEST(EventList, LongRunTakesEveryKeyAcrossTheBlocksStretches) {
    for (const std::uint32_t expected : {300000u, 120000u}) {
        SCOPED_TRACE(expected);
        Items items;
        CEventList list;
        constexpr int kPushed = 250000;
        {
            CEventList::RunWriter run(list, expected);
            ASSERT_TRUE(run.ok());
            for (int i = 0; i < kPushed; ++i) ASSERT_EQ(run.Push(items[std::size_t(i % 64)]), ListKey(i + 1));
            EXPECT_EQ(run.Commit(), std::uint32_t(kPushed));
        }
        EXPECT_EQ(list.GetUsedCount(), std::uint32_t(kPushed));
        EXPECT_EQ(list.GetHighWaterKey(), ListKey(kPushed));
        int i = 0;
        for (ListKey key = list.GetFirstKey(); key != kNoKey; ++i) {
            ASSERT_EQ(list.StepEvent(key, true), items[std::size_t(i % 64)]) << i;
        }
        EXPECT_EQ(i, kPushed);
    }
}

// A run written entry by entry must link as its objects were pushed, without the dropped ones,
// behind what the list held; keys of dropped entries are handed out again or left as free keys
// the list hands out later, and a run given up leaves the list as it was.
TEST(EventList, WrittenRunLinksWhatWasPushedAndNotDropped) {
    struct Case {
        const char* name;
        int existing;
        std::uint32_t expected;          // room asked for
        int pushed;                      // items 10 .. 10 + pushed - 1
        std::vector<int> dropAfter;      // after push i (0-based), drop the item pushed at dropIndex
        std::vector<int> dropIndex;
    };
    const Case cases[] = {
        {"into an empty list", 0, 8, 5, {}, {}},
        {"behind existing entries", 3, 8, 5, {}, {}},
        {"growing past the room asked for", 2, 3, 40, {}, {}},
        {"dropped keys handed out again", 1, 8, 6, {2, 2}, {1, 2}},
        {"the first and the last dropped", 2, 8, 5, {4, 4}, {0, 4}},
        {"drops left over at the top", 0, 8, 6, {5, 5}, {4, 5}},
        {"drops left over below the top", 0, 8, 6, {4, 4}, {1, 2}},
        {"everything dropped", 2, 8, 2, {1, 1}, {0, 1}},
    };
    for (const Case& c : cases) {
        Items items;
        CEventList list;
        std::vector<CMidiObject*> expected;
        for (int i = 0; i < c.existing; ++i) {
            list.AddLast(items[std::size_t(i)]);
            expected.push_back(items[std::size_t(i)]);
        }
        std::vector<ListKey> keys(std::size_t(c.pushed), kNoKey);
        {
            CEventList::RunWriter run(list, c.expected);
            ASSERT_TRUE(run.ok()) << c.name;
            for (int i = 0; i < c.pushed; ++i) {
                keys[std::size_t(i)] = run.Push(items[10 + std::size_t(i)]);
                ASSERT_NE(keys[std::size_t(i)], kNoKey) << c.name;
                for (std::size_t d = 0; d < c.dropAfter.size(); ++d)
                    if (c.dropAfter[d] == i) run.Drop(keys[std::size_t(c.dropIndex[d])]);
            }
            EXPECT_EQ(walk(list).size(), std::size_t(c.existing)) << c.name << ": linked before Commit";
            std::vector<CMidiObject*> pending;
            run.ForEach([&](CMidiObject* o) { pending.push_back(o); });
            for (int i = 0; i < c.pushed; ++i)
                if (std::find(c.dropIndex.begin(), c.dropIndex.end(), i) == c.dropIndex.end())
                    expected.push_back(items[10 + std::size_t(i)]);
            EXPECT_EQ(pending, std::vector<CMidiObject*>(expected.begin() + c.existing, expected.end())) << c.name;
            EXPECT_EQ(run.Commit(), expected.size() - std::size_t(c.existing)) << c.name;
        }
        std::vector<CMidiObject*> backward(expected.rbegin(), expected.rend());
        EXPECT_EQ(walk(list), expected) << c.name;
        EXPECT_EQ(walk(list, false), backward) << c.name;
        EXPECT_EQ(list.GetUsedCount(), expected.size()) << c.name;
        EXPECT_LT(list.GetHighWaterKey(), list.GetCapacity()) << c.name;
        for (int i = 0; i < c.pushed; ++i)
            if (std::find(c.dropIndex.begin(), c.dropIndex.end(), i) == c.dropIndex.end()) {
                EXPECT_EQ(list.GetAt(keys[std::size_t(i)]), items[10 + std::size_t(i)]) << c.name;
            }
        // Keys free or above the high-water key are handed out without touching a used one.
        for (std::size_t i = 0; i < 8; ++i) {
            const ListKey key = list.AddLast(items[50 + i]);
            ASSERT_NE(key, kNoKey) << c.name;
            expected.push_back(items[50 + i]);
        }
        EXPECT_EQ(walk(list), expected) << c.name;
        EXPECT_EQ(list.GetFreeCount(), 0u) << c.name;
        while (!list.IsEmpty()) list.PopLast();
        EXPECT_EQ(list.GetHighWaterKey(), kNoKey) << c.name;
    }

    Items items;
    CEventList list;
    for (int i = 0; i < 3; ++i) list.AddLast(items[std::size_t(i)]);
    const auto before = walk(list);
    {
        CEventList::RunWriter run(list, 100);
        for (std::size_t i = 0; i < 5; ++i) run.Push(items[10 + i]);
    }  // given up
    EXPECT_EQ(walk(list), before);
    EXPECT_EQ(walk(list, false), std::vector<CMidiObject*>(before.rbegin(), before.rend()));
    EXPECT_EQ(list.GetHighWaterKey(), 3u);
    EXPECT_EQ(list.AddLast(items[20]), 4u);

    list.Remove(2);
    EXPECT_FALSE(CEventList::RunWriter(list, 10).ok());  // a run takes fresh keys only

    CEventList limited(6);
    {
        CEventList::RunWriter run(limited, 2);
        for (std::size_t i = 0; i < 5; ++i) EXPECT_NE(run.Push(items[i]), kNoKey);
        EXPECT_EQ(run.Push(items[5]), kNoKey);  // keys 1-5 fill the limit
        EXPECT_EQ(run.Commit(), 5u);
    }
    EXPECT_EQ(walk(limited), (std::vector<CMidiObject*>{items[0], items[1], items[2], items[3], items[4]}));
}

}  // namespace
}  // namespace midi
