// Key signatures read by expectation: for the stave's clef the staff step of every sharp and
// every flat of a key is known in writing order, and exactly that accidental is looked for at
// exactly that height, one after the other, left to right. Sharps and flats are both tried; one
// run wins.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "recognition/signs/signatures/sign_profiles.h"

namespace recognition::signs {

// 0x100 + n for n sharps, 0x200 + n for n flats, 0 none.
inline constexpr int kKeySharps = 0x100;
inline constexpr int kKeyFlats = 0x200;
inline constexpr int kAccidentalSharp = 16;
inline constexpr int kAccidentalFlat = 1;

// Staff steps: 128 the bottom line, 136 the top line, odd values the spaces.
using StepTable = std::array<int, 7>;
// The sharps (flats) steps of a clef code in writing order; nothing for codes without tables.
std::optional<StepTable> accidentalSteps(int clefCode, bool flats);
// y of a staff step from the five line heights (top line first).
int stepY(const std::array<int, 5>& lines, int step);

// Box of the eight accidentals of a run: 0..n-1 the accidentals, n an empty box at the last one's
// right edge.
using KeyRects = std::array<Rect, 8>;

struct KeyContext {
    const SignPage& page;
    const page::StaveGeometry& stave;
    // At a stave start, a box that this answers true for is a time signature: the run is void.
    std::function<bool(const Rect&)> readsTimeSignature;
};

// Score of a sharp (flat) at `step` in the window; on success the window becomes its box.
int locateSharp(Rect& window, int step, const KeyContext& k);
int locateFlat(Rect& window, int step, const KeyContext& k);

// The accidentals of one kind found from rects[0]'s left edge on; rects[0].top holds the kind on
// entry. Returns the count found (0..7), the boxes in rects.
int findAccidentalRun(KeyRects& rects, const StepTable& steps, bool cClef, bool afterBarline, const KeyContext& k);

// The winner of a sharps run and a flats run: the run starting further left, a flats run losing
// when its first left edge + unit is greater than the sharps run's; equal counts give 0.
int decideKeyRuns(int sharps, int sharpLeft, int flats, int flatLeft, int unit);

// The key after `start` (its right edge is where the search begins). atStart: at the stave start.
// On success rects holds the winning run's boxes.
int recognizeKeySignature(bool atStart, int clefCode, const Rect& start, KeyRects& rects, const KeyContext& k);

// The key `key` read into `rects` without its last accidentals that `ownsHead` says are the
// accidentals of the note right after them: a key signature leaves about a spacing before the
// first note, a note's own accidental a fraction of one, so a flat or sharp before the first note,
// standing where the key's next one would, is the note's (a fifth flat read into a key of four).
int withoutNotesAccidentals(int key, int clefCode, KeyRects& rects, const std::function<bool(const Rect&, int)>& ownsHead);

// An accidental of a key signature beyond its run of sharps or flats (a key that mixes sharps
// and flats, as some modes are written): it alters every note of its letter name.
struct KeyAlteration {
    int step = 0;        // staff step, 128 the bottom line
    int accidental = 0;  // a note's accidental code: 0x80 sharp, 0x20 flat
    Rect box;
};
inline constexpr int kMaxKeyAlterations = 7;

// The alterations that follow a key's last accidental `last`, each as close to the one before as
// the key's own accidentals stand, at any step of the stave: a sharp or flat that reads as a time
// signature, or that `ownsHead` says is the accidental of the note right after it, ends them.
std::vector<KeyAlteration> findKeyAlterations(const Rect& last, const KeyContext& k,
                                              const std::function<bool(const Rect&, int)>& ownsHead);

// Naturals after a bar line that cancel accidentals of the key before it.
struct CancellingNaturals {
    int cancelled = 0;  // how many of the old key's accidentals (its last ones), 0 none
    int count = 0;      // naturals found, boxes in rects
    int lastStep = 0;   // the staff step of the last one found
    KeyRects rects{};
};

// The naturals from x on that cancel `oldKey` (a KeyWord) in the clef. The first is read from the
// stave's sign boxes after x (`signBoxes`, in left-x then top order: the vertical strokes of the
// zone and the signs found there): the first two boxes right of x with a natural's two strokes;
// its height tells which old accidental it cancels, and the rest follow in writing order, each
// probed at its step. More than half of those it implies must be found.
CancellingNaturals findCancellationNaturals(int clefCode, int oldKey, int x, std::span<const Rect> signBoxes,
                                            const KeyContext& k);

// The key after a bar line where `key` was read after `cancelled` naturals: -1 when the reading
// changes nothing. Naturals of a key of the same kind may cancel some of it; of a different
// kind, or before no new key, they must cancel all of it. Without naturals only more
// accidentals of the old key's kind (or a first key) are a change.
int keyAfterBarline(int oldKey, int key, int cancelled);

std::string keyName(int keyWord);

}  // namespace recognition::signs
