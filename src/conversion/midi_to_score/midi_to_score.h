// The MIDI-to-score conversion as one call: a MIDI document and the options in, a laid-out score
// in the engine out. Runs the note stages for every staff, checks the layout limits, builds the
// score and writes it, reporting progress and honouring a cancel. On any failure the engine's
// score must be discarded by the caller; the result says why in the program's own words.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "conversion/midi_to_score/conversion_options.h"
#include "conversion/midi_to_score/conversion_progress.h"
#include "conversion/midi_to_score/score_geometry.h"
#include "conversion/midi_to_score/score_writer.h"

namespace midi {
class CMidDoc;
}
namespace model {
class ScoreModel;
}

namespace conversion::midi_to_score {

enum class ConversionStatus {
    Converted,
    NothingToConvert,   // no note outside the drum channel
    TooManyStaves,
    TooManyPages,       // the user may choose a lower density and try again
    SingleVoiceOnMultiChannelTrack,
    Cancelled,
    Failed,             // the score could not be built
};

struct ConversionResult {
    ConversionStatus status = ConversionStatus::Failed;
    ScoreGeometry geometry;
    ScoreWriteReport report;
    int staves = 0;
    int measures = 0;
    explicit operator bool() const { return status == ConversionStatus::Converted; }
};

// The message a user sees for a status (empty for Converted and Cancelled).
std::string conversionMessage(ConversionStatus status);

// Microseconds per quarter note as whole beats per minute, rounded; 120 for 0.
int tempoBpmOf(std::int32_t microsecondsPerQuarter);

// The largest systems-per-page choice the options dialog offers for the document after "Auto"
// (0: "Auto" alone); kNothingToOffer when it has no staff to convert.
inline constexpr int kNothingToOffer = -1;
int maxSystemsPerPage(const midi::CMidDoc& doc, bool byChannel);

// Whether a MIDI file's notes reach so far that its score takes more than kMaxConvertedPages
// pages in the densest layout the options offer (32 systems of 6 measures a page), told from the
// file's bytes: such a file is refused before reading it costs memory in proportion to its events.
// False whenever that cannot be told for certain. `measures`, when given, takes the fewest
// measures the notes need.
bool ExceedsPagesCertainly(std::span<const std::uint8_t> file, std::int64_t* measures = nullptr);

// Converts the document into the engine's empty score, titled `title`.
ConversionResult convertMidiToScore(midi::CMidDoc& doc, const MidiToScoreOptions& options, model::ScoreModel& engine,
                                    const std::string& title, ConversionProgress* progress = nullptr);

}  // namespace conversion::midi_to_score
