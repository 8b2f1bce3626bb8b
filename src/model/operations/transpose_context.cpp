/*
 * Works out where a transposed note lands on the staff and which accidental it shows. ComputeShift
 * compares the source context J with the target K and leaves a semitone and a step shift in K;
 * TransposeNote applies both against the alteration tables of the two sides. LoadKey fills such a
 * table from a key and TransposeNote overwrites entries as accidentals appear, so the keys are
 * loaded again at each bar line and ComputeShift runs again after a clef or key changes. AbsPitch
 * and Spell work from their arguments alone.
 */
#include "model/operations/transpose_context.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace model::transpose {
namespace {

constexpr int kClefSteps[12] = {0, 0, 12, 4, 6, 8, -7, 7, 5, 19, 0, 0};
constexpr int kClefSemitones[12] = {0, 0, -20, -7, -10, -13, 12, -12, -8, -32, 0, 0};
constexpr int kMajor[7] = {0, 2, 4, 5, 7, 9, 11};
// Steps that take a sharp (F C G D A E B) or a flat (B E A D G C F), in the order keys add them.
constexpr int kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};
constexpr int kFlatOrder[7] = {6, 2, 5, 1, 4, 0, 3};
// Entry n lies n fifths above C: 7 * n modulo 12 semitones and, in the next table, 4 * n modulo 7
// letters. Three sharps give 21 % 12 = 9 and 12 % 7 = 5, the note A.
constexpr int kTonicSemitones[8] = {0, 7, 2, 9, 4, 11, 6, 1};
constexpr int kTonicSteps[8] = {0, 4, 1, 5, 2, 6, 3, 0};
// The diatonic index of position 0 under the treble clef is -91.
constexpr int kIndexBase = 91;

// Spelling rows of keys -7..7: twelve space-separated cells, a letter and an optional mark
// (n natural, b flat, # sharp).
constexpr std::string_view kSpelling[15] = {
    "Cn D Dn E En Fn G Gn A An B Bn",     "Cn D Dn E En F G Gn A An B Bn",
    "C D Dn E En F G Gn A An B Bn",       "C D Dn E En F Gb G A An B Bn",
    "C Db D E En F Gb G A An B Bn",       "C Db D E En F Gb G Ab A B Bn",
    "C Db D Eb E F Gb G Ab A B Bn",       "C C# D D# E F F# G G# A A# B",
    "C C# D D# E Fn F G G# A A# B",       "Cn C D D# E Fn F G G# A A# B",
    "Cn C D D# E Fn F Gn G A A# B",       "Cn C Dn D E Fn F Gn G A A# B",
    "Cn C Dn D E Fn F Gn G An A B",       "Cn C Dn D En Fn F Gn G An A B",
    "Cn C Dn D En Fn F Gn G An A Bn",
};

int clampKey(int key) { return std::clamp(key, kMinKey, kMaxKey); }
int clefIndex(int clef) { return clef >= 0 && clef < 12 ? clef : 0; }
int floorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

int ClefStepOffset(int clef) { return kClefSteps[clefIndex(clef)]; }
int ClefSemitoneOffset(int clef) { return kClefSemitones[clefIndex(clef)]; }
int MajorStep(int step) { return kMajor[((step % 7) + 7) % 7]; }

int KeyAlteration(int key, int step) {
    key = clampKey(key);
    const int* order = key > 0 ? kSharpOrder : kFlatOrder;
    for (int i = 0; i < std::abs(key); ++i) {
        if (order[i] == step) return key > 0 ? 1 : -1;
    }
    return 0;
}

int KeyScale(int key, int step) { return MajorStep(step) + KeyAlteration(key, step); }

int TonicSemitone(int key) {
    const int n = std::min(std::abs(key), 7);
    return key < 0 ? -kTonicSemitones[n] : kTonicSemitones[n];
}

int TonicStep(int key) {
    const int n = std::min(std::abs(key), 7);
    return key < 0 ? -kTonicSteps[n] : kTonicSteps[n];
}

int AlterationOfCode(int code) {
    switch (code) {
        case kCodeFlat: return -1;
        case kCodeDoubleFlat: return -2;
        case kCodeSharp: return 1;
        case kCodeDoubleSharp: return 2;
        default: return 0;
    }
}

