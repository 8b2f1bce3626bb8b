// The scanner of the bands of a page (each stave with a margin, and the gaps above, between and
// below the staves): it cuts them into boxes of connected ink and offers every box to a chain of
// recognisers, then tries the boxes no recogniser took in pairs.
//
// Algorithm: per band, the differences of the column profile are gathered into whole rises and
// falls; from each rise to the fall that balances it (at most half a band height on) the columns
// are cut by row runs, column runs above the band's thinnest column and row runs again into
// boxes, which merge with boxes they overlap as they are added. Each box goes to its nearest
// stave: the rest classifier (a rest goes into the localizer's rest list; a flagged rest may take
// a detached part just above it), the note-head finder (heads go to the stemless chord table), the
// wavy-stroke test (arpeggio strokes) and the mark analyser (dynamics, pedals) in that order; the
// first that takes it ends the chain. Stemless heads inside the stave and tall ink left over are
// offered to the clef scores first: a clef changed inside a measure goes into the clef list.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/geometry.h"
#include "recognition/page/run_image.h"
#include "recognition/page/stage_trace.h"
#include "recognition/page/stave_geometry.h"
#include "recognition/signs/localizer/page_localizer.h"
#include "recognition/signs/signatures/clef_recognition.h"

namespace recognition::notes {
class RestClassifier;
class NoteHeadFinder;
}  // namespace recognition::notes

namespace recognition::signs {

class StemlessChordTable;

// Option bits of the scanner.
inline constexpr std::uint32_t kScanStaveBands = 0x1;
inline constexpr std::uint32_t kScanGapBands = 0x2;
inline constexpr std::uint32_t kScanRests = 0x4;
inline constexpr std::uint32_t kScanNoteHeads = 0x8;
inline constexpr std::uint32_t kScanStrokes = 0x10;
inline constexpr std::uint32_t kScanDynamics = 0x40;
inline constexpr std::uint32_t kScanPairs = 0x4000;
// The localizer pass of a page: everything but the dynamics.
inline constexpr std::uint32_t kLocalizerScan = ~std::uint32_t(0x20 | kScanDynamics);
// The sign pass's scan for marks: the gaps between the staves, the mark analyser, the pairs.
inline constexpr std::uint32_t kMarkScan = 0xC042;

// The recogniser of marks between the staves (dynamics and pedals), offered each box last.
class MarkAnalyser {
public:
    virtual ~MarkAnalyser() = default;
    // True when a mark was filed for the box; the box itself is the scanner's and stays as it is.
    virtual bool analyse(Rect box, int stave) = 0;
};

struct ScanBox {
    Rect box;
    bool consumed = false;
};

// What the scan found, for the trace and the tools.
struct ScanFinding {
    enum class Kind { Rest, Heads, Stroke, Mark, Clef } kind = Kind::Rest;
    int stave = 0;
    Rect box;
    int code = 0;  // rests: the duration code; heads: the step; clefs: the clef code
    int score = 0;
};

class InterStaveScanner {
public:
    // `heads` receives the stemless heads found (may be null: heads are then only reported).
    InterStaveScanner(PageLocalizer& localizer, const page::StaveSystemList& staves, const page::PageRuns& runs,
                      StemlessChordTable* heads);
    ~InterStaveScanner();
    InterStaveScanner(const InterStaveScanner&) = delete;
    InterStaveScanner& operator=(const InterStaveScanner&) = delete;

    std::uint32_t flags() const { return m_flags; }
    void setFlags(std::uint32_t flags) { m_flags = flags; }

    // Cuts the bands into boxes, then classifies them. A page without staves is left alone. When
    // a work buffer cannot be had the scan ends there (failed() tells): what the recognisers filed
    // before stays, and the page goes on without the rest of this scan.
    void scan();
    bool failed() const { return m_failed; }
    // Fault tests: the split after `count` more splits finds no memory (-1: never).
    void failSplitAfter(int count) { m_splitsBeforeFailure = count; }
    // Classifies the boxes of the list (single boxes, then pairs).
    void classify();
    // True when a recogniser took the box; it may grow or shrink the box.
    bool classifyBox(Rect& box);

