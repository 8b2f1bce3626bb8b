/*
 * Lets the user edit a system's staves on private copies of the score's tables and writes the
 * result back in one score edit. Load fills the copies from the system under the edit row, the Set
 * and Commit methods change only those copies, and Apply carries them into the score, repairs what
 * the change disturbed and loads again. Rows are part staff references, so a row means the same
 * staff whether its values come from the system's table or from the part's. The controlling choice
 * and the scope decide through Refresh what may be edited, and the aspects decide what Apply
 * writes.
 */
#include "dialogs/structure/system_manager.h"

#include <QString>
#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>

#include "document/score_document.h"
#include "document/structure_commands.h"
#include "model/barline_layout.h"
#include "model/new_score.h"
#include "model/score_engine.h"
#include "model/score_model.h"
#include "model/sign_cursors.h"
#include "platform/app_settings.h"
#include "platform/services.h"
#include "store/score_cursor.h"
#include "store/score_header.h"
#include "store/score_levels.h"
#include "store/bar_lines.h"
#include "store/cross_staff_counts.h"
#include "store/midi_sync.h"
#include "store/selection_edits.h"
#include "store/sign_records.h"
#include "store/signatures.h"
#include "store/store_hooks.h"
#include "store/voice_tables.h"
#include "model/unify_signatures.h"
#include "store/record_types.h"
#include "store/stream_steps.h"

