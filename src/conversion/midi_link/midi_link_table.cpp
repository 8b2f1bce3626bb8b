/*
 * Ties each score to a MIDI document of its own and passes playback, saving and settings calls on
 * to it. Nearly every call starts with a lookup by score header that also makes the document
 * current and refreshes the stored score context, so even a plain question has these side effects.
 * The MIDI itself is made late: a flag in the entry says whether it is up to date, and an
 * installed maker fills the document when it is needed. The calls near the end work on the current
 * document instead, and the last ones only derive file names.
 */
#include "conversion/midi_link/midi_link_table.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "conversion/midi_link/linked_midi_windows.h"
#include "conversion/midi_link/score_link_event.h"
#include "conversion/score_to_midi/playback_options.h"
#include "framework/doc_template.h"
#include "framework/shell.h"
#include "midi/document/open_midi_docs.h"
#include "midi/objects/name_sets.h"
#include "midi/player/midi_player.h"
#include "midi/player/midi_recorder.h"
#include "midi/ports/port_settings.h"
#include "midi/smf/smf_writer.h"
#include "midi/timer/timer_event.h"
#include "midi/timer/timer_library.h"
#include "platform/app_settings.h"
#include "store/score_cursor.h"
#include "store/score_header.h"
#include "store/voice_tables.h"

