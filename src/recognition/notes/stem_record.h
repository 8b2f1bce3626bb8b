// One stem and the chord built around it: the stem and chord rectangles, the direction, what
// leaves the two stem ends (flag or beam strokes and their fitted beam lines), the head positions
// tried along the stem, up to sixteen note heads with their dots, and the flags.
//
// Staff steps count half line spacings: 128 is the bottom line, 136 the top line, odd steps are
// spaces. All rectangles are page pixels, right and bottom exclusive.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/geometry.h"
#include "recognition/common/stave_metrics.h"
#include "recognition/notes/beam_line.h"

namespace recognition::notes {

using platform::Rect;
using common::HeadShapeScores;
using common::StaveMetrics;

inline constexpr int kMaxHeads = 16;
inline constexpr int kMaxHeadTries = 56;
inline constexpr int kMaxMarks = 12;
// Grace and cue notes are engraved at 0.6 to 0.8 of the stave's size: their heads are looked for
// at 0.7 of the stave's head widths and line spacing where no head of full size stands.
inline constexpr int kSmallHeadPercent = 70;
// A small head is at most this wide against the stave's heads; a wider one is a head of full size.
inline constexpr int kSmallHeadMostPercent = 78;

// One end of a stem: the strokes (flags or beams) seen on each side.
struct StemEnd {
    int leftCount = 0;
    int rightCount = 0;
    int firstY = 0;      // where the first stroke starts at the stem
    int lastYLeft = 0;
    int lastYRight = 0;
    int stride = 0;      // from one stroke to the next: positive at the top end, negative at the bottom
    double slope = 0;
    bool hasStrokes() const { return leftCount > 0 || rightCount > 0; }
};

struct HeadTry {
    Rect box;
    int side = 0;  // 0 left of the stem, 1 right
    int step = 0;
};

struct NoteHeadRecord {
    bool accepted = false;
    Rect box;
    bool leftOfStem = false;
    bool filled = false;
    double score = 0;
    int step = 0;
    Rect refinedBox;
    int refinedKind = -1;  // -1: not refined
    int refinePass = 0;
    int dotCount = 0;
    Rect dotsBox;
    int stave = 0;         // +1 the stave below, -1 the stave above, 0 this one

    void clear() { *this = NoteHeadRecord{}; }
    void start(int aStep, const Rect& aBox) {
        clear();
        accepted = true;
        step = aStep;
        box = aBox;
    }

    // Shape tests (head_shape.cpp). `box` is the trial box, narrowed in place to the head.
    bool testShape(bool leftOfStem, int step, Rect& box, const Rect& stem, StaveMetrics& m);
    // `columns`: the black pixels of each column of `box` on the page, or empty to count them here.
    bool hollowHeadTest(std::span<const int> columns, const StaveMetrics& m);
    bool filledHeadTest(std::span<const int> profile, const StaveMetrics& m);
};

struct StemRecord;

// The answers of head-shape tests on one page's run images, while its pixels stay as they are.
// The chord analysis reads every stem of a page twice (again once the beams are built), and many
// head tries of the second reading come back with the same box and the same head widths of their
// stave: a test reads nothing else of the stave, so those are answered from here (up to a third
// of the tests on a busy page). A stem's tries are kept together, in the order they were made,
// and looked up among that stem's only. Most tries are refused: of those only the question is
// kept, so a busy page's answers take a few megabytes rather than tens.
class HeadTrialMemo {
public:
    explicit HeadTrialMemo(const page::PageRuns& runs);
    // h.testShape(leftOfStem, step, box, stem box, m) for a try of `stem` on a cleared `h`, or the
    // answer kept for it. A refused try leaves `h` cleared (as its callers clear it) and `box`
    // unspecified.
    bool testShape(const StemRecord& stem, NoteHeadRecord& h, bool leftOfStem, int step, Rect& box, StaveMetrics& m);

private:
    // The test reads the stem's box too: a slot a table shifts another stem into asks afresh.
    struct Key {
        Rect box;
        Rect stemBox;
        std::int16_t step, sideHeadWidth, headWidth, columnPeak, staveHeight;
        bool leftOfStem;
        bool operator==(const Key&) const = default;
    };
    struct Trial {
        Key key;
        std::int32_t head;  // into m_heads; -1 refused
    };
    struct Head {
        NoteHeadRecord record;
        Rect box;
    };
    // A stem's trials [begin, end) and where the last one found was.
    struct Range {
        std::size_t begin, end, next;
    };
    static std::uint32_t hashOf(const Key& k);

