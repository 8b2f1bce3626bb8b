// Note Properties: how the marks of one stem play (staccato, tenuto, fermata, accents: one value
// each, kept in the stem) and, where its beams differ on the two sides, on which side the extra
// beams lie. Each mark kind also has a default for new marks in the document settings.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <vector>

#include "platform/app_settings.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QTabBar;

namespace dialogs {

// What the dialog reads of a stem record and writes back.
struct StemProperties {
    std::uint8_t beams = 0;      // byte 20: beams to the left (high nibble) and right
    std::uint8_t marks = 0;      // byte 21: staccato 6-7, tenuto 4-5, accent 2-3, soft accent 0-1
    std::uint8_t fermata = 0;    // byte 25 bits 0-1
    std::array<std::uint8_t, 4> playback{};  // bytes 32..35; bit 7: the mark does not change playback
};

class StemPropertiesPresenter {
public:
    enum Kind { kStaccato, kTenuto, kFermata, kAccents, kBeam };
    static constexpr std::size_t kDefaultsOffset = 104;  // settings bytes 104..107
    static constexpr std::array<std::uint8_t, 4> kFactoryDefaults = {72, 25, 50, 25};
    static constexpr std::uint8_t kDontUse = 0x80;

    struct Tab {
        Kind kind;
        int value, minimum, maximum;
        bool dontUse = false, applyToAll = false, forFutureFiles = false;
    };

    StemPropertiesPresenter(const StemProperties& stem, platform::EnfDocumentSettings& defaults);
    const std::vector<Tab>& tabs() const { return m_tabs; }
    Tab& tab(int i) { return m_tabs[std::size_t(i)]; }
    bool hasTabs() const { return !m_tabs.empty(); }
    // 0 "Left beam" (the extra beams to the left), 1 "Right beam".
    int beamSide = 0;

    // The kind's default value as the tab shows it.
    void backToDefault(int tab);
    // The kind's default goes back to its factory value at once (it stays on Cancel).
    void resetDefaults(int tab);
    // OK: the playback bytes, the defaults of "for all future files" and the "Apply to all" kinds.
    void accept();
    const StemProperties& result() const { return m_stem; }
    // Whether "Apply to all" was ticked for the kind (after accept).
    bool applyToAll(Kind kind) const { return m_applyToAll[std::size_t(kind)]; }
    bool anyApplyToAll() const;
    // Another stem of the score under "Apply to all": the ticked kinds' bytes, with or without the mark.
    void applyToStem(StemProperties& stem) const;

private:
    static bool shiftedKind(Kind k) { return k == kTenuto || k == kAccents; }
    int shown(std::uint8_t byte, Kind k) const { return (byte & 0x7F) + (shiftedKind(k) ? 100 : 0); }

    StemProperties m_stem;
    platform::EnfDocumentSettings& m_defaults;
    std::vector<Tab> m_tabs;
    std::array<bool, 4> m_applyToAll{};
};

class StemPropertiesDialog : public QDialog {
public:
    StemPropertiesDialog(StemPropertiesPresenter& presenter, QWidget* parent = nullptr);
    QTabBar* tabBar() const { return m_tabs; }
    QSlider* slider() const { return m_slider; }
    QLineEdit* valueBox() const { return m_value; }
    QCheckBox* dontUseBox() const { return m_dontUse; }
    QCheckBox* applyToAllBox() const { return m_applyToAll; }
    QCheckBox* futureBox() const { return m_future; }
    QPushButton* backToDefaultButton() const { return m_backToDefault; }
    QPushButton* resetDefaultsButton() const { return m_resetDefaults; }
    QRadioButton* leftBeamButton() const { return m_leftBeam; }
    QRadioButton* rightBeamButton() const { return m_rightBeam; }
    void accept() override;

private:
    void store();
    void load(int index);

    StemPropertiesPresenter& m_presenter;
    int m_shown = -1;
    QTabBar* m_tabs = nullptr;
    QLabel* m_description = nullptr;
    QSlider* m_slider = nullptr;
    QLineEdit* m_value = nullptr;
    QLabel* m_percent = nullptr;
    QCheckBox* m_dontUse = nullptr;
    QCheckBox* m_applyToAll = nullptr;
    QCheckBox* m_future = nullptr;
    QPushButton* m_backToDefault = nullptr;
    QPushButton* m_resetDefaults = nullptr;
    QRadioButton* m_leftBeam = nullptr;
    QRadioButton* m_rightBeam = nullptr;
};

// Shows the dialog for one stem (none when it has no tab); true on OK with `presenter` holding the
// result.
bool RunStemPropertiesDialog(StemPropertiesPresenter& presenter, QWidget* parent);

}  // namespace dialogs
