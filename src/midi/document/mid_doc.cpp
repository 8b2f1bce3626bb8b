/*
 * Holds the state the parts of a MIDI document share, along with the program-wide current document
 * and the list of open ones. Constructing a document, or notifying its views, makes it current. A
 * new length goes through the measure map first and then to the listeners as hints, which
 * m_suppress holds back. Score staves and voices become track numbers by summing the voice counts
 * of the staves before them.
 */
#include "midi/document/mid_doc.h"

#include <algorithm>
#include <atomic>

#include "framework/playback_messages.h"
#include "midi/document/open_midi_docs.h"
#include "midi/document/playback_document.h"
#include "midi/player/midi_player.h"
#include "midi/player/midi_recorder.h"

namespace midi {
namespace {

CMidDoc* g_currentMidiDoc = nullptr;
std::atomic<bool> g_defaultAllowOverlaps{false};
std::atomic<std::uint32_t (*)()> g_storedOutputMask{nullptr};

std::vector<CMidDoc*>& openDocs() {
    static auto* docs = new std::vector<CMidDoc*>;  // never destroyed: a static document may outlive it
    return *docs;
}

std::vector<std::pair<int, std::function<void(CMidDoc*)>>>& currentDocObservers() {
    static std::vector<std::pair<int, std::function<void(CMidDoc*)>>> observers;
    return observers;
}

}  // namespace

const std::vector<CMidDoc*>& OpenMidiDocs() { return openDocs(); }

CMidDoc* CurrentMidiDoc() { return g_currentMidiDoc; }
void SetCurrentMidiDoc(CMidDoc* document) {
    // Observers hear of real changes only. The framework's playback document is switched before
    // they run.
    if (g_currentMidiDoc == document) return;
    g_currentMidiDoc = document;
    framework::SetCurrentPlaybackDocument(document ? &document->GetPlaybackDocument() : nullptr);
    const auto observers = currentDocObservers();  // an observer may remove itself
    for (const auto& [id, observer] : observers) observer(document);
}

int AddCurrentMidiDocObserver(std::function<void(CMidDoc*)> observer) {
    static int nextId = 0;
    currentDocObservers().emplace_back(++nextId, std::move(observer));
    return nextId;
}

void RemoveCurrentMidiDocObserver(int id) {
    std::erase_if(currentDocObservers(), [id](const auto& entry) { return entry.first == id; });
}


CMidDoc::CMidDoc()
    : m_sequence(*this), m_allowOverlaps(g_defaultAllowOverlaps.load()), m_player(std::make_unique<CMidiPlayer>(*this)),
      m_playbackDocument(std::make_unique<MidDocPlayback>(*this)) {
    // Observers run inside this call, when the document has neither its output mask nor its place
    // in the open list. The playback document they may reach already exists, since the initializer
    // list makes it.
    SetCurrentMidiDoc(this);
    m_sequence.Clear();
    const auto storedMask = g_storedOutputMask.load();
    // Without a stored-mask reader, mask 1 selects port 0 alone.
    m_player->SetOutputMask(storedMask ? storedMask() : 1u);
    m_outputMask = m_player->GetOutputMask();
    openDocs().push_back(this);
}

CMidDoc::~CMidDoc() {
    // Dropped first, so that notices raised while stopping and clearing reach no view of a dying
    // document.
    m_listeners.clear();
    if (m_stopOnClose && !m_player->IsStopped()) m_stopOnClose(*m_player);
    SetCurrentMidiDoc(this);
    m_sequence.Clear();
    // Leaves no current document, even if another one was current before the destructor ran.
    SetCurrentMidiDoc(nullptr);
    std::erase(openDocs(), this);
}

// Tracks are numbered from 1, staff after staff: with voice counts 2 and 1, staff 1 voice 0 is 0 +
// 1 + 2 = track 3. A negative voice means the staff itself, given as the negated staff number.
// Asking for a new voice raises that staff's count, which shifts the tracks of all later staves,
// so numbers obtained earlier for those staves no longer match.
int CMidDoc::TrackOfStaffVoice(int staff, int voice) {
    if (voice < 0) return staff < 0 ? 0 : -staff;
    if (staff < 0 || staff >= kLinkedStaves) return kNoTrack;
    int track = voice + 1;
    for (int s = 0; s < staff; ++s) track += m_staffVoiceCounts[static_cast<std::size_t>(s)];
    // Track numbers stop at 126: a voice past them gets no track (and takes no count) rather than
    // another staff's.
    if (track >= kTrackCount) return kNoTrack;
    auto& count = m_staffVoiceCounts[static_cast<std::size_t>(staff)];
    if (count < voice + 1) count = static_cast<std::uint8_t>(voice + 1);
    return track;
}

// The inverse of TrackOfStaffVoice: with counts 2 and 1, track 3 passes staff 0, leaves 1, and
// ends as staff 1 voice 0. A track of zero or below is a negated staff number.
void CMidDoc::StaffVoiceOfTrack(int track, int& staff, int& voice) const {
    if (track <= 0) {
        staff = -track;
        voice = 0;
        return;
    }
    int s = 0;
    while (s < kLinkedStaves - 1) {
        const int count = m_staffVoiceCounts[static_cast<std::size_t>(s)];
        // A staff without voices ends the walk, and the last staff takes whatever remains, so a
        // track beyond the counts still gets an answer.
        if (count == 0 || count >= track) break;
        track -= count;
        ++s;
    }
    staff = s;
    voice = track - 1;
}

int CMidDoc::GetTrackVoiceUse(int track, int& voice) const {
    voice = 255;
    if (!m_scoreLink) return 0;
    int scorePart = 0, staff = 0;
    // What StaffVoiceOfTrack returns as staff and voice, the score link takes as score part and
    // staff.
    StaffVoiceOfTrack(track, scorePart, staff);
    return m_scoreLink->StaffVoiceUse(scorePart, staff, voice);
}

bool CMidDoc::SetStaffNameFromTrackName(int track) const {
    // A track name shows in 40 characters; a longer one is cut before a character that would not fit.
    constexpr std::size_t kTrackNameLength = 40;
    const CMidiTrack* t = m_scoreLink ? m_sequence.GetTrack(track) : nullptr;
    if (!t) return false;
    std::string name = t->GetDisplayName(CMidiTrack::kNameTrackName);
    if (name.size() > kTrackNameLength) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character. If a two-byte character occupies
        // bytes 39 and 40, n steps back to 39 and the whole character goes.
        std::size_t n = kTrackNameLength;
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
        name.resize(n);
    }
    if (name.empty()) return false;
    int scorePart = 0, staff = 0;
    StaffVoiceOfTrack(track, scorePart, staff);
    return m_scoreLink->SetStaffName(scorePart, staff, name);
}

