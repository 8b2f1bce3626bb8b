// The real MIDI files of the shared corpus: each opens undamaged, and written back and read again
// it keeps every note (channel, key, start, length) of the tracks it read, checked by midicsv
// against the original.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "midi/smf/smf_reader.h"
#include "midi/smf/smf_writer.h"
#include "midi_fixture.h"
#include "smf_fixture.h"
#include "support/golden.h"

namespace midi::testing_midi {
namespace {

std::vector<std::filesystem::path> corpusFiles() {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path dir = std::filesystem::path(QV_SHARED_DIR) / "midi-corpus";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        const auto ext = entry.path().extension();
        if (ext == ".mid" || ext == ".kar") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

Bytes load(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string notesOfAllTracks(const CMidiSequence& s) {
    std::string out;
    for (int i = s.FirstTrackIndex(); i != kNoTrack; i = s.NextTrackIndex(i)) out += dumpNotes(*s.GetTrack(i));
    return out;
}

class Corpus : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(Corpus, RoundTripKeepsEveryNote) {
    const std::filesystem::path& path = GetParam();
    // Overlapping notes are kept as the file has them; without that option the document merges
    // them by design.
    CMidDoc doc;
    doc.SetAllowOverlappingNotes(true);
    const SmfReadReport report = ReadMidiData(doc.GetSequence(), load(path));
    ASSERT_EQ(report.status, SmfReadReport::Status::kRead);
    EXPECT_FALSE(report.isDamaged()) << report.log.damage.front();

    const int type = report.format == 0 ? kSmfFormat0 : kSmfFormat1;
    const Bytes written = WriteMidiData(doc.GetSequence(), type);
    const auto out = testing_support::testTempDir() / path.filename();
    std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(written.data()),
                                               static_cast<std::streamsize>(written.size()));

    CMidDoc again;
    again.SetAllowOverlappingNotes(true);
    ASSERT_EQ(ReadMidiData(again.GetSequence(), written).status, SmfReadReport::Status::kRead);
    EXPECT_EQ(notesOfAllTracks(again.GetSequence()), notesOfAllTracks(doc.GetSequence()));

    const auto before = midicsv(path);
    if (!before) GTEST_SKIP() << "midicsv is not installed: the round trip was checked by our own reader only";
    const auto after = midicsv(out);
    ASSERT_TRUE(after && !after->empty()) << "midicsv cannot read the written file";
    // Tracks past the sequence's 127 are left out on reading (crimson--default.mid holds 380).
    const int tracks = report.tracksBeyondLimit > 0 ? report.tracksRead : INT_MAX;
    EXPECT_EQ(report.tracksBeyondLimit > 0, path.filename() == "crimson--default.mid");
    const std::vector<CsvNote> original = csvNotes(*before, tracks);
    EXPECT_EQ(csvNotes(*after), original);
    // A file of system-exclusive messages alone (a controller preset) keeps them all.
    const std::vector<std::string> messages = csvSystemExclusive(*before);
    EXPECT_FALSE(original.empty() && messages.empty()) << "a corpus file holds notes or messages";
    if (original.empty()) {
        EXPECT_EQ(csvSystemExclusive(*after), messages);
    }
}

// Each file read as one run per track gives what storing event by event gives, with and
// without overlapping notes.
TEST_P(Corpus, BothStoragesReadTheSame) {
    const Bytes file = load(GetParam());
    for (bool allowOverlaps : {false, true}) {
        SCOPED_TRACE(allowOverlaps ? "overlapping notes allowed" : "overlapping notes merged");
        expectBothStoragesAgree(file, allowOverlaps);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Corpus, ::testing::ValuesIn(corpusFiles()), [](const auto& info) {
    std::string name = info.param.stem().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
});
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Corpus);

TEST(MidiCorpus, IsThere) {
    if (corpusFiles().empty())
        GTEST_SKIP() << "no MIDI corpus at '" << QV_SHARED_DIR << "/midi-corpus' (set QV_SHARED_DIR): its tests are skipped";
}

}  // namespace
}  // namespace midi::testing_midi
