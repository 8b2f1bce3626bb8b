// New Document: the settings a new score (or a score part inserted into one) is built from: title,
// composer, part name, system type with its staves, systems and spacings, the page format (through
// Page Setup) and the tempo. A new document's accepted choices become the next one's defaults.
#pragma once

#include <QDialog>
#include <QString>
#include <array>

#include "dialogs/page/page_setup_dialog.h"
#include "model/score_engine.h"
#include "model/staff_tables.h"
#include "platform/app_settings.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace framework {
class RangeField;
}

namespace dialogs {

// The new-document defaults kept in the document settings (bytes 9..35, little-endian):
//    9 system type   10 staves per system   11 systems   12 paper class   13 orientation
//   14 format word 3   15 format word 5   16 staff spacing   18 system spacing   20 line spacing
//   22 resolution   24 page width   26 page height   28 left, 30 top, 32 right, 34 bottom margin
// The settings file can be edited by hand: a value out of its range reads as its factory value.
struct NewDocumentDefaults {
    int systemType = 1;
    int staves = 2;
    int systems = 5;
    int staffSpacing = 150;
    int systemSpacing = 220;
    int lineSpacing = 95;
    int paperClass = 1;
    int orientation = 1;
    int word3 = 0;
    int word5 = 0;
    int resolution = 300;
    int width = 2550;
    int height = 3300;
    std::array<int, 4> margins{150, 400, 150, 0};  // left, top, right, bottom
};
NewDocumentDefaults ReadNewDocumentDefaults(const platform::EnfDocumentSettings& settings);
void WriteNewDocumentDefaults(platform::EnfDocumentSettings& settings, const NewDocumentDefaults& d);
// Page Setup's OK: the page's paper class, orientation, width and height become those of the next
// new document (sizes taken to the defaults' resolution). A format without a valid size, or with
// values no new document could use, leaves the defaults as they were.
void StorePageSetupDefaults(platform::EnfDocumentSettings& settings, const PageFormatBytes& format);

class NewDocumentPresenter {
public:
    enum class Mode { NewDocument, InsertPart };
    static constexpr int kCustomType = 4;
    // The ranges of the five numbers.
    struct Range {
        int minimum, maximum;
    };
    static constexpr Range kStaves{1, 36}, kSystems{1, 32}, kStaffSpacing{30, 300}, kSystemSpacing{50, 500},
        kLineSpacing{30, 300};

    struct Values {
        QString title;
        QString composer;
        QString partName;
        bool showTitle = true, showComposer = true, showPartName = true;
        bool insertClefs = true;
        int systemType = 0;
        int staves = 1, systems = 1, staffSpacing = 100, systemSpacing = 200, lineSpacing = 100;
        int tempo = 120;  // quarter notes per minute
        int indent = 0;   // Page Setup's first system indent choice
    };

    // In part mode the score's title and composer are shown (and not edited).
    NewDocumentPresenter(const NewDocumentDefaults& defaults, Mode mode, const QString& scoreTitle = {},
                         const QString& scoreComposer = {});

    Mode mode() const { return m_mode; }
    Values& values() { return m_v; }
    const Values& values() const { return m_v; }
    const PageFormatBytes& pageFormat() const { return m_format; }
    int systemTypeCount() const { return m_mode == Mode::NewDocument ? 5 : 2; }
    bool numbersEditable() const { return m_v.systemType == kCustomType; }

    void setSystemType(int type);
    // Page Setup's answer: the format and the indent; the type's sizes are reloaded for the paper.
    void applyPageSetup(const PageFormatBytes& format, int indent);
    // The quarter-note tempo from a beat unit word and its beats per minute.
    void setTempo(int unitWord, int bpm);
    // The height the systems need on the page (top margin included) and whether it fits.
    int neededHeight() const;
    bool fits() const;
    // OK with the numbers read: false (after telling the user) when the systems do not fit.
    // A new document stores its choices as the defaults.
    bool accept(platform::EnfDocumentSettings* defaultsStore);
    // What the score is built from.
    model::NewScoreSettings settings() const;
    const model::StaffLayoutTableBytes& layout() const { return m_layout; }

private:
    int variant() const;
    void applySystemType(int type, bool force);
    void loadMargins();
    void buildCustomLayout();
    model::StaffSizeTableBytes sizesForFit() const;

    Mode m_mode;
    Values m_v;
    PageFormatBytes m_format{};
    model::StaffSizeTableBytes m_sizes;
    model::StaffLayoutTableBytes m_layout;
};

class NewDocumentDialog : public QDialog {
public:
    explicit NewDocumentDialog(NewDocumentPresenter& presenter, QWidget* parent = nullptr);
    QLineEdit* titleEdit() const { return m_title; }
    QLineEdit* composerEdit() const { return m_composer; }
    QLineEdit* partNameEdit() const { return m_partName; }
    QComboBox* typeBox() const { return m_type; }
    // 0 staves, 1 systems, 2 staff spacing, 3 system spacing, 4 line spacing.
    framework::RangeField* numberField(int i) const { return m_numbers[std::size_t(i)]; }
    QPushButton* pageSetupButton() const { return m_pageSetup; }
    QPushButton* tempoButton() const { return m_tempo; }
    // Where OK stores the defaults (the program's settings unless a test gives its own).
    void setDefaultsStore(platform::EnfDocumentSettings* store) { m_store = store; }
    void accept() override;

private:
    bool readControls();
    void writeControls();

    NewDocumentPresenter& m_presenter;
    platform::EnfDocumentSettings* m_store = nullptr;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_composer = nullptr;
    QLineEdit* m_partName = nullptr;
    QCheckBox* m_showTitle = nullptr;
    QCheckBox* m_showComposer = nullptr;
    QCheckBox* m_showPartName = nullptr;
    QCheckBox* m_clefs = nullptr;
    QComboBox* m_type = nullptr;
    QLabel* m_typeLabel = nullptr;
    std::array<framework::RangeField*, 5> m_numbers{};
    QPushButton* m_pageSetup = nullptr;
    QPushButton* m_tempo = nullptr;
};

// A new document: the program's defaults in, the settings of the score out (and, when asked,
// whether its staves get their clefs); false on Cancel.
bool RunNewDocumentDialog(model::NewScoreSettings& out, QWidget* parent, bool* insertClefs = nullptr);
// A score part inserted above or below: title and composer of the score shown (and, through
// `insertClefs`, whether its staves open with clefs and the neighbour part's signatures).
bool RunNewPartDialog(model::NewScoreSettings& out, const QString& scoreTitle, const QString& scoreComposer,
                      QWidget* parent, bool* insertClefs = nullptr);

}  // namespace dialogs
