/*
 * Runs the structure dialogs and carries an accepted result into the score. The commands that
 * change the score themselves share one path: the dialog works on its own data, a fresh engine is
 * opened with BeginScoreEdit, the result is written through that engine, and EndScoreEdit closes
 * the bracket. Writing through the engine rather than the model keeps a failed arrangement out of
 * the score, since AbandonScoreEdit can still drop it. Arranging moves the cursor of row 0, so its
 * position is noted first and selected again afterwards.
 */
#include "dialogs/structure/structure_commands.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "dialogs/structure/structure_dialogs.h"
#include "document/score_document.h"
#include "model/score_engine.h"
#include "model/score_model.h"
#include "platform/services.h"
#include "platform/temp_files.h"
#include "store/score_cursor.h"
#include "store/score_header.h"
#include "store/score_levels.h"
#include "store/store_hooks.h"
#include "store/voice_tables.h"

namespace dialogs {
namespace {

constexpr int kMidiProgressText = 256;
constexpr std::uint32_t kArrangeErrorCaption = 61493;
constexpr std::uint32_t kTooManySystemsText = 61494;

// Every system of row 0's score part in turn, on row 0 of the engine.
template <typename F>
void forEachSystem(model::ScoreEngine& e, F&& f) {
    // The walk starts from the score part level, so it does not depend on where the cursor stood.
    // After f the cursor goes back to the system level, so that whatever f selected below it does
    // not disturb the step to the next system.
    e.ReleaseCursorToLevel(store::kEditRow, store::kLevelScorePart);
    while (e.SelectRowPage(store::kEditRow, store::kSelectNext))
        while (e.SelectRowSystem(store::kEditRow, store::kSelectNext)) {
            f();
            e.ReleaseCursorToLevel(store::kEditRow, store::kLevelSystem);
        }
}

// The distance below the last staff of a system's layout in force.
void setSpaceBelow(model::ScoreEngine& e, int distance) {
    const model::StaffLayoutTable t = e.GetRowStaffLayout(store::kEditRow);
    // The distance is a 16-bit field, so the clamp comes before the cast: -1 becomes 0 here, where
    // a bare cast would make it 65535.
    if (t && t.size() > 0) t.entry(t.size() - 1).setDistance(std::uint16_t(std::clamp(distance, 0, 0xFFFF)));
}

}  // namespace

int ArrangeSystemsPerPage(model::ScoreEngine& e, int perPage) {
    if (perPage < 1) return 0;
    const store::StaffSizeTableRef sizes = e.GetContext()->staffSizes();
    // Systems are counted across the part's pages; a group of `perPage` systems shares the room
    // left on the page evenly, and may run on over a page break.
    struct At {
        int page, system;
    };
    // The positions are gathered before anything is written, because the distance of a group is
    // known only after its last system has been measured, and give must then go back to the
    // group's earlier systems.
    std::vector<At> systems;
    std::vector<int> room;  // of the page of each system
    e.ReleaseCursorToLevel(store::kEditRow, store::kLevelScorePart);
    while (e.SelectRowPage(store::kEditRow, store::kSelectNext)) {
        const int page = e.GetRowPageIndex(store::kEditRow);
        while (e.SelectRowSystem(store::kEditRow, store::kSelectNext)) {
            const store::PageFormatRef f = e.GetRowPageFormat(store::kEditRow);
            systems.push_back({page, e.GetRowSystemIndex(store::kEditRow)});
            room.push_back(f ? f.pageHeight() - f.bottomMargin() - f.topMargin() : 0);
            e.ReleaseCursorToLevel(store::kEditRow, store::kLevelSystem);
        }
        e.ReleaseCursorToLevel(store::kEditRow, store::kLevelPage);
    }
    const auto select = [&](std::size_t i) {
        // Page and system were noted as indexes, so both are selected afresh from the score part
        // level, wherever the cursor stands.
        e.ReleaseCursorToLevel(store::kEditRow, store::kLevelScorePart);
        e.SelectRowPage(store::kEditRow, systems[i].page);
        e.SelectRowSystem(store::kEditRow, systems[i].system);
    };
    const auto give = [&](std::size_t from, std::size_t to, int c) {
        for (std::size_t i = from; i < to; ++i) {
            select(i);
            setSpaceBelow(e, c);
        }
    };
    int sum = 0, counter = 0, last = 0;
    std::size_t groupStart = 0;
    for (std::size_t i = 0; i < systems.size(); ++i) {
        const int d = room[i];
        if (perPage > 1 && counter == 0 && sum > 0) {
            // With 3 systems per page, a room of 1000 and 200 for each system, the fourth system
            // finds sum at 600: (1000 - 600) / 3 is 133, less one is 132, and systems 0 to 2 get
            // 132 below them. The one taken off keeps the group a little short of the full room,
            // and a quotient of 0 is left alone so that it does not turn negative.
            int c = (d - sum) / perPage;
            if (c != 0) --c;
            give(groupStart, i, c);
            last = c;
            sum = 0;
        }
        // A sum of 0 means that no system of the group has been added yet, so this one opens it.
        if (sum == 0) groupStart = i;
        counter = (counter + 1) % perPage;
        select(i);
        const model::StaffLayoutTable t = e.GetRowStaffLayout(store::kEditRow);
        sum += (t ? t.size() + 2 + t.GetTotalHeight(sizes, true) : 2);
        if (sum > d) {
            platform::MessageBoxById(kTooManySystemsText, platform::MessageIcon::Error, platform::MessageButtons::Ok,
                                     kArrangeErrorCaption);
            return -1;
        }
        if (perPage == 1) {
            setSpaceBelow(e, d - sum);
            sum = 0;
        }
    }
    if (perPage > 1 && sum > 0 && !systems.empty()) {
        // The loop closes a group when the next one begins, so the last group is still waiting
        // here. The counter stays below perPage, which keeps the divisor at 1 or more; after a
        // full group it is back at 0 and the divisor is perPage.
        int c = (room.back() - sum) / (perPage - counter);
        if (c != 0) --c;
        give(groupStart, systems.size(), c);
        last = c;
    }
    if (last != 0) {
        const model::StaffLayoutTable part = e.GetPartStaffLayout(store::kEditRow);
        if (part && part.size() > 0) part.entry(part.size() - 1).setDistance(std::uint16_t(std::clamp(last, 0, 0xFFFF)));
    }
    return 1;
}

bool RunInstrumentTemplatesCommand(document::CEMFDoc& doc, QWidget* parent) {
    model::ScoreModel* m = doc.scoreModel();
    if (!m) return false;
    int initialRow = 0;
    if (const model::StaffLayoutTable layout = m->GetRowStaffLayout(store::kEditRow)) {
        const int staff = m->GetRowStaffIndex(store::kEditRow);
        // The dialog opens on the part of the staff's first voice; without a layout, or with a
        // staff index outside it, row 0 stays chosen.
        if (staff >= 0 && staff < layout.size()) initialRow = layout.entry(staff).voicePart(0);
    }
    InstrumentTemplatesDialog dialog(m->GetContext()->partTable(), m, initialRow, false, parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    const model::PartTable edited = dialog.presenter().table();
    // An OK that leaves the table byte for byte the same opens no edit, so it adds no undo step
    // and the MIDI is not remade.
    if (std::memcmp(edited.data(), m->GetContext()->partTable().data(), store::PartTableRef::kSize) == 0) return false;
    model::ScoreEngine engine(doc.scoreHeader(), nullptr);
    if (!doc.BeginScoreEdit(&engine)) return false;
    std::memcpy(engine.GetContext()->partTable().data(), edited.data(), store::PartTableRef::kSize);
    store::ClampPartReferences(*engine.GetContext());
    if (!doc.EndScoreEdit(&engine, 1, nullptr)) return false;
    store::storeHooks().CreateMidiOfScore(*m->GetContext(), 1, kMidiProgressText);
    return true;
}

int RunSystemManagerCommand(document::CEMFDoc& doc, QWidget* parent, bool startInSuper,
                            const std::function<void(SystemManager&)>& applyToNew) {
    if (!doc.scoreModel()) return QDialog::Rejected;
    SystemManagerDialog dialog(doc, startInSuper, parent);
    const int result = dialog.exec();
    if (result == QDialog::Accepted) return 1;
    // A cancelled dialog ends with QDialog::Rejected, which is 0, and is turned into 2 here. The 0
    // itself is answered only when there is no score model.
    if (result != SystemManagerDialog::kApplyToNew) return 2;
    if (applyToNew) applyToNew(dialog.presenter());
    return SystemManagerDialog::kApplyToNew;
}

bool CopyScoreThroughEnf(model::ScoreModel& source, model::ScoreModel& target) {
    const std::filesystem::path path = platform::createUniqueTempFile("copy", ".enf");
    if (path.empty()) return false;
    // When writing fails the target is not read at all and keeps its score. The temporary file is
    // removed either way, and a failed removal neither throws nor changes the answer.
    const bool copied = source.WriteEnf(path) && target.ReadEnf(path);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return copied;
}

bool RunStaveTemplatesCommand(document::CEMFDoc& doc, QWidget* parent) {
    model::ScoreModel* m = doc.scoreModel();
    if (!m) return false;
    platform::beeper().beep(platform::BeepKind::Ok);
    // The dialog's OK writes into this local table and not into the score's, so the result can be
    // compared with the copy in before and then written inside the edit.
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
    // The dialog ends with the id of the chosen radio button, not with QDialog::Accepted, so both
    // ids are tested by name.
    if (result != ArrangeSystems::kFixedSpacing && result != ArrangeSystems::kFixedCount) return 0;
    const int distance = dialog.presenter().spacing();
    model::ScoreEngine engine(doc.scoreHeader(), nullptr);
    if (!doc.BeginScoreEdit(&engine)) return 0;
    engine.SelectPackedPosition(position, store::kEditRow);
    if (result == ArrangeSystems::kFixedCount) {
        // Systems that do not fit leave the whole score as it was, not half arranged.
        if (ArrangeSystemsPerPage(engine, dialog.presenter().systemsPerPage()) <= 0) {
            doc.AbandonScoreEdit(&engine);
            return 0;
        }
        engine.SelectPackedPosition(position, store::kEditRow);
        return doc.EndScoreEdit(&engine, 1, nullptr) ? result : 0;
    }
    const model::StaffLayoutTable target = engine.GetPartStaffLayout(store::kEditRow);
    target.entry(target.size() - 1).setDistance(std::uint16_t(distance));
    forEachSystem(engine, [&] {
        const store::StaffLayoutRef own = store::LevelStaffLayout(*engine.GetContext(), store::kEditRow);
        const model::StaffLayoutTable t(own);
        // The part's layout has the distance already; of the systems, just those with a layout of
        // their own whose setMark is not 0 are written.
        if (own && own.setMark() != 0 && t.size() > 0) t.entry(t.size() - 1).setDistance(std::uint16_t(distance));
    });
    engine.SelectPackedPosition(position, store::kEditRow);
    if (!doc.EndScoreEdit(&engine, 1, nullptr)) return 0;
    return result;
}

}  // namespace dialogs
