// Define Voice Colors and Define Hidden Symbols Color: four voice colours and one more (all
// voices, or hidden symbols in general), each chosen from nine fixed colours or any other through
// the program's colour dialog. Colours are 0x00BBGGRR values kept in the view settings.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

class QComboBox;

namespace framework {
class CommandMap;
}

namespace view {

class CEMFView;

enum : int { kCmdDefineVoiceColours = 32933, kCmdDefineHiddenColours = 32944 };

class VoiceColoursPresenter {
public:
    enum class Kind { Voices, Hidden };
    static constexpr int kSlots = 5;  // voices 1-4, then "all" or "general"
    static constexpr std::array<std::uint32_t, 9> kFixedColours = {
        0x000000, 0x0000FF, 0x00C000, 0xFF0000, 0x808080, 0x800080, 0x00FFFF, 0xFFFF00, 0xC080FF};

    explicit VoiceColoursPresenter(Kind kind);
    // The settings offset of a slot's colour.
    int offsetOf(int slot) const;
    std::uint32_t colour(int slot) const { return m_colours[std::size_t(slot)]; }
    void setColour(int slot, std::uint32_t colour) { m_colours[std::size_t(slot)] = colour & 0xFFFFFF; }
    // The index in a combo (0-8 fixed, 9 the "other" item) that shows the colour.
    static int itemOf(std::uint32_t colour);
    // Every slot takes its colour from the settings' resource defaults.
    void reset();
    // Every slot takes one colour.
    void setAll(std::uint32_t colour);
    // OK: the colours go into the view settings.
    void store() const;

private:
    Kind m_kind;
    std::array<std::uint32_t, kSlots> m_colours{};
};

class VoiceColoursDialog : public QDialog {
public:
    VoiceColoursDialog(VoiceColoursPresenter::Kind kind, QWidget* parent = nullptr);
    QComboBox* combo(int slot) const { return m_combos[std::size_t(slot)]; }
    const VoiceColoursPresenter& presenter() const { return m_presenter; }
    void resetColours();
    void accept() override;

private:
    void showSlot(int slot);
    void chosen(int slot, int index);

    VoiceColoursPresenter m_presenter;
    std::array<QComboBox*, VoiceColoursPresenter::kSlots> m_combos{};
};

void InstallVoiceColourCommands(CEMFView& view, framework::CommandMap& commands);

}  // namespace view
