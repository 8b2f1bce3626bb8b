#include "conversion/score_to_midi/midi_creation.h"

#include <algorithm>
#include <vector>

#include "conversion/midi_link/midi_link_table.h"
#include "conversion/midi_link/score_link_event.h"
#include "conversion/score_to_midi/midi_emission.h"
#include "conversion/score_to_midi/midi_key.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/midi_sequence.h"
#include "midi/player/midi_player.h"
#include "store/column_records.h"
#include "store/midi_sync.h"
#include "store/record_view.h"
#include "store/score_cursor.h"
#include "store/sign_records.h"
#include "store/staff_records.h"

namespace conversion {
namespace {

constexpr int kRow = 3;
// Times inside a measure count 210ths of a tick, so triplets, quintuplets and septuplets of any
// value fall on whole units; an event lands on tick (t + 105) / 210.
constexpr std::int64_t kUnit = 210;
constexpr std::int64_t kWholeUnits = std::int64_t{kTicksPerWhole} * kUnit;

std::int32_t ticksOf(std::int64_t units) { return static_cast<std::int32_t>((units + kUnit / 2) / kUnit); }

struct NoteInfo {
    int recordOffset = 0;
    int key = 60;
    int velocity = 85;
    bool tiedFromPrevious = false;
    bool startsTie = false;
};

struct StemInfo {
    int voice = 0;
    std::int64_t start = 0;     // units from the start of the measure
    std::int64_t duration = 0;  // units; kWholeMeasure: the whole measure
    bool wholeMeasure = false;
    std::vector<NoteInfo> notes;
};

// The state carried from measure to measure along one staff.
struct StaffState {
    int clef = 1;
    int key = 0;
    int numerator = 4;
    int denominator = 4;
};

// A dynamic or pedal mark: it sounds with the column that follows it.
struct MarkInfo {
    int recordOffset = 0;
    std::int64_t start = -1;  // units; -1 until its column is known
    std::size_t stemsBefore = 0;  // stems of the measure read before it
};

struct Measure {
    int startOffset = 0;  // the 'sbeg' or 'barl' that starts it
    bool startsAtBarLine = false;
    bool endsAtStaffEnd = false;
    bool hasStems = false;
    std::int64_t contentUnits = 0;  // how far the voices got
    std::int64_t signatureUnits = kWholeUnits;
    StaffState state;               // in force at its start
    bool timeChanged = false;
    bool keyChanged = false;
    std::vector<StemInfo> stems;
    std::vector<MarkInfo> marks;
};

struct StaffMeasures {
    int layoutIndex = 0;
    int sendOffset = 0;
    std::vector<Measure> measures;
};

int clefOf(const std::uint8_t* rec) { return store::ClefRec(const_cast<std::uint8_t*>(rec)).clefCode(); }

std::int64_t stemUnits(store::StemRec stem) {
    const int code = stem.durationCode();
    if (code < 1 || code > 9) return 0;
    std::int64_t value = (std::int64_t{1536} >> code) * kUnit;
    std::int64_t total = value;
    for (int d = 0; d < stem.dots() && d < 4; ++d) {
        value /= 2;
        total += value;
    }
    return total;
}

// Reads the measures of row kRow's staff, the state carried in from the staff before it.
StaffMeasures readStaff(store::ScoreContext& ctx, int staffIndex, StaffState& carried) {
    StaffMeasures out;
    const store::StaffLayoutEntryRef entry = StaffLayoutEntryOf(ctx, kRow, staffIndex);
    out.layoutIndex = entry ? entry.partStaffRef() : staffIndex;

    StaffState state = carried;
    AccidentalState accidentals{};
    std::int64_t cursor[4] = {0, 0, 0, 0};
    Measure* measure = nullptr;
    StemInfo* stem = nullptr;
    bool inGrace = false;
    int tupletShown = 0, tupletInTimeOf = 0;
    // Tuplets are attachments after their stems: the stem's duration is settled when the next
    // stem or column begins.
    auto settleStem = [&] {
        if (!stem) return;
        if (tupletShown > 0 && tupletInTimeOf > 0)
            stem->duration = (stem->duration * tupletInTimeOf + tupletShown / 2) / tupletShown;
        tupletShown = tupletInTimeOf = 0;
        stem = nullptr;
    };
    // The stems of the column being read start together, where the furthest of its voices has
    // got to; each voice then moves on by its shortest stem of the column.
    std::size_t columnFirst = 0;
    auto settleColumn = [&] {
        settleStem();
        if (!measure) return;
        std::int64_t start = 0;
        for (std::size_t k = columnFirst; k < measure->stems.size(); ++k)
            start = std::max(start, cursor[measure->stems[k].voice]);
        std::int64_t advance[4] = {-1, -1, -1, -1};
        for (std::size_t k = columnFirst; k < measure->stems.size(); ++k) {
            StemInfo& st = measure->stems[k];
            st.start = start;
            if (st.wholeMeasure) continue;
            if (advance[st.voice] < 0 || st.duration < advance[st.voice]) advance[st.voice] = st.duration;
        }
        for (int v = 0; v < 4; ++v) {
            if (advance[v] < 0) continue;
            cursor[v] = start + advance[v];
            measure->contentUnits = std::max(measure->contentUnits, cursor[v]);
        }
        if (columnFirst < measure->stems.size())
            for (MarkInfo& m : measure->marks)
                if (m.start < 0 && m.stemsBefore <= columnFirst) m.start = start;
        columnFirst = measure->stems.size();
    };
    // Marks after the last column of a measure sound at its end.
    auto closeMarks = [&] {
        if (!measure) return;
        for (MarkInfo& m : measure->marks)
            if (m.start < 0) m.start = measure->contentUnits;
    };
    auto openMeasure = [&](int offset, bool atBarLine) {
        settleColumn();
        closeMarks();
        out.measures.emplace_back();
        measure = &out.measures.back();
        measure->startOffset = offset;
        measure->startsAtBarLine = atBarLine;
        measure->state = state;
        std::fill(std::begin(cursor), std::end(cursor), 0);
        accidentals.fill(0);
        columnFirst = 0;
    };

    for (std::uint8_t* rec = store::FirstRecord(ctx, kRow); rec; rec = store::NextRecord(ctx, kRow)) {
        const int offset = store::CurrentRecordOffset(ctx, kRow);
        const store::TagWord tag = store::loadTag(rec);
        if (tag == store::tagWord("sbeg")) {
            openMeasure(offset, false);
        } else if (tag == store::tagWord("barl")) {
            openMeasure(offset, true);
        } else if (tag == store::tagWord("send")) {
            settleColumn();
            closeMarks();
            out.sendOffset = offset;
            if (measure) measure->endsAtStaffEnd = true;
            break;
        } else if (!measure) {
            continue;
        } else if (tag == store::tagWord("clef")) {
            state.clef = clefOf(rec);
            if (!measure->hasStems) measure->state.clef = state.clef;
        } else if (tag == store::tagWord("kysg")) {
            store::KeySigRec k(rec);
            const int count = std::min<int>(k.count(), 7);
            state.key = k.kind() == store::KeySigRec::kSharps ? count : -count;
            if (!measure->hasStems) {
                measure->state.key = state.key;
                measure->keyChanged = true;
            }
        } else if (tag == store::tagWord("tmsg")) {
            store::TimeSigRec t(rec);
            state.numerator = t.isSymbol() ? (t.isCommonTime() ? 4 : 2) : t.numerator();
            state.denominator = t.isSymbol() ? (t.isCommonTime() ? 4 : 2) : std::max<int>(1, t.denominator());
            if (!measure->hasStems) {
                measure->state.numerator = state.numerator;
                measure->state.denominator = state.denominator;
                measure->timeChanged = true;
            }
        } else if (tag == store::tagWord("vrte") || tag == store::tagWord("grcn")) {
            settleColumn();
            inGrace = tag == store::tagWord("grcn");
        } else if (tag == store::tagWord("stem")) {
            settleStem();
            if (inGrace) continue;
            store::StemRec st(rec);
            measure->stems.emplace_back();
            stem = &measure->stems.back();
            stem->voice = st.voice();
            measure->hasStems = true;
            if (st.isMultiMeasureRest() || (st.durationCode() == 2 && st.isRest())) stem->wholeMeasure = true;
            else stem->duration = stemUnits(st);
        } else if (tag == store::tagWord("not~")) {
            if (!stem) continue;
            store::NoteRec n(rec);
            NoteInfo note;
            note.recordOffset = offset;
            note.key = MidiKeyOfNote(n.step(), state.clef, n.accidentalCode(), accidentals, state.key);
            note.velocity = n.workingVelocity() ? n.workingVelocity() : (n.velocity() ? n.velocity() : 85);
            note.tiedFromPrevious = (n.tieBits() & store::NoteRec::kTieEnds) != 0;
            note.startsTie = (n.tieBits() & store::NoteRec::kTieStarts) != 0;
            stem->notes.push_back(note);
        } else if (tag == store::tagWord("dyns") || tag == store::tagWord("pedl") || tag == store::tagWord("pedd") ||
                   tag == store::tagWord("ped^")) {
            measure->marks.push_back({offset, -1, measure->stems.size()});
        } else if (tag == store::tagWord("tupl")) {
            store::TupletRec t(rec);
            tupletShown = t.shownNumber();
            tupletInTimeOf = t.inTimeOf();
        } else if (tag == store::tagWord("tup~")) {
            store::TupletContRec t(rec);
            tupletShown = t.shownNumber();
            tupletInTimeOf = t.inTimeOf();
        }
    }
    settleColumn();
    closeMarks();
    for (Measure& m : out.measures)
        m.signatureUnits = kWholeUnits * m.state.numerator / std::max(1, m.state.denominator);
    carried = state;
    return out;
}

// The length of measure i of a system: its longest staff; a measure without stems lasts its time
// signature, unless it only opens or closes the staff (signatures before the first bar line, the
// bit after the last).
std::int64_t measureUnits(const std::vector<StaffMeasures>& staves, std::size_t i) {
    std::int64_t length = 0;
    bool anyStems = false;
    bool edgeOnly = true;
    std::int64_t signature = kWholeUnits;
    for (const StaffMeasures& s : staves) {
        if (i >= s.measures.size()) continue;
        const Measure& m = s.measures[i];
        signature = m.signatureUnits;
        if (m.hasStems) {
            anyStems = true;
            bool whole = false;
            for (const StemInfo& st : m.stems) whole = whole || st.wholeMeasure;
            length = std::max(length, whole ? std::max(m.contentUnits, m.signatureUnits) : m.contentUnits);
        }
        if (m.startsAtBarLine && !m.endsAtStaffEnd) edgeOnly = false;
    }
    if (!anyStems) return edgeOnly ? 0 : signature;
    return length;
}

}  // namespace

int CreateMidiOfScore(store::ScoreContext& ctx, MidiCreationResult* result) {
    midi::CMidDoc* doc = EmissionDocument(ctx);
    if (!doc) return 0;
    store::ScoreHeader* header = ctx.owner;
    const int wasOn = store::EnableMidiSync(0);
    // The emission looks its document up while the store's own updates are off.
    const bool linksWere = SetMidiLinksEnabled(true);

    store::CursorPosition saved;
    store::GetCursorPosition(ctx, kRow, saved);
    const bool wasRecording = doc->IsUndoRecording();
    doc->SetUndoRecording(false);
    if (!doc->GetPlayer().IsStopped()) doc->GetPlayer().Stop(false);
    doc->GetSequence().Clear();
    doc->ResetStaffVoiceCounts();
    doc->SetMidiDocLength(0, true, false);
    doc->SetAssignsChannelKeys(false);
    doc->SetSuppressed(true);

    MidiCreationResult made;
    std::int32_t endTick = 0;
    const int partCount = store::ScorePartCount(ctx, kRow);
    for (int part = 0; part < partCount; ++part) {
        std::int64_t partTime = 0;  // every score part plays from the start
        StaffState carriedByStaff[64];
        for (auto& s : carriedByStaff) s = StaffState{};
        store::ResetRowToScore(ctx, kRow);
        if (!store::SelectScorePart(ctx, kRow, part)) continue;
        const int pages = store::PageCount(ctx, kRow);
        for (int page = 0; page < pages; ++page) {
            if (!store::SelectPage(ctx, kRow, page)) continue;
            const int systems = store::SystemCount(ctx, kRow);
            for (int system = 0; system < systems; ++system) {
                if (!store::SelectSystem(ctx, kRow, system)) continue;
                const int staffCount = store::StaffCount(ctx, kRow);
                std::vector<StaffMeasures> staves;
                for (int s = 0; s < staffCount; ++s) {
                    if (!store::SelectStaff(ctx, kRow, s)) {
                        staves.emplace_back();
                        continue;
                    }
                    StaffMeasures read;
                    const store::StaffLayoutEntryRef entry = StaffLayoutEntryOf(ctx, kRow, s);
                    const int layout = entry ? entry.partStaffRef() : s;
                    StaffState& carried = carriedByStaff[std::clamp(layout, 0, 63)];
                    read = readStaff(ctx, s, carried);
                    StaffVoiceSetUp(ctx, kRow, true);
                    staves.push_back(std::move(read));
                    store::DeselectStaff(ctx, kRow);
                }
                std::size_t measureCount = 0;
                for (const StaffMeasures& s : staves) measureCount = std::max(measureCount, s.measures.size());
                std::vector<std::int64_t> starts(measureCount + 1, partTime);
                for (std::size_t i = 0; i < measureCount; ++i) starts[i + 1] = starts[i] + measureUnits(staves, i);

                // Link events first, so their ids stay small; then the notes of each measure.
                for (int s = 0; s < static_cast<int>(staves.size()); ++s) {
                    if (!store::SelectStaff(ctx, kRow, s)) continue;
                    StaffMeasures& st = staves[static_cast<std::size_t>(s)];
                    std::uint8_t* area = store::StaffRecordArea(ctx, kRow);
                    std::vector<std::uint16_t> links(st.measures.size() + 1, 0);
                    for (std::size_t i = 0; i <= st.measures.size(); ++i) {
                        const bool atEnd = i == st.measures.size();
                        const int offset = atEnd ? st.sendOffset : st.measures[i].startOffset;
                        store::ScoreLinkEvent ev;
                        ev.scorePart = part;
                        ev.page = page;
                        ev.system = system;
                        ev.staffIndex = s;
                        ev.partStaffRef = st.layoutIndex;
                        ev.recordOffset = offset;
                        ev.tick = ticksOf(starts[std::min(i, measureCount)]);
                        std::uint8_t* rec = area + offset;
                        if (store::loadTag(rec) == store::tagWord("barl")) {
                            store::BarLineRec bar(rec);
                            ev.repeatStart = store::BarLineStartsRepeat(bar.style());
                            ev.repeatEnd = store::BarLineEndsRepeat(bar.style());
                            ev.endingBegin = bar.endingBegins();
                            ev.endingEnd = bar.endingEnds();
                            ev.endingCount = bar.endingCount();
                        }
                        links[i] = InsertScoreLinkEvent(ctx, ev);
                        store::storeU16(rec + 16, links[i]);
                    }
                    for (std::size_t i = 0; i < st.measures.size(); ++i) {
                        const Measure& m = st.measures[i];
                        const std::int64_t length = starts[i + 1] - starts[i];
                        if (CScoreLinkEvent* link = FindScoreLink(ctx, part, st.layoutIndex, links[i])) {
                            link->m_state = static_cast<std::uint8_t>((link->m_state & ~CScoreLinkEvent::kClefMask) |
                                                                      (m.state.clef & CScoreLinkEvent::kClefMask));
                            link->m_keySignature = static_cast<std::int8_t>(m.state.key);
                            link->m_numerator = static_cast<std::uint8_t>(m.state.numerator);
                            int power = 0;
                            while ((1 << power) < m.state.denominator && power < 7) ++power;
                            link->m_power = static_cast<std::uint8_t>(power);
                            link->m_measureLength = ticksOf(length);
                        }
                        if (s == 0 && (m.timeChanged || (part == 0 && page == 0 && system == 0 && i == 0)))
                            InsertTimeSignatureEvent(ctx, part, st.layoutIndex, links[i], m.state.numerator,
                                                     m.state.denominator);
                        if (s == 0 && m.keyChanged) InsertKeySignatureEvent(ctx, part, st.layoutIndex, links[i], m.state.key);
                        int entries[4];
                        const store::StaffLayoutEntryRef entry = StaffLayoutEntryOf(ctx, kRow, s);
                        const int partCount = std::max<int>(1, ctx.partTable().count());
                        for (int v = 0; v < 4; ++v) entries[v] = entry ? entry.voicePart(v) % partCount : 0;
                        for (const StemInfo& stem : m.stems) {
                            const std::int64_t duration = stem.wholeMeasure ? length : stem.duration;
                            for (const NoteInfo& n : stem.notes) {
                                NoteEmission e;
                                e.voice = stem.voice;
                                e.partEntry = entries[stem.voice];
                                e.key = n.key;
                                e.velocity = n.velocity;
                                e.offset = ticksOf(stem.start);
                                e.duration = std::max(1, ticksOf(stem.start + duration) - ticksOf(stem.start));
                                e.tiedFromPrevious = n.tiedFromPrevious;
                                e.startsTie = n.startsTie;
                                e.recordOffset = n.recordOffset;
                                if (InsertNoteEvent(ctx, part, st.layoutIndex, links[i], links[i + 1], e)) ++made.notes;
                            }
                        }
                        for (const MarkInfo& mark : m.marks) {
                            const std::int32_t at = ticksOf(std::max<std::int64_t>(0, mark.start));
                            if (store::loadTag(area + mark.recordOffset) == store::tagWord("dyns"))
                                EmitDynamic(ctx, kRow, part, st.layoutIndex, links[i], mark.recordOffset, at, entries);
                            else
                                EmitPedal(ctx, kRow, part, st.layoutIndex, links[i], mark.recordOffset, at, entries);
                        }
                        ++made.measures;
                    }
                    store::DeselectStaff(ctx, kRow);
                }
                partTime = starts[measureCount];
                endTick = std::max(endTick, ticksOf(partTime));
                store::DeselectSystem(ctx, kRow);
            }
            store::DeselectPage(ctx, kRow);
        }
    }
    if (ctx.tempo != 0) InsertTempoEvent(ctx, 0, 0, 0, ctx.tempo, 0);

    doc->SetSuppressed(false);
    doc->SetMidiDocLength(endTick, true, false);
    doc->RebuildMeasureMap();
    doc->GetSequence().ApplyTimingAt(0, 0, 0, 0);
    doc->MakeCurrentTimingInitial();
    doc->SetUndoRecording(wasRecording);
    doc->SetModifiedFlag(false);
    store::SetCursorPosition(ctx, kRow, saved);
    SetLinkedMidiCreated(header, &ctx, true);
    SetMidiLinksEnabled(linksWere);
    if (wasOn) store::EnableMidiSync(1);
    made.lengthTicks = endTick;
    if (result) *result = made;
    return 1;
}

int PlayInPageOrder(store::ScoreContext& ctx) {
    midi::CMidDoc* doc = EmissionDocument(ctx);
    if (!doc) return 0;
    const midi::CMidiSequence& seq = doc->GetSequence();
    for (int t = seq.FirstTrackIndex(); t != midi::kNoTrack; t = seq.NextTrackIndex(t))
        for (CScoreLinkEvent* l = AsScoreLinkEvent(seq.GetTrack(t)->GetFirstLink()); l; l = l->GetNextLink()) {
            l->SetRepeatFlags(0);
            l->SetEndingMask(0);
            l->SetMarkFlags(0);
        }
    doc->RebuildMeasureMap();
    return 1;
}

int CreateLinkedMidiOfScore(store::ScoreHeader* header, store::ScoreContext* ctx) {
    if (!header || !ctx) return 0;
    if (!FindLinkedMidiDoc(ctx, header) && !CreateLinkedMidiDoc(header, ctx)) return 0;
    return CreateMidiOfScore(*ctx);
}

}  // namespace conversion
