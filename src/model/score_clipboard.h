// The score clipboard: selections of a score as "EMFD" bytes, and those bytes pasted back.
//
// The bytes are a format shared between running copies of the program, little-endian:
//   u16 N, N text styles of 132 bytes (bit 0 of the word at 128: used by a copied text),
//   items (each begins with its kind byte), a 0 terminator.
// Items: 1 records of one staff (27-byte header, copy forms, 16 zero bytes), 2 a whole staff
// block, 3 a system (the first of a system copy in a long form with the system count and a
// 20,554-byte excerpt of the score's tables), 4 a page, 5 a score part.
//
// The bytes are outside input: any program can offer them. A paste therefore takes only a
// ValidatedClipboard, which one bounded parser makes after checking the whole form; anything it
// refuses changes nothing. The system clipboard itself is reached through score_clipboard_qt.h.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/geometry.h"

namespace store {
struct ScoreContext;
}

namespace model {

class ScoreEngine;
class ScoreModel;

enum class ClipboardItemKind : std::uint8_t {
    StaffRecords = 1,
    StaffImage = 2,
    System = 3,
    Page = 4,
    ScorePart = 5,
};

// Fixed sizes of the format, in bytes.
namespace clipboard_sizes {
inline constexpr int kStyle = 132;
inline constexpr int kExcerpt = 20554;             // staff sizes 98, part table 13,320, part bytes 7,136
inline constexpr int kSystemItem = 597;            // kind and a 596-byte system block
inline constexpr int kFirstSystemItem = 21154;     // kind, u16 count, kind, excerpt, system block
inline constexpr int kPageItem = 431;              // kind and the page block's first 430 bytes
inline constexpr int kScorePartItem = 28125;       // kind, excerpt, the part block's first 7,570 bytes
inline constexpr int kStaffRecordsHeader = 10;     // i16 height, i32 first clef, i32 key (after the kind)
inline constexpr int kStaffRecordsTail = 16;       // zero bytes after the copy forms
}  // namespace clipboard_sizes

// Why a form was refused: the byte offset at fault and a sentence for the log.
struct ClipboardProblem {
    int offset = 0;
    std::string message;  // "offset 0x2a: item kind 9 is not a score item"
};

// One kind 1 item as the validator found it.
struct StaffRecordsItem {
    int offset = 0;        // of the kind byte
    int recordsOffset = 0; // first copy form
    int recordsLength = 0; // R
    std::int16_t sourceHeight = 0;
    std::int32_t sourceClef = 1;
    std::int32_t sourceKey = 0;  // sharps, negative for flats
};

// A form that passed ValidateScoreClipboard: every item, length, staff image, record stream,
// string and count inside it has been checked against the form's own size. Only this type is
// pasted.
class ValidatedClipboard {
public:
    std::span<const std::uint8_t> bytes() const { return m_bytes; }
    int styleCount() const { return m_styleCount; }
    ClipboardItemKind firstKind() const { return m_firstKind; }
    int firstItemOffset() const { return 2 + m_styleCount * clipboard_sizes::kStyle; }
    // Kind 1 forms: their items in order; the width of the material measured from the
    // selection's left edge (the largest box x1 of the copy forms).
    const std::vector<StaffRecordsItem>& staffRecordItems() const { return m_records; }
    int recordsWidth() const { return m_recordsWidth; }
    // Kind 3 forms: the number of systems.
    int systemCount() const { return m_systemCount; }

private:
    friend std::optional<ValidatedClipboard> ValidateScoreClipboard(std::span<const std::uint8_t>,
                                                                    ClipboardProblem*);
    std::vector<std::uint8_t> m_bytes;
    int m_styleCount = 0;
    ClipboardItemKind m_firstKind = ClipboardItemKind::StaffRecords;
    std::vector<StaffRecordsItem> m_records;
    int m_recordsWidth = 0;
    int m_systemCount = 0;
};

// Checks the whole form; nothing is read outside `bytes`. Refused: a form with no item or no
// terminator, a style count past the end, unknown item kinds, items cut short, staff images whose
// size words or record stream fail the store's checks (sizes 1,024..32,767 in steps of 1,024),
// copy forms that are not whole records, text copy forms without their NUL, line forms whose
// segment counts run past the item, a system copy whose count disagrees with its items.
std::optional<ValidatedClipboard> ValidateScoreClipboard(std::span<const std::uint8_t> bytes,
                                                         ClipboardProblem* problem = nullptr);

// The selection of the engine's current context as a form: the marked score part, else the
// marked systems, else the selected records of the marked staves of the first system with one.
// Empty when nothing is selected or memory ran out. Makes the process-wide clipboard style table
// a copy of the engine's styles with the used bits of the copied texts.
std::vector<std::uint8_t> CopySelectionToBytes(ScoreEngine& engine);

struct PasteRequest {
    // Replace first clears the range the pasted records will cover; pasted systems take the place
    // of as many systems from the target on, which go once the paste has succeeded.
    enum class Mode { Insert, Replace };
    Mode mode = Mode::Insert;
    // Where to paste, in page coordinates; without it, the start of the current selection (or
    // row 0's position when nothing is selected).
    std::optional<platform::Point> point;
    bool symbols = true;              // clefs, dynamics, tempo words, texts and lines too
    std::uint8_t voiceFilter = 0x0F;  // bit v-1 set: voice v is pasted
};

// Whether pasted notes bring their columns' lyrics: bit 3 of byte 38 of the document settings,
// off at the factory. Without it a records paste leaves the lyrics behind and a systems paste
// strips them from the pasted staves.
bool PasteLyricsOption();

enum class PasteStatus {
    Pasted,
    NothingPasted,   // the form fit but nothing landed (all past the staff's end, all voices off)
    NoTarget,        // no staff (records) or system (systems) to paste at
    StavesDiffer,    // the systems' staves differ from the target part's: string 24697
    Failed,          // an insertion failed; the caller's undo bracket rolls back
};

struct PasteOutcome {
    PasteStatus status = PasteStatus::NothingPasted;
    bool wholeMeasureRest = false;  // a whole-measure or multi-measure rest was pasted
    int messageId = 0;              // string to show, 0 for none
    explicit operator bool() const { return status == PasteStatus::Pasted; }
};

// Loads the form's styles into the clipboard's working table and, with an engine, merges the
// styles its texts use into the engine's table (appending the ones it lacks), filling the style
// map that pasted texts are given their styles by. Both pastes call it themselves.
void ReadClipboardStyles(ScoreEngine* engine, const ValidatedClipboard& form);

// Pastes a records form (first kind 1) into the staves from row 0's staff down, at the request's
// point; the records are rebuilt through the editing operations. The caller holds the undo
// bracket.
PasteOutcome PasteStaffRecordsForm(ScoreModel& model, const ValidatedClipboard& form,
                                   const PasteRequest& request);

// Pastes a systems form (first kind 3) into `working`, an engine over a working copy of the score
// (the caller's BeginScoreEdit/EndScoreEdit): above the target system when the point lies in its
// upper half, else below. StavesDiffer changes nothing. A score-part form (first kind 5)
// answers NoTarget here.
PasteOutcome PasteSystems(ScoreEngine& working, const ValidatedClipboard& form, const PasteRequest& request);

// Pastes a score-part form (first kind 5) into `working` as a new score part after row 0's (the
// first when there is none), with its pages, systems and staves; the form's staff sizes and part
// entries are merged into the score's tables. Page images named in the form are not taken over.
PasteOutcome PasteScorePartForm(ScoreEngine& working, const ValidatedClipboard& form);

// Row 0 to the staff nearest `point` on row 0's page. False when the page has no staff.
bool SelectStaffAtPoint(store::ScoreContext& ctx, platform::Point point);

}  // namespace model
