#include "platform/memory_blocks.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/address_sanitizer.h"
#include "platform/block_for_overwrite.h"

namespace platform {
namespace {

// Collects misuse reports instead of aborting, for the length of one test.
class MisuseLog {
public:
    MisuseLog() {
        setMisuseHandler([this](std::string_view what, BlockHandle) { reports.emplace_back(what); });
    }
    ~MisuseLog() { setMisuseHandler({}); }
    std::vector<std::string> reports;
};

TEST(MemoryBlocks, NewBlockIsZeroedAndHandleIsNotSmall) {
    UniqueBlock b(allocBlock(64));
    ASSERT_TRUE(b);
    EXPECT_GE(b.get(), 1u << 24);
    BlockLock lock(b.get());
    for (int i = 0; i < 64; ++i) EXPECT_EQ(lock.data()[i], 0) << i;
    EXPECT_EQ(blockSize(b.get()), 64u);
}

TEST(MemoryBlocks, ReallocateKeepsContentAndZeroFillsGrowth) {
    UniqueBlock b(allocBlock(4));
    {
        BlockLock lock(b.get());
        std::memcpy(lock.data(), "abcd", 4);
    }
    ASSERT_EQ(reallocBlock(b.get(), 100000), b.get());
    BlockLock lock(b.get());
    EXPECT_EQ(std::memcmp(lock.data(), "abcd", 4), 0);
    for (std::size_t i = 4; i < 100000; ++i) ASSERT_EQ(lock.data()[i], 0) << i;
    lock.release();
    ASSERT_EQ(reallocBlock(b.get(), 2), b.get());
    BlockLock again(b.get());
    EXPECT_EQ(std::memcmp(again.data(), "ab", 2), 0);
}

// Large blocks are kept for reuse once freed, and a block keeps its room when it shrinks: a block
// that takes such memory again must still read as fresh, zeros where it was never written.
TEST(MemoryBlocks, ReusedRoomReadsAsZeros) {
    constexpr std::size_t kLarge = 256 * 1024;
    auto fill = [](BlockHandle h, std::size_t size) {
        BlockLock lock(h);
        std::memset(lock.data(), 0xA5, size);
    };
    auto zerosFrom = [](BlockHandle h, std::size_t from, std::size_t to) {
        BlockLock lock(h);
        for (std::size_t i = from; i < to; ++i)
            if (lock.data()[i] != 0) return false;
        return true;
    };
    for (int round = 0; round < 3; ++round) {
        UniqueBlock first(allocBlock(kLarge));
        fill(first.get(), kLarge);
        first.reset();
        UniqueBlock again(allocBlock(kLarge - 1000));
        ASSERT_TRUE(again);
        EXPECT_TRUE(zerosFrom(again.get(), 0, kLarge - 1000)) << round;

        fill(again.get(), kLarge - 1000);
        ASSERT_EQ(reallocBlock(again.get(), kLarge - 5000), again.get());
        ASSERT_EQ(reallocBlock(again.get(), kLarge), again.get());
        EXPECT_TRUE(zerosFrom(again.get(), kLarge - 5000, kLarge)) << "growth after a shrink, round " << round;
        EXPECT_EQ(blockSize(again.get()), kLarge);
    }
}

// Whether the memory at `p` lies in a mapping of the process asked to be backed by huge pages
// ("hg" among its flags in /proc/self/smaps).
bool askedForHugePages(const void* p) {
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        if (range >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= at && at < to;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line.find(" hg") != std::string::npos;
    }
    return false;
}

// A block that asks for huge pages goes onto them from a megabyte on and off them below, through
// growth and shrinking; each move keeps the content, growth reads as zeros, and a failed move
// leaves the block as it was.
TEST(MemoryBlocks, BlockAskingForHugePagesKeepsItsBytesOnAndOffThem) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    struct Step {
        std::size_t size;
        bool huge;
    };
    const Step steps[] = {
        {4096, false},          {kMiB - 4096, false},   {kMiB, true},        {kMiB + kMiB / 2, true},
        {2 * kMiB - 8, true},   {2 * kMiB + 4096, true}, {3 * kMiB + 12, true}, {5 * kMiB / 2, true},
        {kMiB + 12, true},      {kMiB - 12, false},     {100, false},         {3 * kMiB, true},
    };
    const auto pattern = [](std::size_t i, std::size_t step) { return static_cast<std::uint8_t>(i * 7 + step * 13 + 1); };
    UniqueBlock b(allocBlock(16, BlockPages::HugeWhenLarge));
    ASSERT_TRUE(b);
    std::size_t filled = 0;
    for (std::size_t step = 0; step < std::size(steps); ++step) {
        const std::size_t size = steps[step].size;
        ASSERT_EQ(reallocBlock(b.get(), size), b.get()) << size;
        BlockLock lock(b.get());
        const std::uint8_t* data = lock.data();
        const std::size_t kept = std::min(filled, size);
        for (std::size_t i = 0; i < kept; ++i) ASSERT_EQ(data[i], pattern(i, step - 1)) << "size " << size << " at " << i;
        for (std::size_t i = kept; i < size; ++i) ASSERT_EQ(data[i], 0) << "size " << size << " at " << i;
        if (!QV_ADDRESS_SANITIZER) {
            EXPECT_EQ(askedForHugePages(data), steps[step].huge) << size;
            if (steps[step].huge) {
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % (2 * kMiB), 0u) << size;
            }
        }
        for (std::size_t i = 0; i < size; ++i) lock.data()[i] = pattern(i, step);
        filled = size;

