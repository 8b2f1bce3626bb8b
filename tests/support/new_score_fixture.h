// A new score document in a private temporary folder, for the tests of the commands and dialogs
// that edit one, and the script that answers the next modal dialog.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "document/document_hooks_install.h"
#include "document/score_document.h"
#include "model/score_model.h"
#include "platform/temp_files.h"
#include "store/byte_fields.h"
#include "store/score_cursor.h"
#include "store/score_dump.h"
#include "store/score_levels.h"
#include "support/fakes.h"
#include "support/golden.h"

namespace test {

// Runs `act` on the next modal dialog once it is shown.
template <typename D>
void script(std::function<void(D&)> act) {
    QTimer::singleShot(0, [act] {
        auto* dialog = dynamic_cast<D*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
}

struct NewScoreTest : ::testing::Test {
    testing_support::FakeServices services;
    document::ScopedDocumentHooks hooks;
    std::filesystem::path dir = testing_support::testTempDir();
    std::unique_ptr<document::CEMFDoc> doc;

    void SetUp() override {
        platform::setPrivateTempDir(dir);
        newScore();
    }
    void TearDown() override {
        doc.reset();
        platform::setPrivateTempDir({});
    }
    void newScore() {
        doc = std::make_unique<document::CEMFDoc>();
        ASSERT_TRUE(doc->onNewDocument());
        doc->setModifiedFlag(false);
    }
    model::ScoreModel& m() { return *doc->scoreModel(); }
    // The score's records and its tables (staff sizes, parts, the part's staves), which the dump
    // leaves out.
    std::string dumpWithTables() {
        store::ScoreContext& ctx = *m().GetContext();
        std::string out = store::dump(ctx);
        const store::ScorePartStaffAreaRef area = store::CurrentScorePartBlock(ctx, store::kEditRow).staffArea();
        out.append(reinterpret_cast<const char*>(ctx.staffSizes().data()), store::StaffSizeTableRef::kSize);
        out.append(reinterpret_cast<const char*>(ctx.partTable().data()), store::PartTableRef::kSize);
        if (area) out.append(reinterpret_cast<const char*>(area.data()), store::ScorePartStaffAreaRef::kSize);
        return out;
    }
};

}  // namespace test
