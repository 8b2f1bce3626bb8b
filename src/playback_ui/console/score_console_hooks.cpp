/*
 * Carries changes made in a console over to the score document a MIDI document is linked to, and
 * does nothing when there is no such score. The hook methods first find the score through the link
 * table, then work on the document or its store context. Voice records are reached by selecting a
 * part on the shared walk row, so that row's cursor is saved and restored around the access. Strip
 * settings and levels are compared with the stored values and mark the score modified only when
 * they differ, while a playback reset marks it unconditionally.
 */
#include "playback_ui/console/score_console_hooks.h"

#include <algorithm>
#include <string>

#include "conversion/midi_link/midi_link_table.h"
#include "document/score_document.h"
#include "midi/document/mid_doc.h"
#include "midi/ports/port_settings.h"
#include "model/score_model.h"
#include "store/score_cursor.h"
#include "store/score_levels.h"
#include "store/store_hooks.h"
#include "store/voice_tables.h"

namespace playback_ui {
namespace {

using store::kWalkRow;
constexpr int kMidiProgressText = 256;  // "Creating MIDI..."
constexpr int kScorePorts = 32;         // port levels a score keeps

// Null when either step is missing, so callers can pass the result of FindLinkedScoreDoc
// unchecked; a non-null context also proves that the document is there.
store::ScoreContext* contextOf(document::CEMFDoc* d) {
    return d && d->scoreModel() ? d->scoreModel()->GetContext() : nullptr;
}

// The score part selected on the walk row for the length of a call; the row's cursor is put
// back afterwards, as a walk in progress may rely on it.
class ScorePartOnRow {
public:
    // The cursor is saved before the row is reset, since the reset moves it. A negative part is
    // refused without asking the store, and ok() must be checked before the row is used.
    ScorePartOnRow(store::ScoreContext& ctx, int part) : m_ctx(ctx) {
        store::GetCursorPosition(ctx, kWalkRow, m_saved);
        store::ResetRowToScore(ctx, kWalkRow);
        m_ok = part >= 0 && store::SelectScorePart(ctx, kWalkRow, part) != 0;
    }
    // Runs after a failed selection too, because the reset has already moved the cursor by then.
    ~ScorePartOnRow() { store::SetCursorPosition(m_ctx, kWalkRow, m_saved); }
    ScorePartOnRow(const ScorePartOnRow&) = delete;
    ScorePartOnRow& operator=(const ScorePartOnRow&) = delete;
    bool ok() const { return m_ok; }

private:
    store::ScoreContext& m_ctx;
    store::CursorPosition m_saved;
    bool m_ok = false;
};

// What a voice sounds like and is called, to tell whether a write changed anything.
struct VoiceState {
    store::VoiceSettingsView view;
    int lock = 0;
    std::string name;

