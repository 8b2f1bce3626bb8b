/*
 * Keeps the playing settings of the four voices on each staff, the staff names, and the context's
 * solo pair, port values and channel use counts. The instrument, transposition, volume, pan and
 * mute setters find a score part through a cursor row, turn the voice argument into a range,
 * change it and copy the result to the voices on the same port and channel. The use counts must
 * agree with the voices' channel locks, so code that moves, locks or unlocks a voice has to adjust
 * both together. AssignMidiChannels takes pairs from NextFreeMidiChannel and stores them through
 * SetVoicePortChannel.
 */
#include "store/voice_tables.h"

#include <algorithm>
#include <cstring>

#include "store/score_cursor.h"
#include "store/score_tree.h"
#include "store/store_hooks.h"

namespace store {
namespace {

constexpr int kVoices = 4;
constexpr int kPorts = ScoreContext::kPorts;
constexpr int kChannels = ScoreContext::kChannels;

bool isValidPair(int port, int channel) { return port >= 0 && port < kPorts && channel >= 0 && channel < kChannels; }
bool hasPair(VoiceSettingsRef v) { return isValidPair(v.port(), v.channel()); }
bool samePair(VoiceSettingsRef a, VoiceSettingsRef b) { return a.port() == b.port() && a.channel() == b.channel(); }
bool isVoiceArg(int voice) { return (voice >= 0 && voice < kVoices) || voice == kAllVoices; }

// The score part a row names, when the staff and voice arguments are good for it.
ScorePartBlockRef partFor(ScoreContext& ctx, int row, int staff, int voice) {
    // The row is checked before it reaches the cursor. The null view returned for a bad argument
    // is what makes the callers answer 0 without changing anything.
    if (row < 0 || row >= kRowCount || !isVoiceArg(voice)) return {};
    ScorePartBlockRef part = CurrentScorePartBlock(ctx, row);
    // A staff must lie within the part's own layout as well as the table: with a layout of two
    // staves, staff 2 is refused although its record exists.
    if (!part || staff < 0 || staff >= kMaxStaves || staff >= part.staffLayout().count()) return {};
    return part;
}

// The voices a voice argument stands for (see the header).
struct VoiceRange {
    int first = 0;
    int last = 0;
};
VoiceRange voiceRange(ScorePartStaffAreaRef area, int staff, int voice) {
    if (voice != kAllVoices) return {voice, voice};
    // Counts the voices from 0 upwards that have a valid pair, stopping at the first without one.
    // With pairs on voices 0, 1 and 3 the run is 2, so the range is 0 to 1 and voice 3 stays out.
    int run = 0;
    while (run < kVoices && hasPair(area.voiceSettings(staff, run))) ++run;
    // With no pair, or one on voice 0 alone, there is no group to follow and all four voices are
    // taken.
    return run <= 1 ? VoiceRange{0, kVoices - 1} : VoiceRange{0, run - 1};
}

// Copies one voice's settings over another's, keeping the target's channel lock: the use
// counts count locked voices, and a lock is set for one voice only.
void copySettingsKeepingLock(VoiceSettingsRef to, VoiceSettingsRef from) {
    if (to.data() == from.data()) return;
    // The copy below overwrites the whole record, lock included, so the target's lock has to be
    // saved first and put back after it.
    const std::uint8_t lock = to.channelLock();
    std::memmove(to.data(), from.data(), VoiceSettingsRef::kSize);
    to.setChannelLock(lock);
}

// The source needs a valid pair, which callers check with hasPair; without that, voices that
// merely share the unassigned values would count as being on one pair. All kMaxStaves staves are
// searched, not just those in the layout.
void propagateInArea(ScorePartStaffAreaRef area, VoiceSettingsRef source) {
    for (int s = 0; s < kMaxStaves; ++s)
        for (int v = 0; v < kVoices; ++v) {
            VoiceSettingsRef other = area.voiceSettings(s, v);
            if (other.data() != source.data() && samePair(other, source)) copySettingsKeepingLock(other, source);
        }
}

// Voices on one pair play on one MIDI channel: the changed voice's settings go to every voice
// on its pair, in its own score part alone when the score has one, else in all of them.
void propagate(ScoreContext& ctx, ScorePartBlockRef own, VoiceSettingsRef source) {
    // Voices without a valid pair share no channel, so nothing is copied from them.
    if (!hasPair(source)) return;
    if (ScorePartCount(ctx, 0) <= 1) {
        propagateInArea(own.staffArea(), source);
        return;
    }
    forEachScorePart(ctx, [&](ScorePartBlockRef part, int) { propagateInArea(part.staffArea(), source); });
}

void propagateRange(ScoreContext& ctx, ScorePartBlockRef part, int staff, VoiceRange range) {
    // Goes upwards, so when two voices of the range share a pair, the lower one is copied over the
    // higher first and its settings end up on both.
    for (int v = range.first; v <= range.last; ++v) propagate(ctx, part, part.voiceSettings(staff, v));
}

// A voice that comes onto a pair takes the settings of the first voice already on it.
void adoptPairSettings(ScoreContext& ctx, ScorePartBlockRef own, VoiceSettingsRef voice) {
    auto findIn = [&](ScorePartStaffAreaRef area) {
        for (int s = 0; s < kMaxStaves; ++s)
            for (int v = 0; v < kVoices; ++v) {
                VoiceSettingsRef other = area.voiceSettings(s, v);
                // The voice already carries the new pair when this runs, so it has to be left out
                // by address or it could find itself and adopt nothing.
                if (other.data() != voice.data() && samePair(other, voice)) {
                    copySettingsKeepingLock(voice, other);
                    return true;
                }
            }
        return false;
    };
    if (ScorePartCount(ctx, 0) <= 1) {
        findIn(own.staffArea());
        return;
    }
    // The walk over the score parts goes on after a match; the flag keeps later parts from
    // replacing the settings taken from the first one.
    bool found = false;
    forEachScorePart(ctx, [&](ScorePartBlockRef part, int) {
        if (!found) found = findIn(part.staffArea());
    });
}

// Indexes the table without a check, so the pair must have passed isValidPair or hasPair before.
std::uint8_t& useCount(ScoreContext& ctx, int port, int channel) {
    return ctx.channelUseCounts[port][channel];
}
void lockPair(ScoreContext& ctx, int port, int channel) {
    std::uint8_t& n = useCount(ctx, port, channel);
    // Stops at 255: one more would wrap the byte to 0, and a pair with locked voices would look
    // free to NextFreeMidiChannel.
    if (n < 255) ++n;
}
void unlockPair(ScoreContext& ctx, int port, int channel) {
    std::uint8_t& n = useCount(ctx, port, channel);
    // Stops at 0, since wrapping to 255 would keep the pair out of the channel rotation.
    if (n > 0) --n;
}

bool soloIsSet(const ScoreContext& ctx) { return ctx.soloPort != kUnassigned || ctx.soloChannel != kUnassigned; }
bool onSoloPair(const ScoreContext& ctx, VoiceSettingsRef v) {
    // hasPair comes first, so a voice with a pair out of range is not on the solo pair even when
    // its bytes equal the solo fields.
    return hasPair(v) && v.port() == ctx.soloPort && v.channel() == ctx.soloChannel;
}

// A voice back to the defaults; its pair's use count drops when it was locked.
void resetVoice(ScoreContext& ctx, VoiceSettingsRef v) {
    // Has to run before the port and channel are overwritten, because the old pair tells which
    // count to lower. A voice without a lock was never counted and lowers nothing.
    if (v.channelLock() && hasPair(v)) unlockPair(ctx, v.port(), v.channel());
    v.setPort(kUnassigned);
    v.setChannel(kUnassigned);
    v.setChannelLock(0);
    v.setUsePartInstrument(1);
    v.setProgram(0);
    v.setMute(0);
    v.setVolume(100);
    v.setPan(0);
    v.setUsePartTransposition(1);
    v.setTransposition(0);
}

void resetPartVoices(ScoreContext& ctx, ScorePartBlockRef part) {
    // Only a part with flag bit 0x08 and exactly two staves in its layout gets the spread: staff 0
    // is panned to 30 and staff 1 to -30.
    const bool spread = (part.flags() & 0x08) && part.staffLayout().count() == 2;
    for (int s = 0; s < kMaxStaves; ++s)
        for (int v = 0; v < kVoices; ++v) {
            VoiceSettingsRef voice = part.voiceSettings(s, v);
            resetVoice(ctx, voice);
            // Comes after resetVoice, which sets the pan to 0.
            if (spread) voice.setPan(std::int8_t(s % 2 ? -30 : 30));
        }
}

void resetPortValues(ScoreContext& ctx) {
    // 80 is also what GetPortValue answers for a port out of range.
    std::fill(std::begin(ctx.portValues), std::end(ctx.portValues), std::uint8_t(80));
    ctx.portFlag = 0;
}

// The PartEntry a voice uses for its part instrument and transposition, or a null view.
PartEntryRef partEntryOf(ScorePartStaffAreaRef area, PartTableRef parts, int staff, int voice) {
    const int index = area.staffLayout().entry(staff).voicePart(voice);
    // The index comes from stored data and may lie past the table, so it is held against both the
    // count and the table's capacity. With three entries, index 3 gives a null view, which readers
    // turn into 0.
    return parts && index < std::min<int>(parts.count(), PartTableRef::kMaxEntries) ? parts.entry(index) : PartEntryRef();
}

int effectiveTransposition(ScorePartStaffAreaRef area, PartTableRef parts, int staff, int voice) {
    VoiceSettingsRef v = area.voiceSettings(staff, voice);
    // The voice's own value counts only when its part flag is off; otherwise the PartEntry
    // decides, and 0 stands in when there is none.
    if (!v.usePartTransposition()) return v.transposition();
    PartEntryRef entry = partEntryOf(area, parts, staff, voice);
    return entry ? entry.transposition() : 0;
}

bool readView(ScoreContext& ctx, ScorePartBlockRef part, int staff, int voice, VoiceSettingsView& out) {
    // Callers pass the result of partFor, so this one test covers bad row, staff and voice
    // arguments. kAllVoices must be turned into a real voice before the call, as it is used as an
    // index here.
    if (!part) return false;
    VoiceSettingsRef v = part.voiceSettings(staff, voice);
    out.port = v.port();
    out.channel = v.channel();
    out.program = VoiceInstrument(part.staffArea(), ctx.partTable(), staff, voice);
    // A voice is silent through its own mute or because a solo is set on another pair. With a solo
    // on port 0, channel 3, an unmuted voice on port 0, channel 4 is silenced.
    out.silenced = v.mute() || (soloIsSet(ctx) && !onSoloPair(ctx, v));
    // A muted voice on the solo pair is reported as silenced and not as soloed.
    out.soloed = onSoloPair(ctx, v) && !out.silenced;
    out.volume = v.volume();
    out.pan = v.pan();
    out.transposition = effectiveTransposition(part.staffArea(), ctx.partTable(), staff, voice);
    return true;
}

// Port and channel are left out on purpose of the comparison: two voices on different channels are
// alike when everything else in the view matches.
bool soundAlike(const VoiceSettingsView& a, const VoiceSettingsView& b) {
    return a.program == b.program && a.silenced == b.silenced && a.soloed == b.soloed && a.volume == b.volume &&
           a.pan == b.pan && a.transposition == b.transposition;
}

// A setter over the voice range, propagating each voice it changed.
template <class Change>
int changeVoices(ScoreContext& ctx, int row, int staff, int voice, Change&& change) {
    ScorePartBlockRef part = partFor(ctx, row, staff, voice);
    if (!part) return 0;
    // The range is worked out once, changed as a whole, and then propagated voice by voice. The
    // callbacks may clear the solo but must not change a pair, since propagation looks for voices
    // by the pair.
    const VoiceRange range = voiceRange(part.staffArea(), staff, voice);
    for (int v = range.first; v <= range.last; ++v) change(part.voiceSettings(staff, v));
    propagateRange(ctx, part, staff, range);
    return 1;
}

StaffLayoutRef systemLayout(ScorePartBlockRef part, SystemBlockRef system) {
    StaffLayoutRef own = system.staffLayout();
    // A system whose layout carries a set mark uses that layout; the others fall back to the
    // layout of their score part.
    return own.setMark() != 0 ? own : part.staffLayout();
}

void markUsedVoices(ScorePartBlockRef part, SystemBlockRef system, UsedVoiceTable& out) {
    StaffLayoutRef layout = systemLayout(part, system);
    // The stored count is clamped so that it cannot lead past the layout entries and staff
    // handles.
    for (int s = 0; s < std::clamp<int>(system.staffCount(), 0, kMaxStaves); ++s) {
        // The table is indexed by the staff number within the part, not by the position in the
        // system: if position 0 shows part staff 2, its voices are marked in out[2].
        const int ref = layout.entry(s).partStaffRef();
        if (ref >= kMaxStaves) continue;
        // The staff block stays locked for one pass of the loop, which covers the reads through
        // its view. A staff that cannot be locked adds no marks.
        platform::BlockLock staff(system.staffHandle(s));
        if (!staff) continue;
        StaffBlockRef b(staff.data());
        // Marks are only set here, not cleared, so the marks of several systems add up. The caller
        // has to start with an empty table.
        for (int v = 0; v < kVoices; ++v)
            if (b.stemsOfVoice(v) != 0) out[std::size_t(ref)][std::size_t(v)] = 1;
    }
}

void markUsedVoicesOfPart(ScorePartBlockRef part, UsedVoiceTable& out) {
    forEachSystemOf(part, [&](SystemBlockRef system, int, int) { markUsedVoices(part, system, out); });
}

int stepCount() { return kPorts * kChannels * 4; }  // more steps than the rotation has states

}  // namespace

// --- staff names ---

int LookupStaffNames(StaffNameEntryRef entry, PartTableRef parts, const char** name, const char** abbreviation) {
    // On a 0 answer the caller's pointers are left as they were, so they must not be read without
    // checking the result.
    if (!entry || !parts) return 0;
    const int ref = entry.partEntry();
    // -1 means the staff carries its own text; any other valid value is an index into the part
    // table.
    if (ref == -1) {
        if (name) *name = entry.name();
        if (abbreviation) *abbreviation = entry.abbreviation();
        return 1;
    }
    if (ref < 0 || ref >= std::min<int>(parts.count(), PartTableRef::kMaxEntries)) return 0;
    // This points into the PartEntry field, which may lack its NUL, so the caller must limit its
    // reading to kLongNameSize, and to kShortNameSize for the abbreviation.
    if (name) *name = parts.entry(ref).longName();
    if (abbreviation) *abbreviation = parts.entry(ref).shortName();
    return 1;
}

int StoreStaffNames(StaffNameEntryRef entry, PartTableRef parts, const char* name, const char* abbreviation) {
    if (!entry || !parts) return 0;
    // When only one of the two names is given and the staff still follows a part, the part's names
    // are copied over first, so the name not given keeps its present text. For a part with
    // "Violin" and "Vl.", storing the name "Solo" alone leaves "Solo" and "Vl.".
    if (entry.partEntry() != -1 && (!name || !abbreviation)) {
        const char* partName = nullptr;
        const char* partAbbreviation = nullptr;
        // Fails before anything is written, so a staff with a bad part index keeps its entry
        // unchanged.
        if (!LookupStaffNames(entry, parts, &partName, &partAbbreviation)) return 0;
        // The PartEntry's fields are shorter than the staff's and may lack their NUL.
        char longText[PartEntryRef::kLongNameSize + 1] = {};
        char shortText[PartEntryRef::kShortNameSize + 1] = {};
        std::memcpy(longText, partName, PartEntryRef::kLongNameSize);
        std::memcpy(shortText, partAbbreviation, PartEntryRef::kShortNameSize);
        entry.setName(longText);
        entry.setAbbreviation(shortText);
    }
    // From here on LookupStaffNames reads the staff's own text. A null name or abbreviation leaves
    // that text as it stands.
    entry.setPartEntry(-1);
    if (name) entry.setName(name);
    if (abbreviation) entry.setAbbreviation(abbreviation);
    return 1;
}

int SetStaffPartIn(StaffNameEntryRef entry, PartTableRef parts, int partEntry) {
    // Negative values are refused, so -1 cannot be set this way; a staff returns to its own text
    // through StoreStaffNames.
    if (!entry || !parts || partEntry < 0 || partEntry >= std::min<int>(parts.count(), PartTableRef::kMaxEntries))
        return 0;
    entry.setPartEntry(std::int16_t(partEntry));
    entry.setName(nullptr);
    entry.setAbbreviation(nullptr);
    return 1;
}

namespace {
StaffNameEntryRef staffNameFor(ScoreContext& ctx, int row, int staff) {
    // Unlike partFor this accepts staves beyond the layout's count, up to kMaxStaves, so the name
    // of a staff not yet in the layout can be read and set.
    if (row < 0 || row >= kRowCount || staff < 0 || staff >= kMaxStaves) return {};
    ScorePartBlockRef part = CurrentScorePartBlock(ctx, row);
    return part ? part.staffName(staff) : StaffNameEntryRef();
}
}  // namespace

int GetStaffNames(ScoreContext& ctx, int row, int staff, const char** name, const char** abbreviation) {
    return LookupStaffNames(staffNameFor(ctx, row, staff), ctx.partTable(), name, abbreviation);
}

int SetStaffNames(ScoreContext& ctx, int row, int staff, const char* name, const char* abbreviation) {
    return StoreStaffNames(staffNameFor(ctx, row, staff), ctx.partTable(), name, abbreviation);
}

int SetStaffPart(ScoreContext& ctx, int row, int staff, int partEntry) {
    return SetStaffPartIn(staffNameFor(ctx, row, staff), ctx.partTable(), partEntry);
}

int ClampPartReferences(ScoreContext& ctx) {
    const int n = std::min<int>(ctx.partTable().count(), PartTableRef::kMaxEntries);
    // An empty table leaves no valid index to map to, and the remainders below would divide by
    // zero.
    if (n <= 0) return 0;
    auto clampLayout = [n](StaffLayoutRef layout) {
        for (int e = 0; e < StaffLayoutRef::kMaxEntries; ++e)
            for (int v = 0; v < kVoices; ++v) {
                const int part = layout.entry(e).voicePart(v);
                // Indexes past the table wrap round instead of all landing on the last entry: with
                // three parts, 4 becomes 1 and 5 becomes 2.
                if (part >= n) layout.entry(e).setVoicePart(v, std::uint8_t(part % n));
            }
    };
    forEachScorePart(ctx, [&](ScorePartBlockRef part, int) {
        for (int s = 0; s < kMaxStaves; ++s) {
            StaffNameEntryRef entry = part.staffName(s);
            // -1 is kept because it is the mark for a staff's own text and not an index.
            if (entry.partEntry() != -1 && entry.partEntry() >= n) entry.setPartEntry(std::int16_t(entry.partEntry() % n));
        }
        clampLayout(part.staffLayout());
        // The layout of each system is corrected whether or not its set mark makes it count at the
        // moment.
        forEachSystemOf(part, [&](SystemBlockRef system, int, int) { clampLayout(system.staffLayout()); });
    });
    return 1;
}

// --- voice settings ---

int SetVoicePortChannel(ScoreContext& ctx, int row, int staff, int voice, int portOrDevice, int channel,
                        int isPort) {
    ScorePartBlockRef part = partFor(ctx, row, staff, voice);
    if (!part) return 0;
    const int port = isPort ? portOrDevice : storeHooks().PortOfOutputDevice(portOrDevice);
    // Values up to 255 fit the stored bytes and are accepted even when they form no valid pair.
    // Such a voice is stored without a use count and adopts no settings.
    if (port < 0 || port > 255 || channel < 0 || channel > 255) return 0;
    // Taken before the loop, because the range depends on which voices have pairs and the loop
    // changes them.
    const VoiceRange range = voiceRange(part.staffArea(), staff, voice);
    for (int v = range.first; v <= range.last; ++v) {
        VoiceSettingsRef vs = part.voiceSettings(staff, v);
        // A voice already on the pair is left alone, so setting the same pair again neither clears
        // the solo nor replaces its settings.
        if (vs.port() == port && vs.channel() == channel) continue;
        // The old pair is given up while the voice still names it. For a locked voice that moves
        // from channel 3 to channel 5 of one port, the count of 3 drops by one here and that of 5
        // rises by one below.
        if (hasPair(vs) && vs.channelLock()) unlockPair(ctx, vs.port(), vs.channel());
        // The solo belongs to the pair the voice is leaving, so it ends instead of staying behind
        // without this voice.
        if (onSoloPair(ctx, vs)) ClearSolo(ctx);
        vs.setPort(std::uint8_t(port));
        vs.setChannel(std::uint8_t(channel));
        if (hasPair(vs)) {
            if (vs.channelLock()) lockPair(ctx, port, channel);
            // Must follow the new port and channel, as the search compares pairs. If several
            // voices of the range move to one pair, the later ones find the earlier ones there.
            adoptPairSettings(ctx, part, vs);
        }
    }
    return 1;
}

int SetVoiceChannelLock(ScoreContext& ctx, int row, int staff, int voice, int lock) {
    ScorePartBlockRef part = partFor(ctx, row, staff, voice);
    if (!part) return 0;
    const std::uint8_t value = lock ? 1 : 0;
    const VoiceRange range = voiceRange(part.staffArea(), staff, voice);
    for (int v = range.first; v <= range.last; ++v) {
        VoiceSettingsRef vs = part.voiceSettings(staff, v);
        // Locking a locked voice again would count it twice, and one unlock would then not bring
        // the count back.
        if (vs.channelLock() == value) continue;
        vs.setChannelLock(value);
        // A lock on a voice without a pair is kept but not counted; SetVoicePortChannel counts it
        // once the voice gets a pair.
        if (!hasPair(vs)) continue;
        if (value) lockPair(ctx, vs.port(), vs.channel());
        else unlockPair(ctx, vs.port(), vs.channel());
    }
    return 1;
}

int SetVoiceInstrument(ScoreContext& ctx, int row, int staff, int voice, int program) {
    return changeVoices(ctx, row, staff, voice, [&](VoiceSettingsRef v) {
        // The part flag has to go off, or VoiceInstrument would still answer the part's program.
        v.setUsePartInstrument(0);
        v.setProgram(std::uint8_t(program));
    });
}

int SetVoiceTransposition(ScoreContext& ctx, int row, int staff, int voice, int semitones) {
    return changeVoices(ctx, row, staff, voice, [&](VoiceSettingsRef v) {
        v.setUsePartTransposition(0);
        v.setTransposition(std::int8_t(semitones));
    });
}

int SetVoiceVolume(ScoreContext& ctx, int row, int staff, int voice, int volume) {
    // The value goes into one byte unchecked, so callers have to keep it within 0 to 255.
    return changeVoices(ctx, row, staff, voice, [&](VoiceSettingsRef v) { v.setVolume(std::uint8_t(volume)); });
}

int SetVoicePan(ScoreContext& ctx, int row, int staff, int voice, int pan) {
    return changeVoices(ctx, row, staff, voice, [&](VoiceSettingsRef v) { v.setPan(std::int8_t(pan)); });
}

int SetVoiceMute(ScoreContext& ctx, int row, int staff, int voice, int mute) {
    return changeVoices(ctx, row, staff, voice, [&](VoiceSettingsRef v) {
        v.setMute(mute ? 1 : 0);
        // A solo on a muted pair would leave every voice silent: this pair by its mute, the others
        // by the solo.
        if (mute && onSoloPair(ctx, v)) ClearSolo(ctx);
    });
}

int SetVoiceSolo(ScoreContext& ctx, int row, int staff, int voice, int flag) {
    ScorePartBlockRef own = partFor(ctx, row, staff, voice);
    if (!own) return 0;
    if (!flag) return ClearSolo(ctx);
    if (voice == kAllVoices) {
        // Soloing a whole staff works through mute flags, not a solo pair, because its voices may
        // lie on several pairs. The staff's own mute flags stay as they are.
        ClearSolo(ctx);
        forEachScorePart(ctx, [&](ScorePartBlockRef part, int) {
            for (int s = 0; s < kMaxStaves; ++s) {
                // Compares the part as well as the staff number, so the staff with the same number
                // in another score part is muted too.
                if (part.data() == own.data() && s == staff) continue;
                for (int v = 0; v < kVoices; ++v) part.voiceSettings(s, v).setMute(1);
            }
        });
        return 1;
    }
    VoiceSettingsRef vs = own.voiceSettings(staff, voice);
    // The pair must be set before the walk below, which finds its voices with onSoloPair.
    if (!hasPair(vs) || !SetSoloPair(ctx, vs.port(), vs.channel())) return 0;
    forEachScorePart(ctx, [&](ScorePartBlockRef part, int) {
        for (int s = 0; s < kMaxStaves; ++s)
            for (int v = 0; v < kVoices; ++v) {
                VoiceSettingsRef other = part.voiceSettings(s, v);
                // A mute outweighs the solo in readView and IsVoiceSilenced, so it is lifted from
                // every voice on the pair.
                if (other.mute() && onSoloPair(ctx, other)) other.setMute(0);
            }
    });
    return 1;
}

int SetStaffPan(ScoreContext& ctx, int row, int staff, int pan) {
    ScorePartBlockRef part = partFor(ctx, row, staff, 0);
    if (!part) return 0;
    // Sets all four voices, with or without pairs, where kAllVoices could stop at the run that
    // voiceRange finds. Voice 0 above only serves to pass the argument check.
    for (int v = 0; v < kVoices; ++v) part.voiceSettings(staff, v).setPan(std::int8_t(pan));
    propagateRange(ctx, part, staff, {0, kVoices - 1});
    return 1;
}

int SpreadPartPans(ScoreContext& ctx) {
    forEachScorePart(ctx, [&](ScorePartBlockRef part, int) {
        const int staves = part.staffLayout().count();
        // Leaves the callback for this part only; the walk goes on with the next score part.
        if (staves != 2 && staves != 3) return;
        static constexpr std::int8_t kTwo[] = {64, -64};
        static constexpr std::int8_t kThree[] = {0, 64, -64};
        for (int s = 0; s < staves; ++s)
            for (int v = 0; v < kVoices; ++v) part.voiceSettings(s, v).setPan(staves == 2 ? kTwo[s] : kThree[s]);
    });
    return 1;
}

VoiceSettingsRef VoiceSettingsOf(ScoreContext& ctx, int row, int staff, int voice) {
    // kAllVoices names no single record, so the answer is a null view.
    if (voice == kAllVoices) return {};
    ScorePartBlockRef part = partFor(ctx, row, staff, voice);
    return part ? part.voiceSettings(staff, voice) : VoiceSettingsRef();
}

namespace {
bool isAreaArg(ScorePartStaffAreaRef area, int staff, int voice) {
    // The functions on a bare area have no layout check: any staff below kMaxStaves is good.
    // Having no context either, they propagate within this area only.
    return area && staff >= 0 && staff < kMaxStaves && isVoiceArg(voice);
}
}  // namespace

int SetVoiceInstrumentIn(ScorePartStaffAreaRef area, int staff, int voice, int program) {
    if (!isAreaArg(area, staff, voice)) return 0;
    const VoiceRange range = voiceRange(area, staff, voice);
    for (int v = range.first; v <= range.last; ++v) {
        VoiceSettingsRef vs = area.voiceSettings(staff, v);
        vs.setUsePartInstrument(0);
        vs.setProgram(std::uint8_t(program));
        if (hasPair(vs)) propagateInArea(area, vs);
    }
    return 1;
}

int ResetVoiceToPartDefaults(ScorePartStaffAreaRef area, int staff, int voice) {
    if (!isAreaArg(area, staff, voice)) return 0;
    const VoiceRange range = voiceRange(area, staff, voice);
    for (int v = range.first; v <= range.last; ++v) {
        VoiceSettingsRef vs = area.voiceSettings(staff, v);
        // Only the two flags change. The voice's own program and transposition stay stored but no
        // longer count while the flags are on.
        vs.setUsePartInstrument(1);
        vs.setUsePartTransposition(1);
        if (hasPair(vs)) propagateInArea(area, vs);
    }
    return 1;
}

int CopyStaffInstruments(ScorePartStaffAreaRef area, int source, int target) {
    if (!isAreaArg(area, source, 0) || !isAreaArg(area, target, 0)) return 0;
    for (int v = 0; v < kVoices; ++v) {
        VoiceSettingsRef from = area.voiceSettings(source, v);
        VoiceSettingsRef to = area.voiceSettings(target, v);
        // The flag goes along with the program, so a target voice follows its own part entry when
        // the source follows its part. Port, channel and the other settings remain the target's.
        to.setUsePartInstrument(from.usePartInstrument());
        to.setProgram(from.program());
        if (hasPair(to)) propagateInArea(area, to);
    }
    return 1;
}

// --- readers ---

namespace {
VoiceSettingsRef readVoice(ScoreContext& ctx, int row, int staff, int voice) {
    ScorePartBlockRef part = partFor(ctx, row, staff, voice);
    // Readers take voice 0 to speak for all voices.
    return part ? part.voiceSettings(staff, voice == kAllVoices ? 0 : voice) : VoiceSettingsRef();
}
}  // namespace

int GetVoicePortChannel(ScoreContext& ctx, int row, int staff, int voice, int* outputDevice, int* channel) {
    VoiceSettingsRef v = readVoice(ctx, row, staff, voice);
    if (!v) return 0;
    if (outputDevice) *outputDevice = storeHooks().OutputDeviceOfPort(v.port());
    if (channel) *channel = v.channel();
    return 1;
}

int VoiceOutputDevice(ScoreContext& ctx, int row, int staff, int voice) {
    VoiceSettingsRef v = readVoice(ctx, row, staff, voice);
    return v ? storeHooks().OutputDeviceOfPort(v.port()) : 0;
}

int VoiceChannel(ScoreContext& ctx, int row, int staff, int voice) {
    VoiceSettingsRef v = readVoice(ctx, row, staff, voice);
    // 0 is also a real channel, so a caller that must tell it from a failed lookup should use
    // GetVoicePortChannel.
    return v ? v.channel() : 0;
}

int IsVoiceChannelLocked(ScoreContext& ctx, int row, int staff, int voice) {
    VoiceSettingsRef v = readVoice(ctx, row, staff, voice);
    return v && v.channelLock() ? 1 : 0;
}

int VoiceInstrument(ScorePartStaffAreaRef area, PartTableRef parts, int staff, int voice) {
    if (!isAreaArg(area, staff, voice)) return 0;
    if (voice == kAllVoices) voice = 0;
    VoiceSettingsRef v = area.voiceSettings(staff, voice);
    if (!v.usePartInstrument()) return v.program();
    PartEntryRef entry = partEntryOf(area, parts, staff, voice);
    return entry ? entry.program() : 0;
}

int IsDrumChannelVoice(ScorePartStaffAreaRef area, int staff, int voice) {
    if (!isAreaArg(area, staff, voice)) return 0;
    // Only the channel is compared, so the answer is the same on every port.
    return area.voiceSettings(staff, voice == kAllVoices ? 0 : voice).channel() == kDrumChannel ? 1 : 0;
}

int IsVoiceSilenced(ScoreContext& ctx, int row, int staff, int voice) {
    VoiceSettingsRef v = readVoice(ctx, row, staff, voice);
    return v && (v.mute() || (soloIsSet(ctx) && !onSoloPair(ctx, v))) ? 1 : 0;
}

int IsVoiceSoloed(ScoreContext& ctx, int row, int staff, int voice) {
    VoiceSettingsRef v = readVoice(ctx, row, staff, voice);
    // Asks for the pair alone, whereas the soloed field of VoiceSettingsView is also false for a
    // muted voice.
    return v && onSoloPair(ctx, v) ? 1 : 0;
}

int GetVoiceSettingsView(ScoreContext& ctx, int row, int staff, int voice, VoiceSettingsView& out) {
    if (voice == kAllVoices) voice = 0;
    return readView(ctx, partFor(ctx, row, staff, voice), staff, voice, out) ? 1 : 0;
}

int VoicesShareSettings(ScoreContext& ctx, int row, int staff, int voiceA, int voiceB) {
    VoiceSettingsView a, b;
    // 1 is the answer for kAllVoices and, below, for voices that cannot be read, so only 0 says
    // that two voices were compared and differ.
    if (voiceA == kAllVoices || voiceB == kAllVoices) return 1;
    if (!readView(ctx, partFor(ctx, row, staff, voiceA), staff, voiceA, a) ||
        !readView(ctx, partFor(ctx, row, staff, voiceB), staff, voiceB, b))
        return 1;
    return soundAlike(a, b) ? 1 : 0;
}

int StaffVoiceSummary(ScoreContext& ctx, int row, int staff, int* voice) {
    ScorePartBlockRef part = partFor(ctx, row, staff, 0);
    // Stays kAllVoices when no voice or more than one is assigned; only a single assigned voice is
    // named.
    if (voice) *voice = kAllVoices;
    if (!part) return 0;
    int first = -1, assigned = 0, differs = 0;
    VoiceSettingsView firstView;
    for (int v = 0; v < kVoices; ++v) {
        VoiceSettingsRef vs = part.voiceSettings(staff, v);
        // Voices with neither port nor channel are passed over; one that has either of them still
        // counts as assigned.
        if (vs.port() == kUnassigned && vs.channel() == kUnassigned) continue;
        ++assigned;
        VoiceSettingsView view;
        readView(ctx, part, staff, v, view);
        if (first < 0) {
            first = v;
            firstView = view;
        } else if (!soundAlike(view, firstView)) {
            // Each voice is compared with the first assigned one. With voices 0 and 2 assigned at
            // volumes 100 and 90, the answer is 1 and the voice stays kAllVoices.
            differs = 1;
        }
    }
    if (voice && assigned == 1) *voice = first;
    return differs;
}

int UsedVoicesOfSystem(ScoreContext& ctx, int row, int scorePart, int page, int system, UsedVoiceTable& out) {
    out = {};
    // The selections move the row and nothing here puts it back, so a caller that needs its
    // position has to save it. The table is already cleared when one of them fails.
    if (!SelectScorePart(ctx, row, scorePart) || !SelectPage(ctx, row, page) || !SelectSystem(ctx, row, system))
        return 0;
    markUsedVoices(CurrentScorePartBlock(ctx, row), CurrentSystemBlock(ctx, row), out);
    return 1;
}

int UsedVoicesOfScorePart(ScoreContext& ctx, int row, int scorePart, UsedVoiceTable& out) {
    out = {};
    if (!SelectScorePart(ctx, row, scorePart)) return 0;
    markUsedVoicesOfPart(CurrentScorePartBlock(ctx, row), out);
    return 1;
}

// --- tables of the context ---

int ResetScorePartVoices(ScoreContext& ctx, int row) {
    ScorePartBlockRef part = row >= 0 && row < kRowCount ? CurrentScorePartBlock(ctx, row) : ScorePartBlockRef();
    if (!part) return 0;
    resetPartVoices(ctx, part);
    return 1;
}

int ResetAllVoiceChannels(ScoreContext& ctx) {
    // Each locked voice gives back its count through resetVoice, so the counts of pairs held by
    // other locks stay right.
    forEachScorePart(ctx, [&](ScorePartBlockRef part, int) { resetPartVoices(ctx, part); });
    resetPortValues(ctx);
    return 1;
}

int ResetVoiceSettings(ScoreContext& ctx) {
    resetPortValues(ctx);
    forEachScorePart(ctx, [&](ScorePartBlockRef part, int) {
        for (int s = 0; s < kMaxStaves; ++s)
            for (int v = 0; v < kVoices; ++v) {
                VoiceSettingsRef vs = part.voiceSettings(s, v);
                // Pairs and locks are kept, which is why the use counts need no change here.
                vs.setUsePartInstrument(1);
                vs.setProgram(0);
                vs.setMute(0);
                vs.setVolume(100);
                vs.setPan(0);
                vs.setUsePartTransposition(1);
                vs.setTransposition(0);
            }
    });
    return ClearSolo(ctx);
}

int ResetChannelTables(ScoreContext& ctx) {
    ctx.rotationPort = ctx.rotationChannel = 0;
    ctx.rotationDirection = 0;
    // The counts can be zeroed at once only because the walk below also clears the lock of every
    // voice; doing one without the other would break their agreement.
    std::memset(ctx.channelUseCounts, 0, sizeof ctx.channelUseCounts);
    ClearSolo(ctx);
    forEachScorePart(ctx, [&](ScorePartBlockRef part, int) {
        for (int s = 0; s < kMaxStaves; ++s)
            for (int v = 0; v < kVoices; ++v) {
                VoiceSettingsRef vs = part.voiceSettings(s, v);
                vs.setPort(kUnassigned);
                vs.setChannel(kUnassigned);
                vs.setChannelLock(0);
            }
    });
    return 1;
}

int AssignMidiChannels(ScoreContext& ctx) {
    ctx.rotationPort = ctx.rotationChannel = 0;
    // Direction 0 makes NextFreeMidiChannel start afresh from the first position.
    ctx.rotationDirection = 0;
    ClearSolo(ctx);
    // Row 3 walks the score parts; it is put back where it stood.
    CursorPosition saved;
    GetCursorPosition(ctx, kWalkRow, saved);
    for (int i = 0; i < ScorePartCount(ctx, kWalkRow); ++i) {
        if (!SelectScorePart(ctx, kWalkRow, i)) continue;
        ScorePartBlockRef part = CurrentScorePartBlock(ctx, kWalkRow);
        for (int s = 0; s < kMaxStaves; ++s)
            for (int v = 0; v < kVoices; ++v) {
                VoiceSettingsRef vs = part.voiceSettings(s, v);
                // Locked voices and those on the drum channel keep their pairs. What is cleared
                // below is therefore never locked, so no use count has to be lowered.
                if (vs.channelLock() || vs.channel() == kDrumChannel) continue;
                vs.setPort(kUnassigned);
                vs.setChannel(kUnassigned);
            }
        UsedVoiceTable used{};
        // Only voices with stems in some system of the part get a pair, so empty voices do not use
        // up channels.
        markUsedVoicesOfPart(part, used);
        const int staves = std::clamp<int>(part.staffLayout().count(), 0, kMaxStaves);
        for (int s = 0; s < staves; ++s)
            for (int v = 0; v < kVoices; ++v) {
                VoiceSettingsRef vs = part.voiceSettings(s, v);
                // Skips the voices that kept their pair above, besides the unused ones.
                if (!used[std::size_t(s)][std::size_t(v)] || (vs.port() != kUnassigned && vs.channel() != kUnassigned))
                    continue;
                int port = 0, channel = 0;
                NextFreeMidiChannel(ctx, &port, &channel);
                // The walk row stands on this part, so the row names the right voice. The last
                // argument says that the value is a port and needs no translation from a device.
                SetVoicePortChannel(ctx, kWalkRow, s, v, port, channel, 1);
            }
    }
    ResetRowToScore(ctx, kWalkRow);
    SetCursorPosition(ctx, kWalkRow, saved);
    return 1;
}

int NextFreeMidiChannel(ScoreContext& ctx, int* portOut, int* channelOut) {
    // The walk takes its number of ports from a hook, so the pair is checked before it is used as
    // an index. Free means that no locked voice is on it; unlocked voices do not count.
    auto isFree = [&](int p, int c) { return isValidPair(p, c) && useCount(ctx, p, c) == 0; };
    // The rotation fields hold the position to answer now, found by the previous call's look
    // ahead. With nothing locked, the first call answers channel 0 of port 0 and stores channel 1,
    // which the second call answers.
    int port = ctx.rotationPort, channel = ctx.rotationChannel, direction = ctx.rotationDirection;
    bool stepOn = true;
    if (direction == 0) {
        FirstChannelPosition(port, channel, direction);
        if (!isFree(port, channel)) {
            for (int i = 0; i < stepCount(); ++i) {
                StepChannelAndPort(port, channel, direction);
                // The walk turns round at both ends and so comes back to port 0, channel 0;
                // arriving there means a full round without a free pair.
                if (isFree(port, channel) || (port == 0 && channel == 0)) break;
            }
            if (port == 0 && channel == 0) {  // every pair is locked
                direction = 1;
                // Port 0, channel 0 is answered although it is locked, and the search for a next
                // position is left out since it would find none.
                stepOn = false;
            }
        }
    }
    const int answerPort = port, answerChannel = channel;
    for (int i = 0; stepOn && i < stepCount(); ++i) {
        StepChannelAndPort(port, channel, direction);
        // Coming back to the answered pair means that no other is free, so the next call will
        // answer it again. The step bound ends the loop in any case.
        if (isFree(port, channel) || (port == answerPort && channel == answerChannel)) break;
    }
    ctx.rotationPort = std::uint8_t(port);
    ctx.rotationChannel = std::uint8_t(channel);
    ctx.rotationDirection = std::int16_t(direction);
    if (portOut) *portOut = answerPort;
    if (channelOut) *channelOut = answerChannel;
    return 1;
}

int SetSoloPair(ScoreContext& ctx, int port, int channel) {
    // A refused pair leaves the present solo in place.
    if (!isValidPair(port, channel)) return 0;
    ctx.soloPort = std::uint8_t(port);
    ctx.soloChannel = std::uint8_t(channel);
    return 1;
}

int ClearSolo(ScoreContext& ctx) {
    ctx.soloPort = ctx.soloChannel = kUnassigned;
    return 1;
}

int IsSoloPair(ScoreContext& ctx, int port, int channel, int otherwise) {
    // Without a solo the caller's own default is the answer, so 0 always means that it was passed
    // in or that another pair is soloed.
    if (!soloIsSet(ctx)) return otherwise;
    return port == ctx.soloPort && channel == ctx.soloChannel ? 1 : 0;
}

int GetPortValue(const ScoreContext* ctx, int port) {
    return ctx && port >= 0 && port < kPorts ? ctx->portValues[port] : 80;
}

int SetPortValue(ScoreContext& ctx, int port, int value) {
    if (port < 0 || port >= kPorts) return 0;
    ctx.portValues[port] = std::uint8_t(value);
    return 1;
}

// The byte is read as signed: -1 given to SetPortFlag is stored as 255 and comes back as -1.
int GetPortFlag(const ScoreContext* ctx) { return ctx ? std::int8_t(ctx->portFlag) : 0; }

int SetPortFlag(ScoreContext& ctx, int value) {
    ctx.portFlag = std::uint8_t(value);
    return 1;
}

void FirstChannelPosition(int& port, int& channel, int& direction) {
    port = 0;
    channel = 0;
    direction = 1;
}

void StepChannelAndPort(int& port, int& channel, int& direction) {
    if (direction == 0) direction = 1;
    int next = channel + direction;
    // Steps over the drum channel in the direction of travel, so the rotation does not hand it to
    // an ordinary voice.
    if (next == kDrumChannel) next += direction;
    if (next < 0) {
        if (port > 0) {
            --port;
            // Going down past channel 0 continues at the top channel of the port below.
            channel = kChannels - 1;
        } else {
            // Turns upwards at the bottom and goes on with channel 1, because channel 0 was the
            // last position and would otherwise come twice.
            channel = 1;
            direction = 1;
        }
    } else if (next >= kChannels) {
        // The hook is asked at each step, so the turning point follows the number of ports chosen
        // at that time.
        if (port + 1 < storeHooks().ChosenOutputPortCount()) {
            ++port;
            channel = 0;
        } else {
            // The upper turn skips the channel just visited: with 16 channels and one port, 15 is
            // followed by 14 and the walk goes down from there.
            channel = kChannels - 2;
            direction = -1;
        }
    } else {
        channel = next;
    }
}

}  // namespace store
