/*
 * Answers questions about a score by walking the record streams of its staves. ScoreScanner
 * searches the staff a cursor row stands on and remembers what its scans passed. SystemPosition
 * reads blocks through their handles and moves the row only in Select. GroupStemIterator visits
 * the stems of one beam or tuplet by its link id: Init, then First, then Next.
 * NotePositionIterator steps through notes and rests with their drawing positions, after InitAt or
 * InitAtPoint. Offsets are byte positions in the stream, and -1 stands for nothing found.
 */
#include "model/score_scanner.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "model/cursor_guards.h"
#include "model/score_engine.h"
#include "model/staff_metrics.h"
#include "store/column_records.h"
#include "store/record_groups.h"
#include "store/score_tree.h"
#include "store/score_cursor.h"
#include "store/sign_records.h"
#include "store/staff_records.h"
#include "store/stream_steps.h"

namespace model {
namespace {

using store::loadTag;
using store::tagWord;
using store::TagWord;

constexpr TagWord kColumn = tagWord("vrte");
constexpr TagWord kStem = tagWord("stem");
constexpr TagWord kNote = tagWord("not~");
constexpr TagWord kBarLine = tagWord("barl");
constexpr TagWord kKey = tagWord("kysg");
constexpr TagWord kClef = tagWord("clef");
constexpr TagWord kTime = tagWord("tmsg");
constexpr TagWord kTuplet = tagWord("tupl");
constexpr TagWord kTupletCont = tagWord("tup~");
constexpr TagWord kBeamFamily = tagWord("beam");
// The clef code answered when a walk meets no clef record.
constexpr int kNoClef = 1;
// Packed as InitialTimeSignature packs a record: denominator 4 in the high byte, numerator 0 in
// the low one.
constexpr int kCommonTime = 0x400;

store::StaffBlockRef rowBlock(ScoreEngine* model, int row) {
    // The empty reference makes forEachRecord do nothing, so searches on a missing model or
    // context end with their not-found answer.
    if (!model || !model->GetContext()) return {};
    return model->GetRowStaffBlock(row);
}

// Calls fn(offset, record) for every record of the stream from 'sbeg'; fn answers true to stop.
template <class Fn>
void forEachRecord(store::StaffBlockRef b, Fn&& fn) {
    if (!b) return;
    for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off))
        if (fn(off, b.record(off))) return;
}

// The offset of the first record that `match` accepts, or -1.
template <class Match>
int firstRecord(store::StaffBlockRef b, Match&& match) {
    int found = -1;
    forEachRecord(b, [&](int off, const std::uint8_t* r) {
        if (match(r)) found = off;
        return found >= 0;
    });
    return found;
}

// The walks hand records around as read-only bytes; the views read them in place.
template <class View>
View as(const std::uint8_t* r) {
    return View(const_cast<std::uint8_t*>(r));
}

// Drops the sign, so a closing bar line stored as -8 answers 8 like the one that begins measure 8.
// Code that must tell the two apart reads the record's own number.
int measureNumber(const std::uint8_t* barl) { return std::abs(int(as<store::BarLineRec>(barl).measureNumber())); }
int keyValue(const std::uint8_t* kysg) {
    const auto key = as<store::KeySigRec>(kysg);
    // Flats count downwards: three flats give -3, two sharps give 2, and 0 is a key without signs.
    return key.kind() == store::KeySigRec::kFlats ? -int(key.count()) : int(key.count());
}
int clefValue(const std::uint8_t* clef) { return as<store::ClefRec>(clef).clefCode(); }
// Whatever is not a key signature is read as a clef, so the record must be one of the two.
int signValue(const std::uint8_t* r) { return loadTag(r) == kKey ? keyValue(r) : clefValue(r); }

// The link id, stem count and index of a beam or tuplet record, its first record or a
// continuation (whose index counts from 1); the first record's index is 0.
struct GroupFields {
    int id, count, index;
};
GroupFields groupFields(const std::uint8_t* g) {
    // The shape tells a continuation from a first record, and the tag then tells tuplet from beam.
    // A record of neither family would be read as a beam, so callers test the tag or the family
    // first.
    const bool cont = store::recordShape(loadTag(g)) == store::RecordShape::Group;
    if (loadTag(g) == kTuplet || loadTag(g) == kTupletCont) {
        if (cont) return {as<store::TupletContRec>(g).linkId(), as<store::TupletContRec>(g).stemCount(),
                          as<store::TupletContRec>(g).stemIndex()};
        return {as<store::TupletRec>(g).linkId(), as<store::TupletRec>(g).stemCount(), 0};
    }
    if (cont) return {as<store::BeamContRec>(g).linkId(), as<store::BeamContRec>(g).stemCount(),
                      as<store::BeamContRec>(g).stemIndex()};
    return {as<store::BeamRec>(g).linkId(), as<store::BeamRec>(g).stemCount(), 0};
}

