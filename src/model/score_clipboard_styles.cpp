#include "model/score_clipboard_styles.h"

#include <map>

#include "model/score_clipboard.h"
#include "model/score_engine.h"

namespace model {
namespace {

// Kept by the clipboard itself rather than in the program's table of default styles, so that a
// copy never changes the defaults of new scores and no error path can leave it missing.
CTextStyleTable& table() {
    static CTextStyleTable styles;
    return styles;
}
std::map<int, int>& styleMap() {
    static std::map<int, int> map;
    return map;
}

}  // namespace

void SetClipboardStyles(const CTextStyleTable& styles, const std::vector<bool>& used) {
    CTextStyleTable& t = table();
    t = styles;
    for (int i = 0; i < t.GetSize(); ++i) {
        TextStyle& s = t.ElementAt(i);
        const bool on = std::size_t(i) < used.size() && used[std::size_t(i)];
        s.setFlags(on ? s.flags() | TextStyle::kUsedByCopy : s.flags() & ~TextStyle::kUsedByCopy);
    }
}

const CTextStyleTable& ClipboardStyles() { return table(); }

int MappedClipboardStyle(int clipboardIndex) {
    const auto it = styleMap().find(clipboardIndex);
    return it == styleMap().end() ? 0 : it->second;
}

void ReadClipboardStyles(ScoreEngine* engine, const ValidatedClipboard& form) {
    CTextStyleTable& t = table();
    styleMap().clear();
    t.RemoveAll();
    const std::span<const std::uint8_t> bytes = form.bytes();
    for (int i = 0; i < form.styleCount(); ++i)
        t.Add(TextStyle(bytes.subspan(2 + std::size_t(i) * TextStyle::kSize).first<TextStyle::kSize>()));
    if (!engine) return;
    CTextStyleTable& target = engine->m_TextStyles;
    for (int i = 0; i < t.GetSize(); ++i) {
        TextStyle& s = t.ElementAt(i);
        if (!(s.flags() & TextStyle::kUsedByCopy)) continue;
        s.setFlags(s.flags() & ~TextStyle::kUsedByCopy);
        // Equal: the same name and the same font, colour and flags (bytes 64 to 131).
        int found = -1;
        for (int j = 0; j < target.GetSize() && found < 0; ++j) {
            const TextStyle& o = target.GetAt(j);
            if (o.name() == s.name() &&
                std::equal(o.bytes().begin() + 64, o.bytes().end(), s.bytes().begin() + 64))
                found = j;
        }
        if (found < 0) found = target.Add(s);
        styleMap()[i] = found;
    }
}

}  // namespace model
