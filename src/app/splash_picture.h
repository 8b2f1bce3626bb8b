// The splash window's picture, kept in the user's cache folder: drawing it loads a title font
// that nothing else on the way to the first window uses. A kept picture is shown only when it was
// drawn for the same description (size, screen, texts, music font, Qt); the splash window has it
// drawn again once the main window has been painted, and the file replaced when it differs, so
// fonts installed or changed since show from the next start on.
#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

namespace app {

// The file for a description of the picture, in `folder`.
QString splashPictureFile(const QString& folder, const QString& description);

// The picture for the splash, from `folder` when a file drawn for the same description is there,
// drawn otherwise. An empty `folder` keeps nothing.
QPixmap splashPicture(const QString& folder, QSize size, qreal devicePixelRatio, const QString& musicFace);

// Draws the picture and writes it to its file unless the file holds the same pixels; other
// pictures in the folder are removed. Answers whether the file now holds the drawn picture.
bool refreshSplashPicture(const QString& folder, QSize size, qreal devicePixelRatio, const QString& musicFace);

// The user's cache folder of the program; empty when there is none.
QString splashPictureFolder();

}  // namespace app