// The blocks of a score read directly, moving no row.
int scorePartCount(const store::ScoreContext& ctx) {
    // The stored count is held to the range of the part table before it serves as a bound for
    // scorePartHandles.
    return std::clamp<int>(ctx.scorePartCount, 0, store::kMaxScoreParts);
}

// Keeps a score part's block locked for as long as it lives; what ref() returns points into that
// block and must not outlive it. An empty lock has a page count of 0.
struct PartLock {
    platform::BlockLock lock;
    store::ScorePartBlockRef ref() const { return store::ScorePartBlockRef(lock.data()); }
    int pageCount() const { return lock ? std::clamp<int>(ref().pageCount(), 0, store::kMaxPages) : 0; }
};
PartLock lockPart(const store::ScoreContext& ctx, int part) {
    // An index out of range, such as the -1 of a row without a part, gives an empty lock. Its page
    // count of 0 then stops the page and system lookups, so their callers need no check of their
    // own.
    if (part < 0 || part >= scorePartCount(ctx)) return {};
    return {platform::BlockLock(ctx.scorePartHandles[part])};
}

int systemCountOf(const PartLock& part, int page) {
    if (page < 0 || page >= part.pageCount()) return 0;
    platform::BlockLock p(part.ref().pageHandle(page));
    return p ? std::clamp<int>(store::PageBlockRef(p.data()).systemCount(), 0, store::kMaxSystems) : 0;
}

// fn(StaffBlockRef) on the first staff of a system; false when there is none.
template <class Fn>
bool withFirstStaff(const PartLock& part, int page, int system, Fn&& fn) {
    // systemCountOf answers 0 for a bad page or one that cannot be locked, so this test covers the
    // page as well as the system.
    if (system < 0 || system >= systemCountOf(part, page)) return false;
    platform::BlockLock p(part.ref().pageHandle(page));
    platform::BlockLock s(store::PageBlockRef(p.data()).systemHandle(system));
    if (!s || store::SystemBlockRef(s.data()).staffCount() <= 0) return false;
    platform::BlockLock staff(store::SystemBlockRef(s.data()).staffHandle(0));
    if (!staff) return false;
    // The page, system and staff locks end with this function, so fn must not keep the reference.
    fn(store::StaffBlockRef(staff.data()));
    return true;
}

// The first and last measures a staff holds (-1 when it has no bar line). A bar line carries the
// number of the measure it begins; the one that closes the system carries the next system's first
// measure, negated, so the last measure here is one less.
std::pair<int, int> measureRange(store::StaffBlockRef b) {
    std::pair<int, int> range{-1, -1};
    forEachRecord(b, [&](int, const std::uint8_t* r) {
        if (loadTag(r) != kBarLine) return false;
        if (range.first < 0) range.first = measureNumber(r);
        const int number = as<store::BarLineRec>(r).measureNumber();
        range.second = number < 0 ? std::max(range.first, -number - 1) : number;
        return false;
    });
    return range;
}

}  // namespace

// --- ScoreScanner ---

int ScoreScanner::Init(ScoreEngine* model, int row) {
    m_model = model;
    m_row = row;
    // -1 means that nothing of the kind has been passed yet. The fields are not reset between
    // scans, so they add up over successive calls until the next Init.
    m_lastColumn = m_lastStem = m_lastNote = m_lastMeasure = -1;
    return -1;
}

void ScoreScanner::pass(const std::uint8_t* r, int offset) {
    const TagWord t = loadTag(r);
    if (store::streams::isColumnTag(t)) m_lastColumn = offset;
    else if (t == kStem) m_lastStem = offset;
    else if (t == kNote) m_lastNote = offset;
    else if (t == kBarLine) m_lastMeasure = measureNumber(r);
}

template <class Match>
int ScoreScanner::scan(int from, Match match) {
    store::StaffBlockRef b = rowBlock(m_model, m_row);
    // The start must be the offset of a record in this stream. The record there is itself neither
    // matched nor noted, so passing the last answer back in continues the search behind it.
    if (!b || !store::streams::isStreamOffset(b, from)) return -1;
    for (int off = store::streams::nextRecord(b, from); off >= 0; off = store::streams::nextRecord(b, off)) {
        const std::uint8_t* r = b.record(off);
        // Noted before the match is tested, so the record that ends the scan already counts among
        // the last ones passed.
        pass(r, off);
        if (match(loadTag(r))) return off;
    }
    return -1;
}

