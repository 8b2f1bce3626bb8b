// The palettes' part of the subsystem services: the main frame's View > Palettes commands and
// its start and close reach the palette bars and their stored layout.
#pragma once

#include <memory>

#include "app/document_services.h"

namespace view {
class PaletteBarWindows;
class QtSymbolOptionDialogs;
}

namespace app {

class PaletteSubsystemServices : public DocumentSubsystemServices {
public:
    PaletteSubsystemServices();
    ~PaletteSubsystemServices() override;

    bool hasPalettes() override { return m_bars != nullptr; }
    void CreatePaletteBars(QWidget* mainFrame) override;
    void PersistPaletteLayout(int write) override;
    void SavePaletteBarLayout(int store) override;
    void LoadDefaultPaletteLayout() override;
    void TogglePaletteBar(int id) override;
    bool IsPaletteBarVisible(int bar) override;
    void ShowAllPaletteBars(bool show) override;
    void ForgetRecyclePaletteBar() override;
    bool PalettesOpenAtStartup() override;
    void SetPalettesOpenAtStartup(bool on) override;
    // The playback options as stored, before any score is open.
    void SetLockToTimeSignature(bool on) override;
    void SetGraceNoteTiming(bool beforeTheBeat) override;
    void SetSwing(bool on) override;
    void SetTrillDirection(bool up) override;
    // Whether new MIDI documents let notes of one key overlap.
    void SetMidiDocOption(bool allowOverlaps) override;
    int CountFreeMidiDocs() override;
    // The custom instrument and drum names from the current name file, else General MIDI's.
    void LoadInstrumentNames(const QString& path) override;
    void InitDefaultDrumKeys(platform::DrumSetSettings& drums) override;
    void ResetTransposeOptions(platform::TransposeSettings& blob) override;

private:
    std::unique_ptr<view::PaletteBarWindows> m_bars;
    std::unique_ptr<view::QtSymbolOptionDialogs> m_dialogs;
};

}  // namespace app