namespace dialogs {
namespace {

// Part staff references index arrays and bitsets of this size, so a reference is compared with it
// before it is used as an index.
constexpr int kMaxStaves = store::StaffLayoutRef::kMaxEntries;
// A part name longer than this gets an abbreviation of its first 14 characters and ".".
constexpr std::size_t kAbbreviationFits = 15;
// 14 characters and the "." make 15, which is also the limit for a typed abbreviation.
constexpr std::size_t kAbbreviationCut = 14;
// Abbreviations of names that match a combo item but no staff or template: the first three letters.
constexpr std::size_t kShortAbbreviation = 3;
// Typed text is trimmed first and then cut to these lengths, so leading blanks do not use up room.
constexpr std::size_t kMaxPartName = 127;
constexpr std::size_t kMaxAbbreviation = 15;

// Only the ends are trimmed; blanks inside a name stay. The text passes through Latin-1 both ways.
std::string trimmed(const std::string& s) { return QString::fromLatin1(s.c_str()).trimmed().toLatin1().toStdString(); }

// Decoding as Latin-1 before comparing lets accented letters match regardless of case too, not
// just A to Z.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return QString::fromLatin1(a.c_str()).compare(QString::fromLatin1(b.c_str()), Qt::CaseInsensitive) == 0;
}

// Compares the part numbers of the four voices only; names, instruments and spacing play no role.
bool sameVoiceParts(store::StaffLayoutEntryRef a, store::StaffLayoutEntryRef b) {
    for (int v = 0; v < 4; ++v)
        if (a.voicePart(v) != b.voicePart(v)) return false;
    return true;
}

// Carries over the part numbers alone. A voice's instrument settings lie in the staff area,
// outside the layout entry, and have to be copied separately where they should follow.
void copyVoices(store::StaffLayoutEntryRef to, store::StaffLayoutEntryRef from) {
    for (int v = 0; v < 4; ++v) to.setVoicePart(v, from.voicePart(v));
}

// The size goes over as an index, so it stands for the same height only while both entries are
// read against the same staff size table.
void copySpacing(store::StaffLayoutEntryRef to, store::StaffLayoutEntryRef from) {
    to.setSizeIndex(from.sizeIndex());
    to.setDistance(from.distance());
}

// Gives the position within the table, which differs from the reference as soon as a staff is
// hidden: in a table showing staves 0, 2 and 5, reference 5 is found at 2. -1 means that the table
// does not show the staff.
int findByRef(model::StaffLayoutTable t, int ref) {
    for (int i = 0; i < t.size(); ++i)
        if (t.entry(i).partStaffRef() == ref) return i;
    return -1;
}

constexpr int kMidiProgressText = 256;
constexpr int kTrebleClef = 1;
using StaffSet = std::bitset<store::StaffLayoutRef::kMaxEntries>;

// A null table gives the empty set. References beyond the bitset are passed over, because
// bitset::set throws on them.
StaffSet refsOf(model::StaffLayoutTable t) {
    StaffSet out;
    for (int i = 0; t && i < t.size(); ++i)
        if (t.entry(i).partStaffRef() < kMaxStaves) out.set(t.entry(i).partStaffRef());
    return out;
}

// Row 0 on system `number` of its score part, counted over the part's pages.
bool selectPartSystem(model::ScoreEngine& e, int number) {
    // Going back to the score part makes the first "next" below land on its first page, wherever
    // the row stood before.
    e.ReleaseCursorToLevel(store::kEditRow, store::kLevelScorePart);
    int n = 0;
    while (e.SelectRowPage(store::kEditRow, store::kSelectNext)) {
        while (e.SelectRowSystem(store::kEditRow, store::kSelectNext)) {
            // The count starts at 0 and runs on across page breaks, the same numbering that Load
            // uses for m_systemNumber. On success the row is left standing on the system for the
            // caller.
            if (n++ == number) return true;
            e.ReleaseCursorToLevel(store::kEditRow, store::kLevelSystem);
        }
    }
    return false;
}

// What the applied staves leave to unify in row 0's score part (walked on row 3): time
// signatures where the part has any and the staves of one system do not carry the same ones;
// key signatures where a staff opens in another key than the one in force for its part staff.
struct SignaturesToUnify {
    bool times = false;
    bool keys = false;
};

// Reads every staff of every system once. Times are compared within a system against its first
// staff, keys along the score against what the same part staff carried last, so keyInForce
// outlives the system loop while firstTimes does not.
SignaturesToUnify signaturesToUnify(model::ScoreEngine& e) {
    constexpr int row = store::kWalkRow;
    store::ScoreContext& ctx = *e.GetContext();
    SignaturesToUnify out;
    bool anyTime = false;
    std::array<std::pair<int, int>, kMaxStaves> keyInForce{};  // (kind, count) per part staff
    // Separates a part staff not met yet from one whose key in force really is (0, 0); without it
    // a first system opening with sharps or flats would count as a change.
    std::bitset<kMaxStaves> keySeen;
    e.ReleaseCursorToLevel(row, store::kLevelScore);
    // A negative part index, meaning that the edit row stands on no part, falls back to part 0.
    if (!e.SelectRowPart(row, std::max(0, e.GetRowPartIndex(store::kEditRow)))) return out;
    while (e.SelectRowPage(row, store::kSelectNext)) {
        while (e.SelectRowSystem(row, store::kSelectNext)) {
            const model::StaffLayoutTable layout = e.GetRowStaffLayout(row);
            std::vector<std::pair<int, int>> firstTimes;
            for (int i = 0; e.SelectRowStaff(row, i) == store::kLevelStaff; ++i) {
                const store::StaffBlockRef b = store::CurrentStaffBlock(ctx, row);
                std::vector<std::pair<int, int>> times;
                // An opening of (0, 0) stands for no sharps or flats, while -1 in last marks a
                // staff in which no key signature was met at all.
                std::pair<int, int> opening{0, 0}, last{-1, -1};
                bool inOpening = true, first = true;
                for (int off = store::streams::nextTopLevel(b, 0); off >= 0 && off < b.sendOffset();
                     off = store::streams::nextTopLevel(b, off), first = false) {
                    std::uint8_t* r = b.record(off);
                    const int type = store::RecordTypeIndex(r);
                    if (type == store::kTypeTimeSig) {
                        const store::TimeSigRec time(r);
                        times.emplace_back(time.numerator(), time.denominator());
                    }
                    if (type == store::kTypeKeySig) {
                        const store::KeySigRec key(r);
                        // A signature with a count of 0 is stored as (0, 0) whatever its kind, so
                        // that two empty keys of different kinds compare equal.
                        last = key.count() == 0 ? std::pair<int, int>{0, 0} : std::pair<int, int>{key.kind(), key.count()};
                        if (inOpening) opening = last;
                    }
                    // The opening ends at the first notes or at a bar line, but a bar line that is
                    // the very first record does not end it. Key signatures after that point
                    // change only the key in force.
                    if (type == store::kTypeColumn || type == store::kTypeGraceColumn || (type == store::kTypeBarLine && !first))
                        inOpening = false;
                }
                anyTime = anyTime || !times.empty();
                // The whole sequence of time signatures has to agree, not just the first: 4/4 then
                // 3/4 on one staff against 4/4 alone on another sets the flag.
                if (i == 0) firstTimes = times;
                else if (times != firstTimes) out.times = true;
                // Without a layout entry the staff's position in the system stands in for its part
                // staff reference.
                const int ref = layout && i < layout.size() ? layout.entry(i).partStaffRef() : i;
                if (ref < 0 || ref >= kMaxStaves) continue;
                // If a staff closes one system with a count of 2 and its next shown system opens
                // with 3, keys is set. Systems that hide the staff in between leave its remembered
                // key untouched.
                if (keySeen.test(std::size_t(ref)) && opening != keyInForce[std::size_t(ref)]) out.keys = true;
                keySeen.set(std::size_t(ref));
                // The last key met on the staff carries on; a staff without a key signature
                // carries on its opening value, (0, 0).
                keyInForce[std::size_t(ref)] = last.first >= 0 ? last : opening;
            }
            e.ReleaseCursorToLevel(row, store::kLevelSystem);
        }
    }
    e.ReleaseCursorToLevel(row, store::kLevelScore);
    out.times = out.times && anyTime;
    return out;
}

// Removes from the score part the part staves that no system of it shows (systems of row 0's
// score part on the engine); every table's references follow and the MIDI channels are given
// out again. The map from old to new references (-1 for a removed staff), empty when nothing
// was removed.
std::vector<int> RemoveUnshownPartStaves(model::ScoreEngine& e, model::PartStaffArea area) {
    const model::StaffLayoutTable part = area.layout();
    StaffSet shown;
    // Only tables with a set mark are gathered, since these are the ones whose references are
    // rewritten further down. The staves shown are counted from the layout in effect, so systems
    // without such a table count as well.
    std::vector<model::StaffLayoutTable> own;
    e.ReleaseCursorToLevel(store::kEditRow, store::kLevelScorePart);
    while (e.SelectRowPage(store::kEditRow, store::kSelectNext)) {
        while (e.SelectRowSystem(store::kEditRow, store::kSelectNext)) {
            const store::StaffLayoutRef t = store::LevelStaffLayout(*e.GetContext(), store::kEditRow);
            if (t && t.setMark() != 0) own.emplace_back(t);
            shown |= refsOf(e.GetRowStaffLayout(store::kEditRow));
            e.ReleaseCursorToLevel(store::kEditRow, store::kLevelSystem);
        }
    }
    // Taken before the removals, because the size read from the layout shrinks as staves go.
    const int count = part.size();
    // With staves 0 to 3 and staff 1 unshown the map becomes 0, -1, 1, 2: kept staves close up and
    // keep their order.
    std::vector<int> map(std::size_t(kMaxStaves), -1);
    int kept = 0;
    for (int r = 0; r < count; ++r)
        if (shown.test(std::size_t(r))) map[std::size_t(r)] = kept++;
    // Nothing to remove, or no staff shown anywhere. In the second case the part is left as it is
    // instead of losing all its staves.
    if (kept == count || kept == 0) return {};
    // From the last staff to the first, so that a removal does not shift the staves still to be
    // looked at and r keeps its old meaning.
    for (int r = count - 1; r >= 0; --r) {
        if (map[std::size_t(r)] >= 0) continue;
        // The voice settings belong to their staves and move up with them.
        for (int s = r; s + 1 < count; ++s)
            for (int v = 0; v < 4; ++v)
                std::memcpy(area.voiceSettings(s, v).data(), area.voiceSettings(s + 1, v).data(), store::VoiceSettingsRef::kSize);
        area.RemovePartStaff(r);
    }
    // After the removals a staff's reference and number equal its position again, which is what
    // the new values in the map rely on.
    for (int j = 0; j < part.size(); ++j) {
        part.entry(j).setPartStaffRef(std::uint8_t(j));
        part.entry(j).setStaffNumber(std::uint8_t(j));
    }
    for (const model::StaffLayoutTable& t : own)
        for (int i = 0; i < t.size(); ++i) {
            // Each reference is read once and written once through the map, so a new value is not
            // mapped a second time.
            const int ref = t.entry(i).partStaffRef();
            if (ref < kMaxStaves && map[std::size_t(ref)] >= 0) t.entry(i).setPartStaffRef(std::uint8_t(map[std::size_t(ref)]));
        }
    store::AssignMidiChannels(*e.GetContext());
    return map;
}

}  // namespace

