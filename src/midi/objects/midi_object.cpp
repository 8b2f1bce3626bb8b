/*
 * Copies MIDI objects into images and files edits for undo. CopyToBuffer and CopyFromBuffer rest
 * on the virtual CloneObject and AssignObject, so the concrete class decides what a copy holds.
 * The Record methods choose the live object or an image and pass it to record, which picks the
 * list and frees an owned object that was not taken. CMidiNode keeps its attached items in a
 * singly linked list.
 */
#include "midi/objects/midi_object.h"

#include "midi/document/mid_doc.h"
#include "midi/objects/edit_list.h"

namespace midi {

CMidiObject* CMidiObject::CopyToBuffer(CMidiObject* buffer) const {
    if (buffer) return buffer->AssignObject(*this) ? buffer : nullptr;
    // A failed allocation is tried once more before giving up.
    CMidiObject* image = CloneObject();
    if (!image) image = CloneObject();
    return image;
}

void CMidiObject::CopyFromBuffer(CMidiObject* image, bool freeImage) {
    if (image && image != this) AssignObject(*image);
    if (freeImage && image != this) FreeMemory(image);
}

void CMidiObject::FreeMemory(CMidiObject* image) { delete image; }

CEditRecord* CMidiObject::record(int kind, CEditList* list, CMidiObject* object, bool ownsObject) {
    CMidDoc* doc = CurrentMidiDoc();
    if (!doc || !doc->IsUndoRecording() || !object) {
        // An owned object that reaches no record is freed here, so callers have nothing to clean
        // up after a null result; this object itself is spared.
        if (ownsObject && object != this) FreeMemory(object);
        return nullptr;
    }
    // The redo list is emptied only when the caller names no list; filing into a given list leaves
    // it alone.
    if (!list) {
        doc->GetSequence().GetRedoList().DeleteAllEdits();
        list = &doc->GetSequence().GetUndoList();
    }
    CEditRecord* r = nullptr;
    switch (kind) {
    case CEditRecord::kInserted: r = list->AddInserted(object, GetOwnerNumber(), GetKey(), GetPreviousKey()); break;
    case CEditRecord::kRemoved: r = list->AddRemoved(object, GetOwnerNumber(), GetKey(), GetPreviousKey()); break;
    case CEditRecord::kChanged: r = list->AddChanged(object, GetOwnerNumber(), GetKey(), GetPreviousKey()); break;
    default: r = list->AddEdited(object); break;
    }
    if (!r && ownsObject && object != this) FreeMemory(object);
    return r;
}

CEditRecord* CMidiObject::RecordChange(CEditList* list) {
    CMidDoc* doc = CurrentMidiDoc();
    if (!doc || !doc->IsUndoRecording()) return nullptr;
    // The image holds the state at the time of the call, so call this before altering the object.
    return record(CEditRecord::kChanged, list, CopyToBuffer(), true);
}

CEditRecord* CMidiObject::RecordRemoval(CEditList* list) { return record(CEditRecord::kRemoved, list, this, false); }

// Every event a build links asks for this; with recording off (a score's creation) the answer
// comes without the call that records.
CEditRecord* CMidiObject::RecordInsertion(CEditList* list) {
    const CMidDoc* doc = CurrentMidiDoc();
    if (!doc || !doc->IsUndoRecording()) return nullptr;
    return record(CEditRecord::kInserted, list, this, false);
}

CEditRecord* CMidiObject::RecordEdit(CEditList* list, CMidiObject* recordObject) {
    CMidDoc* doc = CurrentMidiDoc();
    if (!doc || !doc->IsUndoRecording()) {
        FreeMemory(recordObject);
        return nullptr;
    }
    return record(CEditRecord::kEdit, list, recordObject ? recordObject : CopyToBuffer(), true);
}

MidiChainItem* CMidiNode::UnlinkFromChain(MidiChainItem* item) {
    if (!item) return nullptr;
    // Walks the links rather than the items, so removing the head needs no special case: link then
    // points at m_chain itself.
    for (MidiChainItem** link = &m_chain; *link; link = &(*link)->next) {
        if (*link == item) {
            *link = item->next;
            item->next = nullptr;
            return item;
        }
    }
    return nullptr;
}

void CMidiNode::AttachToChain(MidiChainItem* item) {
    if (!item) return;
    item->next = m_chain;
    m_chain = item;
}

}  // namespace midi
