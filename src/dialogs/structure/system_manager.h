// The System Manager's state without its window: working copies of the current score part's
// staves (names, instruments, sizes, distances) and of the current system's staff table, the
// option row of the controlling system, cell commits, and Apply, which writes the chosen aspects
// into the score for a scope of systems inside the document's edit bracket (one undo step).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "model/part_table.h"
#include "model/staff_tables.h"

namespace document {
class CEMFDoc;
}
namespace model {
class ScoreModel;
}

namespace dialogs {

// "Controlling System": the current system's table, or the score part's own.
enum class Controlling { kActive, kSuper };

// "Apply To", by the values the document's scopes use.
namespace apply_to {
inline constexpr int kSystem = 128;
inline constexpr int kSystemPlus = 4;
inline constexpr int kScorePart = 32;
inline constexpr int kSuperSystem = 8;
inline constexpr int kAll = 16;
}  // namespace apply_to

// What a controlling system lets the user touch (the aspects are those Apply may write).
struct SystemManagerOptions {
    bool visibilityBoxes = false;
    bool voiceBoxes = false;
    bool namesEditable = false;
    bool instrumentsEditable = true;
    bool spacingEditable = true;
    bool visibilityAspect = false;
    bool namesAspect = false;
    bool voicesAspect = true;
    bool spacingAspect = true;
};
SystemManagerOptions SystemManagerOptionsFor(Controlling controlling, int applyTo);

struct SystemManagerAspects {
    bool visibility = false;
    bool names = false;
    bool voices = false;
    bool spacing = false;
    bool any() const { return visibility || names || voices || spacing; }
};

enum class CellResult { kStored, kUnchanged, kNotEditable, kOutOfRange, kNoSizeLeft };

enum class ApplyResult {
    kApplied,
    kNothingShown,     // message 167 shown; nothing written
    kStayOpen,         // the user cancelled the question about lost notes
    kNewDocument,      // "OK-New": the caller makes a new document from the working copies
    kBracketRefused,   // the document refused the edit; nothing written
};

// Row 0's system after some of its staves were shown: a staff whose part staff is newly shown
// (bit by part-staff reference) and that opens without a clef takes the opening clef, key and
// time signature of the nearest shown staff above it that has them (a copied clef becomes a
// treble clef), else of the nearest below, else a treble clef alone. The number of staves given
// signatures.
int AddSignaturesToShownStaves(model::ScoreModel& m, std::uint64_t shown, std::uint64_t newlyShown);

class SystemManager {
public:
    // Spacing typed into the line and staff spacing cells, in dots.
    static constexpr int kMinSpacing = 1;
    static constexpr int kMaxSpacing = 5000;
    // Strings of the dialog.
    static constexpr std::uint32_t kNothingShownText = 167;
    static constexpr std::uint32_t kLossOfNotesText = 47;
    static constexpr std::uint32_t kNoSizeLeftText = 24745;

    // Answers of the lost-notes question: 0 "OK-New", 1 "OK", 2 "Cancel"; the flag is the check box.
    using LossQuestion = std::function<int(bool& dontAskAgain)>;

    // Opens on the system row 0 of the document's score stands on.
    SystemManager(document::CEMFDoc& doc, bool startInSuper);

    // Rows: the staves of the current score part, by part-staff reference.
    int rowCount() const { return const_cast<model::PartStaffAreaBytes&>(m_area).area().layout().size(); }
    // The row's shown bit under the controlling system: in this system's table ("Active"), or
    // shown in any system of the part ("Super").
    bool rowShown(int row) const;
    // "\tname\tabbreviation\tvoice 1..4\tline spacing\tstaff spacing"; a voice that holds no
    // notes is empty.
    std::string RowText(int row) const;
    // A row whose marker byte is set is listed in red.
    bool rowMarked(int row) const;

    Controlling controlling() const { return m_controlling; }
    int applyTo() const { return m_applyTo; }
    void SetControlling(Controlling c);
    void SetApplyTo(int applyTo);
    const SystemManagerOptions& options() const { return m_options; }
    const SystemManagerAspects& aspects() const { return m_aspects; }
    // Ticks an aspect check box; false (and nothing ticked) when the option row disables it.
    // "Part names" ticks "Voices" with it.
    bool SetVisibilityAspect(bool on);
    bool SetNamesAspect(bool on);
    bool SetVoicesAspect(bool on);
    bool SetSpacingAspect(bool on);
    bool okEnabled() const { return m_aspects.any() || m_dirty; }
    bool applyToNewEnabled() const;

