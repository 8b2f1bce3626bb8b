// Writing Standard MIDI files: the bytes of the format, repeats unrolled, notes that overlap or
// leave the key range, held channel values, and saves that fail without harm.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "midi/objects/measure_map.h"
#include "midi/smf/smf_reader.h"
#include "midi/smf/smf_writer.h"
#include "midi_fixture.h"
#include "smf_fixture.h"
#include "support/fakes.h"
#include "support/golden.h"

namespace midi::testing_midi {
namespace {

// Delta 0, then the End of Track meta event with its length of 0.
const Bytes kEnd = bytes({0x00, 0xFF, 0x2F, 0x00});

// The bodies of the MTrk chunks of a file.
std::vector<Bytes> trackBodies(const Bytes& file) {
    // Works on plain files only: a RIFF form has 20 more bytes in front. Chunk ids are not looked
    // at, so any chunk behind the header counts as a track.
    std::vector<Bytes> bodies;
    // 14 is the whole MThd chunk: 8 bytes of id and size, then 6 of body. The loop ends when fewer
    // than the 8 bytes of a chunk header remain.
    for (std::size_t at = 14; at + 8 <= file.size();) {
        // Big-endian size. Each byte is widened before its shift, since a plain byte would become
        // an int and 0x80 or more shifted by 24 would not fit it.
        const std::size_t size = std::size_t{file[at + 4]} << 24 | std::size_t{file[at + 5]} << 16 |
                                 std::size_t{file[at + 6]} << 8 | file[at + 7];
        // The end is held to the file's size, so a chunk that declares more than is there gives a
        // shorter body instead of a read past the end.
        bodies.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                            file.begin() + static_cast<std::ptrdiff_t>(std::min(file.size(), at + 8 + size)));
        at += 8 + size;
    }
    return bodies;
}

class SmfWrite : public MidiDocTest {
protected:
    // Set before any test reads a file, so that overlapping notes of a key reach the writer as the
    // file has them. Tests of the other setting switch it off themselves.
    SmfWrite() { doc.SetAllowOverlappingNotes(true); }
    // ASSERT_EQ leaves only this helper when it fails: the calling test is marked failed but goes
    // on.
    void read(const Bytes& file) { ASSERT_EQ(ReadMidiData(seq(), file).status, SmfReadReport::Status::kRead); }
    std::filesystem::path save(const Bytes& content, const std::string& name = "out.mid") {
        const auto path = dir / name;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and can be opened by midicsv or the code under test as soon as the path is
        // returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(content.data()),
                                                    static_cast<std::streamsize>(content.size()));
        return path;
    }
    // The notes midicsv finds in bytes written by us; skips the test without midicsv.
    std::vector<CsvNote> notesOf(const Bytes& content) {
        const auto csv = midicsv(save(content, "check" + std::to_string(++m_saved) + ".mid"));
        // An empty list looks the same as a file without notes, so callers ask haveMidicsv()
        // first.
        if (!csv) return {};
        EXPECT_FALSE(csv->empty()) << "midicsv refused a written file";
        return csvNotes(*csv);
    }
    bool haveMidicsv() { return midicsv(save(smfFile(0, 96, {kEnd}), "probe.mid")).has_value(); }

    std::filesystem::path dir = testing_support::testTempDir();
    int m_saved = 0;
};

TEST_F(SmfWrite, BytesOfASmallFile) {
    // Two control changes on one channel share a status; the meta between others cancels it.
    read(smfFile(0, 96, {bytes({0x00, 0xB0, 0x07, 0x64, 0x00, 0x0A, 0x40, 0x00, 0xFF, 0x01, 0x01, 'x', 0x83, 0x60,
                                0xB0, 0x07, 0x50, 0x83, 0x60, 0xFF, 0x2F, 0x00})}));
    // 0x83 0x60 is 480 as a variable-length number (3 * 128 + 96). The input's End of Track also
    // comes 480 ticks late, but the reader ignores that delta, so 0 is written in its place.
    const Bytes written = WriteMidiData(seq(), kSmfFormat0);
    EXPECT_EQ(written, smfFile(0, 96, {bytes({0x00, 0xB0, 0x07, 0x64, 0x00, 0x0A, 0x40, 0x00, 0xFF, 0x01, 0x01, 'x', 0x83,
                                              0x60, 0xB0, 0x07, 0x50}) + kEnd}))
        << "the first delta is the first event's tick; End of Track follows the last event with delta 0";
}

