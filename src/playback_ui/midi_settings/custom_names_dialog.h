// The Custom Instrument Names dialog: the 128 custom instrument names and the 128 custom drum
// names, one tab each, edited in place; a tab can be filled from a built-in name set. Changes
// reach the custom tables only on OK.
#pragma once

#include <QDialog>
#include <array>
#include <string>

class QAbstractItemDelegate;
class QComboBox;
class QPushButton;
class QTabBar;
class QTableWidget;

namespace playback_ui {

class CustomNamesPresenter {
public:
    static constexpr int kNames = 128;
    enum Tab { kInstruments = 0, kDrums = 1 };

    // Working copies of the custom tables.
    CustomNamesPresenter();
    Tab tab() const { return m_tab; }
    void setTab(Tab tab) { m_tab = tab; }
    const std::string& name(int row) const;
    // At most 63 characters; rows outside 0..127 are ignored.
    void setName(int row, const std::string& name);
    void clear(int row) { setName(row, {}); }
    void clearAll();
    // The sources offered on the current tab: sets 0-4 for instruments, 7-10 for drums.
    std::vector<int> sourceSets() const;
    void takeNamesFrom(int sourceIndex);
    // OK: the working names into the custom tables (the drum key range stays).
    void commit() const;

private:
    std::string& slot(int row);
    Tab m_tab = kInstruments;
    std::array<std::string, 2 * kNames> m_names;
};

class CustomNamesDialog : public QDialog {
public:
    explicit CustomNamesDialog(QWidget* parent = nullptr);
    const CustomNamesPresenter& presenter() const { return m_presenter; }
    QTableWidget* list() const { return m_list; }
    QTabBar* tabs() const { return m_tabs; }
    QComboBox* sources() const { return m_sources; }
    QPushButton* clearButton() const { return m_clear; }
    QPushButton* takeButton() const { return m_take; }
    QPushButton* clearAllButton() const { return m_clearAll; }

    void accept() override;
    void reject() override;
    // The name editor over a row, while one is open.
    QWidget* editor() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    // Opens the name editor over `row` (storing an edit under way first).
    void beginEdit(int row);
    // Closes the name editor, storing its text or not.
    void endEdit(bool store);
    // Edit and Clear need a row and no edit under way; the rest of the dialog waits for the edit.
    void updateButtons();

    CustomNamesPresenter m_presenter;
    QTableWidget* m_list = nullptr;
    QTabBar* m_tabs = nullptr;
    QComboBox* m_sources = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_clearAll = nullptr;
    QPushButton* m_take = nullptr;
    QAbstractItemDelegate* m_names = nullptr;
    bool m_filling = false;
    bool m_editOnRelease = false;  // a press on the list while editing: its release edits that row
};

}  // namespace playback_ui
