/*
 * Creates the documents of one kind, owns them and closes them. Factories come from the
 * constructor, from setFactories or from a registry keyed by kind. Opening adopts the document
 * first, then makes its frame, then loads or initialises the content, and last updates the views;
 * a failure after adoption goes through onCloseDocument.
 */
#include "framework/doc_template.h"

#include <QStringList>
#include <algorithm>
#include <map>

#include "platform/services.h"
#include "platform/strings.h"

namespace framework {
namespace {
constexpr std::uint32_t kNotAvailableStringId = 46001;

struct RegisteredFactories {
    DocTemplate::DocumentFactory createDocument;
    DocTemplate::FrameFactory createFrame;
};

std::map<unsigned, RegisteredFactories>& registeredFactories() {
    static std::map<unsigned, RegisteredFactories> factories;
    return factories;
}

ViewFrameMaker& viewFrameMaker() {
    static ViewFrameMaker maker;
    return maker;
}
}  // namespace

void registerDocumentFactories(unsigned kind, DocTemplate::DocumentFactory createDocument,
                               DocTemplate::FrameFactory createFrame) {
    // Registering a kind again replaces its factories, but templates already built keep the copies
    // they took.
    registeredFactories()[kind] = {std::move(createDocument), std::move(createFrame)};
}

void setViewFrameMaker(ViewFrameMaker maker) { viewFrameMaker() = std::move(maker); }

bool makeViewFrame(Document& doc, DocumentView* view) {
    return viewFrameMaker() && view && viewFrameMaker()(doc, view);
}

DocTemplate::DocTemplate(unsigned kind, std::uint32_t stringId, DocumentFactory createDocument,
                         FrameFactory createFrame)
    : m_kind(kind), m_stringId(stringId), m_createDocument(std::move(createDocument)),
      m_createFrame(std::move(createFrame)) {
    // A document factory passed in wins together with its frame factory, even an empty one; the
    // registry is consulted only without it, and then supplies both.
    if (m_createDocument) return;
    if (auto it = registeredFactories().find(kind); it != registeredFactories().end()) {
        m_createDocument = it->second.createDocument;
        m_createFrame = it->second.createFrame;
    }
}

DocTemplate::~DocTemplate() {
    // Documents still open at exit go without frames: the frames went with the main window.
    for (auto& d : m_documents) d->m_template = nullptr;
}

QString DocTemplate::part(Part p) const {
    const QStringList parts = platform::loadQString(m_stringId).split(u'\n');
    // The string resource holds its parts separated by newlines, and Part is the index. value()
    // gives an empty string when the resource has fewer parts.
    return parts.value(int(p));
}

void DocTemplate::setFactories(DocumentFactory createDocument, FrameFactory createFrame) {
    m_createDocument = std::move(createDocument);
    m_createFrame = std::move(createFrame);
}

std::vector<Document*> DocTemplate::documents() const {
    std::vector<Document*> out;
    for (const auto& d : m_documents) out.push_back(d.get());
    return out;
}

Document* DocTemplate::openDocumentFile(const QString& path, bool makeVisible) {
    if (!isAvailable()) {
        platform::MessageBoxText(platform::formatString(kNotAvailableStringId, part(Part::DocName)),
                                 platform::MessageIcon::Information);
        return nullptr;
    }
    std::unique_ptr<Document> made = m_createDocument();
    if (!made) return nullptr;
    Document* doc = adoptDocument(std::move(made));
    // The frame comes before the content, so views made with it already exist while the document
    // loads. Without a frame factory the document opens with no window of its own.
    if (m_createFrame && !m_createFrame(*doc)) {
        doc->onCloseDocument();
        return nullptr;
    }
    if (path.isEmpty()) {
        // The counter advances before onNewDocument runs, so a failed attempt uses up its number:
        // if the first fails, the next document gets 2.
        doc->setTitle(part(Part::FileNewName) + QString::number(++m_untitledCount));
        if (!doc->onNewDocument()) {
            doc->onCloseDocument();
            return nullptr;
        }
    } else {
        if (!doc->onOpenDocument(path)) {
            doc->onCloseDocument();
            return nullptr;
        }
        doc->setPathName(path);
    }
    // Iterates over a local list, so views attached or detached during an initial update do not
    // disturb the loop.
    const std::vector<DocumentView*> views = doc->views();
    for (DocumentView* v : views) v->onInitialUpdate();
    if (makeVisible && !doc->views().empty()) doc->views().front()->activateFrame();
    return doc;
}

bool DocTemplate::saveAllModified() {
    for (Document* d : documents())
        if (!d->saveModified()) return false;
    return true;
}

void DocTemplate::closeAllDocuments() {
    // documents() returns a separate list of pointers, so a document removing itself from
    // m_documents while closing does not invalidate the loop.
    for (Document* d : documents()) d->onCloseDocument();
}

Document* DocTemplate::adoptDocument(std::unique_ptr<Document> doc) {
    doc->m_template = this;
    m_documents.push_back(std::move(doc));
    // The template owns the document from here on; the returned pointer is valid until
    // removeDocument or the template's destruction.
    return m_documents.back().get();
}

void DocTemplate::removeDocument(Document* doc) {
    auto it = std::find_if(m_documents.begin(), m_documents.end(),
                           [doc](const std::unique_ptr<Document>& d) { return d.get() == doc; });
    if (it == m_documents.end()) return;
    // Ownership moves to a local before the entry is erased, so the document is destroyed at the
    // end of this function, when the list no longer contains it and its template pointer is null.
    // Callers must not use the pointer afterwards.
    std::unique_ptr<Document> gone = std::move(*it);
    m_documents.erase(it);
    gone->m_template = nullptr;
}

}  // namespace framework
