// The check message box as a dialog, laid out by layoutCheckMessageBox, and the service that runs
// it for platform::ShowCheckMessageBox and its variants.
#pragma once

#include <QDialog>
#include <array>

#include "platform/check_message_box.h"

class QCheckBox;
class QLabel;
class QPushButton;

namespace app {

class CheckMessageBoxDialog : public QDialog {
    Q_OBJECT
public:
    CheckMessageBoxDialog(platform::CheckMessageBoxRequest& request, QWidget* parent);
    QPushButton* button(int index) const { return m_buttons.at(std::size_t(index)); }
    QCheckBox* checkBox() const { return m_check; }
    QLabel* message() const { return m_message; }

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;

private:
    void finish(int value);

    platform::CheckMessageBoxRequest& m_request;
    QLabel* m_icon;
    QLabel* m_message;
    QCheckBox* m_check;
    std::array<QPushButton*, 3> m_buttons{};
};

class DialogCheckMessageBoxes : public platform::CheckMessageBoxes {
public:
    int run(platform::CheckMessageBoxRequest& request) override;
};

}  // namespace app
