// Dragging a margin line of Page Setup: each pointer move goes through the presenter (hit, drag,
// clamps) and repaints the preview into its image. Aim: well under 1 ms a move, so that the line
// never lags the pointer.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "dialogs/page/page_preview.h"
#include "dialogs/page/page_setup_dialog.h"

namespace {

dialogs::PageFormatBytes letter() {
    dialogs::PageFormatBytes f{};
    store::PageFormatRef r(f.data());
    const std::int16_t words[12] = {1, 1, 1, 0, 300, 0, 2550, 3300, 400, 150, 300, 300};
    for (int i = 0; i < 12; ++i) r.setWord(i, words[i]);
    return f;
}

void BM_MarginDrag(benchmark::State& state) {
    dialogs::PageSetupPresenter presenter(letter(), false);
    dialogs::PagePreviewWidget preview;
    preview.resize(int(state.range(0)), int(state.range(0)));
    int y = 20;
    for (auto _ : state) {
        const platform::Point p = preview.clientToPage(preview.width() / 2, y);
        presenter.drag(dialogs::PageSetupPresenter::kTopLine, p);
        preview.setPage(presenter.value(dialogs::PageSetupPresenter::kWidth),
                        presenter.value(dialogs::PageSetupPresenter::kHeight), presenter.margins());
        benchmark::DoNotOptimize(preview.buffer().constBits());
        y = y >= preview.height() - 20 ? 20 : y + 1;
    }
}
BENCHMARK(BM_MarginDrag)->Arg(220)->Arg(600)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
