// Reading and writing a 5 MB format-1 Standard MIDI File of dense notes (dense_smf.h), in MB/s
// of file bytes; the read also reports the memory it holds per note event (event objects and
// list entries). The files of the MIDI corpus are read the same way, all of them per iteration.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "dense_smf.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/midi_event.h"
#include "midi/objects/midi_track.h"
#include "midi/smf/smf_reader.h"
#include "midi/smf/smf_writer.h"

namespace {

constexpr std::size_t kTargetBytes = 5u << 20;

std::vector<std::uint8_t> denseFile() { return midi::bench::denseSmfFile(kTargetBytes); }

// Resident bytes of the process: what a read holds, whichever allocator it came from.
std::size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    std::size_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::size_t countNoteEvents(const midi::CMidiSequence& sequence) {
    std::size_t notes = 0;
    for (int t = 0; t < midi::kTrackCount; ++t) {
        const midi::CMidiTrack* track = sequence.GetTrack(t);
        if (!track) continue;
        const midi::CEventList& list = track->GetEvents();
        const midi::ListLock lock(list);
        for (midi::ListKey key = list.GetFirstKey(); key != midi::kNoKey;)
            if (static_cast<const midi::CMidiEvent*>(list.StepEvent(key, true))->IsNote()) ++notes;
    }
    return notes;
}

// What the first read of a process costs: the resident memory it adds per note event, and its
// speed, which unlike the timed reads includes the system's clearing of every fresh page. The
// read runs once, before any other, in a child process: no earlier read left memory to reuse,
// and the timed reads never see its memory.
struct FirstRead {
    double bytesPerNoteEvent = 0;
    double megabytesPerSecond = 0;
};

// Each file is read into a document of its own, all kept until the memory is measured.
FirstRead readAndMeasure(const std::vector<std::vector<std::uint8_t>>& files) {
    std::vector<std::unique_ptr<midi::CMidDoc>> measured;
    for (std::size_t i = 0; i < files.size(); ++i) measured.push_back(std::make_unique<midi::CMidDoc>());
    std::size_t bytes = 0;
    const std::size_t before = residentBytes();
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < files.size(); ++i) {
        (void)midi::ReadMidiData(measured[i]->GetSequence(), files[i]);
        bytes += files[i].size();
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    const std::size_t held = residentBytes() - before;
    std::size_t notes = 0;
    for (const auto& doc : measured) notes += countNoteEvents(doc->GetSequence());
    FirstRead r;
    r.bytesPerNoteEvent = static_cast<double>(held) / static_cast<double>(notes);
    r.megabytesPerSecond = static_cast<double>(bytes) / 1e6 / seconds.count();
    return r;
}

FirstRead measureFirstRead(const std::vector<std::vector<std::uint8_t>>& files) {
    FirstRead result;
    int fds[2];
    if (::pipe(fds) != 0) return result;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        FirstRead r;
        // On a thread of its own, whose event pool starts empty: the child inherits the pool of
        // the benchmarks run before, whose freed blocks would hold the read without new pages.
        std::thread([&] { r = readAndMeasure(files); }).join();
        const bool written = ::write(fds[1], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
        ::_exit(written ? 0 : 1);
    }
    ::close(fds[1]);
    if (child < 0 || ::read(fds[0], &result, sizeof result) != static_cast<ssize_t>(sizeof result)) result = {};
    ::close(fds[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    return result;
}

FirstRead firstRead(const std::vector<std::uint8_t>& file) {
    static const FirstRead value = measureFirstRead({file});
    return value;
}

std::vector<std::vector<std::uint8_t>> corpusFiles() {
    std::vector<std::vector<std::uint8_t>> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(QV_SHARED_DIR) / "midi-corpus", ec)) {
        if (entry.path().extension() != ".mid") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

void BM_ReadSmf(benchmark::State& state) {
    const std::vector<std::uint8_t> file = denseFile();
    const FirstRead first = firstRead(file);
    midi::CMidDoc doc;
    for (auto _ : state) {
        // Opening reads into an empty document; freeing the previous read is not part of it.
        state.PauseTiming();
        doc.GetSequence().Clear();
        state.ResumeTiming();
        const midi::SmfReadReport report = midi::ReadMidiData(doc.GetSequence(), file);
        if (report.status != midi::SmfReadReport::Status::kRead || report.isDamaged()) state.SkipWithError("read failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
    state.counters["MB"] = static_cast<double>(file.size()) / 1e6;
    state.counters["B/note-event"] = first.bytesPerNoteEvent;
    state.counters["first-read-MB/s"] = first.megabytesPerSecond;
}
BENCHMARK(BM_ReadSmf)->Unit(benchmark::kMillisecond);

void BM_ReadCorpus(benchmark::State& state) {
    const std::vector<std::vector<std::uint8_t>> files = corpusFiles();
    if (files.empty()) {
        state.SkipWithError("no MIDI corpus");
        return;
    }
    // The corpus is small: its memory is measured over many copies of it, so that pages and
    // slabs left partly used weigh as little as in one large file.
    constexpr int kCopies = 40;
    std::vector<std::vector<std::uint8_t>> copies;
    for (int i = 0; i < kCopies; ++i) copies.insert(copies.end(), files.begin(), files.end());
    const FirstRead first = measureFirstRead(copies);
    std::size_t bytes = 0;
    for (const auto& f : files) bytes += f.size();
    midi::CMidDoc doc;
    for (auto _ : state)
        for (const auto& f : files) {
            state.PauseTiming();
            doc.GetSequence().Clear();
            state.ResumeTiming();
            if (midi::ReadMidiData(doc.GetSequence(), f).status != midi::SmfReadReport::Status::kRead)
                state.SkipWithError("read failed");
        }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["B/note-event"] = first.bytesPerNoteEvent;
    state.counters["first-read-MB/s"] = first.megabytesPerSecond;
}
BENCHMARK(BM_ReadCorpus)->Unit(benchmark::kMillisecond);

void BM_WriteSmf(benchmark::State& state) {
    midi::CMidDoc doc;
    midi::ReadMidiData(doc.GetSequence(), denseFile());
    std::size_t written = 0;
    for (auto _ : state) {
        const std::vector<std::uint8_t> bytes = midi::WriteMidiData(doc.GetSequence(), midi::kSmfFormat1);
        written = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
    state.counters["MB"] = static_cast<double>(written) / 1e6;
}
BENCHMARK(BM_WriteSmf)->Unit(benchmark::kMillisecond);

}  // namespace