TEST_F(SmfWrite, RiffFormWithPadByte) {
    read(smfFile(0, 96, {bytes({0x00, 0xFF, 0x01, 0x01, 'x'}) + kEnd}));  // 31 bytes: odd
    const Bytes smf = WriteMidiData(seq(), kSmfFormat0);
    // 14 bytes of MThd, 8 of the MTrk header, 5 of the text event and 4 of End of Track make 31.
    // Without an odd size there would be no pad byte to test.
    ASSERT_EQ(smf.size() % 2, 1u);
    const Bytes rmid = WriteMidiData(seq(), kRmidFormat0);
    // RIFF sizes are little-endian, unlike the chunk sizes inside the MIDI file itself.
    const auto le32 = [&](std::size_t at) {
        return std::uint32_t{rmid[at]} | std::uint32_t{rmid[at + 1]} << 8 | std::uint32_t{rmid[at + 2]} << 16 |
               std::uint32_t{rmid[at + 3]} << 24;
    };
    // The 20 bytes are "RIFF", its size, "RMID", "data" and its size, 4 each. With 31 bytes of
    // MIDI and the pad byte the form has 52, and the RIFF size is 44, pad byte included.
    ASSERT_EQ(rmid.size(), 20 + smf.size() + 1);
    EXPECT_EQ(std::string(rmid.begin(), rmid.begin() + 4), "RIFF");
    EXPECT_EQ(le32(4), rmid.size() - 8);
    EXPECT_EQ(std::string(rmid.begin() + 8, rmid.begin() + 16), "RMIDdata");
    EXPECT_EQ(le32(16), smf.size()) << "the data chunk's size leaves out the pad byte";
    EXPECT_EQ(rmid.back(), 0);
    EXPECT_TRUE(std::equal(smf.begin(), smf.end(), rmid.begin() + 20));
}

// Every file type reads back with the same notes, and midicsv agrees.
TEST_F(SmfWrite, EveryTypeReadsBackWithTheSameNotes) {
    // The second track holds key 60 from 0 to 120 and key 64 from 120 to 360 (0x81 0x70 is 240),
    // ended by a note-on of velocity 0. The third holds key 36 from 60 to 70, between the starts
    // of those two.
    const Bytes original = smfFile(1, 120, {bytes({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}) + kEnd,
                                            bytes({0x00, 0x91, 0x3C, 0x64, 0x78, 0x81, 0x3C, 0x40, 0x00, 0x91, 0x40, 0x50,
                                                   0x81, 0x70, 0x40, 0x00}) + kEnd,
                                            bytes({0x3C, 0x99, 0x24, 0x7F, 0x0A, 0x24, 0x00}) + kEnd});
    read(original);
    const std::string notes = dumpNotes(*seq().GetTrack(1)) + dumpNotes(*seq().GetTrack(2));
    const bool csv = haveMidicsv();
    const auto expected = csv ? notesOf(original) : std::vector<CsvNote>{};
    for (int type : {kSmfFormat0, kSmfFormat1, kRmidFormat0, kRmidFormat1}) {
        const Bytes written = WriteMidiData(seq(), type);
        // The RMID forms begin with RIFF instead of MThd and are left to our own reader below.
        if (csv && type <= kSmfFormat1) {
            EXPECT_EQ(notesOf(written), expected) << "type " << type;
        }
        CMidDoc other;
        other.SetAllowOverlappingNotes(true);
        ASSERT_EQ(ReadMidiData(other.GetSequence(), written).status, SmfReadReport::Status::kRead);
        std::string again;
        // Numbers without a track give null. The tempo track has no notes and should add nothing,
        // so the text can be compared with that of tracks 1 and 2 alone.
        for (int i = 0; i < other.GetSequence().GetTrackArraySize(); ++i)
            if (const CMidiTrack* t = other.GetSequence().GetTrack(i)) again += dumpNotes(*t);
        if (type == kSmfFormat0 || type == kRmidFormat0) {
            EXPECT_EQ(other.GetSequence().CountTracks(), 1);
            EXPECT_EQ(again, "0-120 k60\n60-70 k36\n120-360 k64\n") << "merged in time order";
        } else {
            EXPECT_EQ(again, notes) << "type " << type;
        }
        // Constructing `other` made it the current document; the fixture's becomes current again
        // before the next type is written.
        SetCurrentMidiDoc(&doc);
    }
    // Comes last so that the checks with our own reader have run in any case.
    if (!csv) GTEST_SKIP() << "midicsv is not installed: files were checked by our own reader only";
}