        lock.release();
        failBlockAllocationsAfter(0);
        EXPECT_EQ(reallocBlock(b.get(), 4 * kMiB), kNullBlock);
        failBlockAllocationsAfter(-1);
        ASSERT_EQ(blockSize(b.get()), size);
        BlockLock again(b.get());
        EXPECT_EQ(again.data()[size - 1], pattern(size - 1, step)) << size;
    }

    // A freed block's room serves the next one, which reads as fresh all the same.
    for (const bool clear : {false, true}) {
        b.reset();
        b.reset(clear ? allocBlock(3 * kMiB / 2, BlockPages::HugeWhenLarge)
                      : allocBlockForOverwrite(3 * kMiB / 2, BlockPages::HugeWhenLarge));
        ASSERT_TRUE(b);
        BlockLock lock(b.get());
        if (!QV_ADDRESS_SANITIZER) {
            EXPECT_TRUE(askedForHugePages(lock.data()));
        }
        for (std::size_t i = 0; clear && i < 3 * kMiB / 2; ++i) ASSERT_EQ(lock.data()[i], 0) << i;
        std::memset(lock.data(), 0xA5, 3 * kMiB / 2);
    }
    // Blocks that do not ask stay where the heap puts them, until a reallocation asks.
    UniqueBlock plain(allocBlock(3 * kMiB));
    {
        BlockLock lock(plain.get());
        EXPECT_FALSE(askedForHugePages(lock.data()));
        lock.data()[3 * kMiB - 1] = 42;
    }
    ASSERT_EQ(reallocBlock(plain.get(), 3 * kMiB + 1, BlockPages::HugeWhenLarge), plain.get());
    BlockLock lock(plain.get());
    if (!QV_ADDRESS_SANITIZER) {
        EXPECT_TRUE(askedForHugePages(lock.data()));
    }
    EXPECT_EQ(lock.data()[3 * kMiB - 1], 42);
    EXPECT_EQ(lock.data()[3 * kMiB], 0);
}

TEST(MemoryBlocks, FailedAllocationAnswersZeroAndLeavesBlockUnchanged) {
    EXPECT_EQ(allocBlock(kMaxBlockSize + 1), kNullBlock);
    EXPECT_EQ(allocBlockForOverwrite(kMaxBlockSize + 1), kNullBlock);

    UniqueBlock b(allocBlock(8));
    {
        BlockLock lock(b.get());
        lock.data()[7] = 42;
    }
    failBlockAllocationsAfter(0);
    EXPECT_EQ(allocBlock(16), kNullBlock);
    EXPECT_EQ(allocBlockForOverwrite(16), kNullBlock);
    EXPECT_EQ(reallocBlock(b.get(), 4096), kNullBlock);
    failBlockAllocationsAfter(-1);
    EXPECT_EQ(blockSize(b.get()), 8u);
    BlockLock lock(b.get());
    EXPECT_EQ(lock.data()[7], 42);

    failBlockAllocationsAfter(1);
    UniqueBlock first(allocBlockForOverwrite(100));
    EXPECT_TRUE(first);
    EXPECT_EQ(blockSize(first.get()), 100u);
    EXPECT_EQ(allocBlock(1), kNullBlock);
    failBlockAllocationsAfter(-1);
}

TEST(MemoryBlocks, LockCountAndUnlockAnswer) {
    UniqueBlock b(allocBlock(1));
    ASSERT_NE(lockBlock(b.get()), nullptr);
    ASSERT_NE(lockBlock(b.get()), nullptr);
    EXPECT_EQ(blockLockCount(b.get()), 2u);
    EXPECT_TRUE(unlockBlock(b.get()));   // still locked once
    EXPECT_FALSE(unlockBlock(b.get()));  // now unlocked
    EXPECT_EQ(blockLockCount(b.get()), 0u);
}

