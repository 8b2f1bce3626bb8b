/*
 * Calls each format's maker in turn and adds the result, so reordering the list reorders the
 * menus.
 */
#include "document/formats/standard_formats.h"

namespace document::formats {

FileFormats standardFormats() {
    FileFormats formats;
    for (FileFormat (*make)() : {enfFormat, midiFormat, pageImageFormat, niffFormat, ffinFormat, pngFormat, pdfFormat})
        formats.add(make());
    return formats;
}

}  // namespace document::formats