int CodeOfAlteration(int alteration) {
    switch (alteration) {
        case 0: return kCodeNatural;
        case 1: return kCodeSharp;
        case 2: return kCodeDoubleSharp;
        case -1: return kCodeFlat;
        case -2: return kCodeDoubleFlat;
        default: return kCodeNone;
    }
}

int NormaliseKey(int key) { return key <= 7 ? key : ((key + 7) % 12) - 7; }

// The quotient counts the twelves needed: -20 gives 12 / 12 + 1 = 2 and ends at 4, 19 gives 11 /
// 12 + 1 = 1 and ends at 7.
int WrapKey(int key) {
    if (key < -7) return key + 12 * ((-8 - key) / 12 + 1);
    if (key > 7) return key - 12 * ((key - 8) / 12 + 1);
    return key;
}

void TransposeContext::Reset() {
    clef = 1;
    spellingKey = 0;
    semitoneShift = 0;
    keyClamped = 0;
}

void TransposeContext::Init(int clefCode, int key) {
    clef = clefCode;
    spellingKey = key;
    semitoneShift = 0;
    keyClamped = 0;
}

namespace {

using AlterationRow = std::array<std::int8_t, kAlterationEntries>;

// The alteration rows of keys -7..7, made once: a key is loaded at every bar line.
const std::array<AlterationRow, kMaxKey - kMinKey + 1>& alterationRows() {
    static const auto rows = [] {
        std::array<AlterationRow, kMaxKey - kMinKey + 1> out{};
        for (int key = kMinKey; key <= kMaxKey; ++key)
            for (int s = 0; s < kUsedEntries; ++s)
                out[std::size_t(key - kMinKey)][std::size_t(s)] = std::int8_t(KeyAlteration(key, s % 7));
        return out;
    }();
    return rows;
}

}  // namespace

// Copies the whole row, which also drops the accidentals TransposeNote has recorded since the last
// load.
void TransposeContext::LoadKey(int key) { alteration = alterationRows()[std::size_t(clampKey(key) - kMinKey)]; }

int TransposeContext::DiatonicIndex(int position) const {
    return (position & 0xFF) - ClefStepOffset(clef) - kIndexBase;
}

// The index must not be negative: s % 7 would then be negative too and read in front of kMajor.
int TransposeContext::PitchWith(int position, int alter) const {
    const int s = DiatonicIndex(position);
    return 12 * (s / 7) + kMajor[s % 7] + alter + ClefSemitoneOffset(clef);
}

int TransposeContext::PitchAt(int position) const {
    return PitchWith(position, alteration[std::size_t(DiatonicIndex(position))]);
}

// Takes the shift from the distance between the two tonics when a direction is given and the keys
// differ, otherwise from the mode. C to A upwards gives 9 semitones and 5 steps, the closest way
// -3 and -2.
void ComputeShift(TransposeContext& k, TransposeContext& j, int direction, int amount) {
    const int a = k.mode != 0 ? amount : 0;
    while (k.newKey > 7) {
        k.newKey -= 12;
        k.spellingKey -= 12;
        j.newKey -= 12;
    }
    while (k.newKey < -7) {
        k.newKey += 12;
        k.spellingKey += 12;
        j.newKey += 12;
    }
    if (direction != 0 && k.newKey != k.oldKey) {
        const int e = (TonicStep(k.newKey) - TonicStep(k.oldKey) + 56) % 7;
        const int g = (TonicSemitone(k.newKey) - TonicSemitone(k.oldKey) + 96) % 12;
        int semis = g;
        int steps = 0;
        // Same letter but a lower tonic: from C to C flat g is 11, which means -1.
        if (e == 0 && g > 9) semis = g - 12;
        // Six letters up is nearly an octave, so a small g lacks its twelve: C flat to B gives e =
        // 6 and g = 0, hence 12.
        if (e > 5 && semis <= 2) semis += 12;
        if (direction == -1) {
            semis -= 12;
            steps = e - 7;
        } else if (direction == 2) {
            if (e <= 3) {
                steps = e;
                if (semis > 6) semis -= 12;
            } else {
                semis -= 12;
                steps = e - 7;
            }
        } else if (direction == 1) {
            steps = e;
        }
        // The same tonic letter a whole octave of letters away.
        if (steps == 0 && direction == 1) {
            semis += 12;
            steps = 7;
        }
        k.semitoneShift = semis;
        k.stepShift = steps;
        return;
    }
    switch (k.mode) {
        case 2: {
            k.semitoneShift = a;
            k.spellingKey = a;
            const int m = std::abs(a);
            int steps = 0;
            // Looks for a tonic m semitones above C and takes its letter distance; a value missing
            // from the table goes one letter above the tonic a semitone lower. For m = 3 the entry
            // for 2 gives 1 + 1 = 2 steps.
            const int* hit = std::find(std::begin(kTonicSemitones), std::end(kTonicSemitones), m);
            if (hit != std::end(kTonicSemitones)) {
                steps = kTonicSteps[hit - std::begin(kTonicSemitones)];
            } else {
                const int* below = std::find(std::begin(kTonicSemitones), std::end(kTonicSemitones), m - 1);
                if (below != std::end(kTonicSemitones)) steps = kTonicSteps[below - std::begin(kTonicSemitones)] + 1;
            }
            k.stepShift = a < 0 ? -steps : steps;
            break;
        }
        case 0:
            // The clef offsets differ by just what keeps the sounding pitch: from clef 1 to clef 2
            // this is -20 semitones and 12 steps, plus whole octaves.
            k.semitoneShift = ClefSemitoneOffset(k.clef) - ClefSemitoneOffset(j.clef) + 12 * amount;
            k.stepShift = ClefStepOffset(k.clef) - ClefStepOffset(j.clef) + 7 * amount;
            break;
        default:
            k.semitoneShift = direction == -1 ? -12 : direction == 1 ? 12 : 0;
            k.stepShift = direction == -1 ? -7 : direction == 1 ? 7 : 0;
            break;
    }
}