TEST_F(SmfWrite, FormatZeroSavedAsFormatOneSplitsByChannel) {
    read(smfFile(0, 96, {bytes({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0x90, 0x3C, 0x64, 0x00, 0x92, 0x40, 0x64,
                                0x60, 0x80, 0x3C, 0x40, 0x00, 0x82, 0x40, 0x40}) + kEnd}));
    const Bytes written = WriteMidiData(seq(), kSmfFormat1);
    const std::vector<Bytes> tracks = trackBodies(written);
    ASSERT_EQ(tracks.size(), 3u);
    // Bytes 10 and 11 are the track count, behind the 8 bytes of chunk header and the 2 of the
    // format.
    EXPECT_EQ(written[11], 3) << "the header counts the channel groups";
    EXPECT_EQ(tracks[0], bytes({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20}) + kEnd) << "events without a channel first";
    EXPECT_EQ(tracks[1], bytes({0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40}) + kEnd);
    // In the source this note-off has delta 0, as it follows the other channel's at the same tick.
    // In a track of its own it needs the full 96, so deltas must be worked out anew for each
    // group.
    EXPECT_EQ(tracks[2], bytes({0x00, 0x92, 0x40, 0x64, 0x60, 0x82, 0x40, 0x40}) + kEnd);
}

TEST_F(SmfWrite, FormatTwoIsSavedTrackByTrackAsFormatOne) {
    const Bytes first = bytes({0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40}) + kEnd;
    const Bytes second = bytes({0x00, 0x91, 0x40, 0x64, 0x60, 0x81, 0x40, 0x40}) + kEnd;
    read(smfFile(2, 96, {first, second}));
    const Bytes written = WriteMidiData(seq(), kSmfFormat1);
    EXPECT_EQ(written[9], 1) << "format 1";
    // The bodies can be compared byte for byte because the input already has the writer's form: no
    // status that could be left out, and End of Track at delta 0.
    EXPECT_EQ(trackBodies(written), (std::vector<Bytes>{first, second}));
}

// Two tracks on one channel merged into one MTrk: without overlapping notes allowed, a note-on of
// a key already sounding is left out together with its own note-off.
TEST_F(SmfWrite, OverlapsLeftOutWhenNotAllowed) {
    // The first track's note lasts from 0 to 128 (0x81 0x00), the second's from 64 to 96, wholly
    // inside it.
    read(smfFile(1, 96, {bytes({0x00, 0x90, 0x3C, 0x64, 0x81, 0x00, 0x80, 0x3C, 0x40}) + kEnd,
                         bytes({0x40, 0x90, 0x3C, 0x64, 0x20, 0x80, 0x3C, 0x40}) + kEnd}));
    // Changed only after reading, so both notes are in the sequence and it is the writer that has
    // to choose.
    doc.SetAllowOverlappingNotes(false);
    // The note already sounding keeps its own end at 128; the note-off at 96 must not cut it
    // short.
    EXPECT_EQ(trackBodies(WriteMidiData(seq(), kSmfFormat0))[0],
              bytes({0x00, 0x90, 0x3C, 0x64, 0x81, 0x00, 0x80, 0x3C, 0x40}) + kEnd);
    doc.SetAllowOverlappingNotes(true);
    // Events at 0, 64, 96 and 128 give the deltas 0, 64, 32 and 32; the second note-on and the
    // second note-off use running status.
    EXPECT_EQ(trackBodies(WriteMidiData(seq(), kSmfFormat0))[0],
              bytes({0x00, 0x90, 0x3C, 0x64, 0x40, 0x3C, 0x64, 0x20, 0x80, 0x3C, 0x40, 0x20, 0x3C, 0x40}) + kEnd);
}

