/*
 * Holds the choices of the transpose sheet and the rules between them, free of widgets. The
 * constructor takes a stored choice, the setters change a private copy, and enables() and
 * Validate() work out their answers from it on each call. Result() gives out a cleaned-up copy
 * with converted measures, so the object itself stays in display numbers throughout.
 */
#include "dialogs/operations/transpose_pages.h"

#include <algorithm>

#include "model/operations/transposer.h"
#include "platform/strings.h"

namespace dialogs {
namespace {

// In order of fifths from seven flats to seven sharps, indexed by key + 7: key -3 is entry 4, Eb
// here and C in the minor table.
constexpr const char* kMajorNames[15] = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F", "C",
                                         "G",  "D",  "A",  "E",  "B",  "F#", "C#"};
constexpr const char* kMinorNames[15] = {"Ab", "Eb", "Bb", "F", "C",  "G",  "D", "A",
                                         "E",  "B",  "F#", "C#", "G#", "D#", "A#"};
constexpr std::uint32_t kMajorText = 24693, kMinorText = 24692;

}  // namespace

// The last measure is raised to the first if it is smaller, so the range is never empty. Without a
// selection the selected numbers are ignored and the whole range is preset.
TransposePages::TransposePages(const document::TransposeChoice& choice, int firstMeasure, int lastMeasure,
                               int firstSelected, int lastSelected, bool hasSelection)
    : m_choice(choice), m_firstMeasure(firstMeasure), m_lastMeasure(std::max(firstMeasure, lastMeasure)),
      m_from(hasSelection ? firstSelected : firstMeasure), m_through(hasSelection ? lastSelected : lastMeasure),
      m_clefModeClef(choice.targetClef), m_keyModeKey(choice.targetKey) {
    m_choice.range = hasSelection ? 1 : 0;
    // Chord symbols are never transposed from this sheet.
    m_choice.options.transposeSymbols = 0;
}

void TransposePages::SetMode(int mode) {
    // The old mode's values must be saved before the new mode's overwrite them: with clef 3
    // chosen, going to Key and back brings up clef 3 again. Pitch has nothing to save.
    const int old = m_choice.options.mode;
    if (old == model::Transposer::kChangeClef) {
        m_clefModeClef = m_choice.targetClef;
        m_clefModePart = m_choice.partChoice;
    } else if (old == model::Transposer::kChangeKey) {
        m_keyModeKey = m_choice.targetKey;
        m_keyModePart = m_choice.partChoice;
    }
    m_choice.options.mode = mode;
    if (mode == model::Transposer::kChangeClef) {
        m_choice.targetClef = m_clefModeClef;
        m_choice.partChoice = m_clefModePart;
    } else if (mode == model::Transposer::kChangeKey) {
        m_choice.targetKey = m_keyModeKey;
        m_choice.partChoice = m_keyModePart;
    } else {
        m_choice.partChoice = 0;
    }
}

void TransposePages::SetTargetKey(int key) { m_choice.targetKey = std::clamp(key, -7, 7); }
void TransposePages::SetTargetClef(int clef) { m_choice.targetClef = std::clamp(clef, 1, 9); }

TransposePages::Enables TransposePages::enables() const {
    Enables e;
    const int mode = m_choice.options.mode;
    e.keyNames = mode != model::Transposer::kChangePitch;
    e.octaves = mode == model::Transposer::kChangeClef;
    e.moveNotes = mode == model::Transposer::kChangeKey;
    // Depends on moveNotes as well, so a direction left over from Key mode enables nothing in the
    // other modes.
    e.directions = e.moveNotes && m_choice.options.direction != 0;
    e.halfSteps = mode == model::Transposer::kChangePitch;
    e.measures = m_choice.range == 2;
    e.voice = m_choice.partChoice > 0 && mode == model::Transposer::kChangePitch;
    return e;
}

QString TransposePages::MajorName(int key) {
    return QString::fromLatin1(kMajorNames[std::clamp(key, -7, 7) + 7]) + platform::loadQString(kMajorText);
}

QString TransposePages::MinorName(int key) {
    return QString::fromLatin1(kMinorNames[std::clamp(key, -7, 7) + 7]) + platform::loadQString(kMinorText);
}

bool TransposePages::Validate(QString* message) const {
    // The entire score and the selection do not use the typed measures, so only the Measure range
    // is checked.
    if (m_choice.range != 2) return true;
    if (m_from < m_firstMeasure || m_from > m_lastMeasure) {
        if (message) *message = QStringLiteral("Please enter an integer between %1 and %2.").arg(m_firstMeasure).arg(m_lastMeasure);
        return false;
    }
    // The lower limit is now From: with measures 1 to 20 and an entry of 5 to 3, the message asks
    // for 5 to 20.
    if (m_through < m_from || m_through > m_lastMeasure) {
        if (message) *message = QStringLiteral("Please enter an integer between %1 and %2.").arg(m_from).arg(m_lastMeasure);
        return false;
    }
    return true;
}

document::TransposeChoice TransposePages::Result(int (*toInternal)(void*, int), void* context) const {
    document::TransposeChoice c = m_choice;
    // Drops a voice chosen earlier that the present mode or part no longer allows.
    if (!enables().voice) c.voiceChoice = 0;
    // Without a converter the display numbers go out unchanged.
    c.from = toInternal ? toInternal(context, m_from) : m_from;
    c.through = toInternal ? toInternal(context, m_through) : m_through;
    return c;
}

}  // namespace dialogs
