#include "framework/ui/dialog_titles.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <algorithm>

namespace framework {
namespace {

// The title bar's icon, its three buttons and the margins around the caption. Window managers
// draw the caption in a bold face of about the application font's size.
constexpr int kTitleBarExtra = 128;
constexpr const char* kStrutProperty = "qv_titleStrut";

class TitleFitter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Show) return false;
        if (auto* box = qobject_cast<QMessageBox*>(watched); box && box->isWindow()) {
            // A message box fixes its own size from its layout when it is shown: a strut in the
            // layout makes that size wide enough for the title.
            auto* grid = qobject_cast<QGridLayout*>(box->layout());
            const int wanted = WidthForTitle(*box);
            if (grid && wanted > 0 && !box->property(kStrutProperty).toBool()) {
                box->setProperty(kStrutProperty, true);
                grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Fixed, QSizePolicy::Fixed),
                              grid->rowCount(), 0, 1, grid->columnCount());
            }
        } else if (auto* dialog = qobject_cast<QDialog*>(watched); dialog && dialog->isWindow()) {
            const int wanted = std::min(WidthForTitle(*dialog), dialog->maximumWidth());
            if (dialog->width() < wanted) dialog->resize(wanted, dialog->height());
        }
        return false;
    }
};

}  // namespace

int WidthForTitle(const QWidget& window) {
    if (window.windowTitle().isEmpty()) return 0;
    QFont bold = QApplication::font();
    bold.setBold(true);
    return QFontMetrics(bold).horizontalAdvance(window.windowTitle()) + kTitleBarExtra;
}

void installDialogTitleFitting(QCoreApplication& app) { app.installEventFilter(new TitleFitter(&app)); }

}  // namespace framework
