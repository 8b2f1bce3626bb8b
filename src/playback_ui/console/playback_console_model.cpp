/*
 * Carries out the console's actions on the current MIDI document and keeps the values the widgets
 * show. Actions fetch the document anew through CurrentMidiDoc, while m_doc only remembers where
 * this object is registered as a listener. Changes go out as 32-bit words through the document's
 * MidiOutput, and volume levels are also kept in the shared port settings table, from which the
 * shown volume is read back. Notices from the document come in through OnConsoleNotice and refresh
 * the transport, the timing or the strips. A score-linked document also has its changes passed to
 * the score hooks.
 */
#include "playback_ui/console/playback_console_model.h"

#include <algorithm>

#include "midi/objects/midi_types.h"
#include "midi/player/midi_player.h"
#include "midi/ports/port_settings.h"
#include "platform/strings.h"
#include "playback_ui/console/console_score_hooks.h"
#include "playback_ui/controls/vl_scroll_bar.h"

namespace playback_ui {
namespace {

constexpr std::uint32_t kAllDevicesText = 24711;
// Has the same layout as the words of levelWord, with the command in the top byte and both lower
// fields zero.
constexpr std::uint32_t kConsoleDefaultWord = 0x98u << 24;
constexpr int kVolumePageStep = 10;
constexpr int kHintTracksRebuilt = 14;

// Packs the command into the top 8 bits, the port into the middle 12 and the level into the low
// 12. Command 0x83 for port 2 at level 75 gives 0x8300204B. The masks keep an oversized port or
// level from spilling into the field above it.
std::uint32_t levelWord(std::uint8_t command, int port, int level) {
    return std::uint32_t{command} << 24 | std::uint32_t(port & 0xFFF) << 12 | std::uint32_t(level & 0xFFF);
}

// The chosen output ports: bits of the output mask within the described ports.
std::vector<int> chosenPorts(const midi::CMidDoc& doc) {
    std::vector<int> ports;
    const int count = midi::portSettingsTable().portCount();
    // Stopping at kRows as well as at the port count keeps every returned number a valid row
    // index. With three described ports, a mask of binary 1101 gives ports 0 and 2; bit 3 is
    // ignored.
    for (int p = 0; p < count && p < midi::PortSettingsTable::kRows; ++p)
        if (doc.GetOutputMask() >> p & 1u) ports.push_back(p);
    return ports;
}

}  // namespace

PlaybackConsoleModel::PlaybackConsoleModel() {
    // The callback captures this, so the destructor has to remove it by the id kept here.
    m_docObserver = midi::AddCurrentMidiDocObserver([this](midi::CMidDoc* doc) {
        if (doc != m_doc) FollowCurrentDocument();
    });
    // Picks up a document that is already current. No callback can be set yet, so nobody is told
    // of this first switch.
    FollowCurrentDocument();
}

PlaybackConsoleModel::~PlaybackConsoleModel() {
    midi::RemoveCurrentMidiDocObserver(m_docObserver);
    if (m_doc) m_doc->RemoveListener(this);
}

void PlaybackConsoleModel::FollowCurrentDocument() {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (doc == m_doc) return;
    if (m_doc) m_doc->RemoveListener(this);
    // m_doc is updated before onDocumentSwitched runs, so a handler that calls InitControls finds
    // the documents equal and returns at once instead of recursing.
    m_doc = doc;
    if (m_doc) m_doc->AddListener(this);
    if (onDocumentSwitched) onDocumentSwitched();
}

void PlaybackConsoleModel::InitControls() {
    FollowCurrentDocument();
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    showTransport();
    m_transposition = doc ? std::clamp<int>(doc->GetTransposition(), -24, 24) : 0;
    m_timing.LoadTimingControls(true);
    // Must come before showGeneralVolume, because refilling may change m_port and the volume is
    // read for that port.
    RefillPortList();
    m_left = m_right = true;
    showGeneralVolume();
    m_pane.Build();
    changed();
}

// ---- transport ----

void PlaybackConsoleModel::showTransport() {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (!doc) return;
    const midi::CMidiPlayer& player = doc->GetPlayer();
    m_playing = player.IsPlaying();
    m_paused = player.IsPaused();
    m_stopFace = m_playing || m_paused ? 1 : 0;
    // Playing takes precedence over paused: 2 while playing, 1 while paused, 0 when stopped. The
    // stop face makes no difference between playing and paused.
    m_playFace = m_playing ? 2 : m_paused ? 1 : 0;
    // Recording is not offered: the record face stays off and no strip is locked.
    m_pane.SetRecordingLock(false);
    changed();
}

void PlaybackConsoleModel::Rewind() {
    if (midi::CMidDoc* doc = midi::CurrentMidiDoc()) doc->Rewind();
}

void PlaybackConsoleModel::Stop() {
    if (midi::CMidDoc* doc = midi::CurrentMidiDoc()) doc->Stop();
}

void PlaybackConsoleModel::Play() {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (!doc) return;
    doc->OnPlayPause();
    // The strips' settings are applied again after every play or pause command, whichever way it
    // switched the player.
    m_pane.ReapplySettings();
}

// ---- transposition ----

void PlaybackConsoleModel::SetGeneralTransposition(int semitones) {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (!doc) return;
    m_transposition = std::clamp(semitones, -24, 24);
    doc->SetTransposition(static_cast<std::int8_t>(m_transposition));
    // The low byte carries the semitones in two's complement, so -5 becomes 0xFB and the word
    // 0x82FFF0FB. Without the mask, the sign bits of a negative value would overwrite the command
    // and the middle field.
    doc->GetOutput().MidiMessage(0x82FFF000u | (std::uint32_t(m_transposition) & 0xFF), 0);
    if (doc->IsScoreLinked()) consoleScoreHooks().StoreConsoleLevels(*doc);
    changed();
}

// ---- general volume ----

void PlaybackConsoleModel::RefillPortList() {
    m_ports.clear();
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (!doc) return;
    const std::vector<int> ports = chosenPorts(*doc);
    // The entry for all devices appears only when there is a choice to make, and it comes first,
    // so it is also the fallback selection below.
    if (ports.size() > 1) m_ports.push_back({platform::loadString(kAllDevicesText), kAllPorts});
    for (int p : ports) {
        std::string name = midi::portSettingsTable().row(p).name;
        if (name.empty()) name = "Port " + std::to_string(p);
        m_ports.push_back({name, p});
    }
    const bool listed = std::any_of(m_ports.begin(), m_ports.end(), [&](const PortItem& i) { return i.port == m_port; });
    // A selection that is still listed survives the refill. Otherwise the first entry is taken:
    // all devices with two or more ports, the port itself with one. An empty list falls back to
    // kAllPorts, so m_port never indexes a row by accident.
    if (!listed) m_port = m_ports.empty() ? kAllPorts : m_ports.front().port;
}

void PlaybackConsoleModel::SelectPort(int port) {
    m_port = port;
    showGeneralVolume();
}

void PlaybackConsoleModel::showGeneralVolume() {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (!doc) return;
    midi::PortSettingsTable& table = midi::portSettingsTable();
    if (m_port == kAllPorts) {
        int level = 0;
        // Shows the loudest side of all chosen ports: levels 60/80 and 70/70 show 80. With no
        // chosen port the level is 0.
        for (int p : chosenPorts(*doc)) level = std::max({level, int(table.row(p).leftLevel), int(table.row(p).rightLevel)});
        m_volume = level;
        m_left = m_right = true;
        m_sidesEnabled = false;
    } else {
        const midi::PortSettings& row = table.row(m_port);
        if (row.separateSides()) {
            m_sidesEnabled = true;
            if (!m_left && !m_right) m_left = m_right = true;
            // With left at 40 and right at 90, both sides checked show 90, left alone 40 and right
            // alone 90.
            m_volume = m_left && m_right ? std::max(row.leftLevel, row.rightLevel) : m_left ? row.leftLevel : row.rightLevel;
        } else {
            m_sidesEnabled = false;
            // A port without separate sides always has both checked, which undoes a side click
            // made while it is selected and makes SetGeneralVolume write both levels.
            m_left = m_right = true;
            m_volume = std::max(row.leftLevel, row.rightLevel);
        }
    }
    changed();
}

void PlaybackConsoleModel::ClickLeft() {
    m_left = !m_left;
    // At least one side stays checked: unchecking the last one checks the other, so a volume
    // change always has a side to act on.
    if (!m_left && !m_right) m_right = true;
    showGeneralVolume();
}

void PlaybackConsoleModel::ClickRight() {
    m_right = !m_right;
    if (!m_left && !m_right) m_left = true;
    showGeneralVolume();
}

void PlaybackConsoleModel::LeftOnly() {
    m_left = true;
    m_right = false;
    showGeneralVolume();
}

void PlaybackConsoleModel::RightOnly() {
    m_left = false;
    m_right = true;
    showGeneralVolume();
}

void PlaybackConsoleModel::OnVolumeScroll(int code, int position) {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (!doc) return;
    const bool wasModified = doc->IsModified();
    int level = m_volume;
    switch (code) {
        case SB_LINEUP: level -= 1; break;
        case SB_LINEDOWN: level += 1; break;
        case SB_PAGEUP: level -= kVolumePageStep; break;
        case SB_PAGEDOWN: level += kVolumePageStep; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: level = position; break;
        case SB_TOP: level = 0; break;
        case SB_BOTTOM: level = 100; break;
        default: break;
    }
    // Steps start from the shown level and are clamped, so a page down from 95 gives 100. An
    // unlisted scroll code sets the shown level again.
    SetGeneralVolume(std::clamp(level, 0, 100));
    // For a score-linked document, moving the volume alone does not leave it marked as modified;
    // an earlier modification is kept.
    if (doc->IsScoreLinked() && !wasModified) doc->SetModifiedFlag(false);
}

void PlaybackConsoleModel::SetGeneralVolume(int level) {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (!doc) return;
    midi::PortSettingsTable& table = midi::portSettingsTable();
    const auto lvl = static_cast<std::uint8_t>(std::clamp(level, 0, 100));
    midi::MidiOutput& out = doc->GetOutput();
    if (m_port == kAllPorts) {
        for (int p : chosenPorts(*doc)) {
            midi::PortSettings& row = table.row(p);
            // Setting all devices gives both sides of each chosen port the same level, so earlier
            // differences between sides or ports are lost.
            row.leftLevel = row.rightLevel = lvl;
            if (row.volumeCapable()) {
                out.MidiMessage(levelWord(0x83, p, lvl), 0);
                out.MidiMessage(levelWord(0x84, p, lvl), 0);
            }
            // Sent once per port whether or not it is volume capable; the 0x83 and 0x84 words for
            // the left and right sides go only to capable ports.
            out.MidiMessage(levelWord(0x85, p, lvl), 0);
        }
    } else {
        midi::PortSettings& row = table.row(m_port);
        // Only checked sides are written, so the level of an unchecked side stays in the table for
        // when it is checked again.
        if (m_left) {
            row.leftLevel = lvl;
            if (row.volumeCapable()) out.MidiMessage(levelWord(0x83, m_port, lvl), 0);
        }
        if (m_right) {
            row.rightLevel = lvl;
            if (row.volumeCapable()) out.MidiMessage(levelWord(0x84, m_port, lvl), 0);
        }
        out.MidiMessage(levelWord(0x85, m_port, lvl), 0);
    }
    // Reads the shown volume back from the table rows just written, and announces the change.
    showGeneralVolume();
    if (doc->IsScoreLinked()) consoleScoreHooks().StoreConsoleLevels(*doc);
}

// ---- Default and closing ----

bool PlaybackConsoleModel::EditInstrumentSettings() {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    // The namespace is needed to reach the free function, since the member of the same name hides
    // it. Without a document the result is false.
    return doc && playback_ui::EditInstrumentSettings(*doc, midi::kNoTrack, 255);
}

void PlaybackConsoleModel::Default() {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (!doc) return;
    doc->ResetChannelStates(true);
    const int opening = m_timing.OpeningTempo();
    const int q = QuarterBeatsOfDenominatorBeats(opening, m_timing.Power());
    // A zero tempo is skipped, so neither the sequence nor the score receives it.
    if (q != 0) {
        doc->GetSequence().InsertTempo(MicrosecondsOfQuarterBeats(q), 0, true, true, midi::kOpenKey, 0);
        if (doc->IsScoreLinked()) consoleScoreHooks().SetScoreTempo(*doc, q);
    }
    // Timing is applied at the play position if there is one, otherwise at the start of the play
    // range, otherwise at time 0.
    const std::int32_t at = doc->GetPlayPosition() != midi::kNoTime ? doc->GetPlayPosition()
                            : doc->GetPlayRangeStart() != midi::kNoTime ? doc->GetPlayRangeStart() : 0;
    doc->GetSequence().ApplyTimingAt(at, 0, 0, 0);
    // The opening tempo carries no display factor; the setter divides the shown value by it.
    m_timing.SetTempo(opening * ConsoleTiming::TempoDisplayFactor(*doc));
    doc->GetOutput().MidiMessage(kConsoleDefaultWord, 0);
    if (doc->IsScoreLinked()) consoleScoreHooks().ResetScorePlayback(*doc);
    changed();
}

void PlaybackConsoleModel::Close(bool convert) {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (convert && doc && !doc->IsScoreLinked()) consoleScoreHooks().ConvertToScore(*doc);
    // Told last, once any conversion is done, and also when there is no document.
    if (onClosed) onClosed();
}

// ---- notices ----

void PlaybackConsoleModel::OnConsoleNotice(int kind, int hint, std::int64_t value) {
    switch (kind) {
        case midi::kConsolePlayback:
            if (hint == midi::kHintPlayState) showTransport();
            else if (hint == midi::kHintLengthChanged) m_timing.LoadTimingControls(false);
            break;
        case midi::kConsoleDocumentEmptied:
            if (onDocumentEmptied) onDocumentEmptied();
            break;
        case midi::kConsoleTempo: m_timing.LoadTempo(); break;
        case midi::kConsolePosition: m_timing.UpdatePosition(); break;
        case midi::kConsoleChannelStrip:
            // The hint packs two bytes: 0x0307 passes 3 and then 7.
            UpdateConsoleStripsOfChannel(static_cast<int>(value), hint >> 8 & 0xFF, hint & 0xFF);
            break;
        // The value packs two numbers, one above the low 16 bits and one within them: 0x00020005
        // passes 2 and 5. The slot-unused notice is packed the same way.
        case midi::kConsoleSlotUsed: m_pane.InsertStrip(static_cast<int>(value >> 16), static_cast<int>(value & 0xFFFF)); break;
        case midi::kConsoleSlotUnused: m_pane.RemoveStrip(static_cast<int>(value >> 16), static_cast<int>(value & 0xFFFF)); break;
        case midi::kConsoleTrackRemoved: {
            midi::CMidDoc* doc = midi::CurrentMidiDoc();
            // A linked document loses only the strips of the removed track, while an unlinked one
            // has the whole pane rebuilt.
            if (doc && doc->IsScoreLinked()) m_pane.RemoveTrackStrips(static_cast<int>(value), 255);
            else m_pane.Build();
            break;
        }
        case midi::kConsoleTrackStrips:
            if (hint == midi::kHintLengthChanged) m_timing.LoadTimingControls(false);
            else if (hint == kHintTracksRebuilt) m_pane.Build();
            else UpdateConsoleStripsOfTrack(kind, hint, value, static_cast<int>(value), 255);
            break;
        default: break;
    }
}

// ---- Mini Console ----

std::uint32_t SpringTempoWord(int aim) {
    int a = 100;
    int b = 100;
    if (aim < 50) b = 100 + 4 * (50 - aim);
    else if (aim > 50) a = 100 + 4 * (aim - 50);
    return 0x9Du << 24 | std::uint32_t(a & 0xFFF) << 12 | std::uint32_t(b & 0xFFF);
}

void MiniConsoleModel::OnSliderScroll(int code, int position) {
    int aim;
    if (code == SB_THUMBTRACK) aim = std::clamp(position, 0, 100);
    else if (code == SB_THUMBPOSITION) aim = 50;
    else return;
    // Dragging reports many positions, and an unchanged aim sends no further word.
    if (aim == m_position) return;
    m_position = aim;
    if (midi::CMidDoc* doc = midi::CurrentMidiDoc()) doc->GetOutput().MidiMessage(SpringTempoWord(aim), 0xFFFFFFFFu);
}

void MiniConsoleModel::OnPlayState() {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (!doc) return;
    const midi::CMidiPlayer& player = doc->GetPlayer();
    // Follows the same face rules as the console's showTransport, but is refreshed only when the
    // owner calls it, as this class registers no listener.
    m_stopFace = player.IsPlaying() || player.IsPaused() ? 1 : 0;
    m_playFace = player.IsPlaying() ? 2 : player.IsPaused() ? 1 : 0;
}

}  // namespace playback_ui
