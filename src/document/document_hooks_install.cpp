/*
 * Answers the callbacks of the store and the ENF code on behalf of the document that holds a score
 * model. Drum sections are read and replaced in the document found by its model; lyric relinking
 * and curve points are passed on to other services. The scoped class swaps both hook sets in and
 * puts the earlier ones back.
 */
#include "document/document_hooks_install.h"

#include "document/score_document.h"
#include "document/score_document_hooks.h"
#include "model/score_model.h"
#include "model/view_services.h"

namespace document {
namespace {

// Null when no document holds this model: reading then yields an empty list, and setting does
// nothing.
CEMFDoc* documentOf(model::ScoreModel& model) {
    for (CEMFDoc* doc : CEMFDoc::allDocuments())
        if (doc->scoreModel() == &model) return doc;
    return nullptr;
}

}  // namespace

int DocumentStoreHooks::RebindContext(store::ScoreContext* from, store::ScoreContext* to) {
    return RebindDocumentContext(from, to) != 0;
}

std::vector<enf::DrumSection> DocumentEnfHooks::DrumSections(model::ScoreModel& model) {
    CEMFDoc* doc = documentOf(model);
    return doc ? doc->drumSections() : std::vector<enf::DrumSection>{};
}

void DocumentEnfHooks::SetDrumSections(model::ScoreModel& model, const std::vector<enf::DrumSection>& sections) {
    if (CEMFDoc* doc = documentOf(model)) doc->drumSections() = sections;
}

void DocumentEnfHooks::RelinkLyricSyllables(model::ScoreModel& model, int row) {
    model::recordViewServices().RelinkLyricSyllables(model, row);
}

void DocumentEnfHooks::ComputeCurvePoints(int x0, int y0, int x3, int y3, bool below, int c1[2], int c2[2], bool tie) {
    scoreDocumentHooks().ComputeCurvePoints(x0, y0, x3, y3, below, c1, c2, tie);
}

ScopedDocumentHooks::ScopedDocumentHooks() {
    m_previousStore = store::installStoreHooks(&m_store);
    m_previousEnf = enf::installEnfDocumentHooks(&m_enf);
}

// Scopes must end in the reverse order of their creation, or an outer set would be replaced too
// early.
ScopedDocumentHooks::~ScopedDocumentHooks() {
    store::installStoreHooks(m_previousStore);
    enf::installEnfDocumentHooks(m_previousEnf);
}

}  // namespace document
