#include "app/score_midi_link.h"

#include "conversion/midi_link/midi_link_table.h"
#include "document/score_document.h"
#include "model/score_model.h"

namespace app {
namespace {

store::ScoreContext* contextOf(document::CEMFDoc& doc) {
    return doc.scoreModel() ? doc.scoreModel()->GetContext() : nullptr;
}

}  // namespace

void ScoreMidiDocumentHooks::CreateLinkedMidi(document::CEMFDoc& doc) {
    store::ScoreHeader* header = doc.scoreHeader();
    if (!header) return;
    if (!conversion::FindLinkedMidiDoc(contextOf(doc), header)) conversion::CreateLinkedMidiDoc(header, contextOf(doc));
    RenameLinkedMidi(doc);
}

void ScoreMidiDocumentHooks::RemoveLinkedMidi(document::CEMFDoc& doc) {
    if (doc.scoreHeader()) conversion::RemoveLinkedMidiDoc(doc.scoreHeader());
}

void ScoreMidiDocumentHooks::RenameLinkedMidi(document::CEMFDoc& doc) {
    conversion::SetLinkedMidiDocTitle(doc.scoreHeader(), contextOf(doc), doc.pathName().toStdString(),
                                      doc.title().toStdString());
}

bool ScoreMidiDocumentHooks::SaveLinkedMidi(document::CEMFDoc& doc, const QString& path, int fileType) {
    return conversion::SaveLinkedMidiFile(doc.scoreHeader(), contextOf(doc), path.toStdString(), fileType) != 0;
}

bool ScoreMidiDocumentHooks::IsLinkedMidiIdle(document::CEMFDoc& doc) {
    if (!conversion::HasLinkedMidiDoc(doc.scoreHeader(), contextOf(doc))) return true;
    return conversion::IsLinkedMidiIdle(doc.scoreHeader(), contextOf(doc));
}

ScopedScoreMidiLink::ScopedScoreMidiLink()
    : m_previous(document::installScoreDocumentHooks(nullptr)),
      m_documentHooks(m_previous ? *m_previous : document::scoreDocumentHooks()) {
    document::installScoreDocumentHooks(&m_documentHooks);
}

ScopedScoreMidiLink::~ScopedScoreMidiLink() {
    document::installScoreDocumentHooks(m_previous);
    conversion::RemoveAllLinkedMidiDocs();
}

}  // namespace app