int ScoreScanner::ScanToTag(int from, TagWord tag) {
    // Tag 0 accepts whatever comes next, which turns the scan into a single step.
    return scan(from, [tag](TagWord t) { return tag == 0 || t == tag; });
}

int ScoreScanner::ScanToTagFamily(int from, TagWord tag) {
    return scan(from, [tag](TagWord t) { return store::sameTagStem(t, tag); });
}

int ScoreScanner::FindLastTagBefore(int offset, TagWord tag) {
    int found = -1;
    forEachRecord(rowBlock(m_model, m_row), [&](int off, const std::uint8_t* r) {
        // The record at `offset` itself is left out, unlike in LastColumnAtOrBefore.
        if (off >= offset) return true;
        if (loadTag(r) == tag) found = off;
        return false;
    });
    return found;
}

int ScoreScanner::signOnPartStaff(int measure, int partStaff, TagWord tag, int none) {
    if (!m_model || !m_model->GetContext() || m_model->GetRowPartIndex(m_row) < 0) return none;
    // The row comes back with its record position, not only its staff.
    ScorePositionMark mark(m_model, m_row, true);
    const int reference = std::max(partStaff, 0);
    // Measure 0 is treated as 1, so signs up to the bar line of measure 2 count.
    const int limit = std::max(measure, 1);
    int value = none;
    // The row keeps its score part and lets go of the levels below, so that the loops walk the
    // pages and systems of that part.
    m_model->ReleaseCursorToLevel(m_row, store::kLevelScorePart);
    while (m_model->SelectRowPage(m_row, store::kSelectNext)) {
        while (m_model->SelectRowSystem(m_row, store::kSelectNext)) {
            const int staff = m_model->FindStaffByPartRef(m_row, reference);
            // A system that lacks this part staff is passed over, and the value found in earlier
            // systems carries on.
            if (staff < 0 || !m_model->SelectRowStaff(m_row, staff)) continue;
            bool done = false;
            forEachRecord(m_model->GetRowStaffBlock(m_row), [&](int, const std::uint8_t* r) {
                const TagWord t = loadTag(r);
                if (t == tag) {
                    value = signValue(r);
                    // A first-sign query ends here; a measure query reads on, as a later sign may
                    // replace this one.
                    done = measure < 0;
                } else if (t == kBarLine && measure >= 0 && measureNumber(r) > limit) {
                    done = true;
                }
                return done;
            });
            if (done) return value;
            // Leaves the staff but stays on the system, from which the loop moves to the next one.
            m_model->ReleaseCursorToLevel(m_row, store::kLevelSystem);
        }
    }
    return value;
}

int ScoreScanner::KeySignatureAtMeasure(int measure, int partStaff) {
    // The max keeps a negative measure from being taken for the first-sign mode of
    // signOnPartStaff.
    return signOnPartStaff(std::max(measure, 0), partStaff, kKey, 0);
}
int ScoreScanner::ClefAtMeasure(int measure, int partStaff) {
    return signOnPartStaff(std::max(measure, 0), partStaff, kClef, kNoClef);
}
int ScoreScanner::FirstKeyOfPartStaff(int partStaff) { return signOnPartStaff(-1, partStaff, kKey, 0); }
int ScoreScanner::FirstClefOfPartStaff(int partStaff) { return signOnPartStaff(-1, partStaff, kClef, kNoClef); }

int ScoreScanner::FirstKeySignature() {
    const int at = firstRecord(rowBlock(m_model, m_row), [](const std::uint8_t* r) { return loadTag(r) == kKey; });
    // firstRecord hands back an offset and not a reference, so the block is fetched again to read
    // the record.
    return at < 0 ? 0 : keyValue(rowBlock(m_model, m_row).record(at));
}

int ScoreScanner::FirstClefCode() {
    const int at = firstRecord(rowBlock(m_model, m_row), [](const std::uint8_t* r) { return loadTag(r) == kClef; });
    return at < 0 ? kNoClef : clefValue(rowBlock(m_model, m_row).record(at));
}

