// The About box: the program's picture, its version and the maker. Shown from Help > About and, at
// start-up, on the first launch and every 1000th, when it closes itself after 15 seconds.
#pragma once

#include <QDialog>

namespace app {

class AboutBox : public QDialog {
    Q_OBJECT
public:
    // `autoClose` closes the box after 15 seconds.
    AboutBox(bool autoClose, QWidget* parent);
};

}  // namespace app
