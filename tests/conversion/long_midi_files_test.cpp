// MIDI files too long for any score: refused from their bytes before their events are read, and
// only when the conversion itself, in its densest layout, would refuse them too.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "conversion/midi_to_score/midi_to_score.h"
#include "midi/document/mid_doc.h"
#include "midi/smf/smf_reader.h"
#include "model/score_model.h"
#include "store/score_header.h"
#include "store/score_tree.h"

namespace conversion::midi_to_score {
namespace {

constexpr int kDivision = 96;
constexpr std::int64_t kMeasure = 4 * kDivision;  // of 4/4

void varLen(std::vector<std::uint8_t>& out, std::uint32_t v) {
    std::uint8_t bytes[5];
    int n = 0;
    do bytes[n++] = std::uint8_t(v & 0x7F), v >>= 7;
    while (v);
    while (n-- > 0) out.push_back(std::uint8_t(bytes[n] | (n ? 0x80 : 0)));
}

void be(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    while (bytes-- > 0) out.push_back(std::uint8_t(v >> (8 * bytes)));
}

// One track of events in order: (tick, bytes after the delta time).
struct Event {
    std::int64_t tick;
    std::vector<std::uint8_t> bytes;
};

std::vector<std::uint8_t> smf(const std::vector<Event>& events, std::uint16_t division = kDivision) {
    std::vector<std::uint8_t> track;
    std::int64_t at = 0;
    for (const Event& e : events) {
        varLen(track, std::uint32_t(e.tick - at));
        track.insert(track.end(), e.bytes.begin(), e.bytes.end());
        at = e.tick;
    }
    varLen(track, 0);
    track.insert(track.end(), {0xFF, 0x2F, 0x00});
    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd'};
    be(file, 6, 4);
    be(file, 0, 2);
    be(file, 1, 2);
    be(file, division, 2);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    be(file, std::uint32_t(track.size()), 4);
    file.insert(file.end(), track.begin(), track.end());
    return file;
}

// `notes` quarter notes on channel `channel`, spread evenly over `measures` measures of 4/4.
std::vector<Event> notesOver(int notes, std::int64_t measures, int channel = 0) {
    std::vector<Event> out;
    for (int i = 0; i < notes; ++i) {
        const std::int64_t tick = (measures - 1) * kMeasure * i / std::max(1, notes - 1);
        out.push_back({tick, {std::uint8_t(0x90 | channel), 60, 80}});
        out.push_back({tick + kDivision, {std::uint8_t(0x80 | channel), 60, 0}});
    }
    return out;
}

std::vector<Event> withFirst(std::vector<Event> events, std::vector<std::uint8_t> first) {
    events.insert(events.begin(), Event{0, std::move(first)});
    return events;
}

ConversionStatus convertDensest(const std::vector<std::uint8_t>& file) {
    midi::CMidDoc doc;
    EXPECT_EQ(midi::ReadMidiData(doc.GetSequence(), file).status, midi::SmfReadReport::Status::kRead);
    doc.AfterLoad();
    store::ScoreHeader* header = store::AllocScoreHeader();
    auto engine = std::make_unique<model::ScoreModel>(header, store::InitNewScore(header));
    MidiToScoreOptions densest;
    densest.measuresPerSystem = 6;
    densest.systemsPerPage = 32;
    const ConversionStatus status = convertMidiToScore(doc, densest, *engine, "Long").status;
    engine.reset();
    store::DestroyScoreHeader(header);
    return status;
}

// 64 pages of 32 systems of 6 measures hold 12,288 measures.
TEST(LongMidiFiles, OnlyFilesNoLayoutFitsAreRefusedFromTheirBytes) {
    const std::vector<std::uint8_t> eightFour = {0xFF, 0x58, 0x04, 8, 2, 24, 8};
    // Power 9 is no denominator: the measure map plays the meter as 8/4.
    const std::vector<std::uint8_t> damagedEightFour = {0xFF, 0x58, 0x04, 8, 9, 24, 8};
    std::vector<std::uint8_t> smpte = smf(notesOver(1000, 13000));
    smpte[12] = 0xE7, smpte[13] = 40;  // 25 frames a second, 40 ticks a frame
    std::vector<std::uint8_t> afterMeta = smf(withFirst(notesOver(1000, 13000), {0xFF, 0x01, 0x01, 'x'}));
    // A note-on whose status is the one before the meta event between them.
    std::vector<Event> carried = notesOver(1000, 13000);
    carried.insert(carried.begin(), {{0, {0x90, 40, 0}}, {0, {0xFF, 0x01, 0x00}}, {0, {62, 80}}});
    const struct {
        const char* name;
        std::vector<std::uint8_t> file;
        bool refused;
    } cases[] = {
        {"1,000 notes over 13,000 measures", smf(notesOver(1000, 13000)), true},
        {"1,000 notes over 12,000 measures", smf(notesOver(1000, 12000)), false},
        {"13,000 measures of 4/4 in 8/4", smf(withFirst(notesOver(1000, 13000), eightFour)), false},
        {"a damaged 8/4", smf(withFirst(notesOver(1000, 13000), damagedEightFour)), false},
        // Fifty events over so long a time stretch the map's measures over the silence.
        {"50 notes over 13,000 measures", smf(notesOver(50, 13000)), false},
        {"drum notes past 13,000 measures", smf(notesOver(1000, 13000, 9)), false},
        {"SMPTE time", smpte, false},
        {"a text meta event", afterMeta, true},
        {"a running status carried across a meta event", smf(carried), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExceedsPagesCertainly(c.file), c.refused);
        // The conversion of what is refused finds no room either.
        if (c.refused) {
            EXPECT_EQ(convertDensest(c.file), ConversionStatus::TooManyPages);
        }
    }
}

}  // namespace
}  // namespace conversion::midi_to_score
