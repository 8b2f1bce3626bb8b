// Ids of the palette commands, the palette bars and the edit-mode bits that the palettes, the
// click dispatch and the score view's mouse input share.
#pragma once

#include <cstdint>

namespace view {

// The symbol commands of the palettes.
enum PaletteCommand : int {
    kFirstPaletteCommand = 16400,
    kNote2_1 = 16400, kNote1_4 = 16403, kNote1_8 = 16404, kNote1_32 = 16406, kNote1_128 = 16408,
    kCluster = 16409,
    kRightBeam = 16410, kMiddleBeam = 16411, kLeftBeam = 16412, kGraceNote = 16413,
    kTie = 16414, kMultipleTie = 16415,
    kSharp = 16416, kDoubleSharp = 16417, kFlat = 16418, kDoubleFlat = 16419, kNatural = 16420,
    kParenthesis = 16421,
    kRest2_1 = 16422, kRest1_1 = 16423, kRest1_2 = 16424, kRest1_128 = 16430, kMultiMeasureRest = 16431,
    kDot = 16432, kDoubleDot = 16433,
    kTrebleClef = 16447, kBassClef = 16448, kMezzoClef = 16449, kAltoClef = 16450, kTenorClef = 16451,
    kOttavaAltaClef = 16452, kOttavaBassaClef = 16453, kOttavaAltaClef2 = 16454, kOttavaBassaClef2 = 16455,
    kBarline = 16456, kDoubleBarline = 16457, kEndingBarline = 16458, kLeftRepeat = 16459, kRightRepeat = 16460,
    kDoubleRepeat = 16461,
    kCustomTimeSignature = 16497, kCustomRhythmicGroup = 16503,
    kText = 16529, kLyric = 16530, kGuitarChord = 16531,
    kRehearsal1 = 16536, kRehearsal10 = 16545,
    kPercussionClef = 16553,
    kRehearsalA = 16562, kRehearsalJ = 16571,
    kLastPaletteCommand = 16572,
};
inline constexpr int kPaletteCommandCount = kLastPaletteCommand - kFirstPaletteCommand + 1;  // 173
// The document's Edit Shape command, shown on the "Text and Tools" bar.
inline constexpr int kEditShapeCommand = 32957;

// Palette bars: control id, title string and toolbar 16384 + index.
inline constexpr int kPaletteBarCount = 11;
inline constexpr int kFirstPaletteBarId = 16384;

inline bool IsPaletteCommand(int command) { return command >= kFirstPaletteCommand && command <= kLastPaletteCommand; }
inline bool IsNoteCommand(int command) { return command >= kNote2_1 && command <= kNote1_128; }
inline bool IsRestCommand(int command) { return command >= kRest2_1 && command <= kRest1_128; }

// Bits of the edit-mode word.
namespace edit_mode {
inline constexpr std::uint32_t kFlipStem = 0x1;
inline constexpr std::uint32_t kStemDown = 0x2;
inline constexpr std::uint32_t kCursorOverImage = 0x4;
inline constexpr std::uint32_t kChord = 0x8;
inline constexpr std::uint32_t kInsert = 0x10;
inline constexpr std::uint32_t kChange = 0x20;
inline constexpr std::uint32_t kDeleteByGroup = 0x40;
inline constexpr std::uint32_t kDeleteAny = 0x80;
inline constexpr std::uint32_t kSelect = 0x100;
inline constexpr std::uint32_t kSelectRight = 0x200;
inline constexpr std::uint32_t kVoicePick = 0x400;
inline constexpr std::uint32_t kZoom = 0x800;
inline constexpr std::uint32_t kPaste = 0x1000;
inline constexpr std::uint32_t kPasteReplace = 0x2000;
inline constexpr std::uint32_t kNoOptionDialogs = 0x4000;
inline constexpr std::uint32_t kEditShape = 0x8000;
inline constexpr std::uint32_t kShowHidden = 0x10000;
inline constexpr std::uint32_t kOpenAtStartup = 0x20000;
inline constexpr std::uint32_t kProperties = 0x100000;
inline constexpr std::uint32_t kHand = 0x200000;
// The mode part: what mode commands replace; the stem pair, 0x4, 0x4000, show-hidden and
// open-at-start-up survive every mode change.
inline constexpr std::uint32_t kModeMask = 0x30BFF8;
}  // namespace edit_mode

// The program's own cursors (the palette cursors are the command ids with variant offsets).
enum ModeCursorId : int {
    kCursorPaste = 165,
    kCursorEditShape = 212,
    kCursorHand = 305,
    kCursorHandGrab = 306,
    kCursorSelect = 19353,
    kCursorDeleteAny = 20602,
    kCursorZoom = 20603,
    kCursorChord = 20604,
    kCursorShowHidden = 20607,
    kCursorArrow = 32512,  // the system arrow
};

}  // namespace view
