// Document templates: one per kind of document (score, MIDI, image). A template makes and owns its
// documents and has the user-interface layer make a frame with a view for each. Its string has
// seven parts separated by line feeds: window title, document name, name of new files, filter
// name, filter extension, file-type id and file-type name.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/document.h"

namespace framework {

// Kind bits: the templates are registered in this order, the n-th with bit 1 << n.
inline constexpr unsigned kScoreKind = 1;
inline constexpr unsigned kMidiKind = 2;
inline constexpr unsigned kImageKind = 4;
inline constexpr unsigned kAllKinds = kScoreKind | kMidiKind | kImageKind;

class DocTemplate {
public:
    enum class Part { WindowTitle, DocName, FileNewName, FilterName, FilterExt, RegFileTypeId, RegFileTypeName };

    using DocumentFactory = std::function<std::unique_ptr<Document>()>;
    // Makes a (hidden) frame with its view for the document; false when that fails.
    using FrameFactory = std::function<bool(Document&)>;

    DocTemplate(unsigned kind, std::uint32_t stringId, DocumentFactory createDocument = {},
                FrameFactory createFrame = {});
    ~DocTemplate();
    DocTemplate(const DocTemplate&) = delete;
    DocTemplate& operator=(const DocTemplate&) = delete;

    unsigned kind() const { return m_kind; }
    std::uint32_t stringId() const { return m_stringId; }
    // One part of the template string; empty when the string has fewer parts.
    QString part(Part p) const;

    // Until its subsystem provides a document class the template opens nothing.
    bool isAvailable() const { return bool(m_createDocument); }
    void setFactories(DocumentFactory createDocument, FrameFactory createFrame);

    std::vector<Document*> documents() const;
    int documentCount() const { return int(m_documents.size()); }

    // Opens the file (an empty path makes a new, untitled document), with a frame and view when
    // the template has a frame factory. Null when the document cannot be made or read; a template
    // without a document class says so to the user.
    Document* openDocumentFile(const QString& path, bool makeVisible = true);
    // Asks every modified document whether to save it; false as soon as one refuses.
    bool saveAllModified();
    void closeAllDocuments();

    // Takes a document made elsewhere (a hidden document behind another one).
    Document* adoptDocument(std::unique_ptr<Document> doc);
    // Deletes the document (its frames must be closed already).
    void removeDocument(Document* doc);

private:
    unsigned m_kind;
    std::uint32_t m_stringId;
    DocumentFactory m_createDocument;
    FrameFactory m_createFrame;
    std::vector<std::unique_ptr<Document>> m_documents;
    int m_untitledCount = 0;
};

// A subsystem registers how its documents are made and shown; a template made without factories
// takes the ones registered for its kind.
void registerDocumentFactories(unsigned kind, DocTemplate::DocumentFactory createDocument,
                               DocTemplate::FrameFactory createFrame);

// The main window puts a view into a child frame of its own and activates it (a frame factory
// calls this); false while there is no main window or the view is not a widget.
using ViewFrameMaker = std::function<bool(Document&, DocumentView*)>;
void setViewFrameMaker(ViewFrameMaker maker);
bool makeViewFrame(Document& doc, DocumentView* view);

}  // namespace framework