// The masks hold one bit per part staff reference, not per position in the system. The edit row
// must stand on the system to be completed; the result is the number of staves that were given
// signatures.
int AddSignaturesToShownStaves(model::ScoreModel& m, std::uint64_t shownMask, std::uint64_t newlyShownMask) {
    store::ScoreContext* ctx = m.GetContext();
    if (!ctx) return 0;
    const int row = store::kEditRow, walk = store::kWalkRow;
    StaffSet shown(shownMask), newly(newlyShownMask);
    m.ReleaseCursorToLevel(row, store::kLevelSystem);
    // Turns positions in the system into part staff references. A position beyond the table gets
    // -1, which isIn finds in no set.
    std::vector<int> refs;
    const model::StaffLayoutTable t = m.GetRowStaffLayout(row);
    for (int i = 0; t && i < m.GetRowStaffCount(row); ++i) refs.push_back(i < t.size() ? t.entry(i).partStaffRef() : -1);
    const auto isIn = [](const StaffSet& set, int ref) { return ref >= 0 && ref < kMaxStaves && set.test(std::size_t(ref)); };
    const int staves = int(refs.size());
    int completed = 0;
    // Down the system and then up it: a staff just shown takes the opening signatures of the
    // nearest shown staff above (below) that has some, or a treble clef.
    for (const bool down : {true, false}) {
        // Position of the last staff passed that can lend its signatures; each direction starts
        // without one.
        int source = -1;
        for (int k = 0; k < staves; ++k) {
            const int i = down ? k : staves - 1 - k;
            if (!m.SelectRowStaff(row, i)) break;
            // A staff that already opens with a clef is left unchanged and serves only as a
            // possible source. This also keeps the upward pass from completing a staff twice.
            if (store::OpeningClefCode(*ctx, row) != 0) {
                if (isIn(shown, refs[std::size_t(i)]) && store::SeekStaffStartSignatures(*ctx, row) > 0) source = i;
                continue;
            }
            const int before = down ? i - 1 : i + 1;
            // The first staff of a pass has no neighbour behind it, so a new top staff waits for
            // the upward pass. With three staves and only the top one new, the downward pass skips
            // it, and the upward pass reaches it last and copies from the staff just below.
            if (k == 0 || !isIn(newly, refs[std::size_t(i)]) || !isIn(shown, refs[std::size_t(before)])) continue;
            bool copied = false;
            if (source >= 0) {
                // The walk row is set to the same system and then to the source staff, so the edit
                // row can stay on the staff that receives the copy.
                m.ReleaseCursorToLevel(walk, store::kLevelScore);
                m.CopyCursorPosition(walk, row, store::kLevelSystem);
                if (m.SelectRowStaff(walk, source) && store::SeekStaffStartSignatures(*ctx, walk) > 0)
                    copied = document::CopyStartSignatures(m, row, walk, 0, document::kSignAllButBarLines) > 0;
            }
            if (!copied) document::InsertDefaultClef(m, kTrebleClef);
            // Lets the next staff in this direction accept this one as its shown neighbour.
            shown.set(std::size_t(refs[std::size_t(i)]));
            ++completed;
        }
        m.ReleaseCursorToLevel(row, store::kLevelSystem);
    }
    return completed;
}

// A pure function of the two choices, so the options can be worked out again after either changes.
// Visibility and voice boxes need the active system, because they concern one system's table.
SystemManagerOptions SystemManagerOptionsFor(Controlling controlling, int applyTo) {
    SystemManagerOptions o;
    const bool active = controlling == Controlling::kActive;
    o.visibilityBoxes = active;
    o.voiceBoxes = active;
    o.namesEditable = !active;
    o.visibilityAspect = active;
    o.namesAspect = !active;
    // Names are stored with the part's staves, not with a system. Under kActive they open up only
    // for these scopes; with kSystem or kSystemPlus they stay closed.
    if (active && (applyTo == apply_to::kScorePart || applyTo == apply_to::kSuperSystem || applyTo == apply_to::kAll))
        o.namesEditable = o.namesAspect = true;
    return o;
}

// Load comes first because it sizes m_voiceKept, which is then set to keep all voices.
SystemManager::SystemManager(document::CEMFDoc& doc, bool startInSuper) : m_doc(&doc) {
    m_controlling = startInSuper ? Controlling::kSuper : Controlling::kActive;
    Load();
    for (auto& kept : m_voiceKept) kept = {true, true, true, true};
    Refresh();
}

// Takes fresh copies of the tables, which drops any edit not yet applied. It also numbers the
// current system within its part and collects which staves are shown anywhere and which voices
// hold notes. The controlling choice, the scope and the aspects are not touched.
void SystemManager::Load() {
    model::ScoreModel& m = *m_doc->scoreModel();
    store::ScoreContext& ctx = *m.GetContext();
    // The dialog edits a system: a cursor above system level stands on the first one of its part.
    if (m.GetRowPartIndex(store::kEditRow) < 0) m.SelectRowPart(store::kEditRow, 0);
    // Part, page and system are filled in from the top down, since each selection is made within
    // the level above it.
    if (m.GetRowPageIndex(store::kEditRow) < 0) m.SelectRowPage(store::kEditRow, 0);
    if (m.GetRowSystemIndex(store::kEditRow) < 0) m.SelectRowSystem(store::kEditRow, 0);
    // Apply returns to this position again and again, both on its own engine and on the document's
    // model.
    m_position = m.GetPackedCursorPosition(store::kEditRow);
    std::memcpy(m_parts.bytes.data(), ctx.partTable().data(), m_parts.bytes.size());
    std::memcpy(m_sizes.bytes.data(), ctx.staffSizes().data(), m_sizes.bytes.size());
    const store::ScorePartBlockRef part = store::CurrentScorePartBlock(ctx, store::kEditRow);
    if (part) std::memcpy(m_area.bytes.data(), part.staffArea().data(), m_area.bytes.size());
    // Leaves any staff the cursor was in, so that the layout read next is taken at system level.
    m.ReleaseCursorToLevel(store::kEditRow, store::kLevelSystem);
    if (const model::StaffLayoutTable system = m.GetRowStaffLayout(store::kEditRow))
        std::memcpy(m_system.bytes.data(), system.data(), m_system.bytes.size());

    // The systems of the part, the current one's number among them, the staves each shows.
    const int page = m.GetRowPageIndex(store::kEditRow), system = m.GetRowSystemIndex(store::kEditRow);
    const int partIndex = m.GetRowPartIndex(store::kEditRow);
    // Both lists are reset here because the walk below only ever sets entries to true.
    m_shownAnywhere.assign(kMaxStaves, false);
    m_voiceHoldsNotes.assign(kMaxStaves, {false, false, false, false});
    m_systemCount = 0;
    store::UsedVoiceTable used{};
    // The walk uses its own row, so the edit row stays on the system being edited.
    m.CopyCursorPosition(store::kWalkRow, store::kEditRow, store::kLevelScorePart);
    m.ReleaseCursorToLevel(store::kWalkRow, store::kLevelScorePart);
    while (m.SelectRowPage(store::kWalkRow, store::kSelectNext)) {
        while (m.SelectRowSystem(store::kWalkRow, store::kSelectNext)) {
            // The count so far is the system's number in the part: with three systems on page 0,
            // the first system of page 1 gets number 3.
            if (m.GetRowPageIndex(store::kWalkRow) == page && m.GetRowSystemIndex(store::kWalkRow) == system)
                m_systemNumber = m_systemCount;
            ++m_systemCount;
            const model::StaffLayoutTable t = m.GetRowStaffLayout(store::kWalkRow);
            for (int i = 0; t && i < t.size(); ++i)
                if (t.entry(i).partStaffRef() < kMaxStaves) m_shownAnywhere[t.entry(i).partStaffRef()] = true;
        }
    }
    // Covers the current system only, unlike m_shownAnywhere. If the call fails, all voices remain
    // marked as without notes.
    if (store::UsedVoicesOfSystem(ctx, store::kWalkRow, partIndex, page, system, used))
        for (int s = 0; s < kMaxStaves; ++s)
            for (int v = 0; v < 4; ++v) m_voiceHoldsNotes[std::size_t(s)][std::size_t(v)] = used[std::size_t(s)][std::size_t(v)] != 0;
    m.SelectPackedPosition(m_position, store::kEditRow);
    // Resizing leaves existing choices alone and gives only added rows the default, so callers
    // that want all voices kept again must reset them themselves.
    m_voiceKept.resize(kMaxStaves, {true, true, true, true});
    m_dirty = false;
    m_visibilityChanged = false;
}

