/*
 * Answers the platform layer's requests for message boxes and beeps with Qt's own. A request's
 * button set becomes an ordered list that pairs each Qt button with the platform's answer id, and
 * that list serves to build the box, choose its default and translate the click back.
 */
#include "app/qt_services.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace app {
namespace {

struct ButtonSpec {
    QMessageBox::StandardButton button;
    int answer;
};

// The order matters: the request's default button is an index into this list, and the first entry
// is the last-resort answer. The list is never empty; a value outside the enumeration gives a
// single OK.
std::vector<ButtonSpec> buttonsOf(platform::MessageButtons b) {
    using platform::MessageButtons;
    switch (b) {
        case MessageButtons::Ok: return {{QMessageBox::Ok, platform::kIdOk}};
        case MessageButtons::OkCancel: return {{QMessageBox::Ok, platform::kIdOk}, {QMessageBox::Cancel, platform::kIdCancel}};
        case MessageButtons::YesNo: return {{QMessageBox::Yes, platform::kIdYes}, {QMessageBox::No, platform::kIdNo}};
        case MessageButtons::YesNoCancel:
            return {{QMessageBox::Yes, platform::kIdYes}, {QMessageBox::No, platform::kIdNo},
                    {QMessageBox::Cancel, platform::kIdCancel}};
        case MessageButtons::RetryCancel:
            return {{QMessageBox::Retry, platform::kIdRetry}, {QMessageBox::Cancel, platform::kIdCancel}};
        case MessageButtons::AbortRetryIgnore:
            return {{QMessageBox::Abort, platform::kIdAbort}, {QMessageBox::Retry, platform::kIdRetry},
                    {QMessageBox::Ignore, platform::kIdIgnore}};
    }
    return {{QMessageBox::Ok, platform::kIdOk}};
}

QMessageBox::Icon iconOf(platform::MessageIcon icon) {
    switch (icon) {
        case platform::MessageIcon::Error: return QMessageBox::Critical;
        case platform::MessageIcon::Warning: return QMessageBox::Warning;
        case platform::MessageIcon::Question: return QMessageBox::Question;
        case platform::MessageIcon::Information: return QMessageBox::Information;
        case platform::MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

int QtMessageBoxes::show(const platform::MessageBoxRequest& r) {
    QMessageBox box(iconOf(r.icon), r.caption, r.text, QMessageBox::NoButton, QApplication::activeWindow());
    // Shows characters such as < as they are, where Qt might otherwise take the text for markup.
    box.setTextFormat(Qt::PlainText);
    const std::vector<ButtonSpec> specs = buttonsOf(r.buttons);
    for (const ButtonSpec& s : specs) box.addButton(s.button);
    // Counts from 0 and is forced into range: with Yes, No and Cancel, 5 becomes 2, Cancel, and -1
    // becomes 0, Yes.
    const std::size_t def = std::size_t(std::clamp(r.defaultButton, 0, int(specs.size()) - 1));
    box.setDefaultButton(specs[def].button);
    box.exec();
    // With no clicked button this is NoButton, which matches no entry, so the search below falls
    // through.
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    for (const ButtonSpec& s : specs)
        if (s.button == pressed) return s.answer;
    // Closed without a button: what Escape answers.
    for (const ButtonSpec& s : specs)
        if (s.answer == platform::kIdCancel || s.answer == platform::kIdNo) return s.answer;
    // Reached by sets with neither Cancel nor No: a lone OK answers kIdOk, and Abort, Retry,
    // Ignore answers kIdAbort.
    return specs.front().answer;
}

// The requested kind makes no difference, as Qt offers a single system beep.
bool QtBeeper::beep(platform::BeepKind) {
    QApplication::beep();
    return true;
}

}  // namespace app