namespace conversion {
namespace {

// What a linked document learns from its score: the colour mode of the score view's settings
// (plain scores colour notes black, mode 5), the strips it gives, and its parts' colours.
class LinkedScoreInfo final : public midi::ScoreLinkInfo {
public:
    // Keeps only the header and finds the context through the table at each question, so it
    // follows the context that the latest lookup stored.
    explicit LinkedScoreInfo(store::ScoreHeader* header) : m_header(header) {}
    int GetColorMode() const override;
    // Part colours: one strip per part; voice or channel colours: 16; black: 4.
    int GetStripCount() const override;
    int StaffVoiceUse(int scorePart, int staff, int& voice) const override;
    // The colour of part n of the score (modulo the part count), black without parts.
    std::uint32_t GetVoiceColor(int n) const override;
    int GetPartTransposition(int part) const override;
    bool SetStaffName(int scorePart, int staff, const std::string& name) const override;

private:
    store::ScoreContext* context() const;
    store::ScoreHeader* m_header;
};

// Owns both the document and the info object the document points to. Both live on the heap, so
// their addresses hold when the vector moves its entries.
struct LinkEntry {
    store::ScoreHeader* header = nullptr;
    // The last context that was not null in a lookup; a null one leaves it as it was.
    store::ScoreContext* ctx = nullptr;
    std::unique_ptr<midi::CMidDoc> doc;
    std::unique_ptr<LinkedScoreInfo> info;
    std::filesystem::path path;
    std::string title;
    // False means the maker must run before the MIDI is played or saved.
    bool created = false;
    bool mapSuspended = false;
};

struct LinkTable {
    std::vector<LinkEntry> entries;  // in order of creation, at most kMaxLinkedScores
    bool disabled = false;
    LinkedMidiMaker maker;
};

LinkTable& table() {
    static LinkTable t;
    return t;
}

// The pointer leads into the vector, so it holds only until an entry is added or removed. The
// disabled switch is not looked at here.
LinkEntry* findEntry(store::ScoreHeader* header) {
    if (!header) return nullptr;
    for (LinkEntry& e : table().entries)
        if (e.header == header) return &e;
    return nullptr;
}

// Bits 0-1 of the score view's option word: 0 plain, 1 voice colours, 2 part colours.
constexpr std::size_t kViewOptionWord = 0;

store::ScoreContext* LinkedScoreInfo::context() const {
    const LinkEntry* e = findEntry(m_header);
    return e ? e->ctx : nullptr;
}

// Only 0 is replaced; 1, 2 and 3 pass through as they are.
int LinkedScoreInfo::GetColorMode() const {
    const int mode = platform::programSettings().enfView.u16(kViewOptionWord) & 3;
    return mode == 0 ? 5 : mode;
}

int LinkedScoreInfo::GetStripCount() const {
    switch (GetColorMode()) {
    case 2: {
        store::ScoreContext* ctx = context();
        // A part table without parts, or a missing context, still gives one strip.
        return ctx ? std::max(1, int(store::GetPartTable(*ctx).count())) : 1;
    }
    case 5: return 4;
    default: return 16;
    }
}

std::uint32_t LinkedScoreInfo::GetVoiceColor(int n) const {
    store::ScoreContext* ctx = context();
    if (!ctx) return 0;
    const store::PartTableRef parts = store::GetPartTable(*ctx);
    const int count = parts.count();
    if (count <= 0) return 0;
    // Stored as red, green and blue bytes.
    const std::uint32_t c = parts.entry(((n % count) + count) % count).colour();
    // Swaps the first and third bytes and leaves the middle one: 0x112233 becomes 0x332211.
    return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// Row 3 on the score part for `use`, put back where it stood afterwards; false when there is no
// such score part.
template <typename Use>
bool onScorePart(store::ScoreContext* ctx, int scorePart, Use use) {
    if (!ctx) return false;
    store::CursorPosition saved;
    store::GetCursorPosition(*ctx, store::kWalkRow, saved);
    store::ResetRowToScore(*ctx, store::kWalkRow);
    const bool selected = store::SelectScorePart(*ctx, store::kWalkRow, scorePart);
    if (selected) use(*ctx);
    // Runs whether or not the part was found, because the reset above has already moved the row.
    store::SetCursorPosition(*ctx, store::kWalkRow, saved);
    return selected;
}

int LinkedScoreInfo::StaffVoiceUse(int scorePart, int staff, int& voice) const {
    // Set before the search, so the caller reads 255 with an answer of 0 when the context or the
    // score part is missing.
    voice = 255;
    int differs = 0;
    onScorePart(context(), scorePart, [&](store::ScoreContext& ctx) {
        differs = store::StaffVoiceSummary(ctx, store::kWalkRow, staff, &voice);
    });
    return differs;
}

int LinkedScoreInfo::GetPartTransposition(int part) const {
    store::ScoreContext* ctx = context();
    if (!ctx) return 0;
    const store::PartTableRef parts = store::GetPartTable(*ctx);
    // A part out of range gives 0 here, whereas GetVoiceColor wraps it round.
    return part >= 0 && part < parts.count() ? parts.entry(part).transposition() : 0;
}

bool LinkedScoreInfo::SetStaffName(int scorePart, int staff, const std::string& name) const {
    bool named = false;
    onScorePart(context(), scorePart, [&](store::ScoreContext& ctx) {
        // The answer is false both when the score part is missing and when no name was set.
        named = store::SetStaffNames(ctx, store::kWalkRow, staff, name.c_str(), nullptr) != 0;
    });
    return named;
}

// The lookup every forwarder makes: null while links are disabled or without an entry.
midi::CMidDoc* linked(store::ScoreHeader* header, store::ScoreContext* ctx) { return FindLinkedMidiDoc(ctx, header); }

std::string lower(std::string s) {
    // The parameter is unsigned because std::tolower is undefined for negative values, which bytes
    // above 0x7F can be as plain char.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Extensions of the score and image documents whose names give the MIDI document's name.
constexpr std::array<const char*, 7> kDocumentExtensions = {".enf", ".tif", ".tiff", ".bmp", ".pdf", ".png", ".niff"};
// Extensions of the MIDI and image documents whose names give a new score's name.
constexpr std::array<const char*, 7> kMidiAndImageExtensions = {".mid", ".rmi", ".tif", ".tiff", ".bmp", ".pdf", ".png"};

// The name into a caller's buffer of `length` bytes, cut before a character that does not fit
// (names may hold UTF-8).
int copyName(const std::string& name, char* buffer, int length) {
    if (!buffer || length <= 0) return -1;
    // One byte is kept for the closing zero.
    std::size_t n = std::min(name.size(), static_cast<std::size_t>(length - 1));
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut steps back to the byte
    // that starts it. An "a" followed by a two-byte letter, copied into 3 bytes, first gives n =
    // 2, then 1, and only "a" is kept.
    if (n < name.size())
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    // An empty result answers -1 like a missing buffer, but here the buffer holds an empty string.
    return n == 0 ? -1 : static_cast<int>(n);
}

}  // namespace

// ---- table ----

bool SetMidiLinksEnabled(bool enable) {
    // The former state is answered so that a caller can put it back. Disabling hides the entries
    // from the forwarders but keeps them in the table.
    const bool was = !table().disabled;
    table().disabled = !enable;
    return was;
}

bool AreMidiLinksEnabled() { return !table().disabled; }

// The lookup behind the forwarders. Besides finding the document it makes it current, which the
// console windows and the calls on the current document build on.
midi::CMidDoc* FindLinkedMidiDoc(store::ScoreContext* ctx, store::ScoreHeader* header) {
    if (table().disabled) return nullptr;
    LinkEntry* e = findEntry(header);
    if (!e) return nullptr;
    midi::SetCurrentMidiDoc(e->doc.get());
    if (ctx) e->ctx = ctx;
    return e->doc.get();
}

midi::CMidDoc* GetLinkedMidiDoc(store::ScoreHeader* header, store::ScoreContext* ctx) {
    return FindLinkedMidiDoc(ctx, header);
}

// Unlike FindLinkedMidiDoc, this answers while links are disabled and leaves the current document
// alone.
store::ScoreContext* FindLinkedScoreContext(store::ScoreHeader* header) {
    LinkEntry* e = findEntry(header);
    return e ? e->ctx : nullptr;
}

store::ScoreHeader* FindLinkedScoreHeader(const midi::CMidDoc* doc) {
    if (!doc) return nullptr;
    for (LinkEntry& e : table().entries)
        if (e.doc.get() == doc) return e.header;
    return nullptr;
}

int CountLinkedMidiDocs() { return static_cast<int>(table().entries.size()); }

int CountFreeMidiDocs() {
    const std::vector<midi::CMidDoc*>& docs = midi::OpenMidiDocs();
    return static_cast<int>(std::count_if(docs.begin(), docs.end(), [](const midi::CMidDoc* d) {
        return FindLinkedScoreHeader(d) == nullptr;
    }));
}

int CreateLinkedMidiDoc(store::ScoreHeader* header, store::ScoreContext* ctx) {
    LinkTable& t = table();
    // A header has at most one entry, so a second call for the same score answers 0 and leaves the
    // first document in place.
    if (!header || t.disabled || findEntry(header) || t.entries.size() >= kMaxLinkedScores) return 0;
    LinkEntry entry;
    entry.header = header;
    entry.ctx = ctx;
    try {
        entry.doc = std::make_unique<midi::CMidDoc>();
        entry.info = std::make_unique<LinkedScoreInfo>(header);
        t.entries.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // Taken from the table, because the local entry was emptied by the move. The created flag is
    // still false, so the maker runs before the first play.
    midi::CMidDoc& doc = *t.entries.back().doc;
    doc.SetScoreLink(t.entries.back().info.get());
    doc.SetUndoRecording(false);
    doc.ResetTiming();
    doc.ResetChannelStates(false);
    midi::SetCurrentMidiDoc(&doc);
    doc.SetTickRate(doc.GetTickRate());
    doc.SetTicksPerWhole(doc.GetTicksPerWhole());
    return 1;
}

bool RemoveLinkedMidiDoc(store::ScoreHeader* header) {
    auto& entries = table().entries;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const LinkEntry& e) { return e.header == header; });
    if (!header || it == entries.end()) return false;
    // Moved out first, so that erasing the entry does not destroy the document while it is still
    // being taken down.
    std::unique_ptr<midi::CMidDoc> doc = std::move(it->doc);
    entries.erase(it);
    if (doc) {
        doc->SetFollowWindow(nullptr);
        // The info object went with the entry, so the link is cut before the contents are deleted.
        doc->SetScoreLink(nullptr);
        doc->DeleteContents();
    }
    // The document lives until the function returns, so the comparison is still with a valid
    // address.
    if (midi::CurrentMidiDoc() == doc.get()) midi::SetCurrentMidiDoc(nullptr);
    return true;
}

// Each removal shifts the next entry to the front. The loop ends because CreateLinkedMidiDoc
// refuses a null header, the one case in which the removal of an existing entry would fail.
void RemoveAllLinkedMidiDocs() {
    while (!table().entries.empty()) RemoveLinkedMidiDoc(table().entries.front().header);
}

// ---- forwarders ----

int PlayPauseLinkedMidi(store::ScoreHeader* header, store::ScoreContext* ctx, std::int32_t position) {
    if (!linked(header, ctx)) return 0;
    // An edit since the last play left the MIDI stale: what plays is what the score shows.
    if (!IsLinkedMidiPlaying(header, ctx)) EnsureLinkedMidiCreated(header, ctx);
    // Looked up again because the maker may have changed the table.
    midi::CMidDoc* doc = linked(header, ctx);
    if (!doc) return 0;
    doc->RemapTracksToSelectedPorts();
    midi::CMidiPlayer& player = doc->GetPlayer();
    // A playing document pauses whatever position is given. A paused one goes on only when no
    // position is given; with a position it is stopped and started from there.
    if (player.IsPlaying()) {
        player.Pause();
    } else if (player.IsPaused() && position == midi::kNoTime) {
        player.Restart();
    } else {
        if (!player.IsStopped()) player.Stop(false);
        if (!doc->CanPlay()) return 0;
        std::int32_t from = position;
        // Without a position, play starts at the document's play position, or at 0 when it has
        // none.
        if (from == midi::kNoTime) from = doc->GetPlayPosition() == midi::kNoTime ? 0 : doc->GetPlayPosition();
        doc->PlayFrom(from, false, true);
    }
    return 1;
}

bool IsLinkedMidiPlaying(store::ScoreHeader* header, store::ScoreContext* ctx) {
    midi::CMidDoc* doc = linked(header, ctx);
    return doc && doc->GetPlayer().IsPlaying();
}

// False without a document as well, so this is not the opposite of IsLinkedMidiPlaying.
bool IsLinkedMidiIdle(store::ScoreHeader* header, store::ScoreContext* ctx) {
    midi::CMidDoc* doc = linked(header, ctx);
    return doc && (doc->GetPlayer().IsStopped() || doc->GetPlayer().IsPaused());
}

bool CanPlayPauseLinkedMidi(store::ScoreHeader* header, store::ScoreContext* ctx) {
    midi::CMidDoc* doc = linked(header, ctx);
    // Playing is enough on its own, since the same command then pauses.
    return doc && (doc->GetPlayer().IsPlaying() || doc->CanPlay());
}

int StopLinkedMidi(store::ScoreHeader* header, store::ScoreContext* ctx) {
    midi::CMidDoc* doc = linked(header, ctx);
    if (!doc) return 0;
    doc->StopAndResetPosition();
    return 1;
}

bool CanStopLinkedMidi(store::ScoreHeader* header, store::ScoreContext* ctx) {
    midi::CMidDoc* doc = linked(header, ctx);
    return doc && doc->IsStopEnabled();
}

int OpenLinkedMidiDevices(store::ScoreHeader* header, store::ScoreContext* ctx) {
    midi::CMidDoc* doc = linked(header, ctx);
    if (!doc) return 0;
    doc->OnMidiDevices();
    return 1;
}

bool CanOpenLinkedMidiDevices(store::ScoreHeader* header, store::ScoreContext* ctx) {
    midi::CMidDoc* doc = linked(header, ctx);
    return doc && doc->CanChooseMidiDevices();
}

int RewindLinkedMidi(store::ScoreHeader* header, store::ScoreContext* ctx) {
    midi::CMidDoc* doc = linked(header, ctx);
    if (!doc) return 0;
    doc->Rewind();
    return 1;
}

bool HasLinkedMidiDoc(store::ScoreHeader* header, store::ScoreContext* ctx) { return linked(header, ctx) != nullptr; }

int ToggleLinkedConsole(store::ScoreHeader* header, store::ScoreContext* ctx, bool mini) {
    // The lookup is needed for more than its answer: it makes this score's document current, and
    // the console opens on the current document.
    if (!linked(header, ctx)) return 0;
    linkedMidiWindows().ToggleConsole(mini);
    return 1;
}

bool IsLinkedConsoleShown(store::ScoreHeader* header, store::ScoreContext* ctx, bool mini) {
    return linked(header, ctx) && linkedMidiWindows().IsConsoleShown(mini);
}

int ValidateLinkedMidiPorts(store::ScoreHeader* header, store::ScoreContext* ctx) {
    midi::CMidDoc* doc = linked(header, ctx);
    if (!doc) return 0;
    doc->RemapTracksToSelectedPorts();
    return 1;
}

int SetLinkedLoopPlayback(store::ScoreHeader* header, store::ScoreContext* ctx, bool loop) {
    midi::CMidDoc* doc = linked(header, ctx);
    if (!doc) return 0;
    doc->GetPlayer().SetLoop(loop);
    return 1;
}

bool IsLinkedLoopPlayback(store::ScoreHeader* header, store::ScoreContext* ctx) {
    midi::CMidDoc* doc = linked(header, ctx);
    return doc && doc->GetPlayer().GetLoop();
}

int SetLinkedMidiPlayRange(store::ScoreHeader* header, store::ScoreContext* ctx, int first, int last) {
    midi::CMidDoc* doc = linked(header, ctx);
    if (!doc) return 0;
    midi::CMeasureMap& map = doc->GetMeasureMap();
    std::int32_t start = midi::kNoTime;
    // Measures are counted from 1 here and from 0 in the map: first 3 and last 5 run from the
    // start of entry 2 to the end of entry 4. A first measure of 1 or less leaves the start open.
    if (first >= 2) {
        map.ExtendToCount(first);
        // The count is checked again in case the map could not grow that far.
        if (first - 1 < map.GetCount()) start = map.GetMeasureStart(first - 1);
    }
    std::int32_t end = midi::kNoTime;
    // A last measure before the first, or of 0 or less, leaves the end open.
    if (last >= first && last > 0) {
        map.ExtendToCount(last);
        if (last - 1 < map.GetCount()) end = map.GetMeasureEnd(last - 1);
    }
    doc->SetPlayRange(start, end);
    return 1;
}

int SetScoreFollowWindow(store::ScoreHeader* header, store::ScoreContext* ctx, QObject* window) {
    midi::CMidDoc* doc = linked(header, ctx);
    if (!doc) return 0;
    doc->SetFollowWindow(window);
    return 1;
}

int AcknowledgeFollowMessage(store::ScoreHeader* header, store::ScoreContext* ctx) {
    midi::CMidDoc* doc = linked(header, ctx);
    if (!doc) return 0;
    doc->OnFollowAcknowledged();
    return 1;
}

int SaveLinkedMidiFile(store::ScoreHeader* header, store::ScoreContext* ctx, const std::filesystem::path& path,
                       int fileType, bool asPlayed) {
    if (!linked(header, ctx)) return 0;
    // For notation programs the file holds the notes as written: the MIDI is made without
    // articulations and ornaments for the write, and made again as played before it next plays.
    SetRemoveArticulations(!asPlayed);
    // Clearing the flag makes the next call run the maker even if the MIDI was up to date, so the
    // option set above takes effect.
    SetLinkedMidiCreated(header, ctx, false);
    EnsureLinkedMidiCreated(header, ctx);
    // The option matters only while the MIDI is made, so it is put back before the file is
    // written.
    SetRemoveArticulations(false);
    midi::CMidDoc* doc = linked(header, ctx);
    const bool written = doc && midi::WriteMidiFile(doc->GetSequence(), path, fileType);
    // Also done when writing fails, because the document now holds the version made for the file.
    SetLinkedMidiCreated(header, ctx, false);
    if (!written) return 0;
    doc->SetModifiedFlag(false);
    return 1;
}

int SetLinkedMidiModified(store::ScoreHeader* header, store::ScoreContext* ctx, bool modified) {
    midi::CMidDoc* doc = linked(header, ctx);
    if (!doc) return 0;
    doc->SetModifiedFlag(modified);
    return 1;
}

int SetLinkedMidiDocTitle(store::ScoreHeader* header, store::ScoreContext* ctx, const std::filesystem::path& path,
                          const std::string& title) {
    if (!linked(header, ctx)) return 0;
    // Not null here, since the lookup above found the entry.
    LinkEntry* e = findEntry(header);
    e->path = MidiPathForDocumentPath(path);
    // The title is treated as a file name: "Song.enf" becomes "Song.mid", while a title without a
    // known extension stays as it is.
    e->title = MidiPathForDocumentPath(std::filesystem::path(title)).string();
    return 1;
}

std::filesystem::path GetLinkedMidiDocPath(store::ScoreHeader* header) {
    LinkEntry* e = findEntry(header);
    return e ? e->path : std::filesystem::path();
}

std::string GetLinkedMidiDocTitle(store::ScoreHeader* header) {
    LinkEntry* e = findEntry(header);
    return e ? e->title : std::string();
}

int RebuildLinkedMeasureMap(store::ScoreHeader* header, store::ScoreContext* ctx) {
    midi::CMidDoc* doc = linked(header, ctx);
    // The order matters: the entry is known to exist only once the lookup has given a document.
    if (!doc || findEntry(header)->mapSuspended) return 0;
    doc->GetSequence().MarkMeasuresFromLinks(doc->GetMeasureMap());
    return 1;
}

bool SetLinkedMeasureMapSuspended(store::ScoreHeader* header, store::ScoreContext* ctx, bool resume) {
    // The flag is stored the other way round, as the argument says whether rebuilding may go on.
    // The argument is answered even when there is no entry.
    if (linked(header, ctx)) findEntry(header)->mapSuspended = !resume;
    return resume;
}

bool IsLinkedMidiCreated(store::ScoreHeader* header, store::ScoreContext* ctx) {
    // With links disabled there is nothing to make, so callers are told that the MIDI is ready.
    if (table().disabled) return true;
    return linked(header, ctx) && findEntry(header)->created;
}

int SetLinkedMidiCreated(store::ScoreHeader* header, store::ScoreContext* ctx, bool created) {
    if (!linked(header, ctx)) return 0;
    findEntry(header)->created = created;
    return 1;
}

// Runs the maker whatever the created flag says and leaves that flag alone; the callers set it.
int RefreshLinkedMidi(store::ScoreHeader* header, store::ScoreContext* ctx) {
    if (!linked(header, ctx) || !table().maker) return 0;
    return table().maker(header, ctx);
}

int EnsureLinkedMidiCreated(store::ScoreHeader* header, store::ScoreContext* ctx) {
    if (!linked(header, ctx)) return 0;
    if (!findEntry(header)->created) RefreshLinkedMidi(header, ctx);
    // Set whatever the maker answered, so a failed attempt is not repeated until the flag is
    // cleared. The entry is searched for again because the maker may have changed the table and
    // moved it.
    if (LinkEntry* e = findEntry(header)) e->created = true;
    return 1;
}

void SetLinkedMidiMaker(LinkedMidiMaker maker) { table().maker = std::move(maker); }

bool SetLinkedEditRecording(store::ScoreHeader* header, store::ScoreContext* ctx, bool record) {
    midi::CMidDoc* doc = linked(header, ctx);
    if (!doc) return false;
    const bool was = doc->IsUndoRecording();
    doc->SetUndoRecording(record);
    // Both lists are emptied at every call, even when the setting does not change, so no earlier
    // edit can be undone afterwards.
    doc->GetSequence().GetUndoList().DeleteAllEdits();
    doc->GetSequence().GetRedoList().DeleteAllEdits();
    return was;
}

int SetAllowOverlappingNotes(store::ScoreHeader* header, store::ScoreContext* ctx, bool allow) {
    // With neither a header nor a context, the call sets the default kept by the document class
    // instead of one document's option.
    if (!header && !ctx) {
        midi::CMidDoc::SetDefaultAllowOverlappingNotes(allow);
        return 1;
    }
    midi::CMidDoc* doc = linked(header, ctx);
    if (!doc) return 0;
    if (doc->AllowsOverlappingNotes() == allow) return 1;
    doc->SetAllowOverlappingNotes(allow);
    // Only a remade MIDI counts as created: an unchanged option leaves MIDI that an edit made stale
    // to be remade before it next plays.
    RefreshLinkedMidi(header, ctx);
    if (LinkEntry* e = findEntry(header)) e->created = true;
    return 1;
}

int EditLinkedInstrumentSettings(store::ScoreHeader* header, store::ScoreContext* ctx) {
    midi::CMidDoc* doc = linked(header, ctx);
    // A score without a document gets one here. While links are disabled the creation fails too,
    // and the answer is 0.
    if (!doc && CreateLinkedMidiDoc(header, ctx)) doc = linked(header, ctx);
    if (!doc) return 0;
    return linkedMidiWindows().EditInstrumentSettings(*doc) ? 1 : 0;
}

int SendPortStates(store::ScoreHeader* header, store::ScoreContext* ctx, std::span<const std::uint8_t> stateBytes,
                   std::int8_t transposition) {
    midi::CMidDoc* doc = linked(header, ctx);
    if (!doc && CreateLinkedMidiDoc(header, ctx)) doc = linked(header, ctx);
    if (!doc) return 0;
    namespace command = midi::timer_command;
    midi::MidiOutput& out = doc->GetOutput();
    midi::PortSettingsTable& ports = midi::portSettingsTable();
    const std::uint32_t mask = doc->GetOutputMask();
    for (int device = 0; device < midi::PortSettingsTable::kRows; ++device) {
        // Skips devices outside the output mask and devices for which the caller passed no byte.
        if (!(mask >> device & 1u) || static_cast<std::size_t>(device) >= stateBytes.size()) continue;
        const std::uint8_t level = stateBytes[static_cast<std::size_t>(device)];
        midi::PortSettings& row = ports.row(device);
        // The settings table gets the same level as the device, so the two agree.
        row.leftLevel = row.rightLevel = level;
        // The device number sits above the low 12 bits and the level below: device 2 at level 100
        // gives 0x2064.
        const std::uint32_t value = static_cast<std::uint32_t>(device) << 12 | level;
        for (std::uint8_t c : {command::kPortLeftLevel, command::kPortRightLevel, command::kPortLevel})
            out.MidiMessage(midi::commandWord(c, value), 0);
    }
    doc->SetTransposition(transposition);
    // The cast keeps a negative value within the low byte: -2 becomes 0xFE and the value 0xFFF0FE.
    // Without it the sign would fill the upper bits too.
    out.MidiMessage(midi::commandWord(command::kTransposition, 0xFFF000u | static_cast<std::uint8_t>(transposition)), 0);
    return 1;
}

int ResetLinkedMidi(store::ScoreHeader* header, store::ScoreContext* ctx) {
    midi::CMidDoc* doc = linked(header, ctx);
    if (!doc && CreateLinkedMidiDoc(header, ctx)) doc = linked(header, ctx);
    if (!doc) return 0;
    // The player is stopped before the sequence it plays from is emptied.
    if (!doc->GetPlayer().IsStopped()) doc->GetPlayer().Stop(false);
    doc->GetSequence().Clear();
    doc->ResetStaffVoiceCounts();
    doc->SetMidiDocLength(0, true, false);
    doc->GetOutput().MidiMessage(0x86000000u, 0);
    return 1;
}

int RebuildLinkedTiming(store::ScoreHeader* header, store::ScoreContext* ctx) {
    midi::CMidDoc* doc = linked(header, ctx);
    if (!doc && CreateLinkedMidiDoc(header, ctx)) doc = linked(header, ctx);
    if (!doc) return 0;
    doc->RebuildMeasureMap();
    doc->GetSequence().ApplyTimingAt(0, 0, 0, 0);
    doc->MakeCurrentTimingInitial();
    // Rebuilding the timing does not count as a change to the document.
    doc->SetModifiedFlag(false);
    return 1;
}

// ---- helpers ----

// The calls below act on whichever MIDI document is current, as their names say (the one shown or playing).
void SendMidiNow(std::uint32_t message) {
    // Read once: the settings are not re-read for every message of MIDI thru.
    static const std::uint32_t kStoredMask = midi::CMidiRecorder::StoredOutputMask();
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    std::uint32_t mask = doc ? doc->GetOutputMask() : kStoredMask;
    // With no device chosen, the message goes to device 0.
    if (mask == 0) mask = 1;
    // The top byte is cleared because it is filled in again below.
    std::uint32_t word = message & 0x00FFFFFFu;
    const std::uint8_t status = word & 0xFF;
    // Status bytes below 0xF0 carry a channel in their low four bits, and system messages do not.
    // With current channel 3, status 0x91 becomes 0x93, while 0xF8 passes unchanged.
    if (status < 0xF0 && doc && doc->GetCurrentChannel() >= 0)
        word = (word & ~0x0Fu) | static_cast<std::uint32_t>(doc->GetCurrentChannel() & 0x0F);
    word |= 0x7F000000u;
    if (doc) {
        doc->GetOutput().MidiMessage(word, mask);
    } else {
        // Without a current document, an output made for this one message takes it.
        midi::ClockMidiOutput output;
        output.MidiMessage(word, mask);
    }
}

namespace {

// The lowest chosen output device as a mask; 0 (the channel key's own port) when none is chosen.
std::uint32_t firstOutputDevice(const midi::CMidDoc& doc) {
    const std::uint32_t mask = doc.GetOutputMask();
    // Adding 1 to the inverted mask gives its two's complement, which shares only the lowest set
    // bit with it: 0b0110 gives 0b0010, and 0 gives 0.
    return mask & (~mask + 1);
}

}  // namespace

void SoundNote(int key, int velocity, int channel) {
    const midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (!doc) return;
    midi::timerLibrary().startNote(key, velocity, channel, firstOutputDevice(*doc));
}

// Stopped where SoundNote started it.
void SilenceNote(int key, int channel) {
    const midi::CMidDoc* doc = midi::CurrentMidiDoc();
    // The device is worked out again here, so it is the one that sounded only if the current
    // document and its output mask have not changed since. Without a document the stop is still
    // sent, with device 0.
    midi::timerLibrary().stopNote(key, channel, doc ? firstOutputDevice(*doc) : 0);
}

void SetCurrentMidiChannel(int port, int channel) {
    if (midi::CMidDoc* doc = midi::CurrentMidiDoc()) doc->SetCurrentChannel(port, channel);
}

// A paused player counts as active too.
bool IsCurrentMidiActive() {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    return doc && !doc->GetPlayer().IsStopped();
}

// Answers 1 only when this call did the pausing, so a caller can tell whether it has something to
// resume.
int PauseCurrentMidi() {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (!doc || !doc->GetPlayer().IsPlaying()) return 0;
    doc->GetPlayer().Pause();
    return 1;
}

void ResumeCurrentMidi() {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    // A playing player would be re-timed, a stopped one has nothing to resume.
    if (doc && doc->GetPlayer().IsPaused()) doc->GetPlayer().Restart();
}

void ReloadConsoleOfCurrentMidi() {
    if (midi::CurrentMidiDoc()) linkedMidiWindows().ReloadConsole();
}

store::ScoreContext* GetCurrentMidiScoreContext() {
    // Each step passes null on, so no current document, or one without a score, gives null.
    return FindLinkedScoreContext(FindLinkedScoreHeader(midi::CurrentMidiDoc()));
}

int GetInstrumentNameText(int set, int program, char* buffer, int length) {
    // The set comes first in this call but second in the name lookup, and the same holds for drum
    // names below.
    return copyName(midi::GetInstrumentName(program, set), buffer, length);
}

int GetDrumNameText(int set, int key, char* buffer, int length) {
    return copyName(midi::GetDrumName(key, set), buffer, length);
}

std::int32_t LinkTickOfPosition(int index, int page, int system) {
    midi::CMidDoc* doc = midi::CurrentMidiDoc();
    if (!doc) return 0;
    midi::CMidiTrack* track = doc->GetSequence().GetTrack(index);
    if (!track) return 0;
    // Packs track, page and system into the upper three bytes, in the layout of a link's position:
    // track 1, page 2, system 3 give 0x01020300.
    const std::uint32_t wanted = static_cast<std::uint32_t>(index) << 24 | static_cast<std::uint32_t>(page) << 16 |
                                 static_cast<std::uint32_t>(system) << 8;
    const CScoreLinkEvent* last = nullptr;
    for (const CScoreLinkEvent* l = AsScoreLinkEvent(track->GetFirstLink()); l; l = l->GetNextLink()) {
        // The low byte is masked off, so the first link of the system matches. A system without
        // links gives the next link after it, which needs the links in rising order of position.
        if ((l->GetPosition() & 0xFFFFFF00u) >= wanted) return l->GetStart();
        last = l;
    }
    // A position beyond the last link gives the start of that link, and a track without links
    // gives 0.
    return last ? last->GetStart() : 0;
}

ChannelStep FirstChannelAndPort() { return {0, 0, 1}; }

// Walks up and down through the channels of all chosen ports, one step a call, keeping its
// direction in `step`.
void StepChannelAndPort(int chosenPortCount, ChannelStep& step) {
    int next = step.channel + step.direction;
    // Channel 9, the drum channel of General MIDI, is passed over in both directions: 8 goes on to
    // 10 when rising, and 10 to 8 when falling.
    if (next == 9) next = 9 + step.direction;
    if (next < 0) {
        if (step.port > 0) {
            --step.port;
            step.channel = 15;
        } else {
            // Turns at the bottom. Channel 0 was the last one visited, so the walk goes on with 1.
            step.channel = 1;
            step.direction = 1;
        }
    } else if (next <= 15) {
        step.channel = next;
    } else if (step.port < chosenPortCount - 1) {
        ++step.port;
        step.channel = 0;
    } else {
        // Turns at the top of the last port in the same way: after 15 comes 14.
        step.channel = 14;
        step.direction = -1;
    }
}

std::string MidiNameFromScoreName(const std::string& name) {
    // Cuts at the first dot, so "a.b.enf" becomes "a.mid". A name without a dot is answered
    // unchanged.
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos) return name;
    return name.substr(0, dot + 1) + "mid";
}

std::filesystem::path MidiPathFromScorePath(const std::filesystem::path& path) {
    if (path.empty() || !path.has_filename()) return path;
    return path.parent_path() / MidiNameFromScoreName(path.filename().string());
}

namespace {

// The path with its file name's extension replaced when it is one of `known` (in any case); only
// the file name changes, so a folder with a dot in its name stays as it is.
template <std::size_t N>
std::filesystem::path replaceKnownExtension(const std::filesystem::path& path,
                                            const std::array<const char*, N>& known, const char* replacement) {
    // A name such as ".enf", with nothing before its only dot, has no extension for
    // std::filesystem and stays unchanged.
    if (!path.has_filename() || !path.has_extension()) return path;
    const std::string ext = lower(path.extension().string());
    for (const char* k : known)
        if (ext == k) {
            std::filesystem::path p = path;
            return p.replace_extension(replacement);
        }
    return path;
}

}  // namespace

// Only the last extension is replaced, and only a known one: "a.b.enf" gives "a.b.mid", where
// MidiNameFromScoreName gives "a.mid".
std::filesystem::path MidiPathForDocumentPath(const std::filesystem::path& path) {
    return replaceKnownExtension(path, kDocumentExtensions, ".mid");
}

void CollectTemplateExtensions(unsigned kind, std::vector<std::string>& extensions) {
    const framework::DocTemplate* t = framework::shell().GetDocTemplate(kind);
    if (!t) return;
    // The filter extension reads like ".mid;*.rmi": each extension runs from its '.' to a ';'.
    const std::string filter = t->part(framework::DocTemplate::Part::FilterExt).toStdString();
    // In ".mid;*.rmi" the first round takes positions 0 to 3, and the search from the ';' at 4
    // finds the next dot at 6. With no ';' left, the rest of the text is the last extension.
    // Results are added to what the list already holds.
    for (std::size_t dot = filter.find('.'); dot != std::string::npos;) {
        const std::size_t end = filter.find(';', dot);
        extensions.push_back(filter.substr(dot, end == std::string::npos ? std::string::npos : end - dot));
        dot = end == std::string::npos ? end : filter.find('.', end);
    }
}

ScoreName MakeScoreNameFromMidi(const std::filesystem::path& midiPath, const std::string& midiTitle) {
    ScoreName name;
    // A path with an unknown extension is kept as it is, whereas the title below gets ".enf" in
    // each case.
    name.path = replaceKnownExtension(midiPath, kMidiAndImageExtensions, ".enf");
    const std::size_t dot = midiTitle.rfind('.');
    // Cuts at the last dot, so "My.Song.mid" becomes "My.Song.enf". A dot in first place is kept,
    // and ".mid" becomes ".mid.enf".
    name.title = (dot == std::string::npos || dot == 0 ? midiTitle : midiTitle.substr(0, dot)) + ".enf";
    return name;
}

}  // namespace conversion