// Unlike the reload after Apply, a move to another system also forgets which voices were to be
// dropped, since those choices were made for the system left behind.
void SystemManager::OnPositionChanged() {
    Load();
    for (auto& kept : m_voiceKept) kept = {true, true, true, true};
    Refresh();
}

// An aspect that is no longer offered is switched off here, so that Apply does not write something
// the user can no longer see ticked. It is not switched on again when the option returns.
void SystemManager::Refresh() {
    m_options = SystemManagerOptionsFor(m_controlling, m_applyTo);
    if (!m_options.visibilityAspect) m_aspects.visibility = false;
    if (!m_options.namesAspect) m_aspects.names = false;
}

// This also changes which table shownEntry reads and writes, so spacing edits made afterwards may
// go to the other copy.
void SystemManager::SetControlling(Controlling c) {
    m_controlling = c;
    Refresh();
}

void SystemManager::SetApplyTo(int applyTo) {
    m_applyTo = applyTo;
    Refresh();
}

// Switching off is accepted in any state; only switching on depends on the options.
bool SystemManager::SetVisibilityAspect(bool on) {
    if (on && !m_options.visibilityAspect) return false;
    m_aspects.visibility = on;
    return true;
}

bool SystemManager::SetNamesAspect(bool on) {
    if (on && !m_options.namesAspect) return false;
    m_aspects.names = on;
    // Naming a staff can give it other parts and instruments, so the voices go along with the
    // names. Switching names off leaves the voices aspect as it is.
    if (on) m_aspects.voices = true;
    return true;
}

bool SystemManager::SetVoicesAspect(bool on) {
    m_aspects.voices = on;
    return true;
}

bool SystemManager::SetSpacingAspect(bool on) {
    m_aspects.spacing = on;
    return true;
}

bool SystemManager::applyToNewEnabled() const {
    return okEnabled() && m_controlling == Controlling::kActive &&
           (m_applyTo == apply_to::kScorePart || m_applyTo == apply_to::kAll);
}

// The table view can only be had from a non-const copy, hence the cast; nothing is written through
// it here.
int SystemManager::systemEntryOf(int ref) const {
    return findByRef(const_cast<model::StaffLayoutTableBytes&>(m_system).table(), ref);
}

// Returns a view into the working copy, so writing to it is the edit itself. Under kActive that is
// the system's entry if the system shows the staff, otherwise the part's. The row is not checked
// here; callers do that first.
store::StaffLayoutEntryRef SystemManager::shownEntry(int row) {
    const int at = m_controlling == Controlling::kActive ? systemEntryOf(row) : -1;
    return at >= 0 ? m_system.table().entry(at) : m_area.area().layout().entry(row);
}

// Under kActive the current system decides; otherwise it is enough that some system of the part
// shows the staff.
bool SystemManager::rowShown(int row) const {
    if (row < 0 || row >= rowCount()) return false;
    return m_controlling == Controlling::kActive ? systemEntryOf(row) >= 0 : m_shownAnywhere[std::size_t(row)];
}

bool SystemManager::rowMarked(int row) const {
    return row >= 0 && row < rowCount() && const_cast<model::PartStaffAreaBytes&>(m_area).area().layout().entry(row).staffKind() != 0;
}

// Builds one tab-separated line. The leading tab leaves column 0 empty for the marker dot, so the
// name falls in column 1 and the staff spacing in column 8.
std::string SystemManager::RowText(int row) const {
    if (row < 0 || row >= rowCount()) return {};
    auto& self = const_cast<SystemManager&>(*this);
    const model::PartStaffArea area = self.m_area.area();
    std::string text = "\t" + model::GetPartStaffName(row, self.m_parts.table(), area) + "\t" +
                       model::GetPartStaffAbbreviation(row, self.m_parts.table(), area);
    for (int v = 0; v < 4; ++v) {
        text += '\t';
        // The tab is already written at this point, so a voice without notes leaves an empty cell
        // and the later columns stay in place.
        if (!m_voiceHoldsNotes[std::size_t(row)][std::size_t(v)]) continue;
        const int program = store::VoiceInstrument(area, self.m_parts.table(), row, v);
        text += store::IsDrumChannelVoice(area, row, v) ? model::FormatDrumSoundName(program, self.m_parts.table().drumNameSet())
                                                         : model::FormatInstrumentName(program, self.m_parts.table().instrumentNameSet());
    }
    const store::StaffLayoutEntryRef e = shownEntry(row);
    text += "\t" + std::to_string(self.m_sizes.table().height(e.sizeIndex())) + "\t" + std::to_string(e.distance());
    return text;
}

