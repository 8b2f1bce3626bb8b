// Standard MIDI files written from a score: the score's MIDI as the program plays it, through the
// score's linked MIDI document, repeats unfolded.
//   --format 0|1      the file's format (default 1: a track per staff)
//   --page-order 1    the notes as printed, repeats and jumps not unfolded
#include "conversion/midi_link/midi_link_table.h"
#include "conversion/score_to_midi/midi_creation.h"
#include "convert_formats.h"
#include "midi/document/mid_doc.h"
#include "midi/smf/smf_writer.h"

namespace convert {
namespace {

void writeMidiFile(Score& score, const std::filesystem::path& out, const Options& options) {
    store::ScoreHeader* header = score.header.get();
    const long format = options.integer("format", 1, 0, 1);
    conversion::MidiCreationResult made;
    if (!conversion::FindLinkedMidiDoc(score.ctx, header) && !conversion::CreateLinkedMidiDoc(header, score.ctx))
        throw ConvertError(out.string() + ": no MIDI document can be made for the score");
    if (!conversion::CreateMidiOfScore(*score.ctx, &made)) throw ConvertError(out.string() + ": the score gives no MIDI");
    // The corpus's ground truth lists the notes as printed: repeats and jumps not unfolded.
    if (options.has("page-order") && options.integer("page-order", 1, 0, 1) == 1)
        conversion::PlayInPageOrder(*score.ctx);
    midi::CMidDoc* doc = conversion::FindLinkedMidiDoc(score.ctx, header);
    const int type = format == 0 ? midi::kSmfFormat0 : midi::kSmfFormat1;
    const bool written = midi::WriteMidiFile(doc->GetSequence(), out, type) != 0;
    conversion::RemoveLinkedMidiDoc(header);
    if (!written) throw ConvertError(out.string() + ": the MIDI file could not be written");
}

const bool kRegistered = registerWriter({{"mid", "midi"}, {"format", "page-order"}, writeMidiFile});

}  // namespace
}  // namespace convert