// Estimates the letters from the semitones: 4 gives 5 / 2 = 2 steps, 7 gives 9 / 2 = 4. The key
// tests then correct the estimate where the tonics' letters differ from it.
int GeometrySteps(const TransposeContext& k) {
    const int a = k.semitoneShift;
    int base = 0;
    if (a >= 7) base = (a + 2) / 2;
    else if (a >= 1) base = (a + 1) / 2;
    else if (a <= -7) base = (a - 2) / 2;
    else if (a <= -1) base = (a - 1) / 2;
    const int n = k.newKey, o = k.oldKey;
    if ((n == 5 && o == -7) || (n == 7 && o == -5)) return base - 1;
    if ((n == -5 && o == 7) || (n == -7 && o == 5)) return base + 1;
    const int d = n - o;
    // From C up to C sharp d is 7 and a is 1: the estimate of 1 step becomes 0, as the letter
    // stays.
    if ((d > 6 && a > 0) || (d > 5 && a < 0)) return base - 1;
    if ((d < -6 && a < 0) || (d < -5 && a > 0)) return base + 1;
    return base;
}

namespace {

// One side's clef offsets looked up once per note rather than at every pitch asked.
struct ClefSide {
    // Held by reference, so pitchAt sees an accidental written into the table after construction.
    // The clef offsets are copies, so the clef must not change meanwhile.
    const TransposeContext& c;
    int stepOffset;
    int semitoneOffset;
    explicit ClefSide(const TransposeContext& context)
        : c(context), stepOffset(ClefStepOffset(context.clef) + kIndexBase),
          semitoneOffset(ClefSemitoneOffset(context.clef)) {}
    int index(int position) const { return (position & 0xFF) - stepOffset; }
    // The pitch of table index s (0..69) with an alteration.
    int pitchWith(int s, int alter) const { return 12 * (s / 7) + kMajor[s % 7] + alter + semitoneOffset; }
    int pitchAt(int s) const { return pitchWith(s, c.alteration[std::size_t(s)]); }
};

}  // namespace

