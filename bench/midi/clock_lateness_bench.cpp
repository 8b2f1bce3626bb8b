// Lateness of the MIDI clock thread: 10,000 events 1 ms apart through the real clock thread into
// a capture output, while every other core is kept busy. Reports the 50th and 99th percentile and
// the maximum lateness in microseconds. Aim: p99 under 1 ms, maximum under 5 ms.
#include <benchmark/benchmark.h>

#include <QObject>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "midi/ports/capture_output.h"
#include "midi/timer/timer_layer.h"

namespace {

constexpr int kEvents = 10'000;

void BM_ClockLatenessUnderLoad(benchmark::State& state) {
    std::atomic<bool> busy{true};
    std::vector<std::thread> load;
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i + 1 < cores; ++i)
        load.emplace_back([&busy] {
            volatile std::uint64_t x = 0;
            while (busy.load(std::memory_order_relaxed)) x = x + 1;
        });

    std::vector<std::int64_t> lateness;
    for (auto _ : state) {
        auto clock = std::make_unique<midi::SteadyTimerClock>();
        midi::CaptureOutput output(clock.get());
        output.reserve(kEvents);
        midi::QueueMessageSink sink;
        QObject window;
        {
            midi::TimerLayer layer(std::move(clock), output, sink);
            midi::RingHandle ring = layer.allocRing(kEvents + 1);
            for (int i = 1; i <= kEvents; ++i) ring->put({i, 0x0001B0u | std::uint32_t(i % 128) << 16, 0, -1, -1});
            midi::TimerStart start;
            start.window = &window;
            start.ring = ring;
            start.tempo.smpte = true;
            start.tempo.tickRate = 1000;  // one tick per millisecond
            layer.startTimer(start);
            while (output.messages().size() < std::size_t(kEvents))
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        for (const midi::CapturedMessage& m : output.messages()) lateness.push_back(m.sentNs - m.dueNs);
    }
    busy = false;
    for (std::thread& t : load) t.join();

    std::sort(lateness.begin(), lateness.end());
    auto at = [&](double q) { return double(lateness[std::size_t(q * double(lateness.size() - 1))]) / 1000.0; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = double(lateness.back()) / 1000.0;
    state.counters["min_us"] = double(lateness.front()) / 1000.0;
}
BENCHMARK(BM_ClockLatenessUnderLoad)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
