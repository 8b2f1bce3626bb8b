// Note spans: the notes, rests and bar-line markers of one voice while a track becomes notation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace conversion::midi_to_score {

// Kind bits of a span.
constexpr std::uint32_t kSpanBarLine = 0x1;
constexpr std::uint32_t kSpanNote = 0x2;
constexpr std::uint32_t kSpanRest = 0x4;

// Stem bits of a note span.
constexpr std::uint32_t kStemUp = 0x8;
constexpr std::uint32_t kStemDown = 0x4;
constexpr std::uint32_t kStemBeamed = 0x2;
constexpr std::uint32_t kStemFlagged = 0x1;

constexpr std::uint32_t kTiedToNext = 0x40;
// Velocity of the later piece of a note cut in two: it is not struck again, so it carries no accent.
constexpr std::uint8_t kSplitVelocity = 85;

struct NoteSpan {
    int voice = -1;
    int measure = 0;
    std::uint32_t kind = kSpanNote;
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;
    int beamsLeft = 0;
    int beamsRight = 0;
    // One line a verse: the syllable end code (kLyric*), then the text.
    std::vector<std::string> lyricLines;
    std::int32_t start = -1;
    std::int32_t end = -1;
    // 2 whole, 3 half, 4 quarter, ...; negative for a further note of the chord before it.
    int valueCode = 0;
    int dots = 0;
    std::uint32_t stemFlags = 0;
    bool triplet = false;
    std::uint32_t tieFlags = 0;
    int slot = 0;  // channel slot of the note

    bool isNote() const { return (kind & kSpanNote) != 0; }
    bool isRest() const { return (kind & kSpanRest) != 0; }
    bool isBarLine() const { return (kind & kSpanBarLine) != 0; }
    std::int32_t length() const { return end - start; }
};

using SpanList = std::vector<NoteSpan>;

// Cuts `note` at `tick`: the note ends there tied to the returned piece, which sounds on without
// being struck again and carries the note's own ties onward.
inline NoteSpan cutTied(NoteSpan& note, std::int32_t tick) {
    NoteSpan piece = note;
    piece.start = tick;
    piece.velocity = kSplitVelocity;
    piece.lyricLines.clear();
    note.end = tick;
    note.tieFlags |= kTiedToNext;
    return piece;
}

constexpr int kMaxVoices = 4;

// Syllable end codes of lyric lines, as score texts store them.
constexpr char kLyricEndsWord = 13;
constexpr char kLyricContinues = 14;
constexpr char kLyricExtends = 15;
constexpr int kMaxLyricLines = 8;

// One voice of a staff: its spans in order and what the voice assignment tracks about it.
struct ConversionVoice {
    SpanList spans;
    std::int32_t chordStart = 0;
    std::int32_t busyUntil = 0;  // end of the last chord given to the voice
    std::int32_t lastEnd = 0;
    int highestKey = 0;
    int lowestKey = 255;
    int index = 0;
};

// One measure of the MIDI document's measure map.
struct MeasureSpan {
    std::int32_t start = 0;
    std::int32_t end = 0;
    int numerator = 4;
    int denominator = 4;
    int key = 0;  // sharps (positive) or flats (negative) in effect
};

enum class NoteEndMode { NoteOffs = 1, Lengths = 2 };
enum class LengthAdjust { Shorten = 0, Lengthen = 1, Justify = 2 };

// Timing values and options the note stages read.
struct ConversionTiming {
    std::int32_t ticksPerWhole = 384;  // W
    std::int32_t durationGrid = 24;    // D: ticks per duration grid step (W / durationDivisor)
    std::int32_t noteOnGrid = 24;      // N: ticks per note-on grid step (used with tuplets only)
    // The grids as steps of a whole note: quantising puts step k at k * W / divisor rounded, so
    // a division that is no multiple of the grid (90 ticks a quarter) does not drift off it.
    int durationDivisor = 16;
    int noteOnDivisor = 16;
    NoteEndMode endMode = NoteEndMode::NoteOffs;
    LengthAdjust lengthAdjust = LengthAdjust::Justify;
    bool tuplets = false;
    bool divideByBeats = false;
    bool smoothVoices = false;
    bool singleVoice = false;
    bool splitOverlappingChords = false;  // share one chord over two voices when all are free
    int voiceCount = 2;                   // V, 1..4

    // Sets both grids from their divisors of a whole note.
    void setGrids(int noteOnDivisorOfWhole, int durationDivisorOfWhole);
};

// "n 0-96 k60 v100 c4. t" one span a line, for goldens and failures.
std::string dump(const SpanList& spans);
std::string dump(const NoteSpan& span);

}  // namespace conversion::midi_to_score
