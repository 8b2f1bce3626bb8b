// Pictures kept in the user's cache folder between runs, for pictures whose drawing costs more than
// reading their pixels: one file per description of what the pixels depend on. A file is read
// only when it is whole and of the expected size and format; anything else is drawn over.
#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace platform {

// The program's cache folder; empty when there is none.
QString keptPictureFolder();

// The file of the picture described by `description` among the pictures named `kind` in `folder`.
QString keptPictureFile(const QString& folder, const QString& kind, const QString& description);

// The picture in `file` when it is exactly `pixels` large and whole; a null image otherwise.
QImage readKeptPicture(const QString& file, QSize pixels);

// Writes `picture` (RGB32 or premultiplied ARGB32) to its file unless the file holds the same
// pixels, replacing the file atomically; the other pictures of `kind` in the folder are removed.
// Answers whether the file now holds the picture.
bool keepPicture(const QString& folder, const QString& kind, const QString& description, const QImage& picture);

}  // namespace platform
