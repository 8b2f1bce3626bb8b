// smf-dump FILE [--rewrite OUT]: prints a MIDI file's tracks and events as text, with what the
// reader found damaged or odd, and with --rewrite writes it back through the reader and writer
// (same format; RIFF MIDI stays RIFF).
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "midi/document/mid_doc.h"
#include "midi/smf/smf_dump.h"
#include "midi/smf/smf_reader.h"
#include "midi/smf/smf_writer.h"
#include "platform/file_reading.h"
#include "platform/temp_files.h"

namespace {

int notMidi(const char* input) {
    std::fprintf(stderr, "smf-dump: %s is not a MIDI file\n", input);
    return 1;
}

void printLog(const midi::SmfReadReport& report) {
    for (const std::string& d : report.log.damage) std::cout << "damage: " << d << '\n';
    for (const std::string& n : report.log.notes) std::cout << "note: " << n << '\n';
}

int rewrite(midi::CMidDoc& doc, const midi::SmfReadReport& report, const char* output) {
    const int type = (report.format >= 1 ? midi::kSmfFormat1 : midi::kSmfFormat0) + (report.riff ? 2 : 0);
    std::string error;
    try {
        const std::vector<std::uint8_t> written = midi::WriteMidiData(doc.GetSequence(), type);
        if (!platform::writeFileAtomically(output, written, &error)) {
            std::fprintf(stderr, "smf-dump: cannot write %s: %s\n", output, error.c_str());
            return 1;
        }
    } catch (const midi::SmfWriteError& e) {
        std::fprintf(stderr, "smf-dump: cannot write %s: %s\n", output, e.what());
        return 1;
    }
    return report.isDamaged() ? 3 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* input = nullptr;
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rewrite") == 0 && i + 1 < argc) output = argv[++i];
        else if (!input && argv[i][0] != '-') input = argv[i];
        else input = nullptr, i = argc;
    }
    if (!input) {
        std::fprintf(stderr, "usage: smf-dump FILE [--rewrite OUT]\n");
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (const platform::FileLoadError failed = midi::LoadMidiFileBytes(input, bytes, &error);
        failed != platform::FileLoadError::kNone) {
        std::fprintf(stderr, "smf-dump: cannot open %s: %s (%s)\n", input, platform::fileLoadMessage(failed), error.c_str());
        return 1;
    }

    midi::CMidDoc doc;
    doc.SetAllowOverlappingNotes(true);  // show the file's notes as they are
    std::ios::sync_with_stdio(false);
    if (output) {
        // The rewrite needs the whole sequence.
        const midi::SmfReadReport report = midi::ReadMidiData(doc.GetSequence(), bytes);
        if (report.status == midi::SmfReadReport::Status::kNotMidi) return notMidi(input);
        printLog(report);
        midi::dumpSequence(doc.GetSequence(), std::cout);
        std::cout.flush();
        return rewrite(doc, report, output);
    }
    // The dump streams: one track is held at a time. What the reader found is printed first, so
    // the file is read twice, the first time only for that.
    const auto dropTrack = [](midi::CMidiSequence& sequence, int track) { sequence.EmptyTrack(track); };
    const midi::SmfReadReport report =
        midi::ReadMidiData(doc.GetSequence(), bytes, midi::SmfTrackStorage::kFileRun, dropTrack);
    if (report.status == midi::SmfReadReport::Status::kNotMidi) return notMidi(input);
    printLog(report);
    bool headed = false;
    midi::ReadMidiData(doc.GetSequence(), bytes, midi::SmfTrackStorage::kFileRun,
                       [&headed](midi::CMidiSequence& sequence, int track) {
                           if (!std::exchange(headed, true)) midi::dumpSequenceHeader(sequence, std::cout);
                           midi::dumpTrack(sequence, track, std::cout);
                           sequence.EmptyTrack(track);
                       });
    if (!headed) midi::dumpSequenceHeader(doc.GetSequence(), std::cout);
    std::cout.flush();
    return report.isDamaged() ? 3 : 0;
}
