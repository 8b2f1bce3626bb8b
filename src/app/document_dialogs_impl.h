// The score document's dialog commands on screen: Instrument Templates, Stave Templates, System
// Manager, Arrange Systems, Automatic Drum Track, Drum Set, Page Setup, part insertion, Join
// Voices, Unify Score, the unify question and the System Report after a recognition open their
// windows over the active window. Installed for the program's life.
#pragma once

#include "document/document_dialogs.h"

class QWidget;

namespace app {

class QtDocumentDialogs : public document::DocumentDialogs {
public:
    bool provides(int command) const override;

    bool arrangeSystems(document::CEMFDoc& doc) override;
    bool automaticDrumTrack(document::CEMFDoc& doc) override;
    bool pageSetup(document::CEMFDoc& doc) override;
    bool unifySignatures(document::CEMFDoc& doc) override;
    bool unifyAfterRecognition(document::CEMFDoc& doc) override;
    void systemReport(document::CEMFDoc& doc) override;
    bool askInstrumentTemplates(document::CEMFDoc& doc, std::span<std::uint8_t> partTable, int partStaffRef) override;
    bool askStaveTemplates(document::CEMFDoc& doc, std::span<std::uint8_t> staffSizes) override;
    int runSystemManager(document::CEMFDoc& doc) override;
    bool askInsertPart(document::CEMFDoc& doc, model::NewScoreSettings& settings, bool& insertClefs, bool above) override;
    // Edits the program's drum set (the settings the program keeps between runs).
    bool askDrumSet() override;
    bool askJoinVoicesDistance(int& distance) override;
};

// Installs the dialogs for the lifetime of the object and restores the previous ones after.
class ScopedDocumentDialogs {
public:
    ScopedDocumentDialogs();
    ~ScopedDocumentDialogs();
    ScopedDocumentDialogs(const ScopedDocumentDialogs&) = delete;
    ScopedDocumentDialogs& operator=(const ScopedDocumentDialogs&) = delete;

private:
    QtDocumentDialogs m_dialogs;
    document::DocumentDialogs* m_previous = nullptr;
};

}  // namespace app
