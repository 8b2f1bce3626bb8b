// MIDI files read into a new score: the conversion of the "Convert MIDI to ENF" command, its
// dialog's options given as flags.
//   convert IN.mid OUT.enf [--voices 1-4] [--note-on-grid G] [--duration-grid G] [--ends offs|durations]
//                          [--lengths shorten|lengthen|justify] [--by-channel yes|no]
//                          [--divide-by-beats yes|no] [--smooth-voices yes|no]
//                          [--measures-per-system 0-6] [--systems-per-page 0-32]
// A grid is one of 1/1 1/2 1/4 1/8 1/8t 1/16 1/16t 1/32 1/32t, or none.
//
// Standard MIDI files written from a score: the score's MIDI as the program plays it, through the
// score's linked MIDI document, repeats unfolded.
//   --format 0|1      the file's format (default 1: a track per staff)
//   --page-order 1    the notes as printed, repeats and jumps not unfolded; a pick-up and the two
//                     parts of a measure split by a bar line last as long as their notes
//   --lock-to-time-signature yes|no   the playback option: every measure with notes lasts its time
//                     signature (yes), or as long as its notes in whole beats (no); default yes,
//                     but no with --page-order 1, where a pick-up measure lasts as printed
//
// The program opens MIDI files as MIDI documents (File > Open), and a score document's Save As
// writes the score's linked MIDI document as format 0 or 1.
#include <cctype>
#include <cstdio>

#include "conversion/midi_link/midi_link_table.h"
#include "conversion/midi_to_score/midi_to_score.h"
#include "conversion/score_to_midi/midi_creation.h"
#include "conversion/score_to_midi/playback_options.h"
#include "document/formats/standard_formats.h"
#include "document/score_document.h"
#include "framework/doc_template.h"
#include "midi/document/mid_doc.h"
#include "midi/smf/smf_reader.h"
#include "midi/smf/smf_writer.h"
#include "model/score_model.h"
#include "platform/file_names.h"
#include "platform/file_reading.h"
#include "store/score_tree.h"