int ScoreScanner::InitialTimeSignature() {
    store::ScoreContext* ctx = m_model ? m_model->GetContext() : nullptr;
    if (!ctx) return kCommonTime;
    const PartLock part = lockPart(*ctx, m_model->GetRowPartIndex(m_row));
    int value = kCommonTime;
    withFirstStaff(part, 0, 0, [&](store::StaffBlockRef b) {
        forEachRecord(b, [&](int, const std::uint8_t* r) {
            const TagWord t = loadTag(r);
            // A stem or a bar line other than measure 1's ends the search, so a time change later
            // in the piece is not mistaken for the initial one.
            if (t == kStem || (t == kBarLine && as<store::BarLineRec>(r).measureNumber() != 1)) return true;
            if (t != kTime) return false;
            const auto time = as<store::TimeSigRec>(r);
            // Denominator 8 and numerator 6 give 8 << 8 | 6 = 0x806.
            value = time.denominator() << 8 | time.numerator();
            return true;
        });
    });
    return value;
}

int ScoreScanner::KeySignatureBefore(int offset) {
    const int at = FindLastTagBefore(offset, kKey);
    return at < 0 ? 0 : keyValue(rowBlock(m_model, m_row).record(at));
}

// The first stem in stream order whose box holds the point. Boxes are relative to the staff, so
// the staff's origin is taken off first: x 150 with the origin at 100 is tested as 50.
int ScoreScanner::StemAtPoint(int x, int y) {
    store::StaffBlockRef b = rowBlock(m_model, m_row);
    if (!b) return -1;
    platform::Point origin;
    m_model->GetStaffOrigin(origin, m_row);
    return firstRecord(b, [&](const std::uint8_t* r) {
        return loadTag(r) == kStem && as<store::StemRec>(r).box().contains(x - origin.x, y - origin.y);
    });
}

int ScoreScanner::FindBarlineById(int value) {
    // A bar line's id is its x, the same in every staff of the system.
    return firstRecord(rowBlock(m_model, m_row), [&](const std::uint8_t* r) {
        // The x is compared as 16 unsigned bits, so a bar line at -2 answers to 65534 and not to
        // -2.
        return loadTag(r) == kBarLine && std::uint16_t(as<store::BarLineRec>(r).x()) == value;
    });
}

int ScoreScanner::FindBarlineByMeasure(int n) {
    return firstRecord(rowBlock(m_model, m_row),
                       [&](const std::uint8_t* r) { return loadTag(r) == kBarLine && measureNumber(r) == n; });
}

int ScoreScanner::FindTupletById(int from, int number) {
    int found = -1;
    forEachRecord(rowBlock(m_model, m_row), [&](int off, const std::uint8_t* r) {
        // The search begins behind `from`, so a caller can pass one hit to get the next; -1 covers
        // the whole stream.
        if (off <= from) return false;
        const TagWord t = loadTag(r);
        const bool match = (t == kTuplet && as<store::TupletRec>(r).linkId() == number) ||
                           (t == kTupletCont && as<store::TupletContRec>(r).linkId() == number);
        if (match) found = off;
        return match;
    });
    return found;
}

int ScoreScanner::LastColumnAtOrBefore(int offset) {
    int found = -1;
    forEachRecord(rowBlock(m_model, m_row), [&](int off, const std::uint8_t* r) {
        if (off > offset) return true;
        // Goes by the "vrte" tag alone, where pass() accepts whatever isColumnTag does.
        if (loadTag(r) == kColumn) found = off;
        return false;
    });
    return found;
}

// Adds up the staves of the part's systems, so a part of three systems with two staves each counts
// 6, not 2. A negative `scorePart` means the row's own part; -1 is answered when the part cannot
// be locked.
int ScoreScanner::CountPartStaves(int scorePart) {
    store::ScoreContext* ctx = m_model ? m_model->GetContext() : nullptr;
    if (!ctx) return -1;
    if (scorePart < 0) scorePart = m_model->GetRowPartIndex(m_row);
    const PartLock part = lockPart(*ctx, scorePart);
    if (!part.lock) return -1;
    int staves = 0;
    store::forEachSystemOf(part.ref(), [&](store::SystemBlockRef system, int, int) {
        staves += std::clamp<int>(system.staffCount(), 0, store::kMaxStaves);
    });
    return staves;
}

int ScoreScanner::CountAllStaves() {
    store::ScoreContext* ctx = m_model ? m_model->GetContext() : nullptr;
    int staves = 0;
    // The max keeps the -1 of a part that cannot be locked from lowering the total.
    for (int p = 0; ctx && p < scorePartCount(*ctx); ++p) staves += std::max(CountPartStaves(p), 0);
    return staves;
}

