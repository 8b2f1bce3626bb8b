// The store's calls into the score's linked MIDI: link events of bar lines and staff ends go to
// the emission; an edit inside a measure, or inside one staff of a system, and a clef or line
// symbol, remakes the MIDI of those measures in place when that gives what a whole creation would
// (PatchMidiOfMeasure, PatchMidiOfStaff, UpdateMidiFromRecord); every other edit that changes
// what the score plays marks the linked MIDI stale, and the next playback or export makes it anew
// (EnsureLinkedMidiCreated), so an edited score plays what it shows. Everything else answers as
// the null hooks.
#pragma once

#include "platform/scoped_install.h"
#include "store/store_hooks.h"

namespace conversion {

class ScoreMidiStoreHooks : public store::NullStoreHooks {
public:
    bool EnsureStaffMidiTrack(store::ScoreHeader* header, store::ScoreContext& ctx, int staffIndex,
                              int partStaffRef) override;
    std::uint16_t InsertScoreLinkEvent(store::ScoreHeader* header, store::ScoreContext& ctx,
                                       const store::ScoreLinkEvent& event) override;
    int RebuildLinkedMeasureMap(store::ScoreHeader* header, store::ScoreContext& ctx) override;
    int CreateMidiOfStaff(store::ScoreContext& ctx, int row, int staff, int system, int page, int scorePart) override;
    int CreateMidiOfScore(store::ScoreContext& ctx, int row, int progressText) override;
    int CreateMidiOfMeasure(store::ScoreContext& ctx, int row, int recordOffset) override;
    int UpdateMidiFromRecord(store::ScoreContext& ctx, int row, int recordOffset, int nextOffset) override;
    int UpdateScoreLinkEvent(store::ScoreHeader* header, store::ScoreContext& ctx, std::uint16_t linkId,
                             const store::ScoreLinkEvent& event) override;
    int DeleteScoreLinkEvent(store::ScoreHeader* header, store::ScoreContext& ctx, std::uint16_t linkId,
                             int partStaffRef, bool withMeasureMap) override;
    std::int32_t LinkEventTime(store::ScoreContext& ctx, int scorePart, int partStaffRef,
                               std::uint16_t linkId) override;
    int CreateMidiOfScorePart(store::ScoreContext& ctx, int row) override;
    int CreateMidiOfPage(store::ScoreContext& ctx, int row) override;
    int CreateMidiOfSystem(store::ScoreContext& ctx, int row) override;
    void SetMidiLinkTableLocked(bool locked) override;

    int RebindContext(store::ScoreContext* from, store::ScoreContext* to) override;
    // A score's voices name output ports: the chosen output devices counted in device order.
    int ChosenOutputPortCount() override;
    int OutputDeviceOfPort(int port) override;
    int PortOfOutputDevice(int device) override;

private:
    // The linked MIDI no longer matches the score: 1 when the score has a linked document.
    int markStale(store::ScoreContext& ctx);
};

// Installs the hooks for its lifetime, and the link table's maker.
class ScopedScoreMidiHooks {
public:
    ScopedScoreMidiHooks();
    ~ScopedScoreMidiHooks();
    ScopedScoreMidiHooks(const ScopedScoreMidiHooks&) = delete;
    ScopedScoreMidiHooks& operator=(const ScopedScoreMidiHooks&) = delete;

private:
    ScoreMidiStoreHooks m_hooks;
    platform::ScopedHooks<store::StoreHooks> m_installed{store::installStoreHooks, &m_hooks};
};

}  // namespace conversion
