/*
 * Turns a MIDI document into a written score by planning the staves, computing the page geometry,
 * placing the systems and writing the result, each step fed by the ones before it. A step that
 * refuses ends the run with its own status, so the engine is reached only once the plan and the
 * page limits have passed. The staff and page estimates for the dialog come from the same track
 * walk and channel count that the conversion uses for its single-voice check. Notes on the drum
 * channel are left out of those counts.
 */
#include "conversion/midi_to_score/midi_to_score.h"

#include <algorithm>
#include <set>

#include "conversion/midi_to_score/options_dialog_state.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/midi_track.h"
#include "midi/objects/name_sets.h"
#include "midi/objects/note_event.h"
#include "midi/smf/smf_extent.h"
#include "model/score_model.h"
#include "platform/strings.h"

namespace conversion::midi_to_score {
namespace {

// Maximum staves and systems a page holds in the dialog's choice: 32 staff heights.
constexpr int kStavesPerPageChoice = 32;
constexpr int kSingleTrackSystemsChoice = 16;

// Follows the sequence's own chain of tracks, so a position in the result is not itself a track
// index: callers go through tracks[k] to reach the track.
std::vector<int> trackIndexes(const midi::CMidiSequence& seq) {
    std::vector<int> out;
    for (int i = seq.FirstTrackIndex(); i != midi::kNoTrack; i = seq.NextTrackIndex(i)) out.push_back(i);
    return out;
}

// The MIDI channels (0-15) of the track's note-ons.
std::set<int> noteChannels(const midi::CMidiTrack& track) {
    std::set<int> out;
    for (const midi::CMidiEvent* e = track.GetFirstEvent(); e; e = track.GetEventAt(e->GetNextKey())) {
        if (e->IsEndOfTrack()) break;
        // Both tests must come before the cast below, which is valid only for a note-on.
        if (e->IsScoreLink() || !e->IsNoteOn()) continue;
        out.insert(static_cast<const midi::CMidiNote*>(e)->GetMidiChannel());
    }
    return out;
}

// The first slot of the staff's notes and the program there.
StaffInstrument instrumentOf(const midi::CMidDoc& doc, const midi::CMidiTrack& track, const StaffVoices& staff) {
    StaffInstrument in;
    int slot = staff.slot;
    // Without a fixed slot, the first note-on outside the drum channel decides, so a later change
    // of slot within the track does not affect the instrument.
    if (slot == kAnySlot) {
        for (const midi::CMidiEvent* e = track.GetFirstEvent(); e; e = track.GetEventAt(e->GetNextKey())) {
            if (e->IsEndOfTrack()) break;
            if (!e->IsScoreLink() && e->IsNoteOn() &&
                static_cast<const midi::CMidiNote*>(e)->GetMidiChannel() != kDrumChannel) {
                slot = e->GetChannelSlot();
                break;
            }
        }
    }
    // Also reached when the search above found no note; the staff then keeps the default
    // instrument, as the lookups below need a slot from 0 to 15.
    if (slot < 0 || slot > 15) return in;
    midi::ListKey key = midi::kNoKey;
    // A program outside the range is brought to its nearest end, so -1 becomes 0, before it is
    // used to look up a name.
    in.program = std::clamp(track.GetProgramFrom(slot, 0, &key), 0, 127);
    // On a drum channel the program chooses a kit, as the console names it.
    in.name = track.IsDrumSlot(slot) ? midi::GetDrumKitName(in.program) : track.GetProgramName(slot, in.program);
    in.channel = slot;
    // The key holds port and channel together. It finds the channel's state and is compared with
    // the document's solo key, so staves sharing a key share volume, pan, mute and solo.
    const int channelKey = track.GetChannelKey(slot);
    const midi::ChannelStateRecord& state = doc.GetChannelState(channelKey);
    in.port = midi::portOfKey(channelKey);
    in.channel = midi::channelOfKey(channelKey);
    in.volume = state.volume;
    in.pan = state.pan;
    in.transposition = state.transposition;
    in.muted = (state.flags & midi::ChannelStateRecord::kMuted) != 0;
    in.solo = doc.GetSoloKey() == channelKey;
    return in;
}

// The Set Tempo events of the first track, each at the start of the measure that holds it.
std::vector<TempoChange> tempoChangesOf(const midi::CMidiTrack& first, const std::vector<MeasureSpan>& measures) {
    std::vector<TempoChange> out;
    // Only ever moves forward, which relies on the events coming in time order. With measures
    // 0-384 and 384-768, a tempo at tick 400 moves it to 1 and is reported in measure 2.
    std::size_t m = 0;
    for (const midi::CMidiEvent* e = first.GetFirstEvent(); e; e = first.GetEventAt(e->GetNextKey())) {
        if (e->IsEndOfTrack()) break;
        if (e->IsScoreLink() || !e->IsMetaType(midi::CMidiMetaEvent::kTempo)) continue;
        const auto& tempo = static_cast<const midi::CMidiMetaEvent&>(*e);
        if (tempo.IsTempoMarker()) continue;
        const std::int32_t tick = e->GetOwnTime();
        while (m + 1 < measures.size() && measures[m + 1].start <= tick) ++m;
        if (m + 1 == measures.size() && tick >= measures[m].end) break;  // after the last written measure
        // Measures are numbered from 1 here. Two tempos within one measure give two entries with
        // the same number, in event order.
        out.push_back({int(m) + 1, tempoBpmOf(tempo.GetTempoValue())});
    }
    return out;
}

}  // namespace

std::string conversionMessage(ConversionStatus status) {
    // There is no default case, so a compiler that checks enum switches can point out a status
    // added without a message.
    switch (status) {
        case ConversionStatus::NothingToConvert: return platform::loadString(24723);
        case ConversionStatus::TooManyStaves: return platform::loadString(24663);
        case ConversionStatus::TooManyPages: return platform::loadString(24665);
        case ConversionStatus::SingleVoiceOnMultiChannelTrack: return platform::loadString(24743);
        case ConversionStatus::Failed: return "The score could not be built.";
        case ConversionStatus::Converted:
        case ConversionStatus::Cancelled: break;
    }
    return {};
}

int tempoBpmOf(std::int32_t us) {
    if (us <= 0) return 120;
    // Adding half the divisor rounds to the nearest whole beat: 700,000 gives 60,350,000 / 700,000
    // = 86, where plain division would give 85.
    return int((std::int64_t{60'000'000} + us / 2) / us);
}

int maxSystemsPerPage(const midi::CMidDoc& doc, bool byChannel) {
    const midi::CMidiSequence& seq = doc.GetSequence();
    const std::vector<int> tracks = trackIndexes(seq);
    if (tracks.empty()) return kNothingToOffer;
    // A lone track is the only case where byChannel matters: its channels then become the staves
    // to count. With several tracks the argument is ignored.
    if (tracks.size() == 1) {
        if (!byChannel) return kSingleTrackSystemsChoice;
        std::set<int> channels = noteChannels(*seq.GetTrack(tracks[0]));
        channels.erase(kDrumChannel);
        return channels.empty() ? kNothingToOffer : kStavesPerPageChoice / int(channels.size());
    }
    // Tracks that play more than drums (the first too: files of other programs put notes there).
    // None leaves nothing to divide by and nothing to convert; more than 32 leave "Auto" alone.
    int pitched = 0;
    for (std::size_t k = 0; k < tracks.size(); ++k) {
        std::set<int> channels = noteChannels(*seq.GetTrack(tracks[k]));
        channels.erase(kDrumChannel);
        pitched += !channels.empty();
    }
    // The division rounds down so that the staves of all systems stay within 32: 5 tracks give 6
    // systems, or 30 staves. From 33 tracks on it gives 0, which is distinct from kNothingToOffer.
    return pitched == 0 ? kNothingToOffer : kStavesPerPageChoice / pitched;
}

bool ExceedsPagesCertainly(std::span<const std::uint8_t> file, std::int64_t* measures) {
    const std::int64_t densestPage = std::int64_t{kStavesPerPageChoice} * kMaxMeasuresPerSystemChoice;
    const std::int64_t fewest = midi::FewestMeasuresToLastNote(midi::ScanSmfExtent(file));
    // Written whatever the answer, so a caller can use the count even when the file is accepted.
    if (measures) *measures = fewest;
    // Strictly greater: a file that exactly fills the allowed pages at 32 * 6 = 192 measures each
    // is still let through.
    return fewest > kMaxConvertedPages * densestPage;
}

ConversionResult convertMidiToScore(midi::CMidDoc& doc, const MidiToScoreOptions& options, model::ScoreModel& engine,
                                    const std::string& title, ConversionProgress* progress) {
    ConversionResult result;
    midi::CMidiSequence& seq = doc.GetSequence();
    const std::vector<int> tracks = trackIndexes(seq);

    // Runs before any planning, as it needs only the note-ons. A track on channels 0 and 3 is
    // refused, while one on channel 0 and the drum channel passes.
    if (options.maxVoices <= 1 && tracks.size() > 1) {
        for (std::size_t k = 0; k < tracks.size(); ++k) {
            std::set<int> channels = noteChannels(*seq.GetTrack(tracks[k]));
            channels.erase(kDrumChannel);
            if (channels.size() > 1) {
                result.status = ConversionStatus::SingleVoiceOnMultiChannelTrack;
                return result;
            }
        }
    }

    ConversionTiming timing = timingFor(options, seq.GetResolution());
    // Sharing a chord between voices needs a second voice, so conflicts in the sequence count only
    // when voiceCount is above 1.
    timing.splitOverlappingChords = seq.HasNoteConflicts() && timing.voiceCount > 1;
    // Must precede planning, which reads the measure map.
    doc.RebuildMeasureMap();
    ConversionPlan plan = planConversion(seq, doc.GetMeasureMap(), timing, options.byChannel && tracks.size() == 1);
    if (!plan.error.empty()) {
        result.status = ConversionStatus::NothingToConvert;
        return result;
    }
    // Filled in before the limits are checked, so a result refused for its size still tells how
    // many staves and measures it had.
    result.staves = int(plan.staves.size());
    result.measures = int(plan.measures.size());

    GeometryRequest request;
    request.staffCount = result.staves;
    request.measureCount = result.measures;
    request.noteOnDivisor = gridDivisor(options.noteOnGrid);
    request.measuresPerSystem = options.measuresPerSystem;
    request.systemsPerPage = options.systemsPerPage;
    result.geometry = computeScoreGeometry(request);
    if (result.geometry.verdict == GeometryVerdict::TooManyStaves) {
        result.status = ConversionStatus::TooManyStaves;
        return result;
    }
    if (result.geometry.verdict == GeometryVerdict::TooManyPages) {
        result.status = ConversionStatus::TooManyPages;
        return result;
    }

    // The systems stand apart by what they hold: the score may take more pages than the
    // geometry alone gives it.
    const std::vector<SystemPlace> places = placeSystems(result.geometry, result.measures, systemReaches(plan, result.geometry));
    // Pages count from 0 and the last system is taken to be on the last page, so a last place on
    // page 2 means 3 pages.
    result.geometry.pageCount = places.empty() ? 1 : places.back().page + 1;
    // Counted again from the places, after pageCount is updated, because the geometry's own figure
    // may belong to a different last page.
    result.geometry.systemsOnLastPage = int(std::count_if(places.begin(), places.end(), [&](const SystemPlace& p) {
        return p.page == result.geometry.pageCount - 1;
    }));
    // The limit is tested a second time because spacing the systems can push a score over it that
    // the geometry alone had accepted.
    if (result.geometry.pageCount > kMaxConvertedPages) {
        result.geometry.verdict = GeometryVerdict::TooManyPages;
        result.status = ConversionStatus::TooManyPages;
        return result;
    }

    ScoreSource source;
    source.title = title;
    source.tempoBpm = tempoBpmOf(seq.GetTempoAt(0));
    if (const midi::CMidiTrack* first = seq.GetTrack(tracks.front())) source.tempoChanges = tempoChangesOf(*first, plan.measures);
    // Instruments follow the order of the plan's staves.
    for (const StaffVoices& staff : plan.staves)
        if (const midi::CMidiTrack* t = seq.GetTrack(staff.track)) source.instruments.push_back(instrumentOf(doc, *t, staff));

    result.report = writeConvertedScore(engine, plan, result.geometry, places, source, progress);
    // Cancelling is tested first so that a stopped run is not reported as a failure when the score
    // was also left unbuilt.
    if (result.report.cancelled) result.status = ConversionStatus::Cancelled;
    else if (!result.report.built) result.status = ConversionStatus::Failed;
    else result.status = ConversionStatus::Converted;
    return result;
}

}  // namespace conversion::midi_to_score