int ScoreScanner::CountAllPages() {
    store::ScoreContext* ctx = m_model ? m_model->GetContext() : nullptr;
    int pages = 0;
    for (int p = 0; ctx && p < scorePartCount(*ctx); ++p) pages += lockPart(*ctx, p).pageCount();
    return pages;
}

// Turns a page number counted from 0 through the whole score into part << 16 | page. With parts of
// 3 and 4 pages, n = 4 leaves 1 after the first part and gives 1 << 16 | 1. A number past the last
// page gives -1.
int ScoreScanner::LocatePage(int n) {
    store::ScoreContext* ctx = m_model ? m_model->GetContext() : nullptr;
    if (!ctx || n < 0) return -1;
    for (int p = 0; p < scorePartCount(*ctx); ++p) {
        const int pages = lockPart(*ctx, p).pageCount();
        if (n < pages) return p << 16 | n;
        n -= pages;
    }
    return -1;
}

// --- SystemPosition ---

void SystemPosition::Init(ScoreEngine* m, int r) {
    model = m;
    row = r;
    part = m ? m->GetRowPartIndex(r) : -1;
    page = m ? m->GetRowPageIndex(r) : -1;
    system = m ? m->GetRowSystemIndex(r) : -1;
    measure = -1;
    // Part, page and system must be set before this, as negative arguments mean "use the stored
    // one".
    FirstMeasure(-1, -1, -1);
}

int SystemPosition::Select() {
    if (!model) return measure;
    part = std::max(part, 0);
    page = std::max(page, 0);
    system = std::max(system, 0);
    // The levels are selected from the top down, each needing the one above it. A failed level
    // ends the chain, and the stored measure is answered either way.
    model->ReleaseCursorToLevel(row, store::kLevelScore);
    if (model->SelectRowPart(row, part) && model->SelectRowPage(row, page) && model->SelectRowSystem(row, system))
        model->SelectRowStaff(row, 0);
    return measure;
}

void SystemPosition::keep(int p, int pg, int s) {
    if (p >= 0) part = p;
    if (pg >= 0) page = pg;
    if (s >= 0) system = s;
}

// Moves the stored position to the given parts of it and stores the measure found there. The
// measure is cleared first, so a position that does not exist or a staff without bar lines leaves
// -1. The cursor row is not moved.
int SystemPosition::measureOf(int p, int pg, int s, bool last) {
    keep(p, pg, s);
    store::ScoreContext* ctx = model ? model->GetContext() : nullptr;
    measure = -1;
    if (ctx)
        withFirstStaff(lockPart(*ctx, part), page, system, [&](store::StaffBlockRef b) {
            const std::pair<int, int> range = measureRange(b);
            measure = last ? range.second : range.first;
        });
    return measure;
}

int SystemPosition::FirstMeasure(int p, int pg, int s) { return measureOf(p, pg, s, false); }
int SystemPosition::LastMeasure(int p, int pg, int s) { return measureOf(p, pg, s, true); }

// Searches forward from the given or stored position to the end of the part for the first measure
// numbered n or higher, so a missing 7 can give 8. Page and system follow the search: on success
// they name the system that holds the measure, on failure the last system looked at, with
// `measure` unchanged.
int SystemPosition::FindMeasure(int n, int p, int pg, int s) {
    keep(p, pg, s);
    store::ScoreContext* ctx = model ? model->GetContext() : nullptr;
    if (!ctx) return -1;
    const PartLock lock = lockPart(*ctx, part);
    for (int pageIndex = std::max(page, 0); pageIndex < lock.pageCount(); ++pageIndex) {
        const int systems = systemCountOf(lock, pageIndex);
        // The stored system applies to the starting page alone. On reaching a later page, `page`
        // still holds an earlier index, so the walk begins at system 0.
        for (int s2 = pageIndex == page ? std::max(system, 0) : 0; s2 < systems; ++s2) {
            page = pageIndex;
            system = s2;
            int found = -1;
            withFirstStaff(lock, pageIndex, s2, [&](store::StaffBlockRef b) {
                forEachRecord(b, [&](int, const std::uint8_t* r) {
                    if (loadTag(r) != kBarLine) return false;
                    const int number = as<store::BarLineRec>(r).measureNumber();
                    // Closing bar lines are negative and are skipped, so a measure is found in the
                    // system where it begins and not at the end of the one before.
                    if (number > 0 && number >= n) found = number;
                    return found >= 0;
                });
            });
            if (found >= 0) return measure = found;
        }
    }
    return -1;
}

