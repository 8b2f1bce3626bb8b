/*
 * Keeps the note-on and duration grids of a conversion consistent and turns the finished options
 * into timing values. A change to one grid goes through its choose function, which moves the other
 * grid if the two no longer fit. The grids are compared by index, not by divisor.
 */
#include "conversion/midi_to_score/conversion_options.h"

#include <algorithm>

namespace conversion::midi_to_score {
namespace {

// From index 4 on, plain and triplet grids alternate, so one step up or down changes the kind.
constexpr int kDivisors[kGridCount] = {128, 1, 2, 4, 8, 24, 16, 48, 32, 96};

int clampGrid(int index) { return std::clamp(index, 0, kGridCount - 1); }

}  // namespace

int gridDivisor(int index) { return kDivisors[clampGrid(index)]; }

bool isTripletGrid(int index) { return index == 5 || index == 7 || index == 9; }

void chooseNone(MidiToScoreOptions& o, bool none) {
    o.none = none;
    o.noteOnGrid = o.durationGrid = none ? kGridNone : kGridDefault;
    o.tuplets = false;
}

// Choosing 5 while the duration grid is 2 moves that to 3, which is still plain. The note-on grid
// then drops to max(4, 3) = 4, and the second round finds both plain and returns.
void chooseNoteOnGrid(MidiToScoreOptions& o, int index) {
    // Each change may move the other grid once; the kinds agree after at most two rounds.
    for (int round = 0; round < 4; ++round) {
        const int n = clampGrid(index);
        o.noteOnGrid = n;
        if (n == kGridNone) return chooseNone(o, true);
        o.none = false;
        o.tuplets = isTripletGrid(n);
        int d = o.durationGrid;
        if (isTripletGrid(n) && !isTripletGrid(d)) d = std::min(n, d + 1);
        else if (!isTripletGrid(n) && isTripletGrid(d)) d = std::min(n, d - 1);
        else if (n < d) d = n;
        if (d == o.durationGrid) return;
        o.durationGrid = d;
        o.tuplets = isTripletGrid(d);
        int nn = n;
        if (isTripletGrid(n) && !isTripletGrid(d)) nn = std::max(n - 1, d);
        else if (!isTripletGrid(n) && isTripletGrid(d)) nn = std::max(n + 1, d);
        else if (d > n) nn = d;
        if (nn == n) return;
        index = nn;
    }
}

void chooseDurationGrid(MidiToScoreOptions& o, int index) {
    const int d = clampGrid(index);
    if (d == kGridNone) return chooseNone(o, true);
    o.durationGrid = d;
    o.none = false;
    o.tuplets = isTripletGrid(d);
    const int n = o.noteOnGrid;
    int nn = n;
    if (isTripletGrid(n) && !isTripletGrid(d)) nn = std::max(n - 1, d);
    else if (!isTripletGrid(n) && isTripletGrid(d)) nn = std::max(n + 1, d);
    else if (d > n) nn = d;
    // Here nn is of the same kind as d and not below it, so the call leaves the chosen duration
    // grid alone. Choosing 7 with the note-on grid at 6 gives 7 for both.
    if (nn != n) chooseNoteOnGrid(o, nn);
}

ConversionTiming timingFor(const MidiToScoreOptions& o, std::int32_t ticksPerWhole) {
    ConversionTiming t;
    t.ticksPerWhole = std::max(1, ticksPerWhole);
    t.setGrids(gridDivisor(o.noteOnGrid), gridDivisor(o.durationGrid));
    t.tuplets = o.tuplets;
    t.endMode = o.endMode;
    t.lengthAdjust = o.lengthAdjust;
    t.divideByBeats = o.divideByBeats;
    t.smoothVoices = o.smoothVoices;
    t.voiceCount = std::clamp(o.maxVoices, 1, kMaxVoices);
    // Taken from the clamped count, so a maxVoices of 0 also means a single voice.
    t.singleVoice = t.voiceCount == 1;
    return t;
}

}  // namespace conversion::midi_to_score
