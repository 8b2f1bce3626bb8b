// The program-wide settings records: the binary settings blobs and the string settings that start-up
// loads once and shut-down writes back once. In between their owners read and change them in memory.
//
// Each blob is a byte record in the layout it has in the settings store (little-endian fields); the
// owners add typed accessors for their fields. The application shell's own blob, ApplicationSettings,
// has its accessors here because many subsystems read its option bits.
#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace platform {

// A binary setting: `Size` bytes stored under setting `Id`, defaulted from the resource blob `Id`.
template <std::uint32_t Id, std::size_t Size>
class SettingsBlob {
public:
    static constexpr std::uint32_t kSettingId = Id;
    static constexpr std::size_t kSize = Size;

    std::span<std::uint8_t> bytes() { return m_bytes; }
    std::span<const std::uint8_t> bytes() const { return m_bytes; }

    std::uint8_t u8(std::size_t offset) const { return m_bytes.at(offset); }
    std::uint16_t u16(std::size_t offset) const {
        return std::uint16_t(m_bytes.at(offset) | m_bytes.at(offset + 1) << 8);
    }
    std::int16_t i16(std::size_t offset) const { return std::int16_t(u16(offset)); }
    std::uint32_t u32(std::size_t offset) const {
        return std::uint32_t(u16(offset)) | std::uint32_t(u16(offset + 2)) << 16;
    }
    void setU8(std::size_t offset, std::uint8_t v) { m_bytes.at(offset) = v; }
    void setU16(std::size_t offset, std::uint16_t v) {
        m_bytes.at(offset) = std::uint8_t(v);
        m_bytes.at(offset + 1) = std::uint8_t(v >> 8);
    }
    void setI16(std::size_t offset, std::int16_t v) { setU16(offset, std::uint16_t(v)); }
    void setU32(std::size_t offset, std::uint32_t v) {
        setU16(offset, std::uint16_t(v));
        setU16(offset + 2, std::uint16_t(v >> 16));
    }

private:
    std::array<std::uint8_t, Size> m_bytes{};
};

// Option bits of ApplicationSettings (the program's option word, also called GlobalOptionFlags).
namespace option_bits {
inline constexpr std::uint32_t kAskApplySystemChanges = 0x1;   // warning 112
inline constexpr std::uint32_t kApplySystemChanges = 0x8;      // its kept answer
inline constexpr std::uint32_t kKeypadShown = 0x80;
inline constexpr std::uint32_t kFlatToolbars = 0x100;
inline constexpr std::uint32_t kMidiThru = 0x400;
inline constexpr std::uint32_t kMidiDocDefault = 0x800;
inline constexpr std::uint32_t kAskCloseDocuments = 0x1000;   // questions 27, 28 and 47
inline constexpr std::uint32_t kWarnTempoControllerStale = 0x4000;  // warning 122
inline constexpr std::uint32_t kWarnPointMoved = 0x8000;             // warning 123
// View > Reset Warnings sets these bits: every warning kept through the check message box shows again.
inline constexpr std::uint32_t kResetWarningsMask = 0x047DF0B7;
}  // namespace option_bits

// Setting 10, 28 bytes:
//   0 u32 option bits        4 u8 File Open type     5 u8 image front-end option
//   6 u16 launch counter     8 u32 running seconds  12 u32 MIDI input mask
//  16 u32 MIDI output sel.  20 u32 reserved         24 i16 console left   26 i16 console top
class ApplicationSettings : public SettingsBlob<10, 28> {
public:
    std::uint32_t optionBits() const { return u32(0); }
    void setOptionBits(std::uint32_t bits) { setU32(0, bits); }
    bool option(std::uint32_t bit) const { return (optionBits() & bit) != 0; }
    void setOption(std::uint32_t bit, bool on) { setOptionBits(on ? optionBits() | bit : optionBits() & ~bit); }

    std::uint8_t openFileType() const { return u8(4); }
    void setOpenFileType(std::uint8_t t) { setU8(4, t); }
    std::uint8_t imageFrontEndOption() const { return u8(5); }
    void setImageFrontEndOption(std::uint8_t v) { setU8(5, v); }
    std::uint16_t launchCounter() const { return u16(6); }
    void setLaunchCounter(std::uint16_t n) { setU16(6, n); }
    std::uint32_t runningSeconds() const { return u32(8); }
    void setRunningSeconds(std::uint32_t s) { setU32(8, s); }
    std::uint32_t midiInputMask() const { return u32(12); }
    void setMidiInputMask(std::uint32_t m) { setU32(12, m); }
    std::uint32_t midiOutputSelection() const { return u32(16); }
    void setMidiOutputSelection(std::uint32_t m) { setU32(16, m); }
    std::int16_t consoleLeft() const { return i16(24); }
    void setConsoleLeft(std::int16_t v) { setI16(24, v); }
    std::int16_t consoleTop() const { return i16(26); }
    void setConsoleTop(std::int16_t v) { setI16(26, v); }
};

using EnfDocumentSettings = SettingsBlob<3, 110>;
using ImageDocumentSettings = SettingsBlob<13, 12>;
using EnfViewSettings = SettingsBlob<14, 176>;
using ImageViewSettings = SettingsBlob<15, 2>;
using ScannerSettings = SettingsBlob<20, 10>;
using MidiViewSettings = SettingsBlob<96, 2>;
using VdkSettings = SettingsBlob<106, 256>;
using DrumSetSettings = SettingsBlob<107, 25>;
using TransposeSettings = SettingsBlob<135, 8>;

// Every setting that lives in memory for the length of the run.
struct ProgramSettings {
    ApplicationSettings application;
    EnfDocumentSettings enfDocument;
    ImageDocumentSettings imageDocument;
    EnfViewSettings enfView;
    ImageViewSettings imageView;
    ScannerSettings scanner;
    MidiViewSettings midiView;
    VdkSettings vdk;  // written at exit, never loaded or changed
    DrumSetSettings drumSet;
    TransposeSettings transpose;

    QString autoSaveFile;       // setting 23, a leading "%s" already replaced by the temporary folder
    QString lastAutoSavedFile;  // setting 74
    QString instrNamesFile;     // setting 94
    QString dirSaveEmf;         // setting 93
    QString dirSaveMidi;        // setting 108
    QString dirSaveImage;       // setting 109
    QString dirRecog;           // setting 164
    QString dirManual;          // setting 63005
};

// The one instance of the run.
ProgramSettings& programSettings();

// The folder of the program file, without a separator at its end.
QString& ProgramFolder();
// The face name of the music-symbol font, set by the font check at start-up.
QString& MusicFontFaceName();

}  // namespace platform