bool SystemManager::voiceHoldsNotes(int row, int voice) const {
    return row >= 0 && row < rowCount() && voice >= 0 && voice < 4 && m_voiceHoldsNotes[std::size_t(row)][std::size_t(voice)];
}

int SystemManager::voiceProgram(int row, int voice) const {
    if (row < 0 || row >= rowCount() || voice < 0 || voice > 3) return -1;
    auto& self = const_cast<SystemManager&>(*this);
    return store::VoiceInstrument(self.m_area.area(), self.m_parts.table(), row, voice);
}

// Item p names program p, the same 0 to 127 that CommitVoiceInstrument accepts, so a list index
// can serve as the program. A row out of range gets the instrument names.
std::vector<std::string> SystemManager::VoiceNames(int row, int voice) const {
    auto& self = const_cast<SystemManager&>(*this);
    const bool drums = row >= 0 && row < rowCount() && store::IsDrumChannelVoice(self.m_area.area(), row, voice);
    std::vector<std::string> names;
    for (int p = 0; p < 128; ++p)
        names.push_back(drums ? model::FormatDrumSoundName(p, self.m_parts.table().drumNameSet())
                              : model::FormatInstrumentName(p, self.m_parts.table().instrumentNameSet()));
    return names;
}

// The system's table holds only the shown staves, so ticking a box inserts an entry and clearing
// it removes one. Asking for the state already in force succeeds without a change.
bool SystemManager::SetStaffShown(int row, bool shown) {
    if (!m_options.visibilityBoxes || row < 0 || row >= rowCount()) return false;
    const model::StaffLayoutTable system = m_system.table();
    const int at = systemEntryOf(row);
    if (shown == (at >= 0)) return true;
    if (shown) {
        // Finds the place that keeps the references ascending: ticking staff 3 in a system showing
        // 0, 2 and 5 gives position 2, hence 0, 2, 3, 5.
        int before = 0;
        while (before < system.size() && system.entry(before).partStaffRef() < row) ++before;
        // The new entry is a copy of the part's, so the staff appears with the part's voices and
        // spacing.
        if (system.InsertStaffCopy(before, m_area.area().layout(), row) < 0) return false;
        system.entry(before).setPartStaffRef(std::uint8_t(row));
        for (int i = 0; i < system.size(); ++i) system.entry(i).setStaffNumber(std::uint8_t(i));
    } else {
        system.RemoveStaff(at);
        // Only hiding a staff sets this; it is one of the conditions for the question Apply asks
        // on closing.
        m_visibilityChanged = true;
    }
    return true;
}

// A name of 15 characters is kept whole. "Mezzo-sopranos 2" has 16 and becomes "Mezzo-sopranos.".
std::string SystemManager::DefaultAbbreviation(const std::string& name) {
    return name.size() > kAbbreviationFits ? name.substr(0, kAbbreviationCut) + "." : name;
}

// Lists the staves' names first and then the long names of the part table. A staff is left out
// only if an earlier one has both the same name and the same voice parts, so equal names with
// different parts both appear.
std::vector<std::string> SystemManager::PartNameItems() const {
    auto& self = const_cast<SystemManager&>(*this);
    const model::PartStaffArea area = self.m_area.area();
    std::vector<std::string> items;
    for (int s = 0; s < rowCount(); ++s) {
        const std::string name = model::GetPartStaffName(s, self.m_parts.table(), area);
        bool seen = false;
        for (int e = 0; e < s && !seen; ++e)
            seen = sameIgnoringCase(model::GetPartStaffName(e, self.m_parts.table(), area), name) &&
                   sameVoiceParts(area.layout().entry(e), area.layout().entry(s));
        if (!seen) items.push_back(name);
    }
    for (int i = 0; i < self.m_parts.table().size(); ++i) items.push_back(self.m_parts.table().GetLongName(i));
    return items;
}

// A typed name is resolved in order: a staff of that name lends its names, voice parts and
// instruments; failing that, a part table entry does; failing both, the text is stored as a new
// name and the voices stay as they are.
CellResult SystemManager::CommitPartName(int row, const std::string& typed) {
    if (!m_options.namesEditable || row < 0 || row >= rowCount()) return CellResult::kNotEditable;
    const std::string text = trimmed(typed).substr(0, kMaxPartName);
    const model::PartStaffArea area = m_area.area();
    const model::PartTable parts = m_parts.table();
    bool matched = false;
    for (const std::string& item : PartNameItems()) matched = matched || sameIgnoringCase(item, text);
    if (matched) {
        // The first staff with the name wins, and a staff is preferred to a table entry of the
        // same name.
        int staff = -1;
        for (int s = 0; s < rowCount() && staff < 0; ++s)
            if (sameIgnoringCase(model::GetPartStaffName(s, parts, area), text)) staff = s;
        int entry = -1;
        for (int i = 0; i < parts.size() && entry < 0; ++i)
            if (sameIgnoringCase(parts.GetLongName(i), text)) entry = i;
        // The row matched itself, so retyping its name with other capitals stores nothing.
        if (staff == row) return CellResult::kUnchanged;
        if (staff >= 0) {
            const std::string name = model::GetPartStaffName(staff, parts, area);
            const std::string abbreviation = model::GetPartStaffAbbreviation(staff, parts, area);
            area.SetPartStaffNames(row, abbreviation.c_str(), name.c_str(), parts);
            copyVoices(area.layout().entry(row), area.layout().entry(staff));
            // copyVoices brought only the part numbers, so the instruments of the other staff are
            // set voice by voice.
            for (int v = 0; v < 4; ++v)
                store::SetVoiceInstrumentIn(area, row, v, store::VoiceInstrument(area, parts, staff, v));
        } else if (entry >= 0) {
            area.SetPartStaffNames(row, parts.GetShortName(entry).c_str(), parts.GetLongName(entry).c_str(), parts);
            // A table entry stands for one part, so all four voices receive its number and its
            // program.
            for (int v = 0; v < 4; ++v) area.layout().entry(row).setVoicePart(v, std::uint8_t(entry));
            for (int v = 0; v < 4; ++v) store::SetVoiceInstrumentIn(area, row, v, parts.entry(entry).programWord());
        } else {
            area.SetPartStaffAbbreviation(row, text.substr(0, kShortAbbreviation).c_str(), parts);
        }
    } else {
        area.SetPartStaffNames(row, DefaultAbbreviation(text).c_str(), text.c_str(), parts);
    }
    // The system's copy must follow. Otherwise BringTablesInLine, under kActive with kAll or
    // kSuperSystem, would copy the system's old voice parts back over the new ones.
    if (const int at = systemEntryOf(row); at >= 0) copyVoices(m_system.table().entry(at), area.layout().entry(row));
    m_dirty = true;
    // Ticked here so that Apply writes the change without the user having to tick the boxes.
    m_aspects.names = m_aspects.voices = true;
    return CellResult::kStored;
}