    const page::PageRuns* m_runs;
    const common::TrBuf* m_buffers = nullptr;  // the work buffers of the tests kept
    std::vector<Trial> m_trials;
    std::vector<std::uint32_t> m_hashes;  // of each trial's key
    std::vector<Head> m_heads;
    std::unordered_map<const StemRecord*, Range> m_stems;
};

struct StemRecord {
    bool valid = false;
    bool shared = false;
    Rect stemBox;
    Rect chordBox;
    bool down = false;
    std::array<StemEnd, 2> ends{};        // 0 top, 1 bottom
    std::array<BeamLine, 2> beamLines{};  // 0 top end, 1 bottom end
    std::array<HeadTry, kMaxHeadTries> headTries{};
    int headTryCount = 0;
    std::array<NoteHeadRecord, kMaxHeads> heads{};
    std::array<int, kMaxHeads> headOrder{};  // indexes into heads, top to bottom; -1 behind headCount
    int headCount = 0;
    Rect headsBox;
    Rect headsAndRefinedBox;
    bool filled = true;
    bool wholeNote = false;
    // Its heads were found only at the size of grace notes (kSmallHeadPercent).
    bool small = false;
    int leftHeadCount = 0;
    int rightHeadCount = 0;
    int lineCount = 0;
    Rect linesBox;
    int dotCount = 0;
    int dotsRight = 0;
    std::array<Rect, kMaxMarks> markRects{};
    unsigned markFlags = 0;
    bool flagMark = true;
    int flagCount = 0;
    Rect flagBox;
    bool written = false;
    // Where the chord's column is looked for when not at its own head: the centre of another
    // voice's head it was moved aside from (0: none).
    int columnX = 0;
    // Heads above the stave that the last analysis dropped for want of their ledger lines.
    std::array<NoteHeadRecord, 4> ledgerlessHeads{};
    int ledgerlessCount = 0;
    // Steps (bit step - 128) whose heads are kept without ledger lines: they were found standing
    // on a chord of the stave or beamed to one (keepHeadsStandingOnChords).
    std::uint64_t ledgerlessKept = 0;

    // The member initialisers already give the cleared record; only the order is not zero. A
    // record is 3.7 KB, and a busy stave makes hundreds.
    StemRecord() { headOrder.fill(-1); }
    void clear();

    // Bookkeeping (stem_record.cpp).
    NoteHeadRecord& getHead(int n);
    void addHead(int step, const Rect& box);
    void removeHead(int n);
    void dropHeadsWithoutLedgers(const StaveMetrics& m);
    void sortHeadsBySide();
    void dropHeadsByFill(int which);
    void dropHeadsOfSide(int side);
    void updateHeadUnions();
    void updateChordBox(bool recompute);
    void setDirection();
    int stemLength() const { return stemBox.bottom - stemBox.top; }

    // Stem ends (stem_ends.cpp).
    bool fitEndBeamLines(StaveMetrics& m);
    bool findStemGap(int mode, int yFrom, int yTo, int& gapStart, int& gapEnd, const StaveMetrics& m) const;
    bool traceEndStrokes(int end, StaveMetrics& m);
    int traceStrokeRun(int x0, int y0, int d, double slope, int step, const StaveMetrics& m) const;
    bool attachBeamEnd(int a, int b, int c, int d, double slope, int end);
    // Whether end `end` shows the ink of one beam more than it counts: on a side its beams leave,
    // a band of beam thickness at the next level of the stack, as a partial beam stands there, or
    // the stack's last stroke running on into that level, as two beams run together in a heavy
    // print.
    bool hasInkForOneMoreBeam(int end, const StaveMetrics& m) const;
    void clearStemEnd(int end) { ends[std::size_t(end)].leftCount = ends[std::size_t(end)].rightCount = 0; }
    bool getEndStrokeRange(int end, int side, int& x, int& yFrom, int& yTo) const;
    BeamLine& getBeamLine(int n);

    // Chord analysis (chord_analysis.cpp).
    // `trials`: answers of head tests kept from earlier readings of this stem on the same page
    // (none: every try is tested).
    bool analyseChord(StaveMetrics& m, bool hymnalFonts = false, HeadTrialMemo* trials = nullptr);
    int findHeadsFromTries(StaveMetrics& m, HeadTrialMemo* trials = nullptr);
    // The heads at the size of grace notes, found where none of full size stands (`beamedOnly`:
    // only on a stem whose beam lines are found at that size alone); sets `small`.
    int findSmallHeads(const StaveMetrics& m, bool beamedOnly, HeadTrialMemo* trials = nullptr);
    int makeHeadTries(StaveMetrics& m);
    void addHeadTry(const Rect& box, int step, int side);
    void chooseHeads(const StaveMetrics& m);
    void findDots(const StaveMetrics& m);
    // A dot beside the middle line with a second dot mirrored over it, and no head of the chord
    // that the second one could belong to: the dots of a repeat sign.
    bool isRepeatDot(const Rect& dot, const StaveMetrics& m);