namespace document::formats {
namespace {

namespace m2s = conversion::midi_to_score;

// The dialog's grid choices by index.
constexpr const char* kGridNames[m2s::kGridCount] = {"none", "1/1",  "1/2",   "1/4",  "1/8",
                                                     "1/8t", "1/16", "1/16t", "1/32", "1/32t"};

int gridIndex(const FormatOptions& options, const std::string& name, int fallback) {
    if (!options.has(name)) return fallback;
    std::string value = options.text(name, "");
    for (char& c : value) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (value == "1/128") value = "none";
    for (int i = 0; i < m2s::kGridCount; ++i)
        if (value == kGridNames[i]) return i;
    throw FormatError("--" + name + " takes none, 1/1, 1/2, 1/4, 1/8, 1/8t, 1/16, 1/16t, 1/32 or 1/32t");
}

bool yesNo(const FormatOptions& options, const std::string& name, bool fallback) {
    const std::string v = options.text(name, fallback ? "yes" : "no");
    if (v == "yes" || v == "1" || v == "on") return true;
    if (v == "no" || v == "0" || v == "off") return false;
    throw FormatError("--" + name + " takes yes or no");
}

m2s::MidiToScoreOptions optionsFrom(const FormatOptions& o, bool singleTrack, int maxSystems) {
    m2s::MidiToScoreOptions opt;
    opt.smoothVoices = yesNo(o, "smooth-voices", true);
    opt.divideByBeats = yesNo(o, "divide-by-beats", true);
    opt.byChannel = singleTrack && yesNo(o, "by-channel", true);
    opt.maxVoices = int(o.integer("voices", 2, 1, m2s::kMaxVoices));
    const std::string ends = o.text("ends", "offs");
    if (ends == "offs") opt.endMode = m2s::NoteEndMode::NoteOffs;
    else if (ends == "durations") opt.endMode = m2s::NoteEndMode::Lengths;
    else throw FormatError("--ends takes offs or durations");
    const std::string lengths = o.text("lengths", "justify");
    if (lengths == "shorten") opt.lengthAdjust = m2s::LengthAdjust::Shorten;
    else if (lengths == "lengthen") opt.lengthAdjust = m2s::LengthAdjust::Lengthen;
    else if (lengths == "justify") opt.lengthAdjust = m2s::LengthAdjust::Justify;
    else throw FormatError("--lengths takes shorten, lengthen or justify");
    // The grids couple as the dialog couples them: the duration grid first, then the note-on
    // grid, so an explicit note-on grid wins.
    const int duration = gridIndex(o, "duration-grid", m2s::kGridDefault);
    const int noteOn = gridIndex(o, "note-on-grid", o.has("duration-grid") ? duration : m2s::kGridDefault);
    if (duration == m2s::kGridNone || noteOn == m2s::kGridNone) {
        m2s::chooseNone(opt, true);
    } else {
        m2s::chooseDurationGrid(opt, duration);
        m2s::chooseNoteOnGrid(opt, noteOn);
    }
    opt.measuresPerSystem = int(o.integer("measures-per-system", 0, 0, 6));
    opt.systemsPerPage = int(o.integer("systems-per-page", 0, 0, std::max(0, maxSystems)));
    return opt;
}

ScoreFile readMidi(const std::filesystem::path& in, const FormatOptions& options) {
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (const platform::FileLoadError failed = midi::LoadMidiFileBytes(in, bytes, &error);
        failed != platform::FileLoadError::kNone)
        throw FormatError(in.string() + ": " + platform::fileLoadMessage(failed) + " (" + error + ")");
    // A file whose notes no layout fits in the pages is refused before its events are made.
    if (std::int64_t measures = 0; m2s::ExceedsPagesCertainly(bytes, &measures))
        throw FormatError(in.string() + ": its notes run over " + std::to_string(measures) +
                           " measures or more, which no layout fits in " + std::to_string(m2s::kMaxConvertedPages) +
                           " pages");
    // The bytes already loaded are read once; damage is told but what was read is converted.
    midi::CMidDoc doc;
    const midi::SmfReadReport read = midi::ReadMidiData(doc.GetSequence(), bytes);
    if (read.status != midi::SmfReadReport::Status::kRead) throw FormatError(in.string() + ": not a MIDI file");
    for (const std::string& damage : read.log.damage)
        std::fprintf(stderr, "%s: damaged: %s\n", in.string().c_str(), damage.c_str());
    doc.AfterLoad();

    const midi::CMidiSequence& seq = doc.GetSequence();
    const bool singleTrack = seq.FirstTrackIndex() != midi::kNoTrack && seq.NextTrackIndex(seq.FirstTrackIndex()) == midi::kNoTrack;
    const bool byChannel = singleTrack && yesNo(options, "by-channel", true);
    const int maxSystems = m2s::maxSystemsPerPage(doc, byChannel);
    if (maxSystems == m2s::kNothingToOffer) throw FormatError(in.string() + ": " + m2s::conversionMessage(m2s::ConversionStatus::NothingToConvert));
    const m2s::MidiToScoreOptions opt = optionsFrom(options, singleTrack, maxSystems);

    ScoreFile score = newScoreFile();
    model::ScoreModel engine(score.header.get(), score.ctx);
    const m2s::ConversionResult result = m2s::convertMidiToScore(doc, opt, engine, in.stem().string());
    if (!result) {
        std::string why = m2s::conversionMessage(result.status);
        while (!why.empty() && why.back() == '\n') why.pop_back();
        throw FormatError(in.string() + ": " + why);
    }
    std::fprintf(stderr, "%s: %d staves, %d measures, %d pages; %d notes, %d rests; %d notes of the file not placed\n",
                 in.string().c_str(), result.staves, result.measures, result.geometry.pageCount,
                 result.report.notesWritten, result.report.restsWritten, result.report.notesNotPlaced);
    score.ctx = engine.GetContext();
    return score;
}


void writeMidiFile(ScoreFile& score, const std::filesystem::path& out, const FormatOptions& options) {
    store::ScoreHeader* header = score.header.get();
    const long format = options.integer("format", 1, 0, 1);
    conversion::MidiCreationResult made;
    if (!conversion::FindLinkedMidiDoc(score.ctx, header) && !conversion::CreateLinkedMidiDoc(header, score.ctx))
        throw FormatError(out.string() + ": no MIDI document can be made for the score");
    // A MIDI file holds the notes as written: ornaments and articulations are left to playback,
    // as when the program saves a score as MIDI.
    const bool pageOrder = options.has("page-order") && options.integer("page-order", 1, 0, 1) == 1;
    int createdMidi = 0;
    {
        // The playback options are the program's own: set for this write, put back however it ends.
        struct WriteOptions {
            bool lockWas = conversion::GetPlaybackOptions().lockToTimeSignature;
            WriteOptions(bool lock, bool pageOrder) {
                conversion::SetLockToTimeSignature(lock, nullptr);
                conversion::SetRemoveArticulations(true);
                conversion::SetSplitMeasuresAsPrinted(pageOrder);
            }
            WriteOptions(const WriteOptions&) = delete;
            WriteOptions& operator=(const WriteOptions&) = delete;
            ~WriteOptions() {
                conversion::SetSplitMeasuresAsPrinted(false);
                conversion::SetRemoveArticulations(false);
                conversion::SetLockToTimeSignature(lockWas, nullptr);
            }
        } set(yesNo(options, "lock-to-time-signature", !pageOrder), pageOrder);
        createdMidi = conversion::CreateMidiOfScore(*score.ctx, &made);
    }
    if (!createdMidi) throw FormatError(out.string() + ": the score gives no MIDI");
    // The corpus's ground truth lists the notes as printed: repeats and jumps not unfolded.
    if (pageOrder) conversion::PlayInPageOrder(*score.ctx);
    midi::CMidDoc* doc = conversion::FindLinkedMidiDoc(score.ctx, header);
    const int type = format == 0 ? midi::kSmfFormat0 : midi::kSmfFormat1;
    const bool written = midi::WriteMidiFile(doc->GetSequence(), out, type) != 0;
    conversion::RemoveLinkedMidiDoc(header);
    if (!written) throw FormatError(out.string() + ": the MIDI file could not be written");
}

// Save As of a score document: its linked MIDI document as a MIDI file of format 0 or 1, the
// notes as written for notation programs or as played, as the user answers. An export: the
// document keeps its path and its modified flag.
bool saveLinkedMidi(CEMFDoc& doc, const QString& path, const FormatOptions& options) {
    const int type = options.integer("format", 1, 0, 1) == 0 ? midi::kSmfFormat0 : midi::kSmfFormat1;
    writeLinkedMidi(doc, path, type, !doc.AskMidiForNotation());
    return false;
}

}  // namespace

bool writeLinkedMidi(CEMFDoc& doc, const QString& path, int fileType, bool asPlayed) {
    store::ScoreContext* ctx = doc.scoreModel() ? doc.scoreModel()->GetContext() : nullptr;
    return conversion::SaveLinkedMidiFile(doc.scoreHeader(), ctx, platform::fileNameBytes(path), fileType, asPlayed) != 0;
}

FileFormat midiFormat() {
    FileFormat f;
    f.name = "MIDI";
    f.extensions = {"mid", "midi", "kar", "rmi"};
    f.open = {{QStringLiteral("MIDI Files"), {"rmi", "mid"}, framework::kMidiKind}};
    f.saveAs = {{QStringLiteral("MIDI Format 0 (*.mid)"), {{"format", "0"}}},
                {QStringLiteral("MIDI Format 1 (*.mid)"), {{"format", "1"}}}};
    f.save = saveLinkedMidi;
    f.readOptions = {"voices", "note-on-grid", "duration-grid", "ends", "lengths", "by-channel", "divide-by-beats",
                     "smooth-voices", "measures-per-system", "systems-per-page"};
    f.read = readMidi;
    f.writtenExtensions = {"mid", "midi"};
    f.writeOptions = {"format", "page-order", "lock-to-time-signature"};
    f.write = writeMidiFile;
    f.writeNeedsFonts = false;
    return f;
}

}  // namespace document::formats