int SystemPosition::LastMeasureOfPage(int p, int pg) {
    keep(p, pg, -1);
    store::ScoreContext* ctx = model ? model->GetContext() : nullptr;
    if (!ctx) return -1;
    const int systems = systemCountOf(lockPart(*ctx, part), page);
    // The last system of the page also becomes the stored one. A page without systems gives -1 and
    // leaves `measure` as it was.
    return systems > 0 ? LastMeasure(-1, -1, systems - 1) : -1;
}

int SystemPosition::LastMeasureOfPart(int p) {
    keep(p, -1, -1);
    store::ScoreContext* ctx = model ? model->GetContext() : nullptr;
    if (!ctx) return -1;
    const int pages = lockPart(*ctx, part).pageCount();
    return pages > 0 ? LastMeasureOfPage(-1, pages - 1) : -1;
}

// --- GroupStemIterator ---

void GroupStemIterator::Init(ScoreEngine* m, int r, int from, int tupletOffset) {
    model = m;
    row = r;
    groupNumber = column = stem = groupRecord = firstStep = lastStep = -1;
    // With a tuplet offset the group is the one that record belongs to; otherwise it is the next
    // beam record behind `from`. Either may be a continuation, as its link id is enough for First
    // to find the beginning.
    tuplet = tupletOffset >= 0;
    if (tuplet) {
        groupRecord = tupletOffset;
    } else {
        ScoreScanner scanner(m, r);
        groupRecord = scanner.ScanToTagFamily(from, kBeamFamily);
    }
    store::StaffBlockRef b = rowBlock(model, row);
    // Rejects a failed scan as well as an offset that is no record. groupNumber then stays -1,
    // which makes First answer -1.
    if (!b || !store::streams::isStreamOffset(b, groupRecord)) {
        groupRecord = -1;
        return;
    }
    groupNumber = groupFields(b.record(groupRecord)).id;
}

// Reads the staff steps of the first and last note of the current stem. The walk starts at the
// group record and is bounded by the stem's note count, so it does not run on into the next stem:
// notes at steps 2, 4 and 6 give 2 and 6, and a single note gives the same step twice. A stem
// without notes leaves both at -1.
void GroupStemIterator::takeSteps() {
    firstStep = lastStep = -1;
    store::StaffBlockRef b = rowBlock(model, row);
    if (!b || stem < 0) return;
    const int n = store::StemRec(b.record(stem)).noteCount();
    if (n == 0) return;
    int seen = 0;
    for (int off = store::streams::nextRecord(b, groupRecord); off >= 0 && seen < n;
         off = store::streams::nextRecord(b, off)) {
        const store::NoteRec r(b.record(off));
        if (r.tag() != kNote) continue;
        if (++seen == 1) firstStep = r.step();
        if (seen == n) lastStep = r.step();
    }
}

// Walks from the record at `from` (included) to the family's begin or continuation record of the
// group number; the stem offset, or -1 with every field cleared at the stream's end.
int GroupStemIterator::walkTo(int from, bool continuation) {
    store::StaffBlockRef b = rowBlock(model, row);
    const TagWord begin = tuplet ? kTuplet : kBeamFamily;
    const TagWord cont = tuplet ? kTupletCont : tagWord("bea~");
    for (int off = from; b && off >= 0; off = store::streams::nextRecord(b, off)) {
        const std::uint8_t* r = b.record(off);
        const TagWord t = loadTag(r);
        if (store::streams::isColumnTag(t)) {
            column = off;
            // Forgetting the stem at a column boundary keeps a group record from being paired with
            // a stem of an earlier column.
            stem = groupRecord = firstStep = lastStep = -1;
        } else if (t == kStem) {
            stem = off;
        } else if (!continuation && t == begin && groupFields(r).id == groupNumber) {
            groupRecord = off;
            takeSteps();
            return stem;
        } else if (continuation && t == cont && groupFields(r).id == groupNumber) {
            groupRecord = off;
            takeSteps();
            return stem;
        }
    }
    column = stem = groupRecord = firstStep = lastStep = -1;
    return -1;
}

