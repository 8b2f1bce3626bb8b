// An ENF file opened as the program opens it: read, made into MIDI (which rewrites the stems'
// voices and beam records, and so edits the staff blocks it walks) and its first page drawn.
// Whatever the reader accepts must play and draw without a read outside a block or of a block
// that an edit moved, and leave valid staff blocks behind.
#include <QDir>
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "conversion/midi_link/midi_link_table.h"
#include "conversion/score_to_midi/midi_creation.h"
#include "document/enf/enf_score.h"
#include "model/draw/page_render.h"
#include "model/music_font.h"
#include "model/painter.h"
#include "model/score_model.h"
#include "platform/services.h"
#include "store/score_tree.h"
#include "score_checks.h"

using namespace document::enf;

namespace {

// Takes every call of the page drawing and keeps nothing: the layout and the walks are what is
// tried, not the pixels.
class NullPainter final : public model::Painter {
public:
    void rectangle(const platform::Rect&) override {}
    void fillRect(const platform::Rect&, model::Colour) override {}
    void polygon(const std::vector<platform::Point>&) override {}
    void polyBezier(const std::array<platform::Point, 4>&) override {}
    void invertRect(const platform::Rect&, model::Colour) override {}

protected:
    void drawLine(platform::Point, platform::Point) override {}
    void drawText(QPointF, const QString&, const platform::Rect*) override {}
    void drawGlyph(QPointF, int, const QPainterPath&, const platform::Rect*) override {}
};

// Text extents and glyph outlines need a Gui application and the music font; without the font
// the glyphs are left out and the rest is drawn all the same. The application lives to the end of
// the process: the drawing's thread-local caches are torn down after any static of ours would be.
void setUpOnce() {
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static const QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
    QStringList folders;
    const QDir lilypond(QStringLiteral("/usr/share/lilypond"));
    for (const QString& version : lilypond.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        folders << lilypond.filePath(version + "/fonts/otf");
    model::CheckConfiguredMusicFont(folders);
    // The font lets go of its face while Qt's font caches, made after it, still stand.
    std::atexit([] { model::ConfiguredMusicFont().unload(); });
}


}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setUpOnce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::QuietBoxes boxes;
    platform::installMessageBoxes(&boxes);
    store::ScoreHeader* header = store::AllocScoreHeader();
    store::ScoreContext* ctx = header ? store::InitNewScore(header) : nullptr;
    if (!ctx) std::abort();
    const EnfReadResult read = readEnf({data, size}, *ctx, {});
    if (read) {
        if (conversion::CreateLinkedMidiDoc(header, ctx)) {
            conversion::CreateMidiOfScore(*ctx);
            conversion::RemoveLinkedMidiDoc(header);
        }
        fuzz::checkStaffBlocks(*ctx);
        model::ScoreModel model(header, ctx);
        model.m_TextStyles = read.tables.textStyles;
        NullPainter painter;
        model::draw::RenderScorePage(model, 1, painter, platform::ZoomRatio(1, 4));
        fuzz::checkStaffBlocks(*ctx);
    }
    store::DestroyScoreHeader(header);
    return 0;
}
