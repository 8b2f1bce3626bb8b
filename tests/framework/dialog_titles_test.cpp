// A dialog is shown at least as wide as its title needs; a wider one keeps its width.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

#include "framework/ui/dialog_titles.h"
#include "framework/ui/qt_file_dialogs.h"

namespace framework {
namespace {

// The fitting is installed once for the test program.
void fitTitles() {
    static const bool installed = [] {
        installDialogTitleFitting(*QApplication::instance());
        return true;
    }();
    (void)installed;
}

TEST(DialogTitles, ADialogIsWidenedToShowItsWholeTitle) {
    fitTitles();
    struct Case {
        const char* title;
        int contentWidth;
    } cases[] = {
        {"Unify after recognition", 40},
        {"Go To ...", 40},
        {"Unify after recognition", 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        QDialog dialog;
        dialog.setWindowTitle(QString::fromLatin1(c.title));
        auto* column = new QVBoxLayout(&dialog);
        auto* content = new QLabel(QStringLiteral("x"), &dialog);
        content->setFixedWidth(c.contentWidth);
        column->addWidget(content);
        dialog.adjustSize();
        const int natural = dialog.width();
        dialog.show();
        EXPECT_GE(dialog.width(), WidthForTitle(dialog));
        EXPECT_GE(dialog.width(), natural);
        if (natural >= WidthForTitle(dialog)) {
            EXPECT_EQ(dialog.width(), natural);
        }
        dialog.hide();
    }
}

// A message box, which fixes its own size when shown, is made as wide as its title too.
TEST(DialogTitles, AMessageBoxShowsItsWholeTitle) {
    fitTitles();
    QMessageBox box(QMessageBox::Question, QStringLiteral("Quintavera 3.4 Tarvo Edition - Arrangement for Choir"),
                    QStringLiteral("Save changes?"), QMessageBox::Yes | QMessageBox::No);
    ASSERT_LT(box.sizeHint().width(), WidthForTitle(box)) << "the case needs a title wider than the box";
    box.show();
    EXPECT_GE(box.width(), WidthForTitle(box));
}

// A file dialog asked for without a caption is titled by what it does, not by the program's name.
TEST(DialogTitles, FileDialogsWithoutACaptionSayWhatTheyDo) {
    QtFileDialogs dialogs;
    for (const bool save : {false, true}) {
        QString title;
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                title = d->windowTitle();
                d->reject();
            }
        });
        watch.start();
        FileDialogRequest request;
        if (save) dialogs.saveFile(request);
        else dialogs.openFiles(request);
        EXPECT_EQ(title, save ? "Save As" : "Open");
    }
}

}  // namespace
}  // namespace framework
