// The conductor track's tempo, time and key signatures, the document's timing values derived
// from them, and the measure map built from them.
#include <algorithm>
#include <vector>

#include "midi/document/mid_doc.h"
#include "midi/objects/edit_list.h"
#include "midi/objects/measure_map.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/midi_track.h"

namespace midi {
namespace {

// The three defaults agree with each other: 384 ticks per whole note at 192 ticks per second last
// 2 seconds, which is 2'000'000 microseconds, or 120 quarters a minute.
constexpr int kDefaultTicksPerWhole = 384;
constexpr int kDefaultTickRate = 192;
constexpr std::int64_t kDefaultMicrosecondsPerWhole = 2'000'000;
// A denominator beyond 2^7 (a 128th note) is taken for a damaged value.
constexpr int kMaxPower = 7;
// Measure budget of a map: at least this many measures (over half an hour of 4/4 at 120 beats a
// minute), more in proportion to the events.
constexpr std::int64_t kMinMeasureBudget = 1024;
// The share per event overtakes the minimum from 17 events on: 16 * 64 = 1024, 17 * 64 = 1088.
constexpr std::int64_t kMeasuresPerEvent = 64;

int orDefault(int value, int fallback) { return value != 0 ? value : fallback; }

// Serves as a search pattern for FindSimilar; its zero bytes are never read as a meter.
CMidiMetaEvent timeSignatureTemplate() {
    const std::uint8_t none[4] = {};
    return CMidiMetaEvent(CMidiMetaEvent::kTimeSignature, none);
}

}  // namespace

// Makes any pair usable as a meter, with power left in 0 to 7 so that it can serve as a shift
// count. Power is tested first because it looks at the numerator as given: 0 and 0 become 4/4,
// whereas replacing the numerator first would leave 4 over 1. A power of 0 with a real numerator
// is kept. The numerator has no upper limit here, so code that stores it in a byte caps it itself.
void sanitizeMeter(int& numerator, int& power) {
    if (power < 0 || power > kMaxPower || (numerator == 0 && power == 0)) power = 2;
    if (numerator <= 0) numerator = 4;
}

// Zero microseconds stand for the default tempo; a negative value or one above kMaxTempo is
// refused with kNoKey before anything changes. The low byte of percentageAndNotify is the tempo
// percentage, and any non-zero value also asks for the consoles to be notified.
ListKey CMidiSequence::InsertTempo(std::int32_t microsecondsPerQuarter, std::int32_t tick, bool forward,
                                   bool replace, ListKey startKey, int percentageAndNotify) {
    SetCurrentMidiDoc(&m_document);
    std::int32_t t = microsecondsPerQuarter == 0 ? CMidiMetaEvent::kDefaultTempo : microsecondsPerQuarter;
    if (t < 0 || t > CMidiMetaEvent::kMaxTempo) return kNoKey;
    CMidiTrack* conductor = GetTrack(0);
    if (!conductor) return kNoKey;
    CMidiMetaEvent tempo = CMidiMetaEvent::Tempo(t);
    tempo.SetTempoPercentage(percentageAndNotify & 0xFF);
    // Values below the limit are stored as markers rather than played tempos, and the sign of the
    // score record offset carries that difference through the insertion.
    const bool marker = t < CMidiMetaEvent::kTempoMarkerLimit;
    ListKey key = kNoKey;
    {
        MidiEditGroup group;
        if (tick < 0) tick = 0;
        tempo.SetTime(tick);
        m_document.GrowLengthTo(tick);
        // A non-zero offset makes the insertion tell markers and tempos apart.
        tempo.SetScoreRecordOffset(marker ? -1 : 1);
        key = tempo.InsertIntoTrack(*conductor, forward, replace, startKey, true, true);
        // The 1 was needed only while inserting. The stored event is reached through its key, and
        // a tempo goes back to 0 there, while a marker keeps its -1.
        if (CMidiEvent* stored = conductor->GetEventAt(key)) stored->SetScoreRecordOffset(marker ? -1 : 0);
        // Measure lengths and tick rates are derived from the conductor's events, so the map is
        // stale until it is rebuilt after the insertion.
        m_document.RebuildMeasureMap();
    }
    if (percentageAndNotify != 0 && !m_document.IsSuppressed())
        m_document.NotifyConsoles(kConsoleTrackStrips, kHintLengthChanged, 0);
    return key;
}

std::int32_t CMidiSequence::GetTempoAt(std::int32_t tick) const {
    if (CMidiTrack* conductor = GetTrack(0)) {
        CMidiMetaEvent probe = CMidiMetaEvent::Tempo(CMidiMetaEvent::kDefaultTempo);
        probe.SetScoreRecordOffset(1);  // matches tempos that are not markers
        if (const auto* e = conductor->GetEventAt(probe.FindSimilar(*conductor, true, false, tick, kOpenKey))) {
            const auto* meta = e->AsMetaEvent();
            // The length is checked before the value is read, and a tempo that is not positive is
            // passed over in favour of the document's initial timing.
            if (meta && meta->GetDataLength() == 3 && meta->GetTempoValue() > 0) return meta->GetTempoValue();
        }
    }
    // Without a usable event the tempo follows from the initial timing: 384 ticks per whole at 192
    // ticks per second give 384 * 250'000 / 192 = 500'000 microseconds per quarter. The product is
    // formed in 64 bits, and the clamp keeps the result positive for callers that divide by it.
    const std::int64_t resolution = orDefault(m_document.GetInitialTicksPerWhole(), kDefaultTicksPerWhole);
    const std::int64_t rate = orDefault(m_document.GetInitialTickRate(), kDefaultTickRate);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(resolution * 250'000 / rate, 1, CMidiMetaEvent::kMaxTempo));
}

ListKey CMidiSequence::InsertTimeSignature(int numerator, int power, int clocks, int thirtySeconds, std::int32_t tick) {
    SetCurrentMidiDoc(&m_document);
    CMidiTrack* conductor = GetTrack(0);
    if (!conductor) return kNoKey;
    if (power & 0x80) power = 2;
    sanitizeMeter(numerator, power);
    numerator = std::min(numerator, 255);
    // Zero asks for a default, here the ticks of one beat: 384 >> 2 = 96 at power 2. This has to
    // follow sanitizeMeter, because a negative or oversized power is no valid shift count.
    if (clocks == 0) clocks = orDefault(m_document.GetTicksPerWhole(), kDefaultTicksPerWhole) >> power;
    if (thirtySeconds == 0) thirtySeconds = 8;
    // Each value takes one byte of the event, so it is clamped first; a plain cast would turn 256
    // into 0.
    const std::uint8_t data[4] = {static_cast<std::uint8_t>(numerator), static_cast<std::uint8_t>(power),
                                  static_cast<std::uint8_t>(std::clamp(clocks, 0, 255)),
                                  static_cast<std::uint8_t>(std::clamp(thirtySeconds, 0, 255))};
    CMidiMetaEvent signature(CMidiMetaEvent::kTimeSignature, data);
    if (tick < 0) tick = 0;
    signature.SetTime(tick);
    MidiEditGroup group;
    m_document.GrowLengthTo(tick);
    const ListKey key = signature.InsertIntoTrack(*conductor, true, true, kOpenKey, true, true);
    m_document.RebuildMeasureMap();
    return key;
}

// The counterpart of InsertTimeSignature: zero clocks or thirty-seconds are filled in by the same
// defaults, so a caller gets a complete signature even when the conductor track is absent or holds
// none.
TimeSignature CMidiSequence::GetTimeSignatureAt(std::int32_t tick) const {
    TimeSignature result;
    int clocks = 0;
    int thirtySeconds = 0;
    if (CMidiTrack* conductor = GetTrack(0)) {
        const CMidiMetaEvent probe = timeSignatureTemplate();
        const CMidiEvent* e = conductor->GetEventAt(probe.FindSimilar(*conductor, true, false, tick, kOpenKey));
        // Data of another length is ignored, which keeps the four reads below within the event's
        // bytes.
        if (e && e->GetDataLength() == 4) {
            const std::uint8_t* d = e->GetData();
            result.numerator = d[0];
            result.power = d[1];
            clocks = d[2];
            thirtySeconds = d[3];
        }
    }
    // Bytes from a file can hold any value, and power is used as a shift count in the next
    // statement.
    sanitizeMeter(result.numerator, result.power);
    result.clocks = clocks != 0 ? clocks : orDefault(m_document.GetTicksPerWhole(), kDefaultTicksPerWhole) >> result.power;
    result.thirtySeconds = orDefault(thirtySeconds, 8);
    return result;
}

ListKey CMidiSequence::InsertKeySignature(int sharpsOrFlats, bool minor, std::int32_t tick) {
    SetCurrentMidiDoc(&m_document);
    CMidiTrack* conductor = GetTrack(0);
    return conductor ? conductor->InsertKeySignature(sharpsOrFlats, minor, tick) : kNoKey;
}

// The values go into single bytes as given, without a range check, so a caller has to pass numbers
// that fit.
ListKey CMidiSequence::InsertSmpteOffset(int hours, int minutes, int seconds, int frames, int fractionalFrames) {
    SetCurrentMidiDoc(&m_document);
    CMidiTrack* conductor = GetTrack(0);
    if (!conductor) return kNoKey;
    const std::uint8_t data[5] = {static_cast<std::uint8_t>(hours), static_cast<std::uint8_t>(minutes),
                                  static_cast<std::uint8_t>(seconds), static_cast<std::uint8_t>(frames),
                                  static_cast<std::uint8_t>(fractionalFrames)};
    CMidiMetaEvent offset(CMidiMetaEvent::kSmpteOffset, data);
    MidiEditGroup group;
    return offset.InsertIntoTrack(*conductor, true, true, kOpenKey, true, true);
}

// Sets the document's current timing and meter as they stand at a tick. A tempo of zero or less is
// looked up at the tick, and a zero numerator or power makes both come from the time signature
// there. At tick 0 the result also becomes the initial timing, on which BuildMeasureMap and the
// fallback of GetTempoAt rest.
void CMidiSequence::ApplyTimingAt(std::int32_t tick, std::int32_t microsecondsPerQuarter, int numerator, int power) {
    std::int64_t t = microsecondsPerQuarter > 0 ? microsecondsPerQuarter : GetTempoAt(tick);
    if (t <= 0) t = CMidiMetaEvent::kDefaultTempo;
    CMidDoc& doc = m_document;
    if (doc.IsSmpteTiming()) {
        // Under SMPTE timing the tick rate is fixed and the tempo changes the ticks per whole
        // note: 192 ticks a second at 500'000 microseconds per quarter give 384.
        const std::int64_t rate = orDefault(doc.GetTickRate(), orDefault(doc.GetInitialTickRate(), kDefaultTickRate));
        const auto resolution = static_cast<int>(std::max<std::int64_t>(1, (rate * t * 4 + 500'000) / 1'000'000));
        doc.SetCurrentTiming(resolution, static_cast<int>(rate));
    } else {
        // Otherwise the resolution is fixed and the tempo changes the rate: 384 ticks per whole at
        // 500'000 microseconds per quarter give 384'500'000 / 2'000'000 = 192 ticks a second. The
        // clamp keeps an extreme tempo from giving 0 or overflowing an int.
        const std::int64_t resolution =
            orDefault(doc.GetTicksPerWhole(), orDefault(doc.GetInitialTicksPerWhole(), kDefaultTicksPerWhole));
        const auto rate = static_cast<int>(std::clamp<std::int64_t>((resolution * 1'000'000 + 500'000) / (t * 4), 1, INT32_MAX));
        doc.SetCurrentTiming(static_cast<int>(resolution), rate);
    }
    if (numerator == 0 || power == 0) {
        const TimeSignature meter = GetTimeSignatureAt(tick);
        numerator = meter.numerator;
        power = meter.power;
    }
    sanitizeMeter(numerator, power);
    doc.SetCurrentMeter(numerator, power);
    if (tick == 0) doc.MakeCurrentTimingInitial();
}

// Works from the document's initial resolution and rate, not the current ones, which ApplyTimingAt
// changes; a map therefore comes out the same wherever the current timing was last taken.
void CMidiSequence::FillMeasureRecord(CMeasureRecord& record, std::int32_t start, std::int64_t microsecondsPerWhole,
                                      int numerator, int power, int sharpsOrFlats, bool minor) const {
    if (microsecondsPerWhole <= 0) microsecondsPerWhole = kDefaultMicrosecondsPerWhole;
    sanitizeMeter(numerator, power);
    std::int64_t ticksPerWhole;
    std::int64_t ticksPerSecond;
    if (m_document.IsSmpteTiming()) {
        ticksPerSecond = orDefault(m_document.GetInitialTickRate(), kDefaultTickRate);
        ticksPerWhole = microsecondsPerWhole * ticksPerSecond / 1'000'000;
    } else {
        ticksPerWhole = orDefault(m_document.GetInitialTicksPerWhole(), kDefaultTicksPerWhole);
        ticksPerSecond = ticksPerWhole * 1'000'000 / microsecondsPerWhole;
    }
    // Multiplying before the shift loses less: 3/8 at 100 ticks per whole gives 300 >> 3 = 37,
    // where (100 >> 3) * 3 would give 36. At 384 ticks, 3/4 and 6/8 both give 288.
    const std::int64_t length = (ticksPerWhole * numerator) >> power;
    record.start = start;
    // A measure has at least one tick, or a walk that adds up lengths would stand still.
    record.length = static_cast<std::int32_t>(std::clamp<std::int64_t>(length, 1, INT32_MAX / 2));
    record.tickRate = static_cast<std::int32_t>(std::clamp<std::int64_t>(ticksPerSecond, 1, INT32_MAX));
    record.numerator = static_cast<std::uint8_t>(std::min(numerator, 255));
    // Power is at most 7 here and shares its byte with the minor flag, so a reader has to mask the
    // flag out.
    record.denominator = static_cast<std::uint8_t>(power | (minor ? CMeasureRecord::kMinorKey : 0));
    record.key = static_cast<std::int8_t>(std::clamp(sharpsOrFlats, -7, 7));
}

// Gives the least measure length that keeps a document of this length within its budget. Ten
// events would earn 640 measures and are raised to 1024, so 1'024'000 ticks give 1000 + 1 = 1001
// ticks. The added 1 rounds up and keeps the result positive for an empty document.
std::int32_t ShortestMeasureOfMap(std::int64_t length, std::int64_t events) {
    const std::int64_t budget =
        std::clamp<std::int64_t>(events * kMeasuresPerEvent, kMinMeasureBudget, CMeasureMap::kMaxMeasures / 2);
    return static_cast<std::int32_t>(std::max<std::int64_t>(length, 0) / budget + 1);
}

// Walks the conductor's events in order, filling measures up to each timing event with the values
// in force before it. When the document is suppressed or has no conductor track, it returns 0 and
// leaves the map as it was.
int CMidiSequence::BuildMeasureMap(CMeasureMap& map) const {
    const CMidiTrack* conductor = GetTrack(0);
    if (m_document.IsSuppressed() || !conductor) return 0;
    SetCurrentMidiDoc(&m_document);

    std::int64_t microsecondsPerWhole = kDefaultMicrosecondsPerWhole;
    int numerator = 4;
    int power = 2;
    int key = 0;
    bool minor = false;
    const std::int64_t length = std::max(0, m_document.GetMidiDocLength());
    // Measures are made long enough that the map stays within a budget however long the document
    // is or however short its time signatures make the measures. The budget grows with the events:
    // music has far more events than measures, so only a stretch of silence thousands of measures
    // long (a damaged file: one event at a far tick) gets longer measures, and a small file costs
    // little work however far its events lie.
    std::int64_t events = 0;
    for (int t = 0; t < GetTrackArraySize(); ++t)
        if (const CMidiTrack* track = GetTrack(t)) events += track->CountEvents();
    const std::int32_t minLength = ShortestMeasureOfMap(length, events);

    int count = 0;
    std::int64_t start = 0;
    CMeasureRecord record;
    // The last measure may run past the limit, and start then stands at its end, so a change
    // inside a measure takes effect at the next bar line. With 4/4 at 384 ticks and a signature at
    // 500, measures are laid at 0 and 384 and the new meter begins at 768. The variables are
    // captured by reference, so each call sees the latest values.
    auto fillUpTo = [&](std::int64_t limit) {
        while (start < limit && count < CMeasureMap::kMaxMeasures && start <= kNoTime / 2) {
            record = CMeasureRecord();
            FillMeasureRecord(record, static_cast<std::int32_t>(start), microsecondsPerWhole, numerator, power, key, minor);
            record.length = std::max(record.length, minLength);
            if (map.SetRecord(record, count) < 0) break;
            ++count;
            start += record.length;
        }
    };

    const CEventList& list = conductor->GetEvents();
    ListLock lock(list);
    for (ListKey k = list.GetFirstKey(); k != kNoKey;) {
        const auto* e = static_cast<const CMidiEvent*>(list.StepEvent(k, true));
        MidiTimingInfo info;
        if (!e->GetTimingInfo(info)) continue;
        // The measures before the event have to be laid before its values replace the old ones, or
        // the change would reach back to the previous timing event.
        fillUpTo(info.tick);
        if (e->IsMetaType(CMidiMetaEvent::kTempo)) microsecondsPerWhole = info.microsecondsPerWhole;
        else if (e->IsMetaType(CMidiMetaEvent::kTimeSignature)) {
            numerator = info.numerator;
            power = info.power;
            sanitizeMeter(numerator, power);
        } else {
            key = info.sharpsOrFlats;
            minor = info.minor;
        }
    }
    // One measure of the meter in effect past the length.
    CMeasureRecord last;
    // Only the length of this record is used, so its start of 0 has no meaning.
    FillMeasureRecord(last, 0, microsecondsPerWhole, numerator, power, key, minor);
    fillUpTo(length + std::max(last.length, minLength));

    // A map built before may have held more measures; those beyond the new count are cut off.
    map.TruncateTo(count);
    if (count > 0) map.SetMapEndTick(map.GetMeasureEnd(count - 1));
    return 1;
}

// Each bar line's link covers its measure count of records; links at the tick of the one before
// add to the same record. A record's combined marks are written when the walk moves on.
void CMidiSequence::MarkMeasuresFromLinks(CMeasureMap& map) const {
    const CMidiTrack* conductor = GetTrack(0);
    if (!conductor || map.GetCount() == 0) return;
    // The marks below are mostly added to the flags with "or", so those of an earlier run would
    // otherwise remain.
    for (int i = 0; i < map.GetCount(); ++i) map.MeasureAt(i)->ClearStructure();

    int repeatStart = 0;
    auto write = [&](int index, const MeasureLinkMarks& m) {
        CMeasureRecord* r = map.MeasureAt(index);
        // The links' measure counts can lead past the end of the map, and such marks are dropped.
        if (!r) return;
        r->flags |= m.repeatFlags & (CMeasureRecord::kRepeatStart | CMeasureRecord::kEnding);
        // A repeat end closes the measure before the bar line, while a repeat start belongs to the
        // one after it. At index 0 there is no measure before, hence the test.
        if (CMeasureRecord* before = map.MeasureAt(index - 1)) before->flags |= m.repeatFlags & CMeasureRecord::kAnyRepeatEnd;
        if (m.repeatFlags & CMeasureRecord::kRepeatStart) {
            r->repeatCount = static_cast<std::uint8_t>(std::clamp(m.highestEnding, 0, 255));
            repeatStart = index;
        }
        r->endingPasses = (m.repeatFlags & CMeasureRecord::kEnding) ? m.endingMask : 0;
        // j becomes the number of the highest pass in the mask: binary 101, passes 1 and 3, gives
        // 3.
        int j = 0;
        for (std::uint32_t mask = m.endingMask; mask != 0; mask >>= 1) ++j;
        // While repeatStart is 0, an ending or a repeat end goes back to the first measure, which
        // then gets the start flag even if no link marked it. A repeat end without an ending mask
        // counts as two passes.
        const bool fromFirst = repeatStart == 0 && (j != 0 || (m.repeatFlags & CMeasureRecord::kRepeatEnd));
        if (j > 2 || fromFirst) {
            if (j == 0) j = 2;
            // Needs no null test: repeatStart is either 0, in a map known to hold measures, or an
            // index whose record was found by an earlier call.
            CMeasureRecord* start = map.MeasureAt(repeatStart);
            // Counts only grow here, so a later ending with fewer passes cannot lower what the
            // start already has.
            start->repeatCount = static_cast<std::uint8_t>(std::max<int>(start->repeatCount, std::min(j, 255)));
            if (repeatStart == 0) start->flags |= CMeasureRecord::kRepeatStart;
        }
        r->stopMask = m.markFlags & 0x70;
        if (m.markFlags & 0x01) r->flags |= CMeasureRecord::kJumpTarget10;
        if (m.markFlags & 0x04) r->flags |= CMeasureRecord::kJumpTarget40;
        if (m.markFlags & 0x02) r->flags |= CMeasureRecord::kJumpTarget20;
        r->passCondition = 0;
        // When several jump bits are set, 0x80 wins over 0x100 and that over 0x200. Only the last
        // kind sets passCondition, which is why it is reset just above.
        if (m.markFlags & 0x80) r->jumpCode = CMeasureRecord::kJumpToRangeStart;
        else if (m.markFlags & 0x100) r->jumpCode = CMeasureRecord::kJumpToTarget20;
        else if (!(m.markFlags & 0x200)) r->jumpCode = CMeasureRecord::kNoJump;
        else {
            r->jumpCode = CMeasureRecord::kJumpToTarget40;
            r->passCondition = 1;
        }
    };

    struct Link {
        std::int32_t tick;
        MeasureLinkMarks marks;
    };
    // Gathered before the walk because it must know which link is the last one.
    std::vector<Link> links;
    {
        const CEventList& list = conductor->GetEvents();
        ListLock lock(list);
        for (ListKey k = list.GetFirstKey(); k != kNoKey;) {
            const auto* e = static_cast<const CMidiEvent*>(list.StepEvent(k, true));
            MeasureLinkMarks m;
            if (e->IsScoreLink() && e->GetMeasureLinkMarks(m)) links.push_back({e->GetAbsoluteTime(), m});
        }
    }
    // The last link (the end of the score) only moves the walk on.
    int record = 0;
    MeasureLinkMarks combined;
    for (std::size_t i = 0; i < links.size(); ++i) {
        const Link& link = links[i];
        const bool last = i + 1 == links.size();
        // The last link is kept from merging even at the same tick: a record is written only when
        // the walk moves on, so a merge would lose the marks combined so far.
        if (i > 0 && link.tick == links[i - 1].tick && !last) {
            combined.repeatFlags |= link.marks.repeatFlags;
            combined.highestEnding = std::max(combined.highestEnding, link.marks.highestEnding);
            combined.endingMask |= link.marks.endingMask;
            combined.markFlags |= link.marks.markFlags;
            continue;
        }
        if (i > 0) {
            write(record, combined);
            // The count is that of the first link at the tick, taken as at least 1. Links with
            // counts 4 and 2 and a closing link write records 0 and 4.
            record += std::max(1, combined.measureCount);
        }
        combined = link.marks;
    }
}

std::pair<int, bool> CMidiTrack::GetKeySignatureAt(std::int32_t tick) const {
    const std::uint8_t none[2] = {};
    const CMidiMetaEvent probe(CMidiMetaEvent::kKeySignature, none);
    const CMidiEvent* e = GetEventAt(probe.FindSimilar(*this, true, false, tick, kOpenKey));
    if (!e || e->GetDataLength() != 2) return {0, false};
    const std::uint8_t* d = e->GetData();
    // The first byte is signed, with flats negative: 0xFD is -3, three flats. No signature, or
    // data of another length, gives 0 and major.
    return {static_cast<std::int8_t>(d[0]), d[1] != 0};
}

}  // namespace midi
