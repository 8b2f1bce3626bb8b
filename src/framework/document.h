// Documents and the views that show them. A document holds the data of one file (or of a new,
// untitled file) and knows its views through DocumentView; the views are widgets of the user
// interface layer, the document is not. Documents belong to their DocTemplate.
#pragma once

#include <QString>
#include <vector>

#include "framework/command_target.h"

namespace framework {

class Document;
class DocTemplate;

// Kinds of views, as IsActiveViewOfKind answers them.
inline constexpr int kScoreView = 1;
inline constexpr int kMidiView = 2;
inline constexpr int kImageView = 4;

// What a document knows of one of its views.
class DocumentView {
public:
    virtual ~DocumentView();
    Document* document() const { return m_document; }

    virtual int viewKind() const = 0;
    // The document changed: `hint` and `object` say what (0 and null: everything).
    virtual void onDocumentUpdate(DocumentView* sender, int hint, void* object);
    // The document has been filled for the first time.
    virtual void onInitialUpdate() {}
    // Shows the frame that holds this view and makes it the active one.
    virtual void activateFrame() {}
    // Destroys the frame that holds this view, and so the view.
    virtual void closeFrame() = 0;

private:
    friend class Document;
    Document* m_document = nullptr;
};

class Document : public CommandTarget {
public:
    Document();
    ~Document() override;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    DocTemplate* docTemplate() const { return m_template; }
    // The kind bit of the template (1 score, 2 MIDI, 4 image), 0 without one.
    unsigned kind() const;

    const QString& pathName() const { return m_path; }
    // Takes the path (and its file name as the title); adds it to the recent-file list when asked.
    virtual void setPathName(const QString& path, bool addToRecentList = true);
    const QString& title() const { return m_title; }
    virtual void setTitle(const QString& title);
    virtual bool isModified() const { return m_modified; }
    virtual void setModifiedFlag(bool modified = true) { m_modified = modified; }

    const std::vector<DocumentView*>& views() const { return m_views; }
    void addView(DocumentView* view);
    // Detaches the view; the document closes itself when its last view goes.
    void removeView(DocumentView* view);
    void updateAllViews(DocumentView* sender, int hint = 0, void* object = nullptr);

    virtual bool onNewDocument();
    // Reads the file; false (with the user told why) when it cannot be read.
    virtual bool onOpenDocument(const QString& path);
    virtual bool onSaveDocument(const QString& path);
    // Saves under `path` (empty: ask for one); `replace` makes the document take the path.
    virtual bool doSave(const QString& path, bool replace);
    // Asks whether to save a modified document: Yes saves, No discards, Cancel (false) keeps it open.
    virtual bool saveModified();
    virtual void deleteContents() {}
    // Closes every frame of the document and deletes it: the pointer is dangling afterwards.
    virtual void onCloseDocument();

private:
    friend class DocTemplate;
    DocTemplate* m_template = nullptr;
    QString m_path;
    QString m_title;
    bool m_modified = false;
    bool m_closing = false;
    std::vector<DocumentView*> m_views;
};

}  // namespace framework
