// The progress dialog's window: text, bar, and a Cancel button or a picture. Its pump delivers the
// queued events once, dropping mouse input meant for other windows, and runs the idle updates.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

#include "platform/progress.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace app {

class ProgressDialog : public QDialog {
    Q_OBJECT
public:
    ProgressDialog(QWidget* parent, bool cancellable);
    QLabel* text() const { return m_text; }
    QProgressBar* bar() const { return m_bar; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void reject() override;
    void closeEvent(QCloseEvent* e) override;

private:
    bool m_cancellable;
    QLabel* m_text;
    QProgressBar* m_bar;
    QPushButton* m_cancel = nullptr;
};

class QtProgressWindow : public platform::ProgressWindow {
public:
    QtProgressWindow(QWidget* parent, bool cancellable, std::function<void()> idle);
    ~QtProgressWindow() override;
    void showText(const std::string& text) override;
    void showBar(int low, int high, int pos) override;
    void pump() override;
    bool isOpen() const override { return !m_dialog.isNull(); }
    ProgressDialog* dialog() const { return m_dialog; }

private:
    QPointer<ProgressDialog> m_dialog;
    std::function<void()> m_idle;
};

// Installs the progress windows, parented to `mainWindow`, with `idle` as the idle update.
void installProgressWindows(QWidget* mainWindow, std::function<void()> idle);

}  // namespace app
