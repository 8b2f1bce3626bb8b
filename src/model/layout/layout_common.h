// Small helpers shared by the layout files: tag words of the kinds layout reads, the row's staff
// block, and the walk that finds the column and stem in front of a record.
#pragma once

#include <cstdint>

#include "store/byte_fields.h"
#include "store/record_types.h"
#include "store/score_header.h"
#include "store/short_rect.h"
#include "store/stream_steps.h"

namespace model {

class ScoreEngine;

namespace layout {

inline const store::TagWord kVrte = store::tagWord("vrte");
inline const store::TagWord kGrcn = store::tagWord("grcn");
inline const store::TagWord kStem = store::tagWord("stem");
inline const store::TagWord kNote = store::tagWord("not~");
inline const store::TagWord kBeam = store::tagWord("beam");
inline const store::TagWord kBeamCont = store::tagWord("bea~");
inline const store::TagWord kTupl = store::tagWord("tupl");
inline const store::TagWord kTuplCont = store::tagWord("tup~");
inline const store::TagWord kBarl = store::tagWord("barl");
inline const store::TagWord kSend = store::tagWord("send");
inline const store::TagWord kSbeg = store::tagWord("sbeg");
inline const store::TagWord kArpg = store::tagWord("arpg");
inline const store::TagWord kSlur = store::tagWord("slur");
inline const store::TagWord kSlurCont = store::tagWord("slu-");
inline const store::TagWord kTieb = store::tagWord("tieb");
inline const store::TagWord kTieCont = store::tagWord("tie-");

inline store::TagWord tagAt(store::StaffBlockRef b, int off) { return store::loadTag(b.record(off)); }
inline bool isColumn(store::TagWord t) { return t == kVrte || t == kGrcn; }

// The column and stem in front of the record at `offset` (the stem since that column); both -1
// when the offset is no record of the stream. Answers 1 when both were found.
int FindRecordColumnAndStem(store::StaffBlockRef b, int offset, int* column, int* stem);

// The row's staff block, or a null view.
store::StaffBlockRef rowBlock(ScoreEngine& engine, int row);

}  // namespace layout
}  // namespace model
