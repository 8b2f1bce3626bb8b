// The calls the store makes out into subsystems built on top of it: the MIDI linked to a score,
// the chosen MIDI ports, the bar-line and selection upkeep of undo, the document's engine. The
// store reaches them only through this interface, so it builds and runs alone: the installed
// implementation is a null one until the application installs the real one.
#pragma once

#include <cstdint>

namespace store {

struct ScoreHeader;
struct ScoreContext;

// A score-link event for a staff-begin, staff-end or bar-line record of a staff.
struct ScoreLinkEvent {
    bool repeatStart = false;
    bool repeatEnd = false;
    int endingCount = 0;
    int endingBegin = 0;
    int endingEnd = 0;
    int scorePart = 0;
    int page = 0;
    int system = 0;
    int recordOffset = 0;
    int partStaffRef = 0;    // selects the staff's MIDI track
    std::int32_t tick = 0;
    int neighbourLinkId = 0;
    int staffIndex = 0;
};

class StoreHooks {
public:
    virtual ~StoreHooks() = default;
    // Finds or creates the linked MIDI document and the staff's track: true on success.
    virtual bool EnsureStaffMidiTrack(ScoreHeader* header, ScoreContext& ctx, int staffIndex,
                                      int partStaffRef) = 0;
    // Inserts the event into the staff's track and answers its id (kept in the record's bytes
    // 16-17); 0 when the score has no linked MIDI document.
    virtual std::uint16_t InsertScoreLinkEvent(ScoreHeader* header, ScoreContext& ctx,
                                               const ScoreLinkEvent& event) = 0;
    // Rebuilds the measure map of the linked MIDI document; 0 when there is none.
    virtual int RebuildLinkedMeasureMap(ScoreHeader* header, ScoreContext& ctx) = 0;
    // Rebuilds the linked MIDI of one staff of one system, or of the whole score (keeping the
    // row's position; `progressText` is the string shown while a large score is converted).
    virtual int CreateMidiOfStaff(ScoreContext& ctx, int row, int staff, int system, int page,
                                  int scorePart) = 0;
    virtual int CreateMidiOfScore(ScoreContext& ctx, int row, int progressText) = 0;

    // The MIDI updates of single edits. Each has a null body here, so the MIDI side overrides
    // only what it builds. A measure is named by the offset of a record in it on the row's staff
    // (negated for a record that was just removed from there).
    virtual int CreateMidiOfMeasure(ScoreContext&, int /*row*/, int /*recordOffset*/) { return 0; }
    // From a changed clef, key or time signature on to the next record of its kind on the staff
    // line (-1: to the end of the score part).
    virtual int UpdateMidiFromRecord(ScoreContext&, int /*row*/, int /*recordOffset*/, int /*nextOffset*/) {
        return 0;
    }
    // A bar line's event after its style changed, and the removal of a bar line's event (with
    // the measure-map event for the first staff).
    virtual int UpdateScoreLinkEvent(ScoreHeader*, ScoreContext&, std::uint16_t /*linkId*/, const ScoreLinkEvent&) {
        return 0;
    }
    virtual int DeleteScoreLinkEvent(ScoreHeader*, ScoreContext&, std::uint16_t /*linkId*/, int /*partStaffRef*/,
                                     bool /*withMeasureMap*/) {
        return 0;
    }
    // The time of a link event in the staff's track; -1 without linked MIDI.
    virtual std::int32_t LinkEventTime(ScoreContext&, int /*scorePart*/, int /*partStaffRef*/, std::uint16_t /*linkId*/) {
        return -1;
    }
    // The linked MIDI of row `row`'s score part, page or system.
    virtual int CreateMidiOfScorePart(ScoreContext&, int /*row*/) { return 0; }
    virtual int CreateMidiOfPage(ScoreContext&, int /*row*/) { return 0; }
    virtual int CreateMidiOfSystem(ScoreContext&, int /*row*/) { return 0; }
    // Locks the link table of score and MIDI documents while MIDI sync is off.
    virtual void SetMidiLinkTableLocked(bool /*locked*/) {}

    // Bar-line upkeep after undo and redo: repairs the bar lines of row 0's system, or of every
    // system in the scope of a level, and renumbers the measures of a score part. These run the
    // store's own operations (bar_lines.h, selection_edits.h); an override may wrap them.
    virtual int CheckSystemBarLines(ScoreContext& ctx, bool adjust);
    virtual int CheckBarLines(ScoreContext& ctx, int level, bool adjust);
    virtual int NumberMeasures(ScoreContext& ctx, int scorePart);
    // Sets or clears the selection marks below row 0's position at a level (16: the score).
    virtual int MarkSelection(ScoreContext& ctx, int level, bool on);

    // Moves the document's score engine from one version of its score to another: 1, or 0 when
    // no document holds `from`.
    virtual int RebindContext(ScoreContext* from, ScoreContext* to) = 0;

    // The chosen MIDI output devices: how many there are (each is one logical port), the device
    // of a port and the port of a device.
    virtual int ChosenOutputPortCount() = 0;
    virtual int OutputDeviceOfPort(int port) = 0;
    virtual int PortOfOutputDevice(int device) = 0;
};

// A score without linked MIDI: nothing is done, no ids are given; the bar-line and selection
// upkeep runs.
class NullStoreHooks : public StoreHooks {
public:
    bool EnsureStaffMidiTrack(ScoreHeader*, ScoreContext&, int, int) override { return false; }
    std::uint16_t InsertScoreLinkEvent(ScoreHeader*, ScoreContext&, const ScoreLinkEvent&) override { return 0; }
    int RebuildLinkedMeasureMap(ScoreHeader*, ScoreContext&) override { return 0; }
    int CreateMidiOfStaff(ScoreContext&, int, int, int, int, int) override { return 0; }
    int CreateMidiOfScore(ScoreContext&, int, int) override { return 0; }
    int RebindContext(ScoreContext*, ScoreContext*) override { return 0; }
    // One output device, the first, is chosen.
    int ChosenOutputPortCount() override { return 1; }
    int OutputDeviceOfPort(int) override { return 0; }
    int PortOfOutputDevice(int) override { return 0; }
};

StoreHooks& storeHooks();
// Installs an implementation (not owned; null restores the null one) and answers the previous.
StoreHooks* installStoreHooks(StoreHooks* hooks);

}  // namespace store