CellResult SystemManager::AddNewPart(int row, const TemplatesRunner& templates) {
    if (!m_options.namesEditable || row < 0 || row >= rowCount() || !templates) return CellResult::kNotEditable;
    // The templates work on a copy, so cancelling, or returning without a chosen name, leaves
    // m_parts unchanged.
    model::PartTableBytes copy = m_parts;
    std::string chosen;
    if (!templates(copy, chosen) || chosen.empty()) return CellResult::kUnchanged;
    // Has to come before the commit, which looks the chosen name up in m_parts.
    m_parts = copy;
    return CommitPartName(row, chosen);
}

// There is no comparison with the old text: a commit marks the dialog as changed even if the
// abbreviation is the same.
CellResult SystemManager::CommitAbbreviation(int row, const std::string& typed) {
    if (!m_options.namesEditable || row < 0 || row >= rowCount()) return CellResult::kNotEditable;
    const std::string text = trimmed(typed).substr(0, kMaxAbbreviation);
    m_area.area().SetPartStaffAbbreviation(row, text.c_str(), m_parts.table());
    m_dirty = true;
    m_aspects.names = true;
    return CellResult::kStored;
}

// Writes the instrument into the staff area's voice settings; the voice's part number in the
// layout stays the same.
CellResult SystemManager::CommitVoiceInstrument(int row, int voice, int program) {
    if (!m_options.instrumentsEditable || row < 0 || row >= rowCount() || voice < 0 || voice > 3 || program < 0 ||
        program > 127)
        return CellResult::kNotEditable;
    if (store::VoiceInstrument(m_area.area(), m_parts.table(), row, voice) == program) return CellResult::kUnchanged;
    store::SetVoiceInstrumentIn(m_area.area(), row, voice, program);
    m_dirty = true;
    m_aspects.voices = true;
    return CellResult::kStored;
}

// Staff heights sit in a shared size table and an entry holds only an index into it. The change
// therefore looks for, or adds, a size with the same lines and spacing but the new height, and
// points this entry at it; other staves using the old size keep theirs.
CellResult SystemManager::CommitLineSpacing(int row, int height) {
    if (!m_options.spacingEditable || row < 0 || row >= rowCount()) return CellResult::kNotEditable;
    if (height < kMinSpacing || height > kMaxSpacing) return CellResult::kOutOfRange;
    const store::StaffLayoutEntryRef e = shownEntry(row);
    const model::StaffSizeTable sizes = m_sizes.table();
    const int old = e.sizeIndex();
    if (sizes.height(old) == height) return CellResult::kUnchanged;
    const int index = sizes.FindOrAdd(sizes.lines(old), height, sizes.spacing(old));
    // The entry still has its old index here, so a refusal for lack of room leaves the staff as it
    // was.
    if (index < 0) {
        platform::MessageBoxById(kNoSizeLeftText, platform::MessageIcon::Error);
        return CellResult::kNoSizeLeft;
    }
    e.setSizeIndex(std::uint8_t(index));
    m_dirty = true;
    m_aspects.spacing = true;
    return CellResult::kStored;
}

// The distance is stored in the entry itself, so no size table is involved. The range check comes
// before the value is narrowed to 16 bits.
CellResult SystemManager::CommitStaffSpacing(int row, int distance) {
    if (!m_options.spacingEditable || row < 0 || row >= rowCount()) return CellResult::kNotEditable;
    if (distance < kMinSpacing || distance > kMaxSpacing) return CellResult::kOutOfRange;
    const store::StaffLayoutEntryRef e = shownEntry(row);
    if (e.distance() == distance) return CellResult::kUnchanged;
    e.setDistance(std::uint16_t(distance));
    m_dirty = true;
    m_aspects.spacing = true;
    return CellResult::kStored;
}

// Makes the table not being edited follow the controlling one, matching entries by reference. Only
// the working copies change.
void SystemManager::BringTablesInLine() {
    const model::StaffLayoutTable part = m_area.area().layout();
    const model::StaffLayoutTable system = m_system.table();
    if (m_controlling == Controlling::kActive) {
        // Under kActive the part follows only for scopes that take in the part's own staves, and
        // only in the ticked aspects. For the others the system is meant to differ from the part.
        if (m_applyTo != apply_to::kAll && m_applyTo != apply_to::kSuperSystem) return;
        for (int i = 0; i < system.size(); ++i) {
            const int ref = system.entry(i).partStaffRef();
            if (ref >= part.size()) continue;
            if (m_aspects.voices) copyVoices(part.entry(ref), system.entry(i));
            if (m_aspects.spacing) copySpacing(part.entry(ref), system.entry(i));
        }
    } else {
        for (int i = 0; i < system.size(); ++i) {
            const int ref = system.entry(i).partStaffRef();
            if (ref >= part.size()) continue;
            // With the part controlling, both are copied whatever the aspects say; those take
            // effect when Apply writes to the score.
            copyVoices(system.entry(i), part.entry(ref));
            copySpacing(system.entry(i), part.entry(ref));
        }
    }
}

// Numbers are 0-based within the part. Standing on system 2 of 5, kSystem gives 2, kSystemPlus
// gives 2, 3, 4, and the other scopes give 0 to 4.
std::vector<int> SystemManager::ScopeSystems(int systemCount) const {
    std::vector<int> out;
    const int first = m_applyTo == apply_to::kSystem || m_applyTo == apply_to::kSystemPlus ? m_systemNumber : 0;
    const int last = m_applyTo == apply_to::kSystem ? m_systemNumber : systemCount - 1;
    for (int n = first; n <= last; ++n) out.push_back(n);
    return out;
}

// Points the presenter at the copy for the length of one Apply and then restores the user's
// settings. The position and system number still come from the source document, so the copy must
// have the same parts, pages and systems.
ApplyResult SystemManager::ApplyToNew(document::CEMFDoc& copy) {
    if (!copy.scoreModel() || !copy.scoreModel()->GetContext()) return ApplyResult::kBracketRefused;
    document::CEMFDoc* source = m_doc;
    const SystemManagerAspects aspects = m_aspects;
    const Controlling controlling = m_controlling;
    const int applyTo = m_applyTo;
    m_doc = &copy;
    m_controlling = Controlling::kActive;
    m_applyTo = apply_to::kAll;
    m_aspects.visibility = m_controlling == Controlling::kActive;
    m_aspects.names = true;
    // Passing false skips the question about hidden staves.
    const ApplyResult result = Apply(false);
    m_doc = source;
    m_aspects = aspects;
    m_controlling = controlling;
    m_applyTo = applyTo;
    // A successful Apply ended by loading from the copy, so the tables are read again from the
    // source document. Edits not applied there are gone afterwards.
    Load();
    Refresh();
    return result;
}

