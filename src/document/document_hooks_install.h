// The score document's answers to the calls the store and the ENF reader and writer make out:
// the store's version changes reach the document's score model, and the file's drum-track
// sections, old curves and old lyrics reach the document and the subsystems it forwards to.
// Installed for the life of the object; the store hooks forward everything else to the hooks
// installed before them.
#pragma once

#include "document/enf/enf_document_hooks.h"
#include "store/store_hooks.h"

namespace document {

class DocumentStoreHooks : public store::StoreHooks {
public:
    explicit DocumentStoreHooks(store::StoreHooks& next) : m_next(next) {}
    bool EnsureStaffMidiTrack(store::ScoreHeader* h, store::ScoreContext& c, int s, int r) override {
        return m_next.EnsureStaffMidiTrack(h, c, s, r);
    }
    std::uint16_t InsertScoreLinkEvent(store::ScoreHeader* h, store::ScoreContext& c,
                                       const store::ScoreLinkEvent& e) override {
        return m_next.InsertScoreLinkEvent(h, c, e);
    }
    int RebuildLinkedMeasureMap(store::ScoreHeader* h, store::ScoreContext& c) override {
        return m_next.RebuildLinkedMeasureMap(h, c);
    }
    int CreateMidiOfStaff(store::ScoreContext& c, int row, int staff, int system, int page, int part) override {
        return m_next.CreateMidiOfStaff(c, row, staff, system, page, part);
    }
    int CreateMidiOfScore(store::ScoreContext& c, int row, int text) override {
        return m_next.CreateMidiOfScore(c, row, text);
    }
    int CheckSystemBarLines(store::ScoreContext& c, bool adjust) override { return m_next.CheckSystemBarLines(c, adjust); }
    int CheckBarLines(store::ScoreContext& c, int level, bool adjust) override {
        return m_next.CheckBarLines(c, level, adjust);
    }
    int NumberMeasures(store::ScoreContext& c, int part) override { return m_next.NumberMeasures(c, part); }
    int MarkSelection(store::ScoreContext& c, int level, bool on) override { return m_next.MarkSelection(c, level, on); }
    int RebindContext(store::ScoreContext* from, store::ScoreContext* to) override;
    int ChosenOutputPortCount() override { return m_next.ChosenOutputPortCount(); }
    int OutputDeviceOfPort(int port) override { return m_next.OutputDeviceOfPort(port); }
    int PortOfOutputDevice(int device) override { return m_next.PortOfOutputDevice(device); }

private:
    store::StoreHooks& m_next;
};

class DocumentEnfHooks : public enf::EnfDocumentHooks {
public:
    std::vector<enf::DrumSection> DrumSections(model::ScoreModel& model) override;
    void SetDrumSections(model::ScoreModel& model, const std::vector<enf::DrumSection>& sections) override;
    // Forwarded to the score view's services, which the text tools fill.
    void RelinkLyricSyllables(model::ScoreModel& model, int row) override;
    // Forwarded to layout through the document hooks.
    void ComputeCurvePoints(int x0, int y0, int x3, int y3, bool below, int c1[2], int c2[2], bool tie) override;
};

// Installs both for its lifetime (the application at start-up, tests around a case).
class ScopedDocumentHooks {
public:
    ScopedDocumentHooks();
    ~ScopedDocumentHooks();
    ScopedDocumentHooks(const ScopedDocumentHooks&) = delete;
    ScopedDocumentHooks& operator=(const ScopedDocumentHooks&) = delete;

private:
    store::StoreHooks* m_previousStore;
    enf::EnfDocumentHooks* m_previousEnf;
    DocumentStoreHooks m_store;
    DocumentEnfHooks m_enf;
};

}  // namespace document
