// Messages a stage of page analysis leaves for the user. Stages never show anything themselves; the
// page driver shows these through the program's message box and decides how the page goes on.
#pragma once

#include <cstdint>

namespace recognition::page {

// String-table ids of the texts and captions.
inline constexpr std::uint32_t kStrCaptionError = 24642;      // "ERROR"
inline constexpr std::uint32_t kStrRunsGrowFailed = 24647;    // "Not enought memory. ..."
inline constexpr std::uint32_t kStrCaptionMessage = 24648;    // "MESSAGE"
inline constexpr std::uint32_t kStrRunsAllocFailed = 24651;   // "Can't allocate memory for Rle"
inline constexpr std::uint32_t kStrCaptionWarning = 24597;    // "WARNING"
inline constexpr std::uint32_t kStrTooManyStaves = 24728;     // "... up to %d staves on page."
inline constexpr std::uint32_t kStrPageTooLarge = 24790;      // page of 32,768 pixels or more
inline constexpr std::uint32_t kStrPageUnreadable = 24791;    // no bits, no size or a short stride
inline constexpr std::uint32_t kStrBarlinesNoMemory = 24646;  // "Get barlines: Not enough memory"
inline constexpr std::uint32_t kStrMemory = 24643;            // "Memory"

enum class MessageSeverity : std::uint8_t { Error, Warning };

struct StageMessage {
    std::uint32_t textId = 0;
    std::uint32_t captionId = 0;  // 0: no caption
    MessageSeverity severity = MessageSeverity::Error;
    int argument = 0;  // the number a text with %d shows
};

}  // namespace recognition::page
