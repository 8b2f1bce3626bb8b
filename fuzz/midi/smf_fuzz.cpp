// Feeds arbitrary bytes to the Standard MIDI File reader (plain and RIFF), builds the lyric lines,
// then writes what was read (the writer walks it with the play cursor) and reads that back: what
// the writer makes must read without damage.
#include <cstddef>
#include <cstdint>
#include <span>

#include "midi/document/mid_doc.h"
#include "midi/smf/smf_reader.h"
#include "midi/smf/smf_writer.h"

namespace {

// Event lists hold their events' addresses packed, out of the leak checker's sight: what an input
// read must go before the next input, or the last input's events are reported as leaks at exit.
struct ClearedAfterRun {
    midi::CMidDoc* doc;
    midi::CMidDoc* copy;
    ~ClearedAfterRun() {
        for (midi::CMidDoc* d : {copy, doc}) {
            midi::SetCurrentMidiDoc(d);
            d->GetSequence().Clear();
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static midi::CMidDoc* const doc = new midi::CMidDoc;
    static midi::CMidDoc* const copy = new midi::CMidDoc;
    const ClearedAfterRun cleared{doc, copy};
    const std::span<const std::uint8_t> bytes(data, size);
    doc->SetAllowOverlappingNotes(size > 0 && (data[size - 1] & 1));

    const midi::SmfReadReport report = midi::ReadMidiData(doc->GetSequence(), bytes);
    if (report.status != midi::SmfReadReport::Status::kRead) return 0;
    doc->BuildLyricLines();
    try {
        const auto written = midi::WriteMidiData(doc->GetSequence(), report.format == 0 ? midi::kRmidFormat0
                                                                                        : midi::kSmfFormat1);
        if (midi::ReadMidiData(copy->GetSequence(), written).isDamaged()) __builtin_trap();
    } catch (const midi::SmfWriteError&) {
        // Too long for a file: refused with a message, never written half.
    }
    return 0;
}
