// The calls the store makes out into subsystems built on top of it (the MIDI linked to a score,
// for now). The store reaches them only through this interface, so it builds and runs alone:
// the installed implementation is a null one until the application installs the real one.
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
};

// A score without linked MIDI: nothing is done, no ids are given.
class NullStoreHooks : public StoreHooks {
public:
    bool EnsureStaffMidiTrack(ScoreHeader*, ScoreContext&, int, int) override { return false; }
    std::uint16_t InsertScoreLinkEvent(ScoreHeader*, ScoreContext&, const ScoreLinkEvent&) override { return 0; }
    int RebuildLinkedMeasureMap(ScoreHeader*, ScoreContext&) override { return 0; }
};

StoreHooks& storeHooks();
// Installs an implementation (not owned; null restores the null one) and answers the previous.
StoreHooks* installStoreHooks(StoreHooks* hooks);

}  // namespace store
