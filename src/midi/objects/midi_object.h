// The root of the MIDI object tree.
//
// Every MIDI object (events, tracks, the sequence, keyboard keys, edit records) derives from
// CMidiObject, which gives them one protocol for copying and freeing "images": an image is an
// independent copy of an object, owned by whoever holds it (a track's event list, an edit record
// of the undo history). Images are made by cloning the object's class, so an image is a complete
// object of the same class with its own copy of any data the class keeps outside itself.
// CMidiNode adds a virtual detach hook, a chain of attached items and a bounds query.
#pragma once

#include <cstdint>

#include "midi/objects/midi_types.h"

namespace midi {

class CEditList;
class CEditRecord;

class CMidiObject {
public:
    // Failures of MIDI file input and output. Handlers catch one class or the base.
    struct CmmioError {};
    struct CmmioError_NotRead : CmmioError {};  // fewer bytes read than asked
    struct CmmioError_NotWrit : CmmioError {};  // fewer bytes written than asked
    struct CmmioError_BadData : CmmioError {};  // a status byte where a data byte was required
    struct CmmioError_BadStat : CmmioError {};  // a data byte where a status byte was required

    CMidiObject() = default;
    CMidiObject(const CMidiObject&) = default;
    CMidiObject& operator=(const CMidiObject&) = default;
    virtual ~CMidiObject() = default;

    // Size of the object's image in bytes; classes that are never copied answer the root's 4.
    virtual int GetSize() const { return 4; }

    // With a buffer (an object of the same class) the buffer receives this object's content and
    // is returned; nothing is allocated. Without one a new image is made. Null when no image can
    // be made: allocation failed, the classes differ, or the class is never copied.
    CMidiObject* CopyToBuffer(CMidiObject* buffer = nullptr) const;
    // Copies the image's content over this object when both exist and are of one class; frees the
    // image afterwards when asked, whether or not anything was copied.
    void CopyFromBuffer(CMidiObject* image, bool freeImage);
    // Releases an image (with the data it keeps outside itself). Null does nothing.
    static void FreeMemory(CMidiObject* image);

    virtual int GetOwnerNumber() const { return 0; }
    virtual ListKey GetKey(int which = 0) const {
        (void)which;
        return kNoKey;
    }
    virtual ListKey GetNextKey() const { return kNoKey; }
    virtual ListKey GetPreviousKey() const { return kNoKey; }
    virtual CMidiObject* FindByKey(int track, ListKey key) const {
        (void)track;
        (void)key;
        return nullptr;
    }
    virtual MidiExtent GetExtent() const { return {}; }

    // Undo recording into `list` (null: the current document's undo list, which also empties its
    // redo list). Nothing is recorded while the document's undo recording is off; the result is
    // the new record or null. RecordRemoval hands the object itself to the record.
    virtual CEditRecord* RecordChange(CEditList* list = nullptr);
    virtual CEditRecord* RecordRemoval(CEditList* list = nullptr);
    virtual CEditRecord* RecordInsertion(CEditList* list = nullptr);
    virtual CEditRecord* RecordEdit(CEditList* list = nullptr, CMidiObject* recordObject = nullptr);

    // Inverse operations run by CEditRecord::Undo; 1 when something was undone.
    virtual int UndoChange(CEditRecord& record) {
        (void)record;
        return 0;
    }
    virtual int UndoRemoval(CEditRecord& record) {
        (void)record;
        return 0;
    }
    virtual int UndoInsertion() { return 0; }
    // Undo of an object recorded with RecordEdit (track additions and removals).
    virtual int UndoEdit() { return 0; }

    virtual int GetTrackNumber() const { return kNoTrack; }
    virtual bool IsMetaType(int type) const {
        (void)type;
        return false;
    }
    virtual std::uint32_t GetShortMessage(int which = 0) const {
        (void)which;
        return 0;
    }
    virtual bool SetFromShortMessage(std::uint32_t word) {
        (void)word;
        return false;
    }
    virtual bool IsSelected() const { return false; }

protected:
    // The image operations of a concrete class (see MidiImage): a new copy (null on allocation
    // failure), and the assignment of another object of exactly the same class (false otherwise).
    virtual CMidiObject* CloneObject() const { return nullptr; }
    virtual bool AssignObject(const CMidiObject& from) {
        (void)from;
        return false;
    }

    // The document whose undo lists the root's recording operations use.
    CEditRecord* record(int kind, CEditList* list, CMidiObject* object, bool ownsObject);
};

// An item of a node's attached chain; each item links to the next.
struct MidiChainItem {
    MidiChainItem* next = nullptr;
};

class CMidiNode : public CMidiObject {
public:
    CMidiNode() = default;
    CMidiNode(const CMidiNode&) = default;
    CMidiNode& operator=(const CMidiNode&) = default;

    virtual void Detach() {}
    // Removes the item from the attached chain; null when the chain is empty or lacks the item.
    MidiChainItem* UnlinkFromChain(MidiChainItem* item);
    void AttachToChain(MidiChainItem* item);
    MidiChainItem* GetChainHead() const { return m_chain; }
    void ClearChain() { m_chain = nullptr; }
    virtual MidiExtent GetBounds() const { return {}; }

private:
    MidiChainItem* m_chain = nullptr;
};

}  // namespace midi

#include "midi/objects/midi_object_impl.h"