int GroupStemIterator::First(TagWord tag) {
    ScoreScanner scanner(model, row);
    // `tag` names the record the walk starts from; the scan skips the record at offset 0.
    const int start = scanner.ScanToTag(0, tag);
    if (start < 0 || groupNumber < 0) return -1;
    // A walk reset at every column: from a later column before the begin record it ends the same.
    store::StaffBlockRef b = rowBlock(model, row);
    if (walkHint > start && groupRecord >= walkHint && b && store::streams::isStreamOffset(b, groupRecord) &&
        store::streams::isColumnTag(loadTag(b.record(walkHint)))) {
        const std::uint8_t* g = b.record(groupRecord);
        const TagWord begin = tuplet ? kTuplet : kBeamFamily;
        // The shortcut needs groupRecord to be the group's first record, known to lie at or behind
        // the hint. After Init on a continuation the beginning may lie before the hint, so the
        // full walk is taken.
        if (loadTag(g) == begin && groupFields(g).id == groupNumber) return walkTo(walkHint, false);
    }
    return walkTo(start, false);
}

int GroupStemIterator::Next() {
    store::StaffBlockRef b = rowBlock(model, row);
    if (!b || groupRecord < 0 || !store::streams::isStreamOffset(b, groupRecord)) return -1;
    const GroupFields g = groupFields(b.record(groupRecord));
    const int index = g.index;
    const int count = g.count;
    // Indexes count from 0, so in a group of 3 the stem with index 2 is the last. The fields then
    // stay on that stem, whereas a walk that runs off the stream clears them.
    if (index + 1 >= count) return -1;
    // The next continuation lies after the current one: walking on from it passes the next
    // column and stem on the way.
    return walkTo(store::streams::nextRecord(b, groupRecord), true);
}

// The distance between the tops of this staff and the neighbour in `direction`, when at least one
// note of the stem carries `bit`. Tops at 100 and 180 give 80 both ways, as the sign is dropped.
// Without such a note or such a neighbour the answer is 0.
int GroupStemIterator::neighbourOffset(std::uint8_t bit, int direction) {
    store::StaffBlockRef b = rowBlock(model, row);
    if (!b || stem < 0) return 0;
    const store::StemRec s(b.record(stem));
    bool marked = false;
    int seen = 0;
    for (int off = store::streams::nextRecord(b, stem); off >= 0 && seen < s.noteCount();
         off = store::streams::nextRecord(b, off)) {
        const store::NoteRec r(b.record(off));
        if (r.tag() != kNote) continue;
        ++seen;
        marked = marked || (r.placement() & bit);
    }
    if (!marked) return 0;
    const int walkRow = store::kWalkRow;
    // The neighbour is visited with the walk row, under a guard for its position, so the
    // iterator's own row stays where it is.
    CursorPositionGuard guard(model, walkRow, false);
    if (!model->CopyCursorPosition(walkRow, row, store::kLevelStaff)) return 0;
    const StaffMetrics own = ComputeStaffMetrics(*model, walkRow, nullptr);
    // Above the top staff this becomes -1, which is refused before it reaches SelectRowStaff.
    const int neighbour = model->GetRowStaffIndex(walkRow) + direction;
    if (neighbour < 0 || !model->SelectRowStaff(walkRow, neighbour)) return 0;
    const StaffMetrics other = ComputeStaffMetrics(*model, walkRow, nullptr);
    return std::abs(other.top - own.top);
}

int GroupStemIterator::OffsetAbove() { return neighbourOffset(store::NoteRec::kInStaffAbove, -1); }
int GroupStemIterator::OffsetBelow() { return neighbourOffset(store::NoteRec::kInStaffBelow, +1); }

int GroupStemIterator::HasOwnStaffNote() {
    store::StaffBlockRef b = rowBlock(model, row);
    if (!b || stem < 0) return 0;
    const int n = store::StemRec(b.record(stem)).noteCount();
    int seen = 0;
    for (int off = store::streams::nextRecord(b, stem); off >= 0 && seen < n; off = store::streams::nextRecord(b, off)) {
        const store::NoteRec r(b.record(off));
        if (r.tag() != kNote) continue;
        ++seen;
        // One note with neither bit is enough. A chord spread wholly over neighbouring staves
        // answers 0, and so does a stem without notes.
        if (!(r.placement() & (store::NoteRec::kInStaffAbove | store::NoteRec::kInStaffBelow))) return 1;
    }
    return 0;
}

// --- NotePositionIterator ---

void NotePositionIterator::Clear() { column = stem = voice = note = step = x = y = -1; }

int NotePositionIterator::InitAt(ScoreEngine* m, int r, int from) {
    model = m;
    row = r;
    measure = -1;
    Clear();
    return SeekFrom(from);
}