// Runs in three stages: refusals and the question, while the score is untouched; one bracketed
// edit that writes the tables and layouts; then repairs on the document's model. The working
// copies are loaded again only after success, so an early return keeps the user's edits.
ApplyResult SystemManager::Apply(bool closing, const LossQuestion& ask) {
    if (m_aspects.visibility && m_system.table().size() == 0) {
        platform::MessageBoxById(kNothingShownText, platform::MessageIcon::Error);
        return ApplyResult::kNothingShown;
    }
    platform::ApplicationSettings& settings = platform::programSettings().application;
    if (closing && m_aspects.visibility && m_visibilityChanged && settings.option(platform::option_bits::kAskCloseDocuments)) {
        bool dontAsk = false;
        // Without a callback the answer counts as 1, apply. An answer of 0 asks the caller for a
        // new document, and other values keep the dialog open.
        const int answer = ask ? ask(dontAsk) : 1;
        // The "don't ask" choice is stored whichever answer was given.
        settings.setOption(platform::option_bits::kAskCloseDocuments, !dontAsk);
        if (answer == 0) {
            BringTablesInLine();
            return ApplyResult::kNewDocument;
        }
        if (answer != 1) return ApplyResult::kStayOpen;
    }
    BringTablesInLine();

    model::ScoreEngine engine(m_doc->scoreHeader(), nullptr);
    if (!m_doc->BeginScoreEdit(&engine)) return ApplyResult::kBracketRefused;
    store::ScoreContext& ctx = *engine.GetContext();
    engine.SelectPackedPosition(m_position, store::kEditRow);
    if (model::StaffSizeTable(ctx.staffSizes()).Differs(m_sizes.table()) ||
        std::memcmp(ctx.staffSizes().data(), m_sizes.bytes.data(), m_sizes.bytes.size()) != 0)
        std::memcpy(ctx.staffSizes().data(), m_sizes.bytes.data(), m_sizes.bytes.size());
    // The size and part tables go in regardless of the aspects, because the layout entries written
    // below refer to them by index.
    std::memcpy(ctx.partTable().data(), m_parts.bytes.data(), m_parts.bytes.size());

    // The part's staves: what the aspects write, the rest as it was.
    const model::PartStaffArea target(store::CurrentScorePartBlock(ctx, store::kEditRow).staffArea());
    // The whole area is overwritten and the aspects not ticked are then put back from this
    // snapshot, so it must be taken before the copy.
    model::PartStaffAreaBytes old;
    std::memcpy(old.bytes.data(), target.data(), old.bytes.size());
    std::memcpy(target.data(), m_area.bytes.data(), old.bytes.size());
    // Only these scopes change the spacing of the part's staves. For the others the part keeps its
    // old spacing and just the systems in scope take the new one.
    const bool wholePart = m_applyTo == apply_to::kAll || m_applyTo == apply_to::kSuperSystem;
    for (int s = 0; s < target.layout().size() && s < old.area().layout().size(); ++s) {
        if (!m_aspects.names)
            std::memcpy(target.staffName(s).data(), old.area().staffName(s).data(), store::StaffNameEntryRef::kSize);
        if (!m_aspects.voices) {
            copyVoices(target.layout().entry(s), old.area().layout().entry(s));
            for (int v = 0; v < 4; ++v)
                std::memcpy(target.voiceSettings(s, v).data(), old.area().voiceSettings(s, v).data(), store::VoiceSettingsRef::kSize);
        }
        if (!(m_aspects.spacing && wholePart)) copySpacing(target.layout().entry(s), old.area().layout().entry(s));
    }

    struct Shown {
        int system;
        StaffSet staves;
    };
    std::vector<Shown> newlyShown;
    std::vector<int> staffMap;
    const std::vector<int> scope = ScopeSystems(m_systemCount);
    // With kSuperSystem the work ends at the part's staves; the systems' own tables are not
    // visited.
    if ((m_aspects.visibility || m_aspects.voices || m_aspects.spacing) && m_applyTo != apply_to::kSuperSystem) {
        const model::StaffLayoutTable wanted = m_system.table();
        int number = 0;
        engine.ReleaseCursorToLevel(store::kEditRow, store::kLevelScorePart);
        while (engine.SelectRowPage(store::kEditRow, store::kSelectNext)) {
            while (engine.SelectRowSystem(store::kEditRow, store::kSelectNext)) {
                // The number moves on here, for systems outside the scope too, so further down the
                // current system is number - 1.
                const bool inScope = std::find(scope.begin(), scope.end(), number++) != scope.end();
                if (!inScope) continue;
                const store::StaffLayoutRef own = store::LevelStaffLayout(ctx, store::kEditRow);
                const bool hasOwn = own && own.setMark() != 0;
                if (m_aspects.visibility) {
                    // Staves the system did not show before need opening signatures afterwards.
                    const StaffSet before = refsOf(engine.GetRowStaffLayout(store::kEditRow));
                    // Noted before the layout is replaced, while the system still tells which
                    // staves it showed.
                    newlyShown.push_back({number - 1, refsOf(wanted) & ~before});
                    model::StaffLayoutTableBytes copy;
                    std::memcpy(copy.bytes.data(), wanted.data(), copy.bytes.size());
                    engine.SetSystemStaffLayout(copy.table(), store::kLevelSystem);
                } else if (hasOwn) {
                    const model::StaffLayoutTable t(own);
                    for (int i = 0; i < t.size(); ++i) {
                        // Entries are matched by reference, since this system may show other
                        // staves than the edited one. A staff the edited system hides takes its
                        // values from the part's layout.
                        const int at = findByRef(wanted, t.entry(i).partStaffRef());
                        const store::StaffLayoutEntryRef from =
                            at >= 0 ? wanted.entry(at) : m_area.area().layout().entry(std::min<int>(t.entry(i).partStaffRef(), kMaxStaves - 1));
                        if (m_aspects.voices) copyVoices(t.entry(i), from);
                        if (m_aspects.spacing) copySpacing(t.entry(i), from);
                    }
                }
                engine.ReleaseCursorToLevel(store::kEditRow, store::kLevelSystem);
            }
        }
    }
    // With "All" every system now shows the ticked staves only: the others leave the part.
    if (m_aspects.visibility && m_applyTo == apply_to::kAll) {
        // The walk above moved the edit row, and the removal works on the score part this row
        // stands in.
        engine.SelectPackedPosition(m_position, store::kEditRow);
        staffMap = RemoveUnshownPartStaves(engine, target);
    }
    // The sets were gathered with the old references. With a map of 0, -1, 1, 2 the set of staves
    // 0 and 2 becomes 0 and 1; an empty map means that nothing was renumbered.
    const auto mapped = [&](StaffSet set) {
        if (staffMap.empty()) return set;
        StaffSet out;
        for (int r = 0; r < kMaxStaves; ++r)
            if (set.test(std::size_t(r)) && staffMap[std::size_t(r)] >= 0) out.set(std::size_t(staffMap[std::size_t(r)]));
        return out;
    };
    engine.SelectPackedPosition(m_position, store::kEditRow);
    model::NormalizeStaffGrouping(target.layout());
    engine.ApplyPartGroupingToSystems(store::kEditRow);
    // Synchronisation stays off through the commit and the repairs. The earlier state is
    // remembered so that both the failure path and the normal one can restore it.
    const int midiWasOn = store::EnableMidiSync(0);
    if (!m_doc->EndScoreEdit(&engine, 1, nullptr)) {
        if (midiWasOn) store::EnableMidiSync(1);
        return ApplyResult::kBracketRefused;
    }

    // The repairs of the new version: signatures for the staves just shown, arpeggios and
    // cross-staff notes of the systems whose staves changed, bar lines of the scope, glissando
    // links, and the score's MIDI.
    model::ScoreModel& m = *m_doc->scoreModel();
    // From here on the document's own model is used; ctx belonged to the engine whose edit has
    // just ended.
    store::ScoreContext& now = *m.GetContext();
    m.SelectPackedPosition(m_position, store::kEditRow);
    if (m_aspects.visibility && m_applyTo != apply_to::kSuperSystem) {
        // m_system still holds the references from before the removal, so it needs the map as
        // well.
        const StaffSet shown = mapped(refsOf(m_system.table()));
        for (const Shown& s : newlyShown) {
            if (!selectPartSystem(m, s.system)) continue;
            // The staves get their signatures before the cross-staff notes are counted and the
            // arpeggios linked.
            AddSignaturesToShownStaves(m, shown.to_ullong(), mapped(s.staves).to_ullong());
            store::CountCrossStaffNotes(now, store::kEditRow);
            model::LinkSystemArpeggios(&m, store::kEditRow);
        }
    }
    if ((m_aspects.visibility || m_aspects.spacing) && m_applyTo != apply_to::kSuperSystem) {
        m.SelectPackedPosition(m_position, store::kEditRow);
        m.ReleaseCursorToLevel(store::kEditRow, store::kLevelSystem);
        // With kSystem the bar lines are checked and laid out again in this system only, otherwise
        // in the whole score part.
        store::storeHooks().CheckBarLines(now, m_applyTo == apply_to::kSystem ? store::kLevelSystem : store::kLevelScorePart, true);
        model::RelayoutAllBarlines(m, m_applyTo == apply_to::kSystem ? store::kLevelSystem : store::kLevelScorePart);
    }
    // Staves shown again or respaced keep one time signature across each system (with "System"
    // also their part staff's key), as an undo step of its own. A part without time signatures,
    // or whose staves already agree, is left alone: unifying would only rewrite them.
    if ((m_aspects.visibility || m_aspects.spacing) && m_applyTo != apply_to::kSuperSystem) {
        m.SelectPackedPosition(m_position, store::kEditRow);
        const SignaturesToUnify unify = signaturesToUnify(m);
        // Keys are unified only for a single system; differing keys found under a wider scope are
        // left alone.
        const bool keys = unify.keys && m_applyTo == apply_to::kSystem;
        m.SelectPackedPosition(m_position, store::kEditRow);
        if ((unify.times || keys) && m.BeginUndoStep(store::kLevelScorePart)) {
            int changes = 0;
            if (unify.times) changes += model::UnifyTimeSignatures(m, 0);
            if (keys) changes += model::UnifyKeySignatures(m, 1);
            // The step is closed with 1 only if something was really changed.
            m.EndUndoStep(changes > 0 ? 1 : 0);
            m.SelectPackedPosition(m_position, store::kEditRow);
        }
    }
    m.SelectPackedPosition(m_position, store::kEditRow);
    m.RelinkGlissandos(store::kLevelScorePart);
    // Switched back on only after the repairs, and before the score's MIDI is created from the
    // finished state.
    if (midiWasOn) store::EnableMidiSync(1);
    store::storeHooks().CreateMidiOfScore(now, store::kEditRow, kMidiProgressText);
    m.SelectPackedPosition(m_position, store::kEditRow);
    // Voices the user chose not to keep lose their notes over the scope, as an undo step of its own.
    if (m_aspects.visibility && m_applyTo != apply_to::kSuperSystem) {
        // The masks are indexed by the new references and m_voiceKept by the old ones. With staff
        // 2 moved to 1, its choices go into masks[1]; a removed staff maps to -1 and is skipped.
        std::vector<store::VoiceMask> masks(kMaxStaves, store::VoiceMask{});
        bool any = false;
        for (int s = 0; s < kMaxStaves; ++s) {
            const int to = staffMap.empty() ? s : staffMap[std::size_t(s)];
            for (int v = 0; v < 4 && to >= 0; ++v)
                if (!m_voiceKept[std::size_t(s)][std::size_t(v)]) any = true, masks[std::size_t(to)][std::size_t(v)] = 1;
        }
        if (any && m.BeginUndoStep(store::kLevelScorePart)) {
            // Apart from kAll the scope value itself is passed as the level, so the apply_to
            // constants have to agree with the store's level numbers.
            store::DeleteVoices(*m.GetContext(), m_applyTo == apply_to::kAll ? store::kLevelScorePart : m_applyTo, masks);
            m.EndUndoStep(1);
            m_doc->setModifiedFlag(true);
            m.SelectPackedPosition(m_position, store::kEditRow);
        }
    }
    const std::vector<std::array<bool, 4>> kept = m_voiceKept;
    // Reads back what the score now holds and clears the changed flags, so the next edits start
    // from the applied state.
    Load();
    m_voiceKept = kept;
    Refresh();
    return ApplyResult::kApplied;
}

}  // namespace dialogs