    // A setting left out of this comparison could change without the score being marked modified.
    bool operator==(const VoiceState& o) const {
        const store::VoiceSettingsView& a = view;
        const store::VoiceSettingsView& b = o.view;
        return a.port == b.port && a.channel == b.channel && a.program == b.program && a.silenced == b.silenced &&
               a.soloed == b.soloed && a.volume == b.volume && a.pan == b.pan && a.transposition == b.transposition &&
               lock == o.lock && name == o.name;
    }
};

// Needs the part already selected on the walk row. The name is the staff's, so the voices of one
// staff share it; it stays empty when the store returns none.
VoiceState readVoice(store::ScoreContext& ctx, int staff, int voice) {
    VoiceState s;
    store::GetVoiceSettingsView(ctx, kWalkRow, staff, voice, s.view);
    s.lock = store::IsVoiceChannelLocked(ctx, kWalkRow, staff, voice);
    const char* name = nullptr;
    const char* abbreviation = nullptr;
    if (store::GetStaffNames(ctx, kWalkRow, staff, &name, &abbreviation) && name) s.name = name;
    return s;
}

// Writes just the fields the strip has filled in: 255 means leave alone, and for pan and
// transposition 127 does, a value outside both their ranges.
void writeVoice(store::ScoreContext& ctx, const StripSettings& s) {
    const int staff = s.staff;
    const int voice = s.voice;
    // Port and channel are stored as a pair, so the half not given comes from the store: port 2
    // with channel 255, on a voice stored as port 0 and channel 5, writes port 2 and channel 5.
    if (s.port != 255 || s.channel != 255) {
        store::VoiceSettingsView now;
        store::GetVoiceSettingsView(ctx, kWalkRow, staff, voice, now);
        const int port = s.port != 255 ? s.port : now.port;
        const int channel = s.channel != 255 ? s.channel : now.channel;
        // A voice without a pair yet takes one only when both halves are known.
        if (port != 255 && channel != 255) store::SetVoicePortChannel(ctx, kWalkRow, staff, voice, port, channel, 1);
    }
    if (s.lock != 255) store::SetVoiceChannelLock(ctx, kWalkRow, staff, voice, s.lock ? 1 : 0);
    if (s.program != 255) store::SetVoiceInstrument(ctx, kWalkRow, staff, voice, s.program & 0x7F);
    if (s.mute != 255) store::SetVoiceMute(ctx, kWalkRow, staff, voice, s.mute ? 1 : 0);
    if (s.solo != 255) {
        // Clearing the solo is for the soloed voice only: every strip reports its state in turn.
        if (s.solo) store::SetVoiceSolo(ctx, kWalkRow, staff, voice, 1);
        else if (store::IsVoiceSoloed(ctx, kWalkRow, staff, voice)) store::SetVoiceSolo(ctx, kWalkRow, staff, voice, 0);
    }
    if (s.volume != 255) store::SetVoiceVolume(ctx, kWalkRow, staff, voice, s.volume & 0x7F);
    // The test for 127 has to come before the clamp, which would turn it into a real pan of 63, or
    // a transposition of 24 below.
    if (s.pan != 127) store::SetVoicePan(ctx, kWalkRow, staff, voice, std::clamp(s.pan, -64, 63));
    if (s.transposition != 127) store::SetVoiceTransposition(ctx, kWalkRow, staff, voice, std::clamp(s.transposition, -24, 24));
    if (s.name) store::SetStaffNames(ctx, kWalkRow, staff, s.name->c_str(), nullptr);
}

// The colour of a part entry, stored as red, green and blue bytes; true when it changed.
bool writePartColour(store::ScoreContext& ctx, const StripSettings& s) {
    const store::PartTableRef parts = store::GetPartTable(ctx);
    if (s.colour < 0 || s.partEntry < 0 || s.partEntry >= int(parts.count())) return false;
    const std::uint32_t c = std::uint32_t(s.colour);
    // Red and blue change places while green stays: 0x112233 is stored as 0x332211.
    const std::uint32_t stored = (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16;
    // The top byte of the stored value is masked off, so it cannot make equal colours look
    // different.
    if ((parts.entry(s.partEntry).colour() & 0xFFFFFF) == stored) return false;
    parts.entry(s.partEntry).setColour(stored);
    return true;
}

}  // namespace

// Matches by the header's address. The result is also null when a link exists but no open document
// owns that header.
document::CEMFDoc* FindLinkedScoreDoc(const midi::CMidDoc& doc) {
    store::ScoreHeader* header = conversion::FindLinkedScoreHeader(&doc);
    if (!header) return nullptr;
    for (document::CEMFDoc* d : document::CEMFDoc::allDocuments())
        if (d->scoreHeader() == header) return d;
    return nullptr;
}

// The voice is read before and after the write, so a value the store already held, or did not
// take, does not count as a change.
void ScoreConsoleHooks::ApplyStripSettings(midi::CMidDoc& doc, const StripSettings& s) {
    document::CEMFDoc* score = FindLinkedScoreDoc(doc);
    store::ScoreContext* ctx = contextOf(score);
    if (!ctx || s.voice < 0 || s.voice > 3 || s.staff < 0 || s.staff >= store::kMaxStaves) return;
    // Taken before the first write, so that whatever the calls below do to this flag can be undone
    // at the end.
    const bool midiModified = doc.IsModified();
    bool changed = false;
    {
        // The block ends before the views are updated, so the walk row's cursor is already back
        // when they run.
        ScorePartOnRow on(*ctx, s.part);
        if (!on.ok()) return;
        const VoiceState before = readVoice(*ctx, s.staff, s.voice);
        writeVoice(*ctx, s);
        changed = !(readVoice(*ctx, s.staff, s.voice) == before);
    }
    if (writePartColour(*ctx, s)) {
        changed = true;
        score->updateAllViews(nullptr, 0, nullptr);
    }
    if (changed) score->setModifiedFlag(true);
    // The hidden MIDI document only follows its score.
    doc.SetModifiedFlag(midiModified);
}

bool ScoreConsoleHooks::IsVoiceChannelLocked(midi::CMidDoc& doc, int part, int staff, int voice) {
    store::ScoreContext* ctx = contextOf(FindLinkedScoreDoc(doc));
    if (!ctx || voice < 0 || voice > 3) return false;
    ScorePartOnRow on(*ctx, part);
    return on.ok() && store::IsVoiceChannelLocked(*ctx, kWalkRow, staff, voice) != 0;
}

void ScoreConsoleHooks::StoreConsoleLevels(midi::CMidDoc& doc) {
    document::CEMFDoc* score = FindLinkedScoreDoc(doc);
    store::ScoreContext* ctx = contextOf(score);
    if (!ctx) return;
    bool changed = false;
    const midi::PortSettingsTable& table = midi::portSettingsTable();
    const int ports = std::min(kScorePorts, std::min(table.portCount(), int(midi::PortSettingsTable::kRows)));
    for (int p = 0; p < ports; ++p) {
        const midi::PortSettings& row = table.row(p);
        // The score keeps one level for a port, so the louder side stands for both: left 90 and
        // right 100 store 100.
        const int level = std::max(row.leftLevel, row.rightLevel);
        if (store::GetPortValue(ctx, p) != level) {
            store::SetPortValue(*ctx, p, level);
            changed = true;
        }
    }
    if (store::GetPortFlag(ctx) != doc.GetTransposition()) {
        store::SetPortFlag(*ctx, doc.GetTransposition());
        changed = true;
    }
    if (changed) score->setModifiedFlag(true);
}

void ScoreConsoleHooks::SetScoreTempo(midi::CMidDoc& doc, int quarterBeatsPerMinute) {
    if (document::CEMFDoc* score = FindLinkedScoreDoc(doc)) score->SetScoreTempo(quarterBeatsPerMinute);
}

void ScoreConsoleHooks::ResetScorePlayback(midi::CMidDoc& doc) {
    document::CEMFDoc* score = FindLinkedScoreDoc(doc);
    store::ScoreContext* ctx = contextOf(score);
    if (!ctx) return;
    // Channels and voice settings are put in place first, so that the MIDI is created after both
    // are reset.
    store::AssignMidiChannels(*ctx);
    store::ResetVoiceSettings(*ctx);
    store::storeHooks().CreateMidiOfScore(*ctx, kWalkRow, kMidiProgressText);
    score->setModifiedFlag(true);
}

void ScoreConsoleHooks::MarkScoreModified(midi::CMidDoc& doc) {
    if (document::CEMFDoc* score = FindLinkedScoreDoc(doc)) score->setModifiedFlag(true);
}

}  // namespace playback_ui
