// The clipboard's working style table and its style map (clipboard style index -> style index of
// the score pasted into). A copy loads the table with the copied score's styles, a paste with the
// clipboard's; the map lives until the next paste.
#pragma once

#include <vector>

#include "model/text_styles.h"

namespace model {

// The table a copy leaves: the score's styles, with the used bit on the styles of copied texts.
void SetClipboardStyles(const CTextStyleTable& styles, const std::vector<bool>& used);
const CTextStyleTable& ClipboardStyles();
// The target style of a clipboard style; 0 (the default style) when the map has none.
int MappedClipboardStyle(int clipboardIndex);

}  // namespace model