// Starts at the stem nearest the point, or at the note head hit there. The point is compared with
// the boxes as they are stored, so it must be in staff coordinates, unlike that of StemAtPoint.
// Answers 0 when the staff has no stem.
int NotePositionIterator::InitAtPoint(ScoreEngine* m, int r, int px, int py) {
    model = m;
    row = r;
    measure = -1;
    Clear();
    store::StaffBlockRef b = rowBlock(model, row);
    if (!b) return 0;
    // The stem whose box centre lies nearest the point, then its note head there.
    int best = -1;
    long bestDistance = 0;
    forEachRecord(b, [&](int off, const std::uint8_t* rec) {
        if (loadTag(rec) != kStem) return false;
        const store::ShortRect box = as<store::StemRec>(rec).box();
        const long dx = ((box.left + box.right) >> 1) - px;
        const long dy = ((box.top + box.bottom) >> 1) - py;
        const long d = dx * dx + dy * dy;
        // Squared distances order the stems as well as real ones would. On a tie the earlier stem
        // stays.
        if (best < 0 || d < bestDistance) {
            best = off;
            bestDistance = d;
        }
        return false;
    });
    if (best <= 0) return 0;
    store::ScoreContext& ctx = *model->GetContext();
    // Puts the row's record position on the chosen stem before the head search; it is not set back
    // here.
    store::SetRecordOffset(ctx, row, best);
    const int noteAt = store::FindNoteHeadAtPoint(ctx, row, {px, py});
    // Without a head at the point the search begins at the stem, which yields the rest itself or
    // the stem's first note.
    return SeekFrom(noteAt > 0 ? noteAt : best);
}

// Walks from `from` (the first record examined) and stops at the first rest or note at or after
// `limit`.
int NotePositionIterator::walk(int from, int limit) {
    store::StaffBlockRef b = rowBlock(model, row);
    if (!b || from < 0) return 0;
    const StaffMetrics m = ComputeStaffMetrics(*model, row, nullptr);
    for (int off = from; off >= 0; off = store::streams::nextRecord(b, off)) {
        const std::uint8_t* r = b.record(off);
        const TagWord t = loadTag(r);
        if (t == kColumn) {
            // Clear leaves `measure` alone, so the number of the last bar line carries over into
            // the columns that follow.
            Clear();
            column = off;
        } else if (t == kBarLine) {
            measure = measureNumber(r);
        } else if (t == kStem) {
            stem = off;
            note = step = x = y = -1;
            const store::StemRec stemRec(b.record(off));
            voice = stemRec.colourVoice();
            // A stem with no flags set is a rest and has a position of its own; other stems yield
            // their notes. Before `limit` the walk just gathers column, stem, voice and measure.
            if (stemRec.stemFlags() == 0 && off >= limit) {
                const store::ShortRect box = stemRec.box();
                // The box centre is relative to the staff, and the staff's left edge makes it a
                // drawing position: edges 10 and 20 with the staff at 100 give 15 + 100 = 115.
                x = ((box.left + box.right) >> 1) + m.left;
                y = ((box.top + box.bottom) >> 1) + m.top;
                return 1;
            }
        } else if (t == kNote && stem >= 0) {
            note = off;
            if (off >= limit) {
                step = store::NoteRec(b.record(off)).step();
                const platform::Point c = GetNoteHeadCenter(r, b.record(stem), m);
                x = c.x + m.left;
                y = c.y + m.top;
                return 1;
            }
        }
    }
    Clear();
    return 0;
}

int NotePositionIterator::SeekFrom(int from) {
    ScoreScanner scanner(model, row);
    const int first = scanner.ScanToTag(0, kColumn);
    // The walk starts at the first column and would miss a bar line before it, so the measure is
    // taken from what the scan passed.
    measure = scanner.LastMeasure();
    if (first < 0) {
        Clear();
        return 0;
    }
    // Walks from the first column rather than from `from`, so that the fields describing the
    // surroundings of the hit are filled in.
    return walk(first, from);
}

int NotePositionIterator::Next() {
    store::StaffBlockRef b = rowBlock(model, row);
    // On a rest `note` is -1 and the walk goes on behind the stem. After the end both are -1, so
    // further calls keep answering 0.
    const int current = note >= 0 ? note : stem;
    if (!b || current < 0) {
        Clear();
        return 0;
    }
    // With a limit of 0 the next note or rest ends the walk. The remaining notes of a chord keep
    // the column, stem and voice already stored.
    return walk(store::streams::nextRecord(b, current), 0);
}

}  // namespace model