void CMidDoc::SetDefaultAllowOverlappingNotes(bool allow) { g_defaultAllowOverlaps = allow; }

void CMidDoc::SetStoredOutputMaskReader(std::uint32_t (*reader)()) { g_storedOutputMask = reader; }

void CMidDoc::AddListener(MidiDocListener* listener) {
    if (listener && std::find(m_listeners.begin(), m_listeners.end(), listener) == m_listeners.end())
        m_listeners.push_back(listener);
}

void CMidDoc::RemoveListener(MidiDocListener* listener) { std::erase(m_listeners, listener); }

void CMidDoc::NotifyViews(const void* view, int hint, const CMidiHint* object) {
    // Runs before the suppress test, so even a suppressed notice makes this document current.
    SetCurrentMidiDoc(this);
    if (m_suppress) return;
    // The list is walked in place, so a listener must not add or remove listeners from within the
    // call.
    for (MidiDocListener* l : m_listeners) l->OnViewHint(view, hint, object);
}

void CMidDoc::NotifyConsoles(int kind, int hint, std::int64_t value) {
    if (m_suppress) return;
    for (MidiDocListener* l : m_listeners) l->OnConsoleNotice(kind, hint, value);
}

std::int32_t CMidDoc::MeasureStartAt(std::int32_t tick) const {
    const int m = m_measureMap.FindMeasure(tick, 0);
    return m < 0 ? tick : m_measureMap.GetMeasureStart(m);
}

// Rounds to the nearest grid line counted from the start of the measure, halves going up. With
// grid 96 and a measure at 384, tick 450 gives (48 + 66) / 96 = 1 and so 480, while tick 431 gives
// 0 and so 384.
std::int32_t CMidDoc::SnapToGrid(std::int32_t tick) const {
    const int g = m_snapGrid;
    if (!m_snapOn || g == 0) return tick;
    const std::int64_t m = MeasureStartAt(tick);
    return static_cast<std::int32_t>(m + std::int64_t{g} * ((g / 2 + tick - m) / g));
}

