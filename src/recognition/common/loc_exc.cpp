/*
 * Builds the text of a CLocExc from its kind and its integer arguments. The constructors call
 * format() once and keep the string, so what() can hand out a pointer without allocating.
 * kindName() also works on its own, as in the keys of the skip tally.
 */
#include "recognition/common/loc_exc.h"

namespace recognition::common {

const char* kindName(LocExcKind kind) {
    switch (kind) {
    case LocExcKind::BadNum: return "CLocExc_BadNum";
    case LocExcKind::BadStaveParamsTrBufNum: return "CLocExc_BadStaveParamsTrBufNum";
    case LocExcKind::BadStaveParamsTrBuf: return "CLocExc_BadStaveParamsTrBuf";
    case LocExcKind::BadStaveParamsCut: return "CLocExc_BadStaveParamsCut";
    case LocExcKind::BadNumStave: return "CLocExc_BadNumStave";
    case LocExcKind::NoMemory: return "CLocExc_NoMemory";
    case LocExcKind::BadNumStem: return "CLocExc_BadNumStem";
    case LocExcKind::NoStemsInBeam: return "CLocExc_NoStemsInBeam";
    case LocExcKind::NoEmptyStem: return "CLocExc_NoEmptyStem";
    case LocExcKind::BadStaveParams: return "CLocExc_BadStaveParams";
    case LocExcKind::BadNumNote: return "CLocExc_BadNumNote";
    case LocExcKind::NoEmptyNote: return "CLocExc_NoEmptyNote";
    case LocExcKind::NoTakenNote: return "CLocExc_NoTakenNote";
    case LocExcKind::NoEmptyNoteTry: return "CLocExc_NoEmptyNoteTry";
    case LocExcKind::NotRecognizedBeam: return "CLocExc_NotRecognizedBeam";
    case LocExcKind::BadRect: return "CLocExc_BadRect";
    }
    // Reached only by a value outside the enumerators; with no default case, a compiler can warn
    // when a new kind lacks its text.
    return "CLocExc";
}

// Runs inside the constructors' initialiser lists, so it may read only m_kind, m_args and
// m_argCount. These are declared before m_text and are therefore set by then; moving m_text ahead
// of them would break this.
std::string CLocExc::format() const {
    std::string text = kindName(m_kind);
    if (m_argCount == 0) return text;
    text += '(';
    for (int i = 0; i < m_argCount; ++i) {
        if (i) text += ',';
        text += std::to_string(m_args[std::size_t(i)]);
    }
    return text + ')';
}

}  // namespace recognition::common
