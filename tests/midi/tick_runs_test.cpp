// The run index of a track's time index against an ordered map, under the insertion and erasure
// patterns tracks produce: appends in time order, random ticks, dense clusters and mass erasure.
#include "midi/objects/tick_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace midi {
namespace {

void expectSame(TickRuns& runs, const std::map<std::int32_t, ListKey>& reference, std::mt19937& rng, const char* name) {
    ASSERT_EQ(runs.size(), reference.size()) << name;
    ASSERT_EQ(runs.empty(), reference.empty()) << name;
    std::uniform_int_distribution<std::int32_t> anyTick(-10, 200000);
    for (int probe = 0; probe < 300; ++probe) {
        const std::int32_t tick = anyTick(rng);
        const auto at = reference.lower_bound(tick);
        ASSERT_EQ(runs.lowerBound(tick), at == reference.end() ? kNoKey : at->second) << name << " tick " << tick;
        const ListKey* found = runs.find(tick);
        const auto exact = reference.find(tick);
        ASSERT_EQ(found != nullptr, exact != reference.end()) << name << " tick " << tick;
        if (found) {
            ASSERT_EQ(*found, exact->second) << name;
        }
    }
    for (const auto& [tick, key] : reference) {  // every run and its neighbour boundary
        ASSERT_EQ(runs.lowerBound(tick), key) << name;
        const auto next = reference.upper_bound(tick);
        ASSERT_EQ(runs.lowerBound(tick + 1), next == reference.end() ? kNoKey : next->second) << name;
    }
}

TEST(TickRuns, AnswersAsAnOrderedMapThroughSplitsAndMerges) {
    struct Case {
        const char* name;
        int inserts;
        std::int32_t span;  // ticks drawn from 0 .. span - 1; 0: rising ticks
        int erasePercent;   // of the runs erased afterwards, in random order
    };
    const Case cases[] = {
        {"appended in time order", 5000, 0, 0},
        {"random ticks", 8000, 200000, 0},
        {"dense cluster with repeats", 6000, 700, 0},
        {"random then mostly erased", 8000, 200000, 95},
        {"appended then all erased", 3000, 0, 100},
    };
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        TickRuns runs;
        std::map<std::int32_t, ListKey> reference;
        std::uniform_int_distribution<std::int32_t> tickOf(0, std::max(c.span, 1) - 1);
        for (int i = 0; i < c.inserts; ++i) {
            const std::int32_t tick = c.span == 0 ? i * 3 : tickOf(rng);
            const auto key = static_cast<ListKey>(i + 1);
            const unsigned how = rng() % 8;
            if (how == 0) {  // keeps a stored key, as a rebuild does
                runs.insert(tick, key);
                reference.emplace(tick, key);
            } else if (how == 1) {  // as a link does: a new run, or the stored key to look at
                const ListKey* stored = runs.insertOrFind(tick, key);
                const auto [it, added] = reference.emplace(tick, key);
                ASSERT_EQ(stored == nullptr, added) << c.name;
                if (stored) {
                    EXPECT_EQ(*stored, it->second) << c.name;
                }
            } else {
                runs.assign(tick, key);
                reference[tick] = key;
            }
            if (rng() % 16 == 0 && !reference.empty()) {  // a run moves on to its next event
                auto it = reference.lower_bound(tickOf(rng));
                if (it != reference.end()) {
                    ListKey* stored = runs.find(it->first);
                    ASSERT_NE(stored, nullptr) << c.name;
                    *stored = it->second = key + 100000;
                }
            }
        }
        expectSame(runs, reference, rng, c.name);
        std::vector<std::int32_t> ticks;
        for (const auto& entry : reference) ticks.push_back(entry.first);
        std::shuffle(ticks.begin(), ticks.end(), rng);
        ticks.resize(ticks.size() * std::size_t(c.erasePercent) / 100);
        for (const std::int32_t tick : ticks) {
            runs.erase(tick);
            runs.erase(tick);  // a second erase of the tick changes nothing
            reference.erase(tick);
        }
        expectSame(runs, reference, rng, c.name);
        // Runs stored again land in the leaves the erasure gave back.
        std::uniform_int_distribution<std::int32_t> anyTick(0, 199999);
        for (int i = 0; i < c.inserts / 2; ++i) {
            const std::int32_t tick = anyTick(rng);
            const auto key = static_cast<ListKey>(200000 + i);
            runs.assign(tick, key);
            reference[tick] = key;
        }
        expectSame(runs, reference, rng, c.name);
    }
}

}  // namespace
}  // namespace midi
