// Thin windows over the structure presenters: they show the presenter's state and hand every
// user action to it.
#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "dialogs/structure/arrange_systems.h"
#include "dialogs/structure/instrument_templates.h"
#include "dialogs/structure/part_navigator.h"
#include "dialogs/structure/stave_templates.h"
#include "dialogs/structure/system_manager.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
namespace framework {
class RangeField;
}

namespace dialogs {

class SystemStaffListBox;

class ArrangeSystemsDialog : public QDialog {
public:
    ArrangeSystemsDialog(int systemsPerPage, int spacing, QWidget* parent = nullptr);
    const ArrangeSystems& presenter() const { return m_presenter; }
    QRadioButton* spacingButton() const { return m_spacingButton; }
    QRadioButton* countButton() const { return m_countButton; }
    QLineEdit* spacingEdit() const { return m_spacing; }
    QLineEdit* systemsEdit() const { return m_systems; }
    // OK: the chosen button's id as the result, or a range message and the dialog stays open.
    void accept() override;

private:
    void choose(int radio);
    ArrangeSystems m_presenter;
    QRadioButton* m_spacingButton = nullptr;
    QRadioButton* m_countButton = nullptr;
    QLineEdit* m_spacing = nullptr;
    QLineEdit* m_systems = nullptr;
};

class StaveTemplatesDialog : public QDialog {
public:
    StaveTemplatesDialog(store::StaffSizeTableRef score, QWidget* parent = nullptr);
    StaveTemplates& presenter() { return m_presenter; }
    QTableWidget* list() const { return m_list; }
    QPushButton* addButton() const { return m_add; }
    QLineEdit* editor() const { return m_editor; }
    // A double click on a cell opens the editor there.
    void openCell(int row, int column);
    // OK commits an open editor (the dialog stays open), else copies the table back and closes.
    void accept() override;
    // Cancel (Escape) with an open editor closes only the editor.
    void reject() override;

private:
    void fill();
    StaveTemplates m_presenter;
    QTableWidget* m_list = nullptr;
    QPushButton* m_add = nullptr;
    QLineEdit* m_editor = nullptr;
};

class InstrumentTemplatesDialog : public QDialog {
public:
    // Column 0 of the list is the colour strip; 1..4 the presenter's columns.
    InstrumentTemplatesDialog(store::PartTableRef table, model::ScoreModel* score, int initialRow, bool addOnOpen,
                              QWidget* parent = nullptr);
    InstrumentTemplates& presenter() { return m_presenter; }
    QTableWidget* list() const { return m_list; }
    QLineEdit* nameEditor() const { return m_name; }
    QComboBox* valueEditor() const { return m_value; }
    QComboBox* programListBox() const { return m_programList; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* defaultButton() const { return m_default; }
    QPushButton* resetButton() const { return m_reset; }
    QPushButton* settingsButton() const { return m_settings; }
    QCheckBox* keepBox() const { return m_keep; }
    QPushButton* navigatorButton(int i) const { return m_nav[i]; }
    // A click on a cell: the strip selects the row, other columns open their editor.
    void openCell(int row, int column);
    // A double click on the strip asks for a colour.
    void chooseColour(int row);
    void accept() override;
    void reject() override;

private:
    void fill();
    void closeEditors();
    void refreshButtons();
    InstrumentTemplates m_presenter;
    PartNavigator m_navigator;
    model::ScoreModel* m_score;
    QTableWidget* m_list = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_value = nullptr;
    QComboBox* m_programList = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_default = nullptr;
    QPushButton* m_reset = nullptr;
    QPushButton* m_settings = nullptr;
    QCheckBox* m_keep = nullptr;
    QPushButton* m_nav[6] = {};
};

// The System Manager's window: the staff list (a SystemStaffListBox) with a visibility box beside
// each row shown, cell editors opened over the cell clicked, the voice-kept boxes of the
// selected staff, the aspect boxes, the scope combos, the navigator and the Apply buttons.
class SystemManagerDialog : public QDialog {
public:
    static constexpr int kApplyToNew = 6;
    // Columns of the list: 0 the marker dot, 1 name, 2 abbreviation, 3-6 voices, 7 line and 8
    // staff spacing.
    static constexpr int kNameColumn = 1, kAbbreviationColumn = 2, kFirstVoiceColumn = 3, kLineColumn = 7,
                         kStaffColumn = 8;
    SystemManagerDialog(document::CEMFDoc& doc, bool startInSuper, QWidget* parent = nullptr);
    SystemManager& presenter() { return m_presenter; }
    SystemStaffListBox* list() const { return m_list; }
    // The visibility box beside a row (hidden while the row is scrolled out of view).
    QCheckBox* visibilityBox(int row) const;
    QCheckBox* voiceKeptBox(int voice) const { return m_voiceKept[voice]; }
    QComboBox* controllingBox() const { return m_controlling; }
    QComboBox* applyToBox() const { return m_applyTo; }
    QCheckBox* aspectBox(int i) const { return m_aspects[i]; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* applyToNewButton() const { return m_applyNew; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* navigatorButton(int i) const { return m_nav[i]; }
    // Opens the editor of a cell as a click on it does: nothing on a column the controlling system
    // does not let the user edit, on a voice without notes or, under "Active", on a staff the
    // system does not show. An editor already open is committed first.
    bool openCell(int row, int column);
    // The open editor (null when none): the part-name combo, the abbreviation or spacing field, or
    // the voice combo.
    QWidget* editor() const { return m_editor; }
    QComboBox* nameEditor() const { return m_nameEdit; }
    QLineEdit* textEditor() const;
    QComboBox* voiceEditor() const { return m_voiceEdit; }
    framework::RangeField* spacingEditor() const { return m_spacingEdit; }
    // Commits and closes the open editor; false (the editor stays open, marked) when it holds a
    // refused value.
    bool commitCell();
    // A navigator move: unapplied committed edits are applied, dropped or keep the dialog where
    // it is (the question), then the dialog shows the new system.
    bool move(NavigatorMove move);
    // With an open editor OK commits it and Cancel closes it; the dialog stays open.
    void accept() override;
    void reject() override;
    void apply();
    void applyToNew();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fill();
    void refreshButtons();
    void placeRowControls();
    void closeEditor();
    void addNewPart();
    SystemManager m_presenter;
    SystemStaffListBox* m_list = nullptr;
    QWidget* m_boxColumn = nullptr;
    std::vector<QCheckBox*> m_visibility;
    QCheckBox* m_voiceKept[4] = {};
    QComboBox* m_controlling = nullptr;
    QComboBox* m_applyTo = nullptr;
    QCheckBox* m_aspects[4] = {};
    QPushButton* m_ok = nullptr;
    QPushButton* m_apply = nullptr;
    QPushButton* m_applyNew = nullptr;
    QPushButton* m_nav[6] = {};
    QComboBox* m_nameEdit = nullptr;
    QLineEdit* m_abbreviationEdit = nullptr;
    framework::RangeField* m_spacingEdit = nullptr;
    QComboBox* m_voiceEdit = nullptr;
    QWidget* m_editor = nullptr;
    int m_editRow = -1, m_editColumn = -1;
    PartNavigator m_navigator;
    bool m_filling = false;
};

}  // namespace dialogs