// A repeat is written out: the section comes again later, a note sounding at the jump ends there,
// and a lyric writes the verse of each pass.
TEST_F(SmfWrite, RepeatsAreUnrolledWithTheVerseOfEachPass) {
    seq().InitNew();
    CMidiTrack& track = *seq().GetTrack(1);
    addNote(track, 0, 500, 60);  // sounds past the repeat at 384
    const std::uint8_t lyric[3] = {'a', CMidiMetaEvent::kVerseSeparator, 'b'};
    CMidiMetaEvent verse(CMidiMetaEvent::kLyric, lyric);
    verse.SetTime(96);
    verse.InsertIntoTrack(track, true, false, kOpenKey, false, false);
    // Measure 0 both starts and ends the repeat, so it is the whole section: 384 ticks, played
    // three times in all. The record is a copy and takes effect only through SetRecord.
    CMeasureRecord first = doc.GetMeasureMap().GetMeasure(0);
    first.flags = CMeasureRecord::kRepeatStart | CMeasureRecord::kRepeatEnd;
    first.repeatCount = 3;
    doc.GetMeasureMap().SetRecord(first, 0);

    CMidDoc copy;
    copy.SetAllowOverlappingNotes(true);
    ASSERT_EQ(ReadMidiData(copy.GetSequence(), WriteMidiData(seq(), kSmfFormat1)).status, SmfReadReport::Status::kRead);
    const CMidiTrack& written = *copy.GetSequence().GetTrack(1);
    // The jumps cut the first two passes at 384 and 768. No jump follows the third, so its note
    // keeps the full 500 ticks: 768 + 500 = 1268.
    EXPECT_EQ(dumpNotes(written), "0-384 k60\n384-768 k60\n768-1268 k60\n");
    std::string verses;
    const CEventList& list = written.GetEvents();
    for (ListKey k = list.GetFirstKey(); k != kNoKey;) {
        const auto* e = static_cast<const CMidiEvent*>(list.StepEvent(k, true));
        if (e->IsMetaType(CMidiMetaEvent::kLyric))
            verses += e->AsMetaEvent()->GetText() + "@" + std::to_string(e->GetOwnTime()) + " ";
    }
    // Each pass adds 384 to the lyric's tick 96. There are two verses for three passes, so the
    // third starts again with the first verse.
    EXPECT_EQ(verses, "a@96 b@480 a@864 ");
}

TEST_F(SmfWrite, TiedNotesAreWrittenAsOne) {
    seq().InitNew();
    CMidiTrack& track = *seq().GetTrack(1);
    const ListKey first = addNote(track, 0, 96, 60);
    const ListKey second = addNote(track, 96, 96, 60);
    // The tie is marked on both events that meet at tick 96: the end of the first note and the
    // start of the second.
    track.GetEventAt(first)->GetPartner()->SetTied(true);
    track.GetEventAt(second)->SetTied(true);
    CMidDoc copy;
    ASSERT_EQ(ReadMidiData(copy.GetSequence(), WriteMidiData(seq(), kSmfFormat1)).status, SmfReadReport::Status::kRead);
    EXPECT_EQ(dumpNotes(*copy.GetSequence().GetTrack(1)), "0-192 k60\n");
}

// A transposition that moves a key outside 0-127 drops that note, note-on and note-off alike; no
// data byte ever has its top bit set.
TEST_F(SmfWrite, TransposedKeysOutsideTheRangeAreDropped) {
    read(smfFile(0, 96, {bytes({0x00, 0x90, 0x7C, 0x64, 0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x7C, 0x40, 0x00, 0x80, 0x3C,
                                0x40}) + kEnd}));
    doc.GetChannelState(0).transposition = 5;
    // Key 124 would become 129 and is dropped; 60 becomes 65 (0x41). The dropped note-off carried
    // the delta of 96, which has to pass to the note-off that remains.
    EXPECT_EQ(trackBodies(WriteMidiData(seq(), kSmfFormat0))[0],
              bytes({0x00, 0x90, 0x41, 0x64, 0x60, 0x80, 0x41, 0x40}) + kEnd);
}

// Keys are written with the transposition of the document written, also while another document,
// transposed otherwise, is current.
TEST_F(SmfWrite, KeysTakeTheTranspositionOfTheDocumentWritten) {
    read(smfFile(0, 96, {bytes({0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40}) + kEnd}));
    doc.GetChannelState(0).transposition = 2;
    CMidDoc other;
    other.GetChannelState(0).transposition = 7;
    // The test would prove nothing if `doc` were still current. Key 60 must come out as 62 (0x3E);
    // the other document's transposition would make it 67.
    ASSERT_EQ(CurrentMidiDoc(), &other);
    EXPECT_EQ(trackBodies(WriteMidiData(seq(), kSmfFormat0))[0],
              bytes({0x00, 0x90, 0x3E, 0x64, 0x60, 0x80, 0x3E, 0x40}) + kEnd);
}

