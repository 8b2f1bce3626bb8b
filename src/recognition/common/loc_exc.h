// The exceptions of the localizer and of the note recogniser.
//
// A broken invariant of their tables (an index outside a table, a full or missing table, a stave
// that cannot be allocated) is thrown as a CLocExc by value. The step of the page pass that called
// the failing operation catches it (by reference to the base) around that one item and goes on with
// the next, so one bad stem or stave never stops the page. Nothing is shown to the user.
#pragma once

#include <array>
#include <exception>
#include <string>

namespace recognition::common {

enum class LocExcKind {
    BadNum,                   // an item index outside a recognised-symbol list
    BadStaveParamsTrBufNum,   // a work-buffer index outside 0..10
    BadStaveParamsTrBuf,      // a stave without work buffers, or an unallocated buffer
    BadStaveParamsCut,        // a stave geometry with fewer than two sample points
    BadNumStave,              // a stave index outside 0..63, or an empty slot where one is needed
    NoMemory,                 // a stave record could not be allocated
    BadNumStem,               // a stem index outside a stave's table
    NoStemsInBeam,            // a beam without stems
    NoEmptyStem,              // the stem table of a stave is full
    BadStaveParams,           // stems made for a stave whose measures were never set up
    BadNumNote,               // a note-head index outside 0..15 or the heads in use
    NoEmptyNote,              // no free note-head slot
    NoTakenNote,              // no used note-head slot where one is needed
    NoEmptyNoteTry,           // more head tries than a stem holds
    NotRecognizedBeam,        // an empty beam-line slot was asked for
    BadRect,                  // a rectangle a stem operation cannot use
};

class CLocExc : public std::exception {
public:
    explicit CLocExc(LocExcKind kind) : m_kind(kind), m_argCount(0), m_text(format()) {}
    CLocExc(LocExcKind kind, int index) : m_kind(kind), m_args{index, 0, 0, 0}, m_argCount(1), m_text(format()) {}
    CLocExc(LocExcKind kind, int a, int b, int c, int d)
        : m_kind(kind), m_args{a, b, c, d}, m_argCount(4), m_text(format()) {}

    LocExcKind kind() const { return m_kind; }
    int index() const { return m_args[0]; }
    const std::array<int, 4>& args() const { return m_args; }
    // "CLocExc_BadNumStave(64)", "CLocExc_NoMemory", "CLocExc_BadRect(1,2,3,4)".
    const std::string& message() const { return m_text; }
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    std::string format() const;

    LocExcKind m_kind;
    std::array<int, 4> m_args{};
    int m_argCount;
    std::string m_text;
};

// The kind's name as the texts spell it ("CLocExc_BadNum").
const char* kindName(LocExcKind kind);

}  // namespace recognition::common
