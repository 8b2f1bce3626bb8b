// The stages that turn the notes of one track into the voices of one staff, in the order the
// conversion runs them: sort, quantise, split chords, sort, choose the clef, assign voices, insert
// bar-line markers (cutting notes into tied pieces), spell rhythms. Each is a plain function of
// the spans and the timing values.
#pragma once

#include <array>
#include <span>

#include "conversion/midi_to_score/note_span.h"

namespace conversion::midi_to_score {

// Orders spans with equal start by key, highest first; starts keep their order.
void sortChordsByKey(SpanList& spans);

// Moves note starts and ends onto the grids; markers and rests are left alone. A note the grids
// would leave without length keeps a step of the length grid (less when the next note of its key
// starts sooner); only notes that had no length stay without.
void quantiseSpans(SpanList& spans, const ConversionTiming& timing);

// One staff sounds on one channel, where a key sounds once at a time: of two notes of one key
// that overlap once quantised, the earlier ends where the later starts, and two that start
// together are one note lasting as long as the longer. Answers how many notes were merged so.
int settleSameKeyOverlaps(SpanList& spans);

// Cuts the notes of a chord that outlast its shortest note (or the next start) into tied pieces,
// so every chord has one end. The pieces follow the chord; sort again afterwards.
void splitChordsSingleVoice(SpanList& spans);
// The same, but only as far as needed for the chord's notes to fit `voiceCount` voices.
void splitChordsForVoices(SpanList& spans, int voiceCount);

enum class Clef { Treble = 1, Bass = 2 };
// Treble when the average key is strictly nearer to 70 than to 50.
Clef chooseClef(const SpanList& spans);

struct VoiceAssignment {
    int highestVoice = -1;
};
using Voices = std::array<ConversionVoice, kMaxVoices>;
VoiceAssignment assignVoices(const SpanList& spans, Voices& voices, const ConversionTiming& timing);

// Cuts `noteIndex` of `list` at `tick` into a tied note and a new piece, inserted in start order.
void splitNoteAt(SpanList& list, std::size_t noteIndex, int voice, int measure, std::int32_t tick);

// Puts a bar-line marker at each measure start of the first `voiceCount` voices, cuts notes at
// bar lines (and at beats with divide by beats), and closes with a marker over one more measure.
void insertMeasureMarkers(Voices& voices, int voiceCount, std::span<const MeasureSpan> measures,
                          const ConversionTiming& timing);

// Rebalances the first `count` voices measure by measure: the upper part into voice 0, chords
// shared with a voice resting under them. Runs on marked voices, before rhythm spelling.
void smoothVoices(Voices& voices, int count);

// Sets value code, dots and triplet flag of a note or rest from its length; returns the ticks the
// spelled value leaves uncovered (0 when it covers all).
std::int32_t noteValueOfSpan(NoteSpan& span, const ConversionTiming& timing);

// Fills gaps with rests, spells every note and rest and cuts what one value cannot hold into tied
// pieces, measure by measure.
void spellRhythms(Voices& voices, int voiceCount, std::span<const MeasureSpan> measures,
                  const ConversionTiming& timing);

// Beams the notes shorter than a quarter of one voice's measure `measureIndex`.
void beamMeasure(std::span<NoteSpan> spans, const MeasureSpan& measure, int measureIndex, const ConversionTiming& timing);

// The stems of a measure that one voice fills alone (its spans): a lone stem turns down when its
// key is above the middle line's, a beamed run when its notes' average key is.
void setSingleVoiceStems(std::span<NoteSpan> spans, Clef clef);

}  // namespace conversion::midi_to_score