// Program, volume and pan held on a channel go into the file; the sequence is as before afterwards,
// with its undo history.
TEST_F(SmfWrite, HeldChannelValuesAreWrittenAndUndone) {
    read(smfFile(0, 96, {bytes({0x00, 0xC0, 0x05, 0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40}) + kEnd}));
    ChannelStateRecord& state = doc.GetChannelState(0);
    state.program = 40;
    state.volume = 90;
    state.flags = ChannelStateRecord::kProgramHeld | ChannelStateRecord::kVolumeHeld;
    // The second pass also shows that the first save left nothing behind, as it must give the same
    // bytes.
    for (bool recording : {true, false}) {
        doc.SetUndoRecording(recording);
        const std::string before = dumpTrack(*seq().GetTrack(0));
        const Bytes body = trackBodies(WriteMidiData(seq(), kSmfFormat0))[0];
        // The held volume 90 (0x5A) is added as controller 7, and the held program 40 (0x28)
        // stands in place of the file's program 5. Pan is not held, so none is written.
        EXPECT_EQ(body, bytes({0x00, 0xB0, 0x07, 0x5A, 0x00, 0xC0, 0x28, 0x00, 0x90, 0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40}) + kEnd);
        EXPECT_EQ(dumpTrack(*seq().GetTrack(0)), before);
        EXPECT_TRUE(seq().GetUndoList().IsEmpty());
        EXPECT_EQ(doc.IsUndoRecording(), recording);
        EXPECT_FALSE(doc.IsModified());
    }
}

TEST_F(SmfWrite, FailedSaveKeepsThePreviousFileAndSaysWhy) {
    testing_support::FakeServices services;
    const auto path = save(bytes({1, 2, 3}), "kept.mid");
    seq().InitNew();
    addNote(*seq().GetTrack(1), 0, 96, 60);
    // A delta time has at most four bytes of 7 bits, so 268435455 is the largest. From the first
    // note's end at 96 to this start there are 268435560 ticks.
    addNote(*seq().GetTrack(1), (1 << 28) + 200, 96, 62);  // a gap too long for a delta time
    EXPECT_EQ(WriteMidiFile(seq(), path, kSmfFormat1), 0);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), bytes({1, 2, 3}));
    CMidDoc other;
    other.GetSequence().InitNew();
    // This save fails earlier, when the file is to be opened in a folder that does not exist, and
    // so has a message of its own.
    EXPECT_EQ(WriteMidiFile(other.GetSequence(), dir / "no such folder" / "x.mid", kSmfFormat1), 0);
    SetCurrentMidiDoc(&doc);
    ASSERT_EQ(services.boxes.shown.size(), 2u);
    EXPECT_TRUE(services.boxes.shown[0].text.contains("could not be saved")) << services.boxes.shown[0].text.toStdString();
    EXPECT_TRUE(services.boxes.shown[1].text.startsWith("Unable to open file"));
    std::size_t leftovers = 0;
    // kept.mid is the one file this test put into the folder, so any other entry would come from
    // the failed saves.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++leftovers;
    EXPECT_EQ(leftovers, 1u) << "no temporary file stays behind";
}

TEST_F(SmfWrite, SuccessfulSaveReplacesTheFile) {
    testing_support::FakeServices services;
    const auto path = save(bytes({1, 2, 3}), "new.mid");
    seq().InitNew();
    addNote(*seq().GetTrack(1), 0, 96, 60);
    ASSERT_EQ(WriteMidiFile(seq(), path, kSmfFormat1), 1);
    EXPECT_TRUE(services.boxes.shown.empty());
    CMidDoc copy;
    // A damaged file that opens in part also returns 1, so the notes are compared as well.
    EXPECT_EQ(ReadMidiFile(copy.GetSequence(), path), 1);
    EXPECT_EQ(dumpNotes(*copy.GetSequence().GetTrack(1)), "0-96 k60\n");
}

}  // namespace
}  // namespace midi::testing_midi