    // Adds a box, merging it with every box it overlaps (a corner of one inside the other).
    void addBox(const Rect& box);
    const std::vector<ScanBox>& boxes() const { return m_boxes; }
    const std::vector<ScanFinding>& findings() const { return m_findings; }
    // The stave whose middle lies nearest to the box's middle row.
    int staveOfBox(const Rect& box) const;
    // Where the opening clef and signatures of each stave end (page x; missing or 0: not known).
    // Ink before that is not offered to the recognisers: digits and clef bowls pass as heads.
    void setSignatureEnds(std::vector<int> ends) { m_signatureEnds = std::move(ends); }
    // The analyser the boxes go to last when the dynamics bit is set (not owned).
    void setMarkAnalyser(MarkAnalyser* analyser) { m_marks = analyser; }
    // True when the chord pass already read this ink: a box on a stem, a head on or beside a
    // stem, a head found again, or ink within reach of a beam (a partial beam of a dotted rhythm
    // sits on its beam and passes as a block rest). `asHead` widens the stem by the gap a head
    // leaves to it.
    bool readByChords(const Rect& box, int stave, bool asHead) const;

private:
    void scanBands();
    void scanBand(const Rect& band, int maxWidth);
    void splitRows(const Rect& r);
    void splitColumns(const Rect& r);
    void splitBoxRows(const Rect& r);
    void indexBoxes();
    template <typename F>
    void forEachCell(const Rect& r, F&& f);
    void pairStep(int limit);
    void acceptRestVariants();
    bool tryClassifyBox(Rect& box);
    bool fileClefAt(const Rect& head, int stave);
    StaveParams* staveRecord(int k);

    PageLocalizer& m_localizer;
    const page::StaveSystemList& m_staves;
    const page::PageRuns& m_runs;
    StemlessChordTable* m_heads;
    // The page does not change during a scan: boxes near each other share clef ratings. A box
    // is filed only as a clear clef, so candidates that cannot be one stay unrated.
    ClefRatings m_clefRatings{true};
    // The clefs matched in a zone of a stave: heads found again in other unions ask for the same zone.
    std::map<std::pair<int, std::array<int, 4>>, std::vector<ClefMatch>> m_zoneClefs;
    std::uint32_t m_flags = ~std::uint32_t(0);
    std::vector<ScanBox> m_boxes;
    bool m_properBoxes = true;  // every box added had left <= right and top <= bottom
    // The boxes by the page cells they cover (indices into m_boxes), valid while m_boxes holds
    // m_indexedBoxes boxes: only the classification removes boxes besides addBox.
    static constexpr int kBoxCell = 64;
    static constexpr std::size_t kNoBoxIndex = ~std::size_t(0);
    std::vector<std::vector<std::uint32_t>> m_boxCells;
    int m_cellColumns = 1;
    int m_cellRows = 1;
    std::size_t m_indexedBoxes = kNoBoxIndex;
    std::vector<ScanFinding> m_findings;
    // The profiles of a band and of its splits, one for each level of the split, kept for the
    // next band.
    std::vector<int> m_bandCounts, m_rowCounts, m_columnCounts, m_boxRowCounts;
    std::vector<int> m_signatureEnds;
    std::unique_ptr<notes::RestClassifier> m_rests;   // while classifying
    std::unique_ptr<notes::NoteHeadFinder> m_finder;
    MarkAnalyser* m_marks = nullptr;
    bool m_failed = false;
    int m_splitsBeforeFailure = -1;
    // Counts what a classification changed that a later one reads (a box taken or consumed, the
    // finder's mean head, a skipped item counted): a refusal stands only while it holds still.
    std::uint64_t m_changes = 0;
};

struct InterStaveResult {
    int boxes = 0;
    int rests = 0;
    int heads = 0;
    int strokes = 0;
    std::vector<ScanFinding> findings;
};

// The localizer pass of a page: the stemless chord table, the scan of all bands with rests, heads,
// strokes and pairs, then the chords completed into the staves' stem tables and the rest list
// sorted. The staves' records must hold their measures (the chord pass made them).
// `signatureEnds`: see InterStaveScanner::setSignatureEnds. `bowingMarks`: up- and down-bow signs
// are searched with the other marks of the chords completed.
InterStaveResult localizeInterStaveSymbols(PageLocalizer& localizer, const page::StaveSystemList& staves,
                                           const page::PageRuns& runs, page::StageTrace* trace = nullptr,
                                           std::vector<int> signatureEnds = {}, bool bowingMarks = false);

// Rests and stemless heads of the staves first .. first + count - 1 of a scan's findings.
int countRests(const InterStaveResult& r, int first, int count);
int countStemlessHeads(const InterStaveResult& r, int first, int count);

std::string dump(const ScanFinding& f);
std::string dump(const InterStaveResult& r);

}  // namespace recognition::signs
