// The MIDI document's side of playback: the clock's messages, the chase of the channel states,
// the follow protocol and the transport commands.
#include <QObject>
#include <algorithm>
#include <bitset>

#include "framework/playback_messages.h"
#include "midi/document/mid_doc.h"
#include "midi/objects/channel_events.h"
#include "midi/player/midi_player.h"
#include "midi/smf/smf_reader.h"
#include "platform/window_messages.h"

namespace midi {
namespace {

constexpr int kFollowStopPending = 40;   // unacknowledged follow messages that stop following
constexpr int kFollowResumePending = 20;  // ... and the count at which it starts again
constexpr std::uint32_t kResetStatesWord = 0x86u << 24;

// Packs a range of strip parts into one hint, the first in the high byte and the last in the low
// one: (10, 11) gives 0x0A0B.
int consoleParts(int first, int last) { return first << 8 | last; }

}  // namespace

// ---- chase ----

void CMidDoc::ChaseState(std::int32_t tick, bool force, bool fromScore) {
    // Without a tick the chase runs at the play position, or at 0 when there is none.
    if (tick == kNoTime) tick = m_playPosition == kNoTime ? 0 : m_playPosition;
    // Tracks may share a channel key. The first track in index order that uses it decides its
    // transposition and fallback program, and later tracks skip it.
    std::bitset<kChannelKeys> seen;
    for (int t = m_sequence.FirstTrackIndex(); t != kNoTrack; t = m_sequence.NextTrackIndex(t)) {
        const CMidiTrack* track = m_sequence.GetTrack(t);
        if (!track) continue;
        const std::uint32_t used = track->GetChannelUseMask();
        for (int slot = 0; slot < kChannelSlots; ++slot) {
            if (!(used >> slot & 1u)) continue;
            const int key = track->GetChannelKey(slot);
            // The range test has to come before seen.test, which throws for an index outside the
            // bitset.
            if (key == 255 || key >= kChannelKeys || seen.test(static_cast<std::size_t>(key))) continue;
            seen.set(static_cast<std::size_t>(key));
            ChannelStateRecord& state = GetChannelState(key);
            const auto port = static_cast<std::uint8_t>(portOfKey(key));
            const auto channel = static_cast<std::uint8_t>(channelOfKey(key));
            // The slot's display pair names the part table entry its voice plays.
            if (m_scoreLink && tick == 0 && fromScore)
                state.transposition =
                    static_cast<std::int8_t>(m_scoreLink->GetPartTransposition(track->GetDisplayKey(slot) >> 8));
            // A held value is left alone even when force is set.
            if (!(state.flags & ChannelStateRecord::kProgramHeld)) {
                const CMidiProgramChange* change = m_sequence.FindProgramChangeFrom(static_cast<std::uint16_t>(key), tick);
                // With no program change found from the tick, the track is asked for its own
                // program. An answer outside 0..127 means there is none, so nothing is stored or
                // sent, not even with force.
                const int program = change ? change->GetProgram() : track->GetProgramFrom(slot, 0, nullptr);
                if (program >= 0 && program < 128 && (program != state.program || force)) {
                    // The record changes before the consoles are told, so a strip that reads it
                    // back sees the new value.
                    state.program = static_cast<std::uint8_t>(program);
                    NotifyConsoles(kConsoleChannelStrip, consoleParts(7, 7), key);
                    // Notes still sounding are ended before the channel takes its new program.
                    GetOutput().MidiMessage(shortMessageWord(0xB0 | channel, kControllerAllNotesOff, 0, port), 0);
                    GetOutput().MidiMessage(shortMessageWord(0xC0 | channel, static_cast<std::uint8_t>(program), 0, port), 0);
                }
            }
            if (!(state.flags & ChannelStateRecord::kVolumeHeld)) {
                const CMidiControlChange* cc = m_sequence.FindLastControlChange(kControllerVolume, static_cast<std::uint16_t>(key), tick);
                // A channel without a volume event counts as 100. If its record already holds 100,
                // only force sends the controller again.
                const int volume = cc ? cc->GetValue() : 100;
                if (volume != state.volume || force) {
                    state.volume = static_cast<std::uint8_t>(volume);
                    NotifyConsoles(kConsoleChannelStrip, consoleParts(10, 11), key);
                    GetOutput().MidiMessage(
                        shortMessageWord(0xB0 | channel, kControllerVolume, static_cast<std::uint8_t>(volume), port), 0);
                }
            }
            if (!(state.flags & ChannelStateRecord::kPanHeld)) {
                const CMidiControlChange* cc = m_sequence.FindLastControlChange(kControllerPan, static_cast<std::uint16_t>(key), tick);
                // Without a pan event the channel sits in the middle, 64 of 0..127.
                const int pan = cc ? cc->GetValue() : 64;
                if (pan != state.pan || force) {
                    state.pan = static_cast<std::uint8_t>(pan);
                    NotifyConsoles(kConsoleChannelStrip, consoleParts(12, 13), key);
                    GetOutput().MidiMessage(
                        shortMessageWord(0xB0 | channel, kControllerPan, static_cast<std::uint8_t>(pan), port), 0);
                }
            }
        }
    }
}

void CMidDoc::SyncStateAt(std::int32_t tick) {
    // Resolved here as well as in ChaseState, because the timing lookup below needs a real tick
    // too.
    if (tick == kNoTime) tick = m_playPosition == kNoTime ? 0 : m_playPosition;
    ChaseState(tick, false, false);
    m_sequence.ApplyTimingAt(std::max(tick, 0), 0, 0, 0);
    // m_tickRate is read only after the timing has been applied, so this must stay last.
    NotifyConsoles(kConsoleTempo, 0, m_tickRate);
}

// The forced chase must precede the loop: it brings the records to the programs in effect at tick
// 0, and the loop then carries those over while volume, pan and held flags return to their
// defaults.
void CMidDoc::ResetChannelStates(bool keepFromScore) {
    const bool keep = keepFromScore && IsScoreLinked();
    GetOutput().MidiMessage(kResetStatesWord, 0);
    ChaseState(0, true, keep);
    GetOutput().MidiMessage(kResetStatesWord, 0);
    for (ChannelStateRecord& state : m_channelStates) {
        ChannelStateRecord fresh;
        fresh.program = state.program;
        if (keep) fresh.transposition = state.transposition;
        state = fresh;
    }
    m_soloKey = kNoChannelKey;
    NotifyConsoles(kConsoleChannelStrip, consoleParts(2, 14), kNoChannelKey);
}

// ---- the clock's messages ----

void CMidDoc::OnPlayPosition(std::uintptr_t wParam, std::int32_t tick) {
    // kNoTime passes even without a cursor, so the reset that follows a Stop still takes effect.
    // During a preview the document's position is left untouched.
    if ((!m_player->HasCursor() && tick != kNoTime) || m_player->IsPreview()) return;
    if (tick == kNoTime) {
        m_playPosition = kNoTime;
        NotifyConsoles(kConsolePosition, 0, kNoTime);
    } else {
        // Clock ticks include the player's offset: with offset 384, tick 480 is position 96. Tick
        // 300 would be -84, so the position is held at 0 and the consoles hear nothing.
        const std::int32_t position = tick - m_player->GetPlayOffset();
        m_playPosition = std::max(position, 0);
        if (position >= 0) NotifyConsoles(kConsolePosition, 0, m_playPosition);
    }
    // The document's own calls pass 1 and so never rearm the clock.
    if (wParam == 0 && m_player->GetRing()) timerLibrary().rearmPeriod();
}

void CMidDoc::OnEventsTaken(int rearm) {
    SetCurrentMidiDoc(this);
    if (m_player->IsPreview()) {
        if (rearm) m_player->Stop(true);
    } else if (m_player->HasCursor() && !m_player->Refill()) {
        m_player->Stop(true);
        OnPlayPosition(1, kNoTime);
        if (m_player->GetLoop()) {
            m_player->Stop(true);
            // Has to follow OnPlayPosition, which has just cleared the position. SyncStateAt below
            // reads it: a range start of 768 chases the state at 768, while without a loop it is
            // chased at 0.
            m_playPosition = m_playRangeStart;
            m_player->Start(m_sequence, m_ticksPerWhole / 96, 1, false);
        }
        SyncStateAt(kNoTime);
    }
    if (m_player->GetRing()) timerLibrary().rearmTaken();
}

// Unlike OnPlayPosition, this takes the tick as it comes, with no offset removed and no console
// told.
void CMidDoc::OnLibraryPosition(std::int32_t tick) { m_playPosition = tick; }

void CMidDoc::OnLibraryTempo(std::uintptr_t wParam, std::intptr_t lParam) {
    // The value is microseconds per quarter note. With 384 ticks per whole note, 500000 gives
    // 384500000 / 2000000, so 192 ticks per second.
    if (wParam >= 0x100 && wParam <= 0x1FF) {
        const std::int64_t t = lParam;
        // A zero would divide by zero below.
        if (t <= 0) return;
        // In SMPTE timing the tick rate is fixed by the frames, so a tempo change alters the ticks
        // per whole note instead.
        if (m_smpteTiming)
            m_ticksPerWhole = static_cast<int>((std::int64_t{m_tickRate} * 4 * t + 500'000) / 1'000'000);
        else
            m_tickRate = static_cast<int>((std::int64_t{m_ticksPerWhole} * 1'000'000 + 500'000) / (4 * t));
    } else if (wParam >= 0x200 && wParam <= 0x2FF) {
        // The numerator is in bits 16 to 23 and the denominator's power of two in bits 8 to 15:
        // 0x060300 is 6/8.
        m_numerator = static_cast<int>((lParam >> 16) & 0xFF);
        m_power = static_cast<int>((lParam >> 8) & 0xFF);
    } else {
        return;
    }
    NotifyConsoles(kConsoleTempo, 0, m_tickRate);
}

namespace {

// The key of a channel report: the one announced before it, else the one in the report.
int reportKey(std::uint16_t& announced, std::uintptr_t wParam) {
    // The report's own key is in bits 8 to 19 and its value in the low byte: 0x2507 is key 0x25
    // with value 7.
    const int key = announced != kNoChannelKey ? announced : static_cast<int>((wParam >> 8) & 0xFFF);
    // An announced key serves one report only; the next falls back on its own key.
    announced = kNoChannelKey;
    return key;
}

}  // namespace

// Records what playback has already reached, so the record and the strip follow but nothing is
// sent to the output. The report's tick also becomes the play position.
void CMidDoc::OnLibraryProgram(std::uintptr_t wParam, std::intptr_t lParam) {
    const int key = reportKey(m_reportKey, wParam);
    m_playPosition = static_cast<std::int32_t>(lParam);
    GetChannelState(key).program = static_cast<std::uint8_t>(wParam & 0xFF);
    NotifyConsoles(kConsoleChannelStrip, consoleParts(7, 7), key);
}

// Works as OnLibraryProgram does, with the same strip parts as the volume chase.
void CMidDoc::OnLibraryVolume(std::uintptr_t wParam, std::intptr_t lParam) {
    const int key = reportKey(m_reportKey, wParam);
    m_playPosition = static_cast<std::int32_t>(lParam);
    GetChannelState(key).volume = static_cast<std::uint8_t>(wParam & 0xFF);
    NotifyConsoles(kConsoleChannelStrip, consoleParts(10, 11), key);
}

void CMidDoc::OnLibraryPan(std::uintptr_t wParam, std::intptr_t lParam) {
    const int key = reportKey(m_reportKey, wParam);
    m_playPosition = static_cast<std::int32_t>(lParam);
    GetChannelState(key).pan = static_cast<std::uint8_t>(wParam & 0xFF);
    NotifyConsoles(kConsoleChannelStrip, consoleParts(12, 13), key);
}

// Must arrive before the report it belongs to, since reportKey uses up the key at the next
// program, volume or pan report.
void CMidDoc::OnLibraryChannel(std::uintptr_t wParam) { m_reportKey = static_cast<std::uint16_t>(wParam & 0xFFF); }

// ---- following ----

bool CMidDoc::OnFollowPosted() {
    ++m_pendingFollow;
    // The gap between the limits prevents rapid switching: the 40th waiting message stops
    // following, and it stays off until acknowledgements bring the count down to 20. Testing
    // m_followActive posts the halt once per stop.
    if (m_followActive && m_pendingFollow >= kFollowStopPending) {
        m_followActive = false;
        PostFollowHalted();
    }
    return m_followActive;
}

bool CMidDoc::OnFollowAcknowledged() {
    // A surplus acknowledgement must not take the count below zero.
    if (m_pendingFollow > 0) --m_pendingFollow;
    if (!m_followActive && m_pendingFollow <= kFollowResumePending) m_followActive = true;
    return m_followActive;
}

void CMidDoc::PostFollowHalted() {
    // The window gets the last follow value, so it can tell how far following came.
    if (IsScoreLinked() && m_followWindow && m_postFollow)
        m_postFollow(m_followWindow, framework::kMsgFollowHalted, 0, static_cast<std::intptr_t>(m_lastFollowValue));
}

// ---- transport ----

bool CMidDoc::CanPlay() const { return m_sequence.CountTracks() > 0; }

bool CMidDoc::IsStopEnabled() const { return !m_player->IsStopped(); }

void CMidDoc::OnPlayPause() {
    SetCurrentMidiDoc(this);
    if (m_player->IsPaused()) {
        m_player->Restart();
    } else if (m_player->IsPlaying()) {
        m_player->Pause();
    } else {
        // Starts from the current position, where PlayFrom goes by the player's marker option.
        m_player->SetStartMarkerValue(m_playPosition == kNoTime ? 0 : m_playPosition);
        BuildLyricLines();
        // The resolution is passed in units of 96 ticks per whole note: 384 gives 4.
        m_player->Start(m_sequence, m_ticksPerWhole / 96, 1, false);
    }
}

// While playing, PauseOrStop takes its first branch and so only pauses; the next toggle resumes.
void CMidDoc::TogglePlay(bool refresh) {
    SetCurrentMidiDoc(this);
    if (m_player->IsPlaying()) {
        PauseOrStop();
    } else if (CanPlay()) {
        if (m_player->IsPaused()) m_player->Restart();
        else PlayFrom(0, false, refresh);
    }
}

void CMidDoc::PlayFrom(std::int32_t value, bool prime, bool) {
    SetCurrentMidiDoc(this);
    // The value counts only with the player's marker option on; otherwise 960 still starts at 0.
    m_player->SetStartMarkerValue(m_player->GetStartMarkerOption() ? value : 0);
    BuildLyricLines();
    m_player->Start(m_sequence, m_ticksPerWhole / 96, 1, prime);
}

// Repeated calls step through the states: playing becomes paused, paused becomes stopped with the
// position cleared, and stopped becomes primed at the start.
void CMidDoc::PauseOrStop() {
    if (m_player->IsPlaying()) {
        m_player->Pause();
    } else if (m_player->IsPaused()) {
        StopAndResetPosition();
        // Comes after the position is cleared, so channels and timing return to those of tick 0.
        SyncStateAt(kNoTime);
    } else {
        PlayFrom(0, true, false);
    }
}

void CMidDoc::Stop() {
    StopAndResetPosition();
    NotifyConsoles(kConsolePlayback, kHintPlayState, 0);
}

void CMidDoc::StopAndResetPosition() {
    m_player->Stop(true);
    // The 1 marks the call as the document's own, so the clock's period is not rearmed.
    OnPlayPosition(1, kNoTime);
    m_player->SetStartMarkerValue(0);
}

void CMidDoc::Rewind() {
    if (m_player->HasCursor()) {
        m_player->Stop(true);
        OnPlayPosition(1, kNoTime);
    }
    // Also covers a player without a cursor, for which the branch above did not run.
    m_playPosition = kNoTime;
    m_player->Start(m_sequence, m_ticksPerWhole / 96, 1, true);
}

// Switching on primes a stopped player, and switching off stops a paused one. A player that is
// playing carries on either way.
void CMidDoc::OnShuttle() {
    m_shuttle = !m_shuttle;
    if (!m_shuttle && m_player->IsPaused()) StopAndResetPosition();
    else if (m_shuttle && m_player->IsStopped()) PlayFrom(0, true, false);
}

// ---- contents ----

bool CMidDoc::InitNewBody() {
    SetCurrentMidiDoc(this);
    const bool undo = m_undoRecording;
    // The starting tracks must not become undoable edits. The setting is restored before the
    // result is tested, so a failure keeps it too.
    m_undoRecording = false;
    const int made = m_sequence.InitNew();
    m_undoRecording = undo;
    if (!made) return false;
    RebuildMeasureMap();
    AfterLoad();
    // AfterLoad left volume and pan at the record defaults, so a forced chase puts the values of
    // tick 0 back into the records.
    ChaseState(0, true, false);
    return true;
}

bool CMidDoc::OpenBody(const std::filesystem::path& path) {
    SetCurrentMidiDoc(this);
    if (!ReadMidiFile(m_sequence, path)) return false;
    AfterLoad();
    ChaseState(0, true, false);
    return true;
}

void CMidDoc::AfterLoad() {
    SetCurrentMidiDoc(this);
    m_modified = false;
    ResetChannelStates(false);
    RemapTracksToSelectedPorts();
    // Primed at the start and stopped again: the timing and the console show the first measure.
    m_player->Start(m_sequence, m_ticksPerWhole / 96, 1, true);
    m_player->Stop(true);
}

void CMidDoc::DeleteContents() {
    SetCurrentMidiDoc(this);
    NotifyConsoles(kConsoleDocumentEmptied, 0, 0);
    // The player must let go of the sequence before it is cleared.
    if (!m_player->IsStopped()) {
        m_player->Stop(true);
        OnPlayPosition(1, kNoTime);
    }
    m_player->SetStartMarkerValue(0);
    // Needs the tracks still in place, because the chase inside it walks them.
    ResetChannelStates(false);
    m_sequence.Clear();
    // Last, because the sequence still uses the map while it is being emptied.
    m_measureMap.TruncateTo(0);
}

}  // namespace midi
