#include "dialogs/structure/structure_commands.h"

#include <cstring>

#include "dialogs/structure/structure_dialogs.h"
#include "document/score_document.h"
#include "model/score_engine.h"
#include "model/score_model.h"
#include "platform/services.h"
#include "store/score_cursor.h"
#include "store/score_header.h"
#include "store/score_levels.h"
#include "store/store_hooks.h"
#include "store/voice_tables.h"

namespace dialogs {
namespace {

constexpr int kMidiProgressText = 256;

// Every system of row 0's score part in turn, on row 0 of the engine.
template <typename F>
void forEachSystem(model::ScoreEngine& e, F&& f) {
    e.ReleaseCursorToLevel(store::kEditRow, store::kLevelScorePart);
    while (e.SelectRowPage(store::kEditRow, store::kSelectNext))
        while (e.SelectRowSystem(store::kEditRow, store::kSelectNext)) {
            f();
            e.ReleaseCursorToLevel(store::kEditRow, store::kLevelSystem);
        }
}

}  // namespace

bool RunInstrumentTemplatesCommand(document::CEMFDoc& doc, QWidget* parent) {
    model::ScoreModel* m = doc.scoreModel();
    if (!m) return false;
    int initialRow = 0;
    if (const model::StaffLayoutTable layout = m->GetRowStaffLayout(store::kEditRow)) {
        const int staff = m->GetRowStaffIndex(store::kEditRow);
        if (staff >= 0 && staff < layout.size()) initialRow = layout.entry(staff).voicePart(0);
    }
    InstrumentTemplatesDialog dialog(m->GetContext()->partTable(), m, initialRow, false, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    const model::PartTable edited = dialog.presenter().table();
    if (std::memcmp(edited.data(), m->GetContext()->partTable().data(), store::PartTableRef::kSize) == 0) return false;
    model::ScoreEngine engine(doc.scoreHeader(), nullptr);
    if (!doc.BeginScoreEdit(&engine)) return false;
    std::memcpy(engine.GetContext()->partTable().data(), edited.data(), store::PartTableRef::kSize);
    store::ClampPartReferences(*engine.GetContext());
    if (!doc.EndScoreEdit(&engine, 1, nullptr)) return false;
    store::storeHooks().CreateMidiOfScore(*m->GetContext(), 1, kMidiProgressText);
    return true;
}

int RunSystemManagerCommand(document::CEMFDoc& doc, QWidget* parent, bool startInSuper) {
    if (!doc.scoreModel()) return QDialog::Rejected;
    SystemManagerDialog dialog(doc, startInSuper, parent);
    const int result = dialog.exec();
    if (result == QDialog::Accepted) return 1;
    return result == SystemManagerDialog::kApplyToNew ? SystemManagerDialog::kApplyToNew : 2;
}

bool RunStaveTemplatesCommand(document::CEMFDoc& doc, QWidget* parent) {
    model::ScoreModel* m = doc.scoreModel();
    if (!m) return false;
    platform::beeper().beep(platform::BeepKind::Ok);
    model::StaffSizeTableBytes sizes;
    std::memcpy(sizes.bytes.data(), m->GetContext()->staffSizes().data(), sizes.bytes.size());
    const model::StaffSizeTableBytes before = sizes;
    StaveTemplatesDialog dialog(sizes.table(), parent);
    if (dialog.exec() != QDialog::Accepted || sizes.bytes == before.bytes) return false;
    model::ScoreEngine engine(doc.scoreHeader(), nullptr);
    if (!doc.BeginScoreEdit(&engine)) return false;
    std::memcpy(engine.GetContext()->staffSizes().data(), sizes.bytes.data(), sizes.bytes.size());
    if (!doc.EndScoreEdit(&engine, 1, nullptr)) return false;
    store::storeHooks().CreateMidiOfScore(*m->GetContext(), 1, kMidiProgressText);
    return true;
}

int RunArrangeSystemsCommand(document::CEMFDoc& doc, QWidget* parent) {
    model::ScoreModel* m = doc.scoreModel();
    if (!m) return 0;
    const model::StaffLayoutTable part = m->GetPartStaffLayout(store::kEditRow);
    if (!part || part.size() == 0) return 0;
    const std::uint32_t position = m->GetPackedCursorPosition(store::kEditRow);
    const int spacing = part.entry(part.size() - 1).distance();
    const int systems = m->GetRowSystemCount(store::kEditRow);
    ArrangeSystemsDialog dialog(systems, spacing, parent);
    const int result = dialog.exec();
    if (result != ArrangeSystems::kFixedSpacing && result != ArrangeSystems::kFixedCount) return 0;
    if (result == ArrangeSystems::kFixedCount) return result;
    const int distance = dialog.presenter().spacing();
    model::ScoreEngine engine(doc.scoreHeader(), nullptr);
    if (!doc.BeginScoreEdit(&engine)) return 0;
    engine.SelectPackedPosition(position, store::kEditRow);
    const model::StaffLayoutTable target = engine.GetPartStaffLayout(store::kEditRow);
    target.entry(target.size() - 1).setDistance(std::uint16_t(distance));
    forEachSystem(engine, [&] {
        const store::StaffLayoutRef own = store::LevelStaffLayout(*engine.GetContext(), store::kEditRow);
        const model::StaffLayoutTable t(own);
        if (own && own.setMark() != 0 && t.size() > 0) t.entry(t.size() - 1).setDistance(std::uint16_t(distance));
    });
    engine.SelectPackedPosition(position, store::kEditRow);
    if (!doc.EndScoreEdit(&engine, 1, nullptr)) return 0;
    return result;
}

}  // namespace dialogs
