// Clipboard data as another program may offer it: whatever the parser accepts is pasted into a
// small fixed score, and every staff of that score must still pass the store's stream checks.
#include <QGuiApplication>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "model/new_score.h"
#include "model/score_clipboard.h"
#include "model/score_model.h"
#include "store/score_cursor.h"
#include "store/score_tree.h"
#include "store/stream_validator.h"

namespace {

// A one-page score of two systems of two staves.
struct FixedScore {
    FixedScore() {
        header = store::AllocScoreHeader();
        ctx = store::InitNewScore(header);
        model = std::make_unique<model::ScoreModel>(header, ctx);
        model::NewScoreSettings s;
        s.systemCount = 2;
        s.stavesPerSystem = 2;
        model::MakeDefaultPageFormat(store::PageFormatRef(s.pageFormat.data()), model::PageSetupDefaults{});
        model::StaffLayoutTable layout = s.layout.table();
        model::LoadDefaultStaffLayout(layout, 0, 0);
        while (layout.size() > 2) layout.RemoveStaff(layout.size() - 1);
        if (model->BuildNewScore(s) != 1) std::abort();
    }
    ~FixedScore() {
        model.reset();
        store::DestroyScoreHeader(header);
    }
    store::ScoreHeader* header = nullptr;
    store::ScoreContext* ctx = nullptr;
    std::unique_ptr<model::ScoreModel> model;
};

}  // namespace

// Score building measures staff names with fonts, which wants a GUI application.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto form = model::ValidateScoreClipboard({data, size});
    if (!form) return 0;
    FixedScore score;
    model::PasteRequest request;
    request.voiceFilter = std::uint8_t(size & 0x0F);
    if (size & 0x10) request.mode = model::PasteRequest::Mode::Replace;
    if (form->firstKind() == model::ClipboardItemKind::StaffRecords)
        model::PasteStaffRecordsForm(*score.model, *form, request);
    else if (form->firstKind() == model::ClipboardItemKind::System)
        model::PasteSystems(*score.model, *form, request);
    else if (form->firstKind() == model::ClipboardItemKind::ScorePart)
        model::PasteScorePartForm(*score.model, *form);
    for (const store::StaffPlace& place : store::StaffPlacesOf(*score.ctx)) {
        platform::BlockLock lock(place.handle);
        if (!lock) std::abort();
        store::StaffBlockRef b(lock.data());
        const store::StreamCheck check = store::validateStaffBlock({b.data(), std::size_t(b.allocatedSize())});
        if (!check) {
            std::fprintf(stderr, "staff %d/%d/%d: %s\n", place.page, place.system, place.staff, check.message.c_str());
            std::abort();
        }
    }
    return 0;
}