TEST(MemoryBlocks, MisuseIsReported) {
    MisuseLog log;
    BlockHandle h = allocBlock(1);
    EXPECT_FALSE(unlockBlock(h));
    freeBlock(h);
    freeBlock(h);  // double free
    EXPECT_EQ(lockBlock(h), nullptr);
    ASSERT_EQ(log.reports.size(), 3u);
    EXPECT_EQ(log.reports[0], "unlock of an unlocked block");
    EXPECT_EQ(log.reports[1], "free of an unknown or freed block");
    EXPECT_EQ(log.reports[2], "lock of an unknown block");
}

TEST(MemoryBlocks, StaleHandleDoesNotReachReusedSlot) {
    MisuseLog log;
    BlockHandle old = allocBlock(1);
    freeBlock(old);
    UniqueBlock fresh(allocBlock(1));  // reuses the slot with a new generation
    EXPECT_NE(fresh.get(), old);
    EXPECT_FALSE(isLiveBlock(old));
    EXPECT_EQ(blockSize(old), 0u);
    EXPECT_TRUE(isLiveBlock(fresh.get()));
}

// Threads locking one shared block while making, growing and freeing blocks of their own: the
// heap's bookkeeping (lock counts, slots, the live count) changes only under its lock, so every
// count comes out exact and no call is taken for misuse.
TEST(MemoryBlocks, ThreadsSharingTheHeapLeaveExactCounts) {
    MisuseLog log;
    const std::size_t liveBefore = liveBlockCount();
    UniqueBlock shared(allocBlock(64));
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<BlockHandle> own;
            for (int i = 0; i < kRounds; ++i) {
                if (!lockBlock(shared.get())) ++wrong;
                const BlockHandle h = allocBlock(8 + static_cast<std::size_t>(i % 5));
                if (std::uint8_t* p = lockBlock(h)) {
                    p[0] = static_cast<std::uint8_t>(t);
                    unlockBlock(h);
                } else {
                    ++wrong;
                }
                own.push_back(h);
                if (own.size() == 32) {  // many live at once, so the slot table grows meanwhile
                    for (const BlockHandle o : own) {
                        const std::uint8_t* p = lockBlock(o);
                        if (!p || p[0] != t) ++wrong;
                        unlockBlock(o);
                        freeBlock(o);
                    }
                    own.clear();
                }
                unlockBlock(shared.get());
            }
            for (const BlockHandle o : own) freeBlock(o);
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(blockLockCount(shared.get()), 0u);
    EXPECT_EQ(liveBlockCount(), liveBefore + 1);
    EXPECT_TRUE(log.reports.empty());
}

// Pages of a fresh mapping made present for writing: only those wholly inside the range, none for
// a small range or one whose first page was written before; the bytes stay as they were.
TEST(MemoryBlocks, FaultInForWriteMakesTheRangesWholePagesPresent) {
    const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    constexpr std::size_t kPages = 160;
    struct Case {
        const char* name;
        std::size_t from, bytes;  // in the mapping
        std::size_t firstPage, endPage;  // pages expected present
        std::size_t touched = kPages;    // a page written before, else none
    };
    const Case cases[] = {
        {"whole pages", 0, 128 * page, 0, 128},
        {"ends inside pages", 10, 128 * page, 1, 128},
        {"one page short of the end", page, (kPages - 2) * page, 1, kPages - 1},
        {"small range", 0, 16 * page, 0, 0},
        {"memory used before", 2 * page, 128 * page, 2, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* map = ::mmap(nullptr, kPages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(map, MAP_FAILED);
        auto* bytes = static_cast<unsigned char*>(map);
        if (c.touched < kPages) bytes[c.touched * page] = 0;
        faultInForWrite(bytes + c.from, c.bytes);
        std::vector<unsigned char> present(kPages);
        ASSERT_EQ(::mincore(map, kPages * page, present.data()), 0);
        for (std::size_t i = 0; i < kPages; ++i)
            EXPECT_EQ(present[i] & 1, i >= c.firstPage && i < c.endPage ? 1 : 0) << "page " << i;
        for (std::size_t i = 0; i < kPages * page; i += page / 2) EXPECT_EQ(bytes[i], 0);
        ::munmap(map, kPages * page);
    }
}

}  // namespace
}  // namespace platform
