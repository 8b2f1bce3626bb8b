// Typing and pasting into texts and lyrics over a staff with notes: whatever keys, characters and
// clipboard bytes come, the staff block stays a valid stream with its strings in place. Each
// input byte is one action: the low bits choose a key, a character, a paste of the bytes that
// follow, or a click of the Text or Lyric tool.
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "document/score_document.h"
#include "model/score_model.h"
#include "model/score_text_editor.h"
#include "store/score_levels.h"
#include "store/stream_validator.h"
#include "view/palette_manager.h"
#include "view/score_mouse.h"
#include "view/text_tools.h"

namespace {

class BytesClipboard final : public model::TextClipboard {
public:
    explicit BytesClipboard(std::string s) : m_text(std::move(s)) {}
    void setText(const std::string& s) override { m_text = s; }
    bool hasText() const override { return !m_text.empty(); }
    std::string text() const override { return m_text; }

private:
    std::string m_text;
};

QGuiApplication& app() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication a(argc, argv);
    return a;
}

void checkStaff(model::ScoreModel& m) {
    const store::StaffBlockRef b = m.GetRowStaffBlock(store::kEditRow);
    if (!b.data()) return;
    if (!store::validateStaffBlock({b.data(), b.allocatedSize()})) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    app();
    document::CEMFDoc doc;
    if (!doc.onNewDocument()) return 0;
    model::ScoreModel& m = *doc.scoreModel();
    view::PaletteManager palette;
    view::ScoreMouseController mouse(m, palette);
    m.SelectRowPart(0, 0);
    m.SelectRowPage(0, 0);
    m.SelectRowSystem(0, 0);
    m.SelectRowStaff(0, 0);
    platform::Rect staff;
    m.GetStaffRect(0, &staff);
    const platform::ZoomRatio zoom(1, 1);
    palette.SelectCommand(view::kNote1_4);
    for (int i = 1; i <= 4; ++i) mouse.Press(1, {staff.left + staff.width() * i / 5, staff.bottom}, {}, zoom);
    view::TextTools tools(m, palette);
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = data[i];
        switch (b & 7) {
            case 0:
                palette.SelectCommand((b & 8) ? view::kLyric : view::kText);
                palette.SetEditMode(view::edit_mode::kModeMask, (b & 16) ? view::edit_mode::kChange : view::edit_mode::kInsert);
                mouse.Press(1, {staff.left + staff.width() * (b >> 5) / 8, staff.bottom + 30}, {}, zoom);
                break;
            case 1:
            case 2: tools.KeyDown({view::TextKey((b >> 4) % 14), (b & 8) != 0, (b & 2) != 0}); break;
            case 3: {
                // The next bytes, up to a length the byte gives, as clipboard text.
                const std::size_t n = std::min<std::size_t>(size - i - 1, std::size_t(b >> 3) * 64);
                tools.Paste(BytesClipboard(std::string(reinterpret_cast<const char*>(data + i + 1), n)));
                i += n;
                break;
            }
            default: tools.TypeText(QString(QChar(char16_t(0x20 + (b >> 3) * 7 + (b & 3) * 300)))); break;
        }
        checkStaff(m);
    }
    m.CommitTextEdit();
    checkStaff(m);
    return 0;
}