void CMidDoc::SetMidiDocLength(std::int32_t length, bool resize, bool notify, const void* view) {
    if (length == m_length) return;
    const bool grows = length > m_length;
    m_length = length;
    // Without resize only the number changes: the map keeps its end and nobody is notified.
    if (!resize) return;
    // Growing keeps the existing measures and adds to them; shrinking, or starting from an empty
    // map, builds the map anew.
    if (grows && m_measureMap.GetCount() > 0) {
        m_measureMap.ExtendToTick(m_length);
        m_endTick = m_measureMap.GetMapEndTick();
    } else {
        RebuildMeasureMap();
    }
    if (notify) {
        CMidiHint hint;
        hint.track = kNoTrack;
        hint.value = m_length;
        hint.hasValue = m_length != 0;
        NotifyViews(view, kHintLengthChanged, &hint);
    }
    NotifyConsoles(kConsoleTrackStrips, kHintLengthChanged, m_length);
}

void CMidDoc::GrowLengthTo(std::int32_t tick) {
    if (m_length < tick) SetMidiDocLength(tick, true, true, nullptr);
}

int CMidDoc::GetMeasureCount() const {
    const std::int32_t end = m_sequence.GetEndTime();
    if (end <= 0) return 0;
    // Looks up the last tick before the end, so music ending exactly on a bar line does not count
    // the next measure: with measures of 384 ticks, an end of 768 looks up 767 and gives 2.
    return m_measureMap.FindMeasure(end - 1) + 1;
}

void CMidDoc::RebuildMeasureMap() {
    m_endTick = m_length;
    // The map needs its end before it is built; m_endTick is read back afterwards because building
    // may move it.
    m_measureMap.SetMapEndTick(m_length);
    if (m_sequence.BuildMeasureMap(m_measureMap) && IsScoreLinked()) m_sequence.MarkMeasuresFromLinks(m_measureMap);
    m_endTick = m_measureMap.GetMapEndTick();
}

void CMidDoc::MakeCurrentTimingInitial() {
    m_initialTicksPerWhole = m_ticksPerWhole;
    m_initialTickRate = m_tickRate;
    m_initialNumerator = m_numerator;
    m_initialPower = m_power;
}

void CMidDoc::SetTickRate(int ticksPerSecond) {
    m_tickRate = m_initialTickRate = ticksPerSecond;
    // The rate sits in bits 8 to 23, cut to 16 bits, with the SMPTE flag in bit 0: 192 without
    // SMPTE gives 0x8700C000. m_smpteTiming must therefore be set before this call.
    m_output->MidiMessage(0x87u << 24 | (static_cast<std::uint32_t>(ticksPerSecond) & 0xFFFF) << 8 | (m_smpteTiming ? 1 : 0), 0);
}

void CMidDoc::SetTicksPerWhole(int ticks) {
    m_ticksPerWhole = m_initialTicksPerWhole = ticks;
    m_output->MidiMessage(0x88u << 24 | (static_cast<std::uint32_t>(ticks) & 0xFFFF) << 8 | (m_smpteTiming ? 1 : 0), 0);
}

// The defaults make a whole note last 384 / 192 = 2 seconds. Only fields change here; the output
// is sent nothing and the measure map is not rebuilt.
void CMidDoc::ResetTiming() {
    m_ticksPerWhole = m_initialTicksPerWhole = 384;
    m_tickRate = m_initialTickRate = 192;
    m_numerator = m_initialNumerator = 4;
    m_power = m_initialPower = 2;
    m_smpteTiming = false;
    m_framesPerSecond = 0;
    m_selectionStart = m_selectionEnd = 0;
    m_playPosition = m_playRangeStart = m_playRangeEnd = kNoTime;
    m_length = 0;
}

void CMidDoc::CountSlotUse(int slot, bool edit, int count) {
    m_slotUse[static_cast<std::size_t>(slot & 15)] += count;
    if (edit) m_slotEdits[static_cast<std::size_t>(slot & 15)] += count;
}

// Counts stop at zero, and the result is the uses left, so 0 means the slot is no longer in use.
int CMidDoc::UncountSlotUse(int slot, bool edit) {
    int& use = m_slotUse[static_cast<std::size_t>(slot & 15)];
    if (use > 0) --use;
    int& edits = m_slotEdits[static_cast<std::size_t>(slot & 15)];
    if (edit && edits > 0) --edits;
    return use;
}

// Null falls back to the document's own clock output, which lets the timing setters use m_output
// unchecked.
void CMidDoc::SetOutput(MidiOutput* output) { m_output = output ? output : &m_clockOutput; }

}  // namespace midi
