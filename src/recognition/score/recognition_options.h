// What recognition looks for, as the user chose it: fields of the document settings blob
// (EnfDocumentSettings) and the plain control model the Recognition Options dialog mirrors.
//
// The blob is the only store. Loading fills the controls from it; storing moves the controls back
// and marks the options as freshly chosen (RecognitionState 0). "Text" and "Hymnal Fonts" always
// open unchecked: they act only for the recognition about to start.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/app_settings.h"

namespace recognition::score {

// Bits of the RecognitionOptions word.
inline constexpr std::uint16_t kRecogAutoPreview = 0x0001;
inline constexpr std::uint16_t kRecogEndings = 0x0002;
inline constexpr std::uint16_t kRecogUnreadBit = 0x0004;  // cleared by every store, read by nothing
inline constexpr std::uint16_t kRecogHymnalFonts = 0x0008;
inline constexpr std::uint16_t kRecogText = 0x0010;
inline constexpr std::uint16_t kRecogPedals = 0x0020;
inline constexpr std::uint16_t kRecogTriplets = 0x0080;
inline constexpr std::uint16_t kRecogBowingMarks = 0x0100;
inline constexpr std::uint16_t kRecogImpliedTriplets = 0x0200;
inline constexpr std::uint16_t kRecogUnifyAfter = 0x0400;
inline constexpr std::uint16_t kRecogLyricsUnderLastStaff = 0x0800;

// The recognition fields of the settings blob.
class RecognitionSettings {
public:
    static constexpr std::size_t kState = 40, kLanguage = 41, kOptions = 42, kJoinOffsetVoices = 46,
                                 kPartLinking = 47, kFretboardStrings = 48, kHeavyBeams = 108;
    // A state of 4 means recognition already ran again; the document offers a new run otherwise.
    static constexpr int kStateRecognisedAgain = 4;

    explicit RecognitionSettings(platform::EnfDocumentSettings& blob) : m_blob(blob) {}

    int state() const { return m_blob.u8(kState); }
    void setState(int v) { m_blob.setU8(kState, std::uint8_t(v)); }
    int textLanguage() const { return m_blob.u8(kLanguage); }
    void setTextLanguage(int v) { m_blob.setU8(kLanguage, std::uint8_t(v)); }
    std::uint16_t options() const { return m_blob.u16(kOptions); }
    void setOptions(std::uint16_t bits) { m_blob.setU16(kOptions, bits); }
    bool option(std::uint16_t bit) const { return (options() & bit) != 0; }
    void setOption(std::uint16_t bit, bool on) {
        setOptions(std::uint16_t(on ? options() | bit : options() & ~bit));
    }
    int joinOffsetVoices() const { return m_blob.u8(kJoinOffsetVoices); }
    void setJoinOffsetVoices(int v) { m_blob.setU8(kJoinOffsetVoices, std::uint8_t(v)); }
    // 0 new parts go to the top, 1 to the bottom.
    int partLinking() const { return m_blob.u8(kPartLinking); }
    void setPartLinking(int v) { m_blob.setU8(kPartLinking, std::uint8_t(v)); }
    // 0: fretboards are not offered; else 10, 8, 6, 5 or 4 strings.
    int fretboardStrings() const { return m_blob.u8(kFretboardStrings); }
    void setFretboardStrings(int v) { m_blob.setU8(kFretboardStrings, std::uint8_t(v)); }
    bool heavyBeams() const { return m_blob.u8(kHeavyBeams) != 0; }
    void setHeavyBeams(bool on) { m_blob.setU8(kHeavyBeams, on ? 1 : 0); }

private:
    platform::EnfDocumentSettings& m_blob;
};

// The texts of the dialog's lists, in index order.
inline constexpr std::array<std::string_view, 4> kLanguageChoices = {"Any language", "English", "French", "Dutch"};
inline constexpr std::array<std::string_view, 5> kJoinOffsetChoices = {
    "Never", "Within 1/8 of a notehead", "Within 1/4 of a notehead", "Within 1/2 of a notehead",
    "Within 3/4 of a notehead"};
inline constexpr std::array<std::string_view, 2> kPartLinkingChoices = {"Add new parts to top",
                                                                        "Add new parts to bottom"};
inline constexpr std::array<std::string_view, 5> kFretboardChoices = {"10", "8", "6", "5", "4"};

// The dialog's controls as plain values. A list without a selection holds -1; storing it keeps
// the blob's value.
struct RecognitionOptionControls {
    bool endings = false;
    bool heavyBeams = false;
    bool text = false;
    bool triplets = false;
    bool hymnalFonts = false;
    bool pedals = false;
    bool bowings = false;
    bool implied = false;
    bool lyricsUnderLastStaff = false;
    int joinOffsetVoices = -1;
    int language = -1;
    int partLinking = -1;
    bool fretboardShown = false;  // the strings list is offered only when the blob names a count
    int fretboard = -1;           // index into kFretboardChoices
};

RecognitionOptionControls loadRecognitionOptions(const platform::EnfDocumentSettings& blob);
void storeRecognitionOptions(const RecognitionOptionControls& controls, platform::EnfDocumentSettings& blob);

// Which controls take input: "Implied" only with triplets, the lyrics box and the language only
// with text.
struct RecognitionOptionEnables {
    bool implied = false;
    bool lyricsUnderLastStaff = false;
    bool language = false;
};
RecognitionOptionEnables optionEnables(const RecognitionOptionControls& controls);

}  // namespace recognition::score
