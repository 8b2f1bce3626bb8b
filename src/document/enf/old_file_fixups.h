// What the reader changes in scores of older ENF versions once their bytes are in: the text-style
// table of files before 298, the style indexes of their texts, and the lyric hyphen codes of
// files before 295.
#pragma once

#include <span>

#include "document/enf/enf_format.h"
#include "document/enf/staff_image.h"
#include "model/text_styles.h"

namespace document::enf {

// The text styles of a file of `version` holding `fileStyles`, given the table the score had
// (its five defaults). From 298 the file's table replaces it. Versions 267 to 297 lack styles
// 2 to 4: the file's entries 0 and 1 keep their places (renamed " Default" and " Lyric"), the
// current entries 2 to 4 stay, and the file's entries from 2 on move to 5 on. Older files hold
// no styles and keep the table.
model::CTextStyleTable mapFileTextStyles(int version, std::span<const model::TextStyle> fileStyles,
                                         const model::CTextStyleTable& current);

// Files before 298: the 'text' records of a staff whose style index is above 1 move 3 up.
void ShiftOldTextStyles(StaffImage& staff);

// Files before 295 kept a syllable's hyphen code on the syllable after the hyphen; it moves
// back to the syllable it follows.
void ConvertOldLyricCodes(StaffImage& staff);

}  // namespace document::enf
