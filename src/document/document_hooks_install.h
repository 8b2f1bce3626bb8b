// The score document's answers to the calls the store and the ENF reader and writer make out:
// the store's version changes reach the document's score model, and the file's drum-track
// sections, old curves and old lyrics reach the document and the subsystems it forwards to.
#pragma once

#include "document/enf/enf_document_hooks.h"
#include "store/store_hooks.h"

namespace document {

// A score without linked MIDI whose new versions move its document's score engine: what tools and
// tests install (the application's store hooks add the linked MIDI).
class DocumentStoreHooks final : public store::NullStoreHooks {
public:
    int RebindContext(store::ScoreContext* from, store::ScoreContext* to) override;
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

// Installs both for its lifetime (tests around a case); the one before each comes back after.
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
