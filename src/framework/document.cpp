/*
 * Ties documents to their views and carries both through saving and closing. addView and
 * removeView keep the view's back pointer and the document's list in step, and losing the last
 * view closes the document. Closing has a fixed order: frames first, then the contents, then
 * removal from the template, which deletes the object. The base versions of opening and saving a
 * file refuse, so a derived class has to supply the file format.
 */
#include "framework/document.h"

#include <algorithm>

#include "framework/doc_template.h"
#include "framework/shell.h"
#include "platform/path_helpers.h"
#include "platform/services.h"
#include "platform/strings.h"

namespace framework {
namespace {
constexpr std::uint32_t kUntitledStringId = 61443;
constexpr std::uint32_t kAskToSaveStringId = 61699;
}  // namespace

DocumentView::~DocumentView() {
    if (m_document) m_document->removeView(this);
}

void DocumentView::onDocumentUpdate(DocumentView*, int, void*) {}

Document::Document() = default;

Document::~Document() {
    // Views may outlive the document; without this their destructor would call removeView on freed
    // memory.
    for (DocumentView* v : m_views) v->m_document = nullptr;
}

unsigned Document::kind() const { return m_template ? m_template->kind() : 0; }

void Document::setPathName(const QString& path, bool addToRecentList) {
    m_path = path;
    setTitle(platform::ExtractFileName(path));
    if (addToRecentList) shell().addToRecentFileList(path);
}

void Document::setTitle(const QString& title) { m_title = title; }

void Document::addView(DocumentView* view) {
    if (!view || view->m_document == this) return;
    // Taking the last view away from its old document closes that document, and deletes it if it
    // has a template.
    if (view->m_document) view->m_document->removeView(view);
    view->m_document = this;
    m_views.push_back(view);
}

void Document::removeView(DocumentView* view) {
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end()) return;
    view->m_document = nullptr;
    m_views.erase(it);
    // While onCloseDocument empties the list, m_closing stops a second close from starting here.
    // Otherwise this call may delete the document, so no member may be touched after it.
    if (m_views.empty() && !m_closing) onCloseDocument();
}

void Document::updateAllViews(DocumentView* sender, int hint, void* object) {
    // Works on a copy, because a handler that adds or removes a view would invalidate iterators of
    // m_views.
    const std::vector<DocumentView*> views = m_views;
    for (DocumentView* v : views)
        if (v != sender) v->onDocumentUpdate(sender, hint, object);
}

bool Document::onNewDocument() {
    deleteContents();
    setModifiedFlag(false);
    return true;
}

bool Document::onOpenDocument(const QString&) { return false; }

bool Document::onSaveDocument(const QString&) { return false; }

bool Document::doSave(const QString& path, bool) { return !path.isEmpty() && onSaveDocument(path); }

bool Document::saveModified() {
    if (!isModified()) return true;
    QString name = platform::ExtractFileName(m_path);
    if (name.isEmpty()) name = m_title;
    if (name.isEmpty()) name = platform::loadQString(kUntitledStringId);
    switch (platform::MessageBoxText(platform::formatString(kAskToSaveStringId, name),
                                     platform::MessageIcon::Question, platform::MessageButtons::YesNoCancel)) {
        // A failed save answers false just like Cancel, so the caller can keep the document open
        // in both cases.
        case platform::kIdYes: return doSave(m_path, true);
        case platform::kIdNo: return true;
        default: return false;
    }
}

void Document::onCloseDocument() {
    if (m_closing) return;
    m_closing = true;
    // Closing a frame destroys its view, which detaches itself from m_views.
    while (!m_views.empty()) {
        DocumentView* v = m_views.back();
        v->closeFrame();
        // A view still at the back did not detach itself; dropping it by hand guarantees that the
        // loop ends.
        if (!m_views.empty() && m_views.back() == v) {
            v->m_document = nullptr;
            m_views.pop_back();
        }
    }
    deleteContents();
    if (m_template)
        m_template->removeDocument(this);  // deletes this
    else
        m_closing = false;
}

}  // namespace framework
