// The state of the Transpose sheet's Type and Limits pages without their widgets: which controls
// are enabled, the key names, the choices each mode remembers, and the measure range check.
#pragma once

#include <QString>

#include "document/transpose_command.h"

namespace dialogs {

class TransposePages {
public:
    struct Enables {
        bool keyNames = false;   // the key names and the key scroll bar
        bool octaves = false;
        bool moveNotes = false;
        bool directions = false; // Up, Down, Closest
        bool halfSteps = false;  // with "Enharmonically"
        bool measures = false;   // from and through
        bool voice = false;
    };

    // `choice` holds the stored options and the current key and clef as targets; measures are
    // display numbers.
    TransposePages(const document::TransposeChoice& choice, int firstMeasure, int lastMeasure, int firstSelected,
                   int lastSelected, bool hasSelection);

    int mode() const { return m_choice.options.mode; }
    // Leaving Clef or Key mode remembers its target and part choice; entering one restores them;
    // Pitch works on all parts.
    void SetMode(int mode);
    // 0 when Move notes is unchecked, else 1 up, -1 down, 2 closest.
    int GetDirection() const { return m_choice.options.direction; }
    void SetDirection(int direction) { m_choice.options.direction = direction; }
    void SetTargetKey(int key);
    void SetTargetClef(int clef);
    void SetPartChoice(int part) { m_choice.partChoice = part; }
    void SetVoiceChoice(int voice) { m_choice.voiceChoice = voice; }
    void SetRange(int range) { m_choice.range = range; }
    void SetMeasures(int from, int through) {
        m_from = from;
        m_through = through;
    }
    document::TransposeChoice& choice() { return m_choice; }

    Enables enables() const;
    // "D Major" and "B Minor" for key 2.
    static QString MajorName(int key);
    static QString MinorName(int key);
    // The Limits page's check: from between the first and the last measure, through between from
    // and the last. False with the range message.
    bool Validate(QString* message) const;
    // The choices for the command; measures converted to internal numbers by `toInternal`.
    document::TransposeChoice Result(int (*toInternal)(void*, int), void* context) const;
    int from() const { return m_from; }
    int through() const { return m_through; }
    int firstMeasure() const { return m_firstMeasure; }
    int lastMeasure() const { return m_lastMeasure; }

private:
    document::TransposeChoice m_choice;
    int m_firstMeasure, m_lastMeasure, m_from, m_through;
    int m_clefModeClef, m_clefModePart = 0, m_keyModeKey, m_keyModePart = 0;
};

}  // namespace dialogs