    // Merging, splitting and checks (chord_checks.cpp).
    // The column-profile refinement of the heads (the accidentals in front of them); `scores` null:
    // the stave's scores (`m.headShapes`), else the null head-shape scores.
    int refineHeadBoxes(const StaveMetrics& m, int pass, HeadShapeScores* scores = nullptr);
    bool hasTwoVoices(const StaveMetrics& m) const;
    int chordEvidence(const StaveMetrics& m, const StemRecord& other) const;
    bool trimStem(int topLimit, int bottomLimit);
    bool matchHeads(StemRecord& other, const Rect& overlap, std::array<int, kMaxHeads>& flagsP,
                    std::array<int, kMaxHeads>& flagsQ, int& sharedCount, int& conflictCount, int& lowShared,
                    int& highShared);
    bool dropMisplacedHeads(const std::array<int, kMaxHeads>* flags);
    bool mergeChords(StemRecord& other, int& out, const StaveMetrics& m);
    bool testChordMergeByHeads(StemRecord& other, int& out, const StaveMetrics& m);
    bool testFlagOverlap(StemRecord& other, int& out, const StaveMetrics& m);
    bool clearRefinementsCoveredBy(const StemRecord& other, const StaveMetrics& m);
    void chooseDotCount();
    bool trimDots(const Rect& r);
    // `bowingMarks`: the bow signs are searched too (a recognition option).
    bool failsStemCheck(const StaveMetrics& m, bool bowingMarks = false);
    void splitInto(StemRecord& n, const StaveMetrics& m);
    void splitByFill(StemRecord& n);
    // Refined heads whose refined box meets `r`: `covered` and true at the first that reaches
    // into it (or lies nearer to it than its own width); the others lose their refinement (true
    // when one did).
    bool testRefinedHeadsIn(const Rect& r, bool& covered);

    // Articulation marks (mark_probes.cpp): runs the probes around the chord and sets markFlags
    // and markRects; 1 when a mark was found. Measures without a page find nothing.
    int findMarks(const StaveMetrics& m, bool bowingMarks = false);
    // Tenuto marks meeting `r` grown by a tenth of the stave height (ledger lines taken for
    // dashes) are cleared; true when one was.
    bool clearCoveredMarks(const Rect& r, const StaveMetrics& m);
};

// Finds a small filled convex blob (a dot, a filled head) in the search box: n..m pixels across,
// its second-largest right edge before box.right - margin when margin > 0. Returns the largest
// right x of its rows and sets `out`; 0 when none (out unchanged).
int findSolidBlock(const Rect& box, std::span<int> rowCounts, std::span<int> edges, int n, int m, int margin,
                   Rect& out, const page::PageRuns& runs);
// Whether the blob found as a dot stands free as an augmentation dot does: no ink touches it but
// lines running through or beside it (staff and ledger lines, beams, stems, bar lines). A blob
// that ink of its own figure holds on to (the ball of an eighth rest, a piece of a natural's
// crossing) is no dot. `spacing`: the stave's line spacing.
bool standsFree(const Rect& blob, int spacing, const page::PageRuns& runs);
// Whether the blob found as a dot is one of a repeat sign's pair: it stands in a space beside the
// middle line (at `middleY`) and a blob of its size stands in the other space, mirrored about
// that line. An augmentation dot stands alone in its column.
bool hasRepeatDotPartner(const Rect& dot, int middleY, int spacing, std::span<int> rowCounts, std::span<int> edges,
                         const page::PageRuns& runs);

struct LinePosition {
    int y = 0;
    int step = 0;
};

// Line positions (staff lines at ly and ledger lines) in `band`, top to bottom, at most `capacity`.
// Returns the number of ledger lines found outside `zone` (all of them for an empty zone), their
// union in `ledgerBox`.
int findLedgerLines(const Rect& band, const std::array<int, 5>& ly, std::vector<LinePosition>& out, int capacity,
                    Rect& ledgerBox, const Rect& zone, const StaveMetrics& m);

std::string dump(const StemRecord& stem);

}  // namespace recognition::notes
