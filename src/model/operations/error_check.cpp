/*
 * Adds up the durations of the four voices between two bar lines and compares the sums with the
 * time signature in force. RunCheck drives the walk: it tests the stored position, gathers the
 * time signature from earlier systems, then lets NextMeasure cut a staff's record stream into
 * measures for CheckMeasure to judge. A measure is a pair of offsets into the staff block that row
 * kWalkRow stands on, so that row must be on the staff before either is called. The position in
 * m_ErrorPos is updated as the walk goes, which lets a later run resume.
 */
#include "model/operations/error_check.h"

#include <algorithm>
#include <cstdlib>

#include "model/cursor_guards.h"
#include "model/score_engine.h"
#include "platform/fraction.h"
#include "store/byte_fields.h"
#include "store/column_records.h"
#include "store/score_levels.h"
#include "store/sign_records.h"
#include "store/stream_steps.h"

namespace model {
namespace {

using store::tagWord;
using store::kWalkRow;
constexpr int kVoices = 4;

store::TagWord tagAt(store::StaffBlockRef b, int off) { return store::loadTag(b.record(off)); }

// A symbol time signature (numerator 0): cut time is 2/2, common time 4/4.
void takeTimeSignature(store::TimeSigRec r, int& numerator, int& denominator) {
    numerator = r.numerator();
    denominator = r.denominator();
    // A symbol with denominator 2 becomes 2/2; one with both fields 0 ends as 4/4 through the next
    // line.
    if (numerator == 0) numerator = denominator == 2 ? 2 : 4;
    if (denominator == 0) denominator = 4;
}

}  // namespace

void ErrorCheck::Reset() {
    ErrorCheckPosition& p = m_engine.m_ErrorPos;
    p.scorePart = p.page = p.system = p.staff = 0;
    // word counts measures from 1, while the four indices above count from 0.
    p.word = 1;
    p.show = 0;
}

// Works because RunCheck leaves word on the faulty measure and passes over word - 1 measures when
// it starts again.
void ErrorCheck::SkipFinding() { ++m_engine.m_ErrorPos.word; }

bool ErrorCheck::positionValid() {
    const ErrorCheckPosition& p = m_engine.m_ErrorPos;
    // Selection goes from the top level down, so the row is released to the score first and the
    // chain stops at the first index that no longer exists.
    m_engine.ReleaseCursorToLevel(kWalkRow, store::kLevelScore);
    return m_engine.SelectRowPart(kWalkRow, p.scorePart) && m_engine.SelectRowPage(kWalkRow, p.page) &&
           m_engine.SelectRowSystem(kWalkRow, p.system) && m_engine.SelectRowStaff(kWalkRow, p.staff);
}

// The last time signature of the first staff of the systems before the stored one in its score
// part.
void ErrorCheck::timeSignatureBefore(int& numerator, int& denominator) {
    const ErrorCheckPosition& p = m_engine.m_ErrorPos;
    ScoreEngine& e = m_engine;
    e.ReleaseCursorToLevel(kWalkRow, store::kLevelScore);
    if (!e.SelectRowPart(kWalkRow, p.scorePart)) return;
    for (int g = 0; g <= p.page && e.SelectRowPage(kWalkRow, g); ++g) {
        for (int s = 0; e.SelectRowSystem(kWalkRow, s); ++s) {
            // With page 2 and system 1 stored, pages 0 and 1 are read in full and then system 0 of
            // page 2. The stored system is left out because NextMeasure meets its signatures
            // itself.
            if (g == p.page && s >= p.system) return;
            if (!e.SelectRowStaff(kWalkRow, 0)) continue;
            store::StaffBlockRef b = e.GetRowStaffBlock(kWalkRow);
            for (int off = 0; off >= 0; off = store::streams::nextRecord(b, off)) {
                if (tagAt(b, off) == tagWord("tmsg")) takeTimeSignature(store::TimeSigRec(b.record(off)), numerator, denominator);
            }
        }
    }
}

bool ErrorCheck::NextMeasure(int& start, int& end, int& numerator, int& denominator) {
    store::StaffBlockRef b = m_engine.GetRowStaffBlock(kWalkRow);
    // The previous measure ran to the staff end, so there is no further one; start and end keep
    // their values.
    if (end > 0 && tagAt(b, end) == tagWord("send")) return false;
    start = end;
    bool atStaffStart = start == 0;
    for (int off = store::streams::nextRecord(b, start); off >= 0; off = store::streams::nextRecord(b, off)) {
        const store::TagWord tag = tagAt(b, off);
        if (tag == tagWord("tmsg")) {
            takeTimeSignature(store::TimeSigRec(b.record(off)), numerator, denominator);
        } else if (tag == tagWord("clef") || tag == tagWord("stem")) {
            // Once a clef or stem has passed, the next bar line closes the first measure instead
            // of opening it.
            atStaffStart = false;
        } else if (tag == tagWord("barl")) {
            if (atStaffStart) {
                start = off;  // a bar line opening the staff starts its first measure
                atStaffStart = false;
                continue;
            }
            end = off;
            return true;
        } else if (tag == tagWord("send")) {
            // What follows the last bar line counts as a measure too; when it holds no notes its
            // sums stay zero and CheckMeasure accepts it.
            end = off;
            return true;
        }
    }
    return false;
}

bool ErrorCheck::CheckMeasure(int start, int end, int numerator, int denominator, ErrorFinding* finding) {
    store::StaffBlockRef b = m_engine.GetRowStaffBlock(kWalkRow);
    for (int off = store::streams::nextRecord(b, start); off >= 0 && off < end; off = store::streams::nextRecord(b, off)) {
        // A multi-measure rest stands for several measures and could not match one, so its measure
        // is accepted before any summing.
        if (tagAt(b, off) == tagWord("stem") && store::StemRec(b.record(off)).isMultiMeasureRest()) return true;
    }
    platform::Fraction sums[kVoices];
    const platform::Fraction measure{std::uint32_t(numerator), std::uint32_t(denominator)};
    bool grace = false;
    for (int off = store::streams::nextRecord(b, start); off >= 0 && off < end; off = store::streams::nextRecord(b, off)) {
        const store::TagWord tag = tagAt(b, off);
        // Grace notes take no measure time: stems after a grcn are left out until the next vrte.
        if (tag == tagWord("grcn")) grace = true;
        else if (tag == tagWord("vrte")) grace = false;
        else if (tag == tagWord("stem") && !grace) {
            const int voice = store::StemRec(b.record(off)).voiceByte() & 0x3F;
            if (voice >= kVoices) continue;  // no such voice line to sum
            platform::Fraction d = store::StemDuration(store::StemRec(b.record(off)), measure);
            // Reducing before and after the addition keeps the terms from growing with the number
            // of stems.
            d.Reduce();
            sums[voice].Add(d.numerator, d.denominator);
            sums[voice].Reduce();
        }
    }
    std::string over, under;
    for (int v = 0; v < kVoices; ++v) {
        // A voice without any time in this measure is silent, not incomplete.
        if (sums[v].numerator == 0) continue;
        std::string* list = nullptr;
        // In 3/4, four quarters in voice 0 sum to 1/1 and put "1" into over; two quarters sum to
        // 1/2 and put it into under.
        if (sums[v].IsGreaterThan(std::uint32_t(numerator), std::uint32_t(denominator))) list = &over;
        else if (sums[v].IsLessThan(std::uint32_t(numerator), std::uint32_t(denominator))) list = &under;
        if (!list) continue;
        if (!list->empty()) *list += ", ";
        *list += std::to_string(v + 1);
    }
    if (over.empty() && under.empty()) return true;
    if (finding) {
        finding->scorePart = m_engine.GetRowPartIndex(kWalkRow) + 1;
        finding->staff = m_engine.GetRowStaffIndex(kWalkRow) + 1;
        int number = 0;
        // The opening bar line gives the number. The first measure of a staff may have none, so
        // the closing bar line's number less one is used: 5 gives 4.
        if (tagAt(b, start) == tagWord("barl")) number = std::abs(int(store::BarLineRec(b.record(start)).measureNumber()));
        else if (tagAt(b, end) == tagWord("barl"))
            number = std::abs(int(store::BarLineRec(b.record(end)).measureNumber())) - 1;
        finding->measure = number > 0 ? m_engine.ToDisplayMeasureNumber(number) : 0;
        // When some voices are over and others under, the finding lists just those over; the short
        // ones can turn up in a run after the correction.
        finding->over = !over.empty();
        finding->voices = finding->over ? over : under;
        finding->messageId = finding->over ? kErrorOverText : kErrorIncompleteText;
    }
    return false;
}

void ErrorCheck::highlight(int start, int end) {
    platform::Rect staff, room;
    m_engine.GetStaffVerticalRoom(kWalkRow, staff, room);
    store::StaffBlockRef b = m_engine.GetRowStaffBlock(kWalkRow);
    const auto anchor = [&](int off) {
        return staff.left + store::RecordView(b.record(off)).anchorX();
    };
    ErrorCheckPosition& p = m_engine.m_ErrorPos;
    p.show = 1;
    // Anchors count from the staff's left edge; the clamping keeps the highlight within the staff.
    p.rect = {std::max(staff.left, anchor(start)), staff.top, std::min(staff.right, anchor(end)), staff.bottom};
}

bool ErrorCheck::RunCheck(ErrorFinding* finding) {
    ScoreEngine& e = m_engine;
    CursorPositionGuard keep(&e, kWalkRow, false);
    ErrorCheckPosition& p = e.m_ErrorPos;
    // 4/4 holds until a time signature is found, also when the stored position no longer exists.
    int numerator = 4, denominator = 4;
    if (positionValid()) timeSignatureBefore(numerator, denominator);
    e.ReleaseCursorToLevel(kWalkRow, store::kLevelScore);
    // Where this run starts; every later staff starts at its first measure.
    const int startPart = p.scorePart, startPage = p.page, startSystem = p.system, startStaff = p.staff;
    const int startMeasure = p.word;
    bool first = true;
    for (int part = startPart; e.SelectRowPart(kWalkRow, part); ++part) {
        for (int page = part == startPart ? startPage : 0; e.SelectRowPage(kWalkRow, page); ++page) {
            const bool startingPage = part == startPart && page == startPage;
            for (int system = startingPage ? startSystem : 0; e.SelectRowSystem(kWalkRow, system); ++system) {
                // The staves of a system sound together, so each starts with the signature in
                // force at the system's start, not with the one the staff above ended on.
                const int systemNumerator = numerator, systemDenominator = denominator;
                const bool startingSystem = startingPage && system == startSystem;
                for (int staff = startingSystem ? startStaff : 0; e.SelectRowStaff(kWalkRow, staff); ++staff) {
                    p.scorePart = part;
                    p.page = page;
                    p.system = system;
                    p.staff = staff;
                    p.word = first ? startMeasure : 1;
                    first = false;
                    numerator = systemNumerator;
                    denominator = systemDenominator;
                    int start = 0, end = 0;
                    bool more = true;
                    // Skipped measures still go through NextMeasure, since a time signature in
                    // them applies to the measure where the run resumes. With word 3, two are
                    // skipped.
                    for (int skip = 1; skip < p.word && more; ++skip) more = NextMeasure(start, end, numerator, denominator);
                    while (more && NextMeasure(start, end, numerator, denominator)) {
                        if (!CheckMeasure(start, end, numerator, denominator, finding)) {
                            highlight(start, end);
                            return false;
                        }
                        ++p.word;
                    }
                }
            }
        }
    }
    // The position stays behind the last measure of the last staff, so another run without Reset
    // finds nothing more to check.
    return true;
}

}  // namespace model
