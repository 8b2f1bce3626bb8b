// What the user hears: the player, the clock's engine and the synthesiser rendered in lockstep,
// checked against the synthesiser's own command-line renderer and on files of the corpus.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "midi/document/mid_doc.h"
#include "midi/player/midi_player.h"
#include "midi/player/offline_render.h"
#include "midi/ports/fluid_synth_output.h"
#include "midi/smf/smf_reader.h"

namespace midi {
namespace {

constexpr int kRate = 44100;
constexpr int kWindow = kRate / 100;  // 10 ms
// The two limits are a factor of ten apart, so a window between them counts neither as silent nor
// as loud.
constexpr double kSilentRms = 1e-4;
constexpr double kLoudRms = 1e-3;

// One C4 quarter at 120 bpm, starting on the second beat (0.5 s) so that silence comes first.
const std::vector<std::uint8_t> kOneNote = {
    'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,  //
    'M', 'T', 'r', 'k', 0, 0, 0, 22,                      //
    0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,             // 500,000 us per quarter
    0x00, 0xC0, 0x00,                                     // piano
    0x60, 0x90, 0x3C, 0x64,                               // C4 at tick 96
    0x60, 0x80, 0x3C, 0x40,                               // off at tick 192
    0x00, 0xFF, 0x2F, 0x00};

// Each value covers 441 frames of both channels, 882 samples, so index 50 starts at 500 ms. An
// incomplete window at the end is dropped.
std::vector<double> windowRms(const std::vector<float>& stereo) {
    std::vector<double> rms;
    for (std::size_t at = 0; at + 2 * kWindow <= stereo.size(); at += 2 * kWindow) {
        double sum = 0;
        for (std::size_t i = at; i < at + 2 * kWindow; ++i) sum += double(stereo[i]) * stereo[i];
        rms.push_back(std::sqrt(sum / (2 * kWindow)));
    }
    return rms;
}

int firstLoudWindow(const std::vector<double>& rms) {
    for (std::size_t i = 0; i < rms.size(); ++i)
        if (rms[i] > kLoudRms) return static_cast<int>(i);
    return -1;
}

// 16-bit PCM stereo WAV as the command-line renderer writes it (the data chunk found by name).
std::vector<float> readWav(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // The extra parentheses keep this from being read as a function declaration. A file that can't
    // be opened gives no bytes and so no samples, which the caller notices as no loud window.
    const std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<float> samples;
    // The first 12 bytes are the RIFF mark, the size and the WAVE mark; the chunks follow.
    for (std::size_t at = 12; at + 8 <= b.size();) {
        const std::uint32_t size = std::uint8_t(b[at + 4]) | std::uint8_t(b[at + 5]) << 8 |
                                   std::uint8_t(b[at + 6]) << 16 | std::uint32_t(std::uint8_t(b[at + 7])) << 24;
        if (std::string(&b[at], 4) == "data") {
            // The bound on the file's own length keeps the loop inside the buffer when the chunk
            // claims more bytes than there are.
            for (std::size_t i = at + 8; i + 1 < b.size() && i < at + 8 + size; i += 2)
                samples.push_back(float(std::int16_t(std::uint8_t(b[i]) | std::uint8_t(b[i + 1]) << 8)) / 32768.0f);
            break;
        }
        // Chunks are padded to an even length: one of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    return samples;
}

class SynthRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the tests may take a sound font for
        // granted.
        if (FluidSynthOutput::defaultSoundFont().empty()) GTEST_SKIP() << "no General MIDI sound font installed";
    }
};

TEST_F(SynthRenderTest, OneNoteIsSilentBeforeLoudFromItsOnsetAndDecaysAfter) {
    CMidDoc doc;
    ASSERT_EQ(ReadMidiData(doc.GetSequence(), kOneNote).status, SmfReadReport::Status::kRead);
    doc.AfterLoad();
    const RenderResult r = RenderDocument(doc);
    ASSERT_TRUE(r.ok) << r.error;
    const std::vector<double> rms = windowRms(r.stereo);
    // More than 1.5 s of audio is needed for the windows read below, the furthest being number
    // 140.
    ASSERT_GT(rms.size(), 150u);
    const int onset = firstLoudWindow(rms);
    EXPECT_NEAR(onset, 50, 1);  // the onset at 500 ms
    for (int w = 0; w < onset; ++w) EXPECT_LT(rms[std::size_t(w)], kSilentRms) << "window " << w;
    // The note lasts 50 windows. Checking 45 leaves some room at its end for an onset found one
    // window off.
    for (int w = onset; w < onset + 45; ++w) EXPECT_GT(rms[std::size_t(w)], kLoudRms) << "window " << w;
    EXPECT_LT(rms[140], rms[60] / 4);  // released at 1 s, fading by 1.4 s
    EXPECT_TRUE(doc.GetPlayer().IsStopped());
}

TEST_F(SynthRenderTest, OnsetMatchesTheCommandLineRendererWithin10Ms) {
    if (std::system("command -v fluidsynth >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "the fluidsynth command is not installed (./dev installs it)";
    QTemporaryDir dir;
    const std::string mid = dir.filePath("one.mid").toStdString();
    const std::string wav = dir.filePath("ref.wav").toStdString();
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the command reads it.
    std::ofstream(mid, std::ios::binary).write(reinterpret_cast<const char*>(kOneNote.data()), std::streamsize(kOneNote.size()));
    // The rate given here equals kRate, so a window of either rendering lasts 10 ms and their
    // indexes can be compared.
    const std::string command = "fluidsynth -ni -F '" + wav + "' -r 44100 '" + FluidSynthOutput::defaultSoundFont() +
                                "' '" + mid + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const int reference = firstLoudWindow(windowRms(readWav(wav)));
    ASSERT_GE(reference, 0);

    CMidDoc doc;
    ASSERT_TRUE(doc.OpenBody(mid));
    const RenderResult r = RenderDocument(doc);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_LE(std::abs(firstLoudWindow(windowRms(r.stereo)) - reference), 1);
}

// The port's left and right levels scale each side of the synthesiser's audio.
TEST_F(SynthRenderTest, SideGainsScaleEachChannel) {
    const auto render = [](float left, float right) {
        FluidSynthOutput::Options options;
        options.offline = true;
        std::string error;
        const std::unique_ptr<FluidSynthOutput> synth = FluidSynthOutput::create(options, &error);
        // ASSERT_TRUE can't be used in a function that returns a value, so the failure is noted
        // and an empty vector returned. Its energy is 0, which stops the test below before the
        // division.
        EXPECT_TRUE(synth) << error;
        std::vector<float> stereo;
        if (!synth) return stereo;
        synth->setSideGains(0, left, right);
        const std::uint8_t on[3] = {0x90, 60, 100};
        synth->send(0, on, 0);
        synth->renderUntil(300'000'000, stereo);
        return stereo;
    };
    // The square root makes the result grow in step with the gain, so a gain of 0.25 gives a ratio
    // of 0.25 and not 0.0625. `side` is 0 for left and 1 for right.
    const auto energy = [](const std::vector<float>& stereo, std::size_t side) {
        double sum = 0;
        for (std::size_t i = side; i < stereo.size(); i += 2) sum += double(stereo[i]) * stereo[i];
        return std::sqrt(sum);
    };
    const std::vector<float> full = render(1.0F, 1.0F), balanced = render(1.0F, 0.25F);
    ASSERT_EQ(full.size(), balanced.size());
    ASSERT_GT(energy(full, 1), kLoudRms);
    // The left gain is the same in both renderings, so this also needs the synthesiser to render
    // alike each time.
    EXPECT_DOUBLE_EQ(energy(balanced, 0), energy(full, 0));
    EXPECT_NEAR(energy(balanced, 1) / energy(full, 1), 0.25, 1e-6);
}

// Loud enough to hear: full piano chords played hard peak a few decibels under full scale; a band
// of sixteen channels playing hard at once is held under it instead of clipping.
TEST_F(SynthRenderTest, HardChordsAreLoudAndABandStaysUnderFullScale) {
    const auto peakDb = [](int channels) {
        FluidSynthOutput::Options options;
        options.offline = true;
        std::string error;
        const std::unique_ptr<FluidSynthOutput> synth = FluidSynthOutput::create(options, &error);
        EXPECT_TRUE(synth) << error;
        // The 0.0 keeps the lambda's return type double, and as a level it fails the check that
        // the piano stays under -1 dB.
        if (!synth) return 0.0;
        for (int c = 0; c < channels; ++c)
            for (int key : {36, 43, 48, 52, 55, 60, 64, 67, 72, 76}) {
                // The channel goes into the low four bits of the status, so `channels` may be at
                // most 16. Sixteen channels with ten keys each start 160 notes at time 0.
                const std::uint8_t on[3] = {std::uint8_t(0x90 | c), std::uint8_t(key), 127};
                synth->send(0, on, 0);
            }
        std::vector<float> stereo;
        synth->renderUntil(1'000'000'000, stereo);
        float peak = 0;
        for (float v : stereo) peak = std::max(peak, std::fabs(v));
        return 20 * std::log10(double(peak));
    };
    const double piano = peakDb(1);
    // As sample values the limits are about 0.35 and 0.89 of full scale. Pure silence would give
    // minus infinity and fail here.
    EXPECT_GT(piano, -9.0);
    EXPECT_LT(piano, -1.0);
    // The 0.01 dB, about a tenth of a per cent, leaves room for rounding.
    EXPECT_LE(peakDb(16), 20 * std::log10(double(PeakLimiter::kCeiling)) + 0.01);
}

TEST_F(SynthRenderTest, CorpusFileSoundsWhereItsNotesPlay) {
    const std::string path = QV_SHARED_DIR "/midi-corpus/pianobooster--04-FrereJacques.mid";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "no MIDI corpus";
    CMidDoc doc;
    ASSERT_TRUE(doc.OpenBody(path));
    const RenderResult r = RenderDocument(doc);
    ASSERT_TRUE(r.ok) << r.error;
    // The piece plays for about 45 s; every second of it has notes sounding.
    EXPECT_NEAR(double(r.playedNs) / 1e9, 45.3, 0.5);
    const std::vector<double> rms = windowRms(r.stereo);
    const int first = firstLoudWindow(rms);
    ASSERT_GE(first, 0);
    int silentSeconds = 0;
    // Steps of 100 windows are whole seconds counted from the first sound. The played time, not
    // the length of the audio, sets the end, so a release tail after the music isn't tested, nor
    // is a last part of a second.
    for (std::size_t w = std::size_t(first); w + 100 <= std::size_t(r.playedNs / 10'000'000); w += 100) {
        double loudest = 0;
        for (std::size_t i = w; i < w + 100; ++i) loudest = std::max(loudest, rms[i]);
        // A second counts as silent when even its loudest window is under the limit, so short
        // rests between notes are allowed.
        silentSeconds += loudest < kLoudRms;
    }
    EXPECT_EQ(silentSeconds, 0);
}

}  // namespace
}  // namespace midi
