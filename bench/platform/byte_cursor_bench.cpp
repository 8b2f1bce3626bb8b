// Throughput of the bounded reader, the floor under every file format's reading speed.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/byte_cursor.h"
#include "platform/memory_blocks.h"

// A fresh cursor each iteration rereads the same 4 MiB buffer (1 << 22 bytes), which makes
// 1,048,576 reads of four bytes. The sum may wrap, which is defined for unsigned values.
static void BM_ByteCursorU32be(benchmark::State& state) {
    std::vector<std::uint8_t> data(std::size_t(1) << 22, 0x5A);
    for (auto _ : state) {
        platform::ByteCursor c(data, "bench");
        std::uint32_t sum = 0;
        while (c.remaining() >= 4) sum += c.u32be();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(data.size()));
}
BENCHMARK(BM_ByteCursorU32be);

// The block is allocated once, so an iteration times only taking the lock and its release at the
// end of the scope.
static void BM_BlockLockUnlock(benchmark::State& state) {
    platform::UniqueBlock b(platform::allocBlock(1024));
    for (auto _ : state) {
        platform::BlockLock lock(b.get());
        benchmark::DoNotOptimize(lock.data());
    }
}
BENCHMARK(BM_BlockLockUnlock);
