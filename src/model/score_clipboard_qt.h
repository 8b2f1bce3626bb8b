// The score clipboard on the system clipboard: the form rides in a QMimeData under the program's
// private MIME type and nothing else is offered to other programs. Anything read back is
// validated before it is pasted.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <QString>

#include "model/score_clipboard.h"

class QClipboard;

namespace model {

inline constexpr char kScoreClipboardMimeType[] = "application/x-quintavera-emfd";

// The MIME type the form travels under.
QString RegisterScoreClipboardFormat();

// Whether the clipboard offers the type (no validation: a quick test for enabling Paste). A null
// clipboard is the application's.
bool IsScoreOnClipboard(const QClipboard* clipboard = nullptr);

// Places the bytes on the clipboard; false when `bytes` is empty or there is no clipboard.
bool PutScoreOnClipboard(std::span<const std::uint8_t> bytes, QClipboard* clipboard = nullptr);

// The raw bytes under the type; empty when the clipboard does not offer it.
std::vector<std::uint8_t> ReadScoreFromClipboard(const QClipboard* clipboard = nullptr);

// Copy: the engine's selection onto the clipboard. The number of bytes placed, 0 when nothing is
// selected (the clipboard is then left as it was).
int CopySelectionToClipboard(ScoreEngine& engine, QClipboard* clipboard = nullptr);

// The clipboard's form validated, or nothing with the refusal message's id in `messageId`
// (kClipboardHoldsNoScore) when the clipboard holds no score data this program can paste.
std::optional<ValidatedClipboard> ReadValidatedClipboard(int* messageId = nullptr,
                                                         const QClipboard* clipboard = nullptr,
                                                         ClipboardProblem* problem = nullptr);

// String ids of the clipboard's messages.
inline constexpr int kMastersDifferMessage = 24697;    // "Master Systems are different. Can't paste."
inline constexpr int kClipboardHoldsNoScore = 64600;   // the refusal of foreign or damaged data

}  // namespace model
