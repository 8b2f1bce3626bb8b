// Playback follow and printing on the dense page (../model/dense_page.h): one note-on and its
// note-off handled by the view, the note's area drawn again and repainted (aim: under 0.5 ms a
// message), and the page printed into a PDF file (aim: under 50 ms a page).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QPrinter>
#include <QTemporaryDir>

#include "../model/dense_page.h"
#include "shown_page.h"
#include "document/score_document.h"
#include "framework/playback_messages.h"
#include "model/score_model.h"
#include "store/score_levels.h"
#include "store/stream_steps.h"
#include "view/playback_follow.h"
#include "view/score_print_commands.h"
#include "view/score_view.h"

namespace {


class NoLink final : public view::FollowLink {
public:
    void Acknowledge(model::ScoreModel&, std::uint32_t) override {}
    bool IsIdle(model::ScoreModel&) override { return true; }
};

// The shown dense page with a follow link that acknowledges everything.
struct DenseView : view::bench::ShownPage {
    DenseView() { view->Follow().setLink(&link); }
    ~DenseView() { view->Follow().setLink(nullptr); }
    NoLink link;
};

// The first note of the first staff of page 1.
int firstNote(model::ScoreModel& m) {
    m.SelectRowPart(0, 0);
    m.SelectRowPage(0, 0);
    m.SelectRowSystem(0, 0);
    m.SelectRowStaff(0, 0);
    const store::StaffBlockRef block = m.GetRowStaffBlock(0);
    for (int off = 0; off >= 0 && off <= block.sendOffset(); off = store::streams::nextRecord(block, off))
        if (store::loadTag(block.record(off)) == store::tagWord("not~")) return off;
    return -1;
}

void BM_FollowNoteOnAndOff(benchmark::State& state) {
    DenseView shown;
    const int note = firstNote(*shown.view->Model());
    for (auto _ : state) {
        for (std::uint32_t id : {framework::kMsgFollowNoteOn, framework::kMsgFollowNoteOff}) {
            platform::postWindowMessage(shown.view, id, std::uintptr_t(note), 0);
            QCoreApplication::sendPostedEvents(shown.view);
            benchmark::DoNotOptimize(shown.view->grab(QRect(0, 0, 200, 200)));
        }
        // Untimed, what the program's event loop does between messages: deliver whatever else
        // was posted and drop the delivered events from the thread's queue. Sending to the view
        // alone leaves each delivered event's entry in the queue and every later send walks them
        // all, so the time grew with the number of iterations run.
        state.PauseTiming();
        QCoreApplication::sendPostedEvents();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_FollowNoteOnAndOff)->Unit(benchmark::kMillisecond);

void BM_PrintDensePageToPdf(benchmark::State& state) {
    DenseView shown;
    QTemporaryDir dir;
    for (auto _ : state) benchmark::DoNotOptimize(view::SaveScoreAsPdf(*shown.view, dir.filePath("bench.pdf")));
    state.SetItemsProcessed(state.iterations() * view::PrintablePageCount(*shown.view));
}
BENCHMARK(BM_PrintDensePageToPdf)->Unit(benchmark::kMillisecond);

}  // namespace
