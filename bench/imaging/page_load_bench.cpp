// Loading a 350-dpi Letter page (Group 4) through the library against libtiff's own decoding of
// the same file, and thresholding a 300-dpi grey page. Target: the library's load within 1.5x of
// the plain decode (it adds an allocation, a row copy and the tag reading).
#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <unistd.h>

#include <QImage>
#include <filesystem>
#include <vector>

#include "imaging/bilevel_page.h"
#include "imaging/diagnostics.h"
#include "imaging/io/image_files.h"
#include "imaging/io/tiff_file.h"
#include "imaging/ops/threshold.h"

namespace {
namespace fs = std::filesystem;
using imaging::RasterImage;
using imaging::RasterType;

fs::path sharedDir() { return QV_SHARED_DIR; }

const fs::path kCorpusPage = "omr-corpus/pages/pf-chopin-nocturne-e-minor";

// A real engraved page brought to 350 dpi on Letter paper (2975 x 3850), nearest neighbour; a
// drawn page of staves when the corpus is absent.
RasterImage letterPage350() {
    RasterImage page = imaging::NewBilevelImage(3850, 2975);
    page.SetXDpi(350);
    page.SetYDpi(350);
    imaging::BilevelPage source = imaging::LoadBilevelPage(sharedDir() / kCorpusPage / "page-300-g4.tif", 0);
    for (int y = 0; y < 3850; ++y) {
        std::uint8_t* row = page.GetRow(y);
        for (int x = 0; x < 2975; ++x) {
            bool black;
            if (source.result == 0) {
                const int sx = x * 300 / 350, sy = y * 300 / 350;
                black = sx < source.image.GetWidth() && sy < source.image.GetHeight() &&
                        ((source.image.GetRow(sy)[sx / 8] >> (7 - sx % 8)) & 1);
            } else {
                black = (y % 250 < 100 && y % 20 < 3) || (x % 97 == 0 && y % 250 < 100);
            }
            if (black) row[x / 8] |= std::uint8_t(0x80 >> (x % 8));
        }
    }
    return page;
}

const fs::path& letterFile() {
    static const fs::path path = [] {
        imaging::SetMessageSink(nullptr);
        static const fs::path p = fs::temp_directory_path() / ("qv-bench-letter-" + std::to_string(::getpid()) + ".tif");
        imaging::io::SaveImageTIFF(p, letterPage350(), imaging::io::kFormatPackedG4);
        std::atexit([] { fs::remove(p); });
        return p;
    }();
    return path;
}

// One page per iteration: the Time column reads as milliseconds per page.
void perPage(benchmark::State& state) { state.SetItemsProcessed(std::int64_t(state.iterations())); }

void BM_LibtiffDecode_Letter350G4(benchmark::State& state) {
    const fs::path& path = letterFile();
    for (auto _ : state) {
        TIFF* t = TIFFOpen(path.c_str(), "r");
        std::vector<std::uint8_t> buffer(std::size_t(TIFFStripSize(t)));
        for (tstrile_t s = 0; s < TIFFNumberOfStrips(t); ++s) TIFFReadEncodedStrip(t, s, buffer.data(), -1);
        benchmark::DoNotOptimize(buffer.data());
        TIFFClose(t);
    }
    perPage(state);
}
BENCHMARK(BM_LibtiffDecode_Letter350G4)->Unit(benchmark::kMillisecond);

void BM_LoadBilevelPage_Letter350G4(benchmark::State& state) {
    const fs::path& path = letterFile();
    for (auto _ : state) {
        imaging::BilevelPage page = imaging::LoadBilevelPage(path, 0);
        benchmark::DoNotOptimize(page.image.GetImageBits());
    }
    perPage(state);
}
BENCHMARK(BM_LoadBilevelPage_Letter350G4)->Unit(benchmark::kMillisecond);

void BM_LoadImageList_Letter350G4(benchmark::State& state) {
    const fs::path& path = letterFile();
    for (auto _ : state) {
        auto list = imaging::io::LoadImageListBilevel(path, {}, nullptr);
        benchmark::DoNotOptimize(list);
    }
    perPage(state);
}
BENCHMARK(BM_LoadImageList_Letter350G4)->Unit(benchmark::kMillisecond);

// The corpus page's 300-dpi grey rendering (2479 x 3508), or a drawn grey page.
RasterImage greyPage300() {
    RasterImage grey;
    QImage png(QString::fromStdString((sharedDir() / kCorpusPage / "page-300.png").string()));
    if (!png.isNull()) png = png.convertToFormat(QImage::Format_Grayscale8);
    const int width = png.isNull() ? 2479 : png.width(), height = png.isNull() ? 3508 : png.height();
    imaging::CreateImage(grey, height, width, RasterType::Grey8);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = grey.GetRow(y);
        for (int x = 0; x < width; ++x)
            row[x] = png.isNull() ? std::uint8_t((x * 7 + y * 3) % 256) : png.constScanLine(y)[x];
    }
    return grey;
}

void BM_OtsuAndThreshold_Grey300(benchmark::State& state) {
    const RasterImage grey = greyPage300();
    RasterImage out;
    for (auto _ : state) {
        const int t = imaging::ops::OtsuThreshold(grey);
        imaging::ops::ThresholdToBilevel(out, grey, t);
        benchmark::DoNotOptimize(out.GetImageBits());
    }
    perPage(state);
}
BENCHMARK(BM_OtsuAndThreshold_Grey300)->Unit(benchmark::kMillisecond);

}  // namespace
