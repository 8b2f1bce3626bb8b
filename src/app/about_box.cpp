#include "app/about_box.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "app/program_picture.h"
#include "platform/strings.h"

namespace app {
namespace {
constexpr std::uint32_t kAboutCaptionId = 46004;
constexpr std::uint32_t kOkId = 24604;
constexpr int kAutoCloseMs = 15000;
}  // namespace

AboutBox::AboutBox(bool autoClose, QWidget* parent) : QDialog(parent) {
    setWindowTitle(platform::loadQString(kAboutCaptionId));
    auto* layout = new QVBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setPixmap(drawProgramPicture(QSize(480, 276), devicePixelRatioF()));
    layout->addWidget(picture);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(platform::loadQString(kOkId), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (autoClose) QTimer::singleShot(kAutoCloseMs, this, &QDialog::accept);
}

}  // namespace app
