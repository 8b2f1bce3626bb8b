// convert IN OUT [--name value ...]
//
// Reads IN and writes OUT, each in the format its extension names. Options belong to the formats
// (`--page N`, `--zoom PERCENT`, ...); an option neither format takes is refused. Exit status 0 on
// success, 1 when reading or writing fails, 2 on bad arguments.
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <string>

#include "document/formats/standard_formats.h"
#include "platform/app_settings.h"
#include "platform/settings.h"
#include "platform/tool_start.h"

namespace {

std::string joined(const std::vector<std::string>& items) {
    std::string s;
    for (const std::string& item : items) s += (s.empty() ? "" : " ") + item;
    return s;
}

int usage(const document::FileFormats& formats) {
    std::fprintf(stderr, "usage: convert IN OUT [--option value ...]\n  reads: %s\n  writes: %s\n",
                 joined(formats.readerExtensions()).c_str(), joined(formats.writerExtensions()).c_str());
    // A page read into MIDI is the score view's playback of that page; the corpus's ground truth
    // lists the notes as printed, hence --page-order.
    std::fprintf(stderr,
                 "  recognition against the public corpus, page by page and scored: bench/recognition/corpus_bench.py\n"
                 "    (convert PAGE OUT.mid --page-order 1 [--rotate 90], then omr-corpus/tools/score-omr.py)\n");
    return 2;
}

// The heap grows once by a reserve that huge pages back where the system allows them: a page's
// buffers are then faulted in 2 MiB at a time instead of 4 KiB. Only touched memory is used.
void reserveHeap() {
    constexpr std::size_t kBlock = 30 << 20, kPad = 32 << 20;
    mallopt(M_TOP_PAD, int(kPad));
    void* block = std::malloc(kBlock);
    if (!block) return;
    const std::uintptr_t page = std::uintptr_t(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (std::uintptr_t(block) + page - 1) & ~(page - 1);
    const std::uintptr_t to = std::uintptr_t(sbrk(0));
    std::free(block);
    // Only when the block came from the heap's new end (not from a separate mapping).
    if (to > from && to - from <= kBlock + kPad + (1 << 20))
        madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace

int main(int argc, char** argv) {
    const document::FileFormats formats = document::formats::standardFormats();
    const auto usage = [&formats] { return ::usage(formats); };
    std::vector<std::string> files;
    document::FormatOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return usage();
        if (arg == "--") {
            for (++i; i < argc; ++i) files.push_back(argv[i]);
        } else if (arg.rfind("--", 0) == 0 && arg.size() > 2) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "convert: %s needs a value\n", arg.c_str());
                return 2;
            }
            options.set(arg.substr(2), argv[++i]);
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) return usage();

    const std::filesystem::path in = files[0], out = files[1];
    const document::FileFormat* reader = formats.reader(document::extensionOf(in));
    const document::FileFormat* writer = formats.writer(document::extensionOf(out));
    if (!reader) {
        std::fprintf(stderr, "convert: cannot read files of type '.%s'\n", document::extensionOf(in).c_str());
        return usage();
    }
    if (!writer) {
        std::fprintf(stderr, "convert: cannot write files of type '.%s'\n", document::extensionOf(out).c_str());
        return usage();
    }
    for (const std::string& name : options.names()) {
        auto takes = [&](const std::vector<std::string>& list) {
            return std::find(list.begin(), list.end(), name) != list.end();
        };
        if (!takes(reader->readOptions) && !takes(writer->writeOptions)) {
            std::fprintf(stderr, "convert: option --%s does not apply to these formats\n", name.c_str());
            return 2;
        }
    }
    // A conversion is one short run whose stages free large buffers that the next stage allocates
    // again: kept in the heap rather than given back to the system, they are reused instead of being
    // faulted in afresh, and the recognition's worker thread shares the one heap.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    reserveHeap();
    // Fonts and painting need a Gui application; no window is ever shown. It is made only once
    // the command line holds, so that a usage error costs no platform set-up, and only when a
    // format measures text or draws: a page read into MIDI starts no platform plug-in.
    platform::quietToolMessages();
    std::optional<QCoreApplication> core;
    std::optional<QGuiApplication> gui;
    if (reader->readNeedsFonts || writer->writeNeedsFonts) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        gui.emplace(argc, argv);
    } else {
        core.emplace(argc, argv);
    }
    // Scores made here carry the program's factory defaults for new symbols (playback amounts of
    // marks, drawing options), never one user's settings.
    platform::ResourceDefaults().Load(platform::EnfDocumentSettings::kSettingId,
                                      platform::programSettings().enfDocument.bytes());
    const auto run = [&]() -> int {
        try {
            document::ScoreFile score = reader->read(in, options);
            writer->write(score, out, options);
        } catch (const document::FormatError& e) {
            std::fprintf(stderr, "convert: %s\n", e.what());
            return 1;
        } catch (const std::filesystem::filesystem_error& e) {
            std::fprintf(stderr, "convert: %s: %s\n", e.path1().c_str(), e.code().message().c_str());
            return 1;
        } catch (const std::bad_alloc&) {
            std::fprintf(stderr, "convert: not enough memory\n");
            return 1;
        }
        return 0;
    };
    // The output is written and closed here; only memory and Qt remain to be torn down.
    return platform::endTool(run());
}