    // Visibility box of a row ("Active" only): the staff joins or leaves this system's table.
    bool SetStaffShown(int row, bool shown);
    // Voice-kept boxes of a row.
    bool voiceKept(int row, int voice) const { return m_voiceKept[std::size_t(row)][std::size_t(voice)]; }
    void SetVoiceKept(int row, int voice, bool kept) { m_voiceKept[std::size_t(row)][std::size_t(voice)] = kept; }

    // A voice cell: editable only while the voice holds notes; its instrument's program (a drum
    // key on the drum channel) and the names its combo offers.
    bool voiceHoldsNotes(int row, int voice) const;
    int voiceProgram(int row, int voice) const;
    std::vector<std::string> VoiceNames(int row, int voice) const;

    // Cell commits (they set the dirty flag and the aspects they touch).
    CellResult CommitPartName(int row, const std::string& text);
    CellResult CommitAbbreviation(int row, const std::string& text);
    CellResult CommitVoiceInstrument(int row, int voice, int partEntry);
    // A height outside 1..5000, or one that needs a new staff size when 16 are in use, is refused
    // with a message and nothing stored.
    CellResult CommitLineSpacing(int row, int height);
    CellResult CommitStaffSpacing(int row, int distance);
    // "Add New Part..." in a row's part-name combo: `templates` edits a copy of the part table
    // (no score, a new entry added at once) and answers true with the chosen long name on OK. The
    // edited table then replaces the working copy and the name is committed to the row. Cancel
    // changes nothing.
    using TemplatesRunner = std::function<bool(model::PartTableBytes& table, std::string& chosen)>;
    CellResult AddNewPart(int row, const TemplatesRunner& templates);
    // Items of the part-name combo after "Add New Part...": the part's staff names (a name left
    // out after an earlier staff with the same name, case ignored, and the same voice parts),
    // then the long names of all part templates.
    std::vector<std::string> PartNameItems() const;
    // The abbreviation a typed part name gets: the name, or its first 14 characters and "."
    // when it is longer than 15.
    static std::string DefaultAbbreviation(const std::string& name);

    bool dirty() const { return m_dirty; }
    // After a navigator move: the working copies of the new system, unapplied changes dropped.
    void OnPositionChanged();
    bool visibilityChanged() const { return m_visibilityChanged; }

    // OK (closing) or Apply (staying open).
    ApplyResult Apply(bool closing, const LossQuestion& ask = {});
    // "Apply to New": `copy` holds a copy of the score the dialog opened on (same structure,
    // its own document); the staves ticked in the current system become every system's, the
    // others leave its part, and names, voices and spacing are written as an Apply with "All"
    // would. The score the dialog opened on is not touched. kApplied, or what Apply answers.
    ApplyResult ApplyToNew(document::CEMFDoc& copy);

    // The working copies (Apply to New hands them to the document).
    model::PartStaffArea area() { return m_area.area(); }
    model::StaffLayoutTable systemTable() { return m_system.table(); }
    model::StaffSizeTable staffSizes() { return m_sizes.table(); }
    model::PartTable partTable() { return m_parts.table(); }

private:
    void Load();
    void Refresh();
    int systemEntryOf(int ref) const;
    // The entry a row shows: the system's entry under "Active" when the system shows the staff,
    // else the part's.
    store::StaffLayoutEntryRef shownEntry(int row);
    store::StaffLayoutEntryRef shownEntry(int row) const { return const_cast<SystemManager*>(this)->shownEntry(row); }
    void BringTablesInLine();
    std::vector<int> ScopeSystems(int systemCount) const;

    document::CEMFDoc* m_doc;
    Controlling m_controlling = Controlling::kActive;
    int m_applyTo = apply_to::kAll;
    SystemManagerOptions m_options;
    SystemManagerAspects m_aspects;
    model::PartStaffAreaBytes m_area;
    model::StaffLayoutTableBytes m_system;
    model::StaffSizeTableBytes m_sizes;
    model::PartTableBytes m_parts;
    std::uint32_t m_position = 0;
    int m_systemNumber = 0;
    int m_systemCount = 0;
    std::vector<bool> m_shownAnywhere;
    std::vector<std::array<bool, 4>> m_voiceKept;
    std::vector<std::array<bool, 4>> m_voiceHoldsNotes;
    bool m_dirty = false;
    bool m_visibilityChanged = false;
};

}  // namespace dialogs
