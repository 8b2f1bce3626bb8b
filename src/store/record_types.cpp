/*
 * Answers questions about the records of a staff's stream: type data by index, a record's anchor
 * x, and where a linked spanner starts. An end record carries no box, so its anchor needs a walk
 * through the stream for the full record with the same link id. Those ids come from one counter
 * shared by the whole program.
 */
#include "store/record_types.h"

namespace store {

namespace {

std::uint16_t g_linkIdCounter = 1;

}  // namespace

TagWord typeTag(int type) {
    return type >= 0 && type < kRecordTypeCount ? tagOfType(RecordTypeTable[std::size_t(type)]) : 0;
}

int typeLength(int type) {
    return type >= 0 && type < kRecordTypeCount ? RecordTypeTable[std::size_t(type)].length : 0;
}

std::uint8_t* InitRecordTag(std::uint8_t* record, int type) {
    if (!record || type < 0 || type >= kRecordTypeCount) return record;
    const RecordTypeEntry& e = RecordTypeTable[std::size_t(type)];
    for (int i = 0; i < 4; ++i) record[i] = std::uint8_t(e.tag[i]);
    record[4] = e.length;
    return record;
}

std::uint16_t LinkIdCounter() { return g_linkIdCounter; }
void SetLinkIdCounter(std::uint16_t value) { g_linkIdCounter = value; }

std::uint16_t NextLinkId() {
    ++g_linkIdCounter;
    if (g_linkIdCounter == 0) g_linkIdCounter = 1;
    return g_linkIdCounter;
}

int FindLinkedBeginX(StaffBlockRef block, TagWord tag, std::uint16_t linkId) {
    if (!block) return -1;
    const int end = block.streamEnd();
    for (int off = 0; off + kShortHeaderSize <= end;) {
        const std::uint8_t* r = block.record(off);
        const int length = r[4];
        // The length byte is the step to the next record, so a 0 would hold the walk at the same
        // offset for ever.
        if (length == 0) break;
        const TagWord t = loadTag(r);
        // Spanner partners differ only in the fourth letter, so the shape test keeps end records
        // out. off + 18 covers both bytes of the word at 16.
        if (sameTagStem(t, tag) && recordShape(t) == RecordShape::Full && off + 18 <= end &&
            loadU16(r + 16) == linkId)
            return loadI16(r + 8);
        off += length;
    }
    return -1;
}

int RecordAnchorXInBlock(StaffBlockRef block, int offset) {
    const std::uint8_t* r = block.record(offset);
    const TagWord tag = loadTag(r);
    switch (recordShape(tag)) {
        case RecordShape::Group: return -1;
        // A start box left of 100 and an end offset of 20 give 120; the start's anchor dx takes no
        // part.
        case RecordShape::End: return FindLinkedBeginX(block, tag, loadU16(r + 10)) + loadU16(r + 8);
        default: return loadI16(r + 8) + loadI16(r + 6);
    }
}

int FullRecordAnchorX(const std::uint8_t* record) {
    if (recordShape(loadTag(record)) != RecordShape::Full) return -1;
    return loadI16(record + 8) + loadI16(record + 6);
}

int RecordLength(const std::uint8_t* record) { return record[4]; }

const RecordTypeEntry& BeamTypeEntry() { return RecordTypeTable[kTypeBeam]; }

}  // namespace store