SpelledNote TransposeNote(TransposeContext& k, TransposeContext& j, int position, int code, int strategy) {
    const SpelledNote unchanged{position, code};
    const ClefSide from(j), to(k);
    const int sj = from.index(position);
    if (!TransposeContext::InTable(sj)) return unchanged;
    // Stays in force for later notes on the same position until LoadKey, as an accidental does
    // within its measure.
    if (code != 0) j.alteration[std::size_t(sj)] = std::int8_t(AlterationOfCode(code));
    const int f = from.pitchAt(sj) + k.semitoneShift;

    int t = position + k.stepShift;
    int s = 0;
    int l = 0;
    bool taken = false;
    // Steps towards the wanted pitch until a natural note lies within two semitones of it, the
    // most a double accidental covers.
    for (int candidate = 0; candidate < 12; ++candidate) {
        s = to.index(t);
        if (!TransposeContext::InTable(s)) return unchanged;
        if (to.pitchAt(s) == f) return {t & 0xFF, kCodeNone};
        l = f - to.pitchWith(s, 0);
        if (std::abs(l) < 3) {
            taken = true;
            break;
        }
        // The last try does not move t, so s still belongs to it after the loop.
        if (candidate < 11) t += l <= -3 ? -1 : 1;
    }
    if (!taken) l = k.alteration[std::size_t(s)];
    auto keep = [&] {
        k.alteration[std::size_t(s)] = std::int8_t(l);
        return SpelledNote{t & 0xFF, CodeOfAlteration(l)};
    };
    if (strategy == 0 || l == 0) return keep();

    const int letter = s % 7;  // 0 C .. 6 B
    const int n = k.newKey;
    int move = 0;
    // A double accidental tries the neighbour in its own direction. A single sharp stays in keys
    // of 0 or more unless the letter is E or B, a single flat in keys of 0 or less unless it is C
    // or F; so G sharp in a flat key tries A.
    if (l == 2) move = 1;
    else if (l == -2) move = -1;
    else if (l == 1) move = (n >= 0 && letter != 2 && letter != 6) ? 0 : 1;
    else if (l == -1) move = (n <= 0 && letter != 0 && letter != 3) ? 0 : -1;
    if (move == 0) return keep();

    const int t2 = t + move;
    const int s2 = to.index(t2);
    if (!TransposeContext::InTable(s2)) return keep();
    if (to.pitchAt(s2) == f) return {t2 & 0xFF, kCodeNone};
    const int d = f - to.pitchWith(s2, 0);
    const bool awkward = (l == -1 && (letter == 0 || letter == 3)) || (l == 1 && (letter == 2 || letter == 6));
    // The neighbour is taken as a natural or with a sign that suits the key: E double sharp turns
    // into F sharp in C major but is kept in F major.
    if (d == 0 || (d == 1 && n >= 0) || (d == -1 && n <= 0) || awkward) {
        k.alteration[std::size_t(s2)] = std::int8_t(d);
        return {t2 & 0xFF, CodeOfAlteration(d)};
    }
    return keep();
}

SpelledNote SpellingEntry(int key, int pitchClass) {
    const std::string_view row = kSpelling[clampKey(key) + 7];
    int cell = 0;
    std::size_t i = 0;
    while (cell < pitchClass && i < row.size()) {
        if (row[i++] == ' ') ++cell;
    }
    constexpr std::string_view letters = "CDEFGAB";
    SpelledNote out;
    out.position = 126 + int(letters.find(row[i]));
    const char mark = i + 1 < row.size() ? row[i + 1] : ' ';
    out.code = mark == 'n' ? kCodeNatural : mark == 'b' ? kCodeFlat : mark == '#' ? kCodeSharp : kCodeNone;
    return out;
}

int AbsPitch(int clef, int key, int position, int code) {
    const int b = (position & 0xFF) - ClefStepOffset(clef);
    // 7042 is a multiple of 7 and so is 126, middle C: r is the letter counted from C and cannot
    // be negative.
    const int r = (b + 7042) % 7;
    const int octave = floorDiv(b - 126, 7) * 12;
    switch (code) {
        case kCodeNatural:
        case kCodeFlat:
        case kCodeDoubleFlat:
        case kCodeSharp:
        case kCodeDoubleSharp: return kMajor[r] + octave + AlterationOfCode(code);
        default: return KeyScale(clampKey(key), r) + octave;
    }
}

SpelledNote Spell(int clef, int key, int pitch) {
    // Pitch -1 becomes class 11 in the octave below: under clef 1 in C major this is position 126
    // + 6 - 7 = 125.
    const int pc = ((pitch % 12) + 12) % 12;
    const SpelledNote e = SpellingEntry(key, pc);
    return {(ClefStepOffset(clef) + e.position + 7 * floorDiv(pitch, 12)) & 0xFF, e.code};
}

}  // namespace model::transpose
