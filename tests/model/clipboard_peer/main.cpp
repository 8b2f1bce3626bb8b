// The other running copy of the program in the clipboard's two-process test: "copy STOPFILE"
// puts a selection of a test score on the system clipboard and keeps serving it until the stop
// file appears; "paste" pastes what the clipboard holds into a test score and prints the pasted
// system; "inprocess" does both in one process without the system clipboard.
#include <QClipboard>
#include <QGuiApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <unistd.h>

#include "../clipboard_scores.h"
#include "model/score_clipboard.h"
#include "model/score_clipboard_qt.h"

namespace {

using model::testing::Document;

void selectSource(Document& d) {
    model::testing::buildClipboardScore(d, 0, 2, 2);
    model::testing::selectRecords(d, 0, 0, 1, 0, 399);
}

int pasteAndPrint(Document& d, const model::ValidatedClipboard& form) {
    model::PasteRequest request;
    request.point = model::testing::staffPoint(d, 1, 0, 10);
    const model::PasteOutcome out = model::PasteStaffRecordsForm(*d.model, form, request);
    if (out.status != model::PasteStatus::Pasted) {
        std::fprintf(stderr, "paste: status %d\n", int(out.status));
        return 3;
    }
    std::fputs(model::testing::dumpSystem(d, 1).c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const char* mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "copy") == 0) {
        Document d;
        selectSource(d);
        const int n = model::CopySelectionToClipboard(*d.model);
        std::printf("copied %d\n", n);
        std::fflush(stdout);
        if (n <= 0) return 2;
        // The clipboard's data lives in this process: serve it until the stop file appears.
        const QString stop = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &app, [&] {
            if (!stop.isEmpty() && QFile::exists(stop)) app.quit();
        });
        poll.start(50);
        QTimer::singleShot(60000, &app, &QCoreApplication::quit);
        return app.exec();
    }
    if (std::strcmp(mode, "paste") == 0) {
        // The same scores as the copying process built, so that link ids run alike.
        Document source;
        selectSource(source);
        Document d;
        model::testing::buildClipboardScore(d, 0, 2, 2);
        for (int i = 0; i < 100 && !model::IsScoreOnClipboard(); ++i) {
            QCoreApplication::processEvents();
            ::usleep(50000);
        }
        int message = 0;
        model::ClipboardProblem why;
        const auto form = model::ReadValidatedClipboard(&message, nullptr, &why);
        if (!form) {
            std::fprintf(stderr, "paste: refused (%d): %s\n", message, why.message.c_str());
            return 4;
        }
        return pasteAndPrint(d, *form);
    }
    if (std::strcmp(mode, "inprocess") == 0) {
        Document d;
        selectSource(d);
        const std::vector<std::uint8_t> bytes = model::CopySelectionToBytes(*d.model);
        Document target;
        model::testing::buildClipboardScore(target, 0, 2, 2);
        const auto form = model::ValidateScoreClipboard(bytes);
        if (!form) return 4;
        return pasteAndPrint(target, *form);
    }
    if (std::strcmp(mode, "seeds") == 0 && argc > 2) {
        // Fuzzing seeds: a records form and a systems form.
        Document d;
        selectSource(d);
        const std::vector<std::uint8_t> records = model::CopySelectionToBytes(*d.model);
        model::testing::clearSelection(d);
        model::testing::selectSystems(d, 0, 0);
        const std::vector<std::uint8_t> systems = model::CopySelectionToBytes(*d.model);
        for (const auto& [name, bytes] : {std::pair{"records.emfd", &records}, std::pair{"systems.emfd", &systems}}) {
            std::FILE* f = std::fopen((std::string(argv[2]) + "/" + name).c_str(), "wb");
            if (!f) return 5;
            std::fwrite(bytes->data(), 1, bytes->size(), f);
            std::fclose(f);
        }
        return 0;
    }
    std::fprintf(stderr, "usage: clipboard_peer copy STOPFILE|paste|inprocess|seeds DIR\n");
    return 1;
}
