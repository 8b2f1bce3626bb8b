/*
 * Builds MIDI and RIFF files in memory, turns midicsv's text into notes and messages that can be
 * compared, and writes a sequence out as text to compare two ways of reading a file. The builders
 * nest: track bodies go into chunks, chunks into a file, and a file can be wrapped in RIFF. The
 * midicsv helpers sort their results, so two listings can be compared whatever the order of their
 * lines. The comparison reads the same bytes into two documents, describes each and reports the
 * first line that differs.
 */
#include "smf_fixture.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <map>
#include <sstream>
#include <tuple>
#include <unordered_map>

#include "midi/document/mid_doc.h"
#include "midi/objects/midi_sequence.h"
#include "midi/objects/midi_track.h"
#include "midi/objects/note_event.h"
#include "midi/smf/smf_dump.h"
#include "midi/smf/smf_reader.h"

namespace midi::testing_midi {

// Keeps the low eight bits of each value. Callers can therefore pass a number and the same number
// shifted right by 8 to get its two bytes.
Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

// The left side is taken by value and extended, so neither operand of the caller changes.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Writes the length with the high byte first, so a body of 6 bytes gives 00 00 00 06. A declared
// length replaces the real one without touching the body, which lets a test build a chunk whose
// length does not match its content.
Bytes chunk(std::string_view id, const Bytes& body, std::optional<std::uint32_t> declared) {
    const std::uint32_t size = declared.value_or(static_cast<std::uint32_t>(body.size()));
    Bytes out(id.begin(), id.end());
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(size >> shift));
    return out + body;
}

// Each field is two bytes, high byte first: a division of 480 becomes 01 E0.
Bytes mthd(int format, int tracks, int division) {
    return chunk("MThd", bytes({format >> 8, format, tracks >> 8, tracks, division >> 8, division}));
}

// The track count in the header is the number of bodies given. The bodies are written as they are,
// so each has to bring its own End of Track if the test wants one.
Bytes smfFile(int format, int division, const std::vector<Bytes>& tracks) {
    Bytes out = mthd(format, static_cast<int>(tracks.size()), division);
    for (const Bytes& t : tracks) out = out + chunk("MTrk", t);
    return out;
}

// RIFF lengths have the low byte first, the reverse of chunk(). The size also covers the four
// letters of the form type, hence the 4 added to what is inside.
Bytes riff(const Bytes& inside) {
    Bytes out{'R', 'I', 'F', 'F'};
    const auto size = static_cast<std::uint32_t>(inside.size() + 4);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(size >> shift));
    return out + Bytes{'R', 'M', 'I', 'D'} + inside;
}

Bytes riffChunk(std::string_view id, const Bytes& body) {
    Bytes out(id.begin(), id.end());
    const auto size = static_cast<std::uint32_t>(body.size());
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(size >> shift));
    return out + body;
}

// Compares all four fields, so notes that neither precedes are equal and sorting gives the same
// list for any order of input.
bool CsvNote::operator<(const CsvNote& o) const {
    return std::tie(channel, key, start, length) < std::tie(o.channel, o.key, o.start, o.length);
}

// No value means the program is not installed, and an empty string means it ran too long or
// failed. Callers need the difference: the corpus test skips on the first and fails on the second.
std::optional<std::string> midicsv(const std::filesystem::path& file) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("midicsv"));
    if (program.isEmpty()) return std::nullopt;
    QProcess process;
    process.start(program, {QString::fromStdString(file.string())});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return std::string();
    const QByteArray out = process.readAllStandardOutput();
    return std::string(out.constData(), static_cast<std::size_t>(out.size()));
}

// Pairs by track, channel and key, the oldest open note first, as the reader does when overlaps
// are allowed. Note-ons at 0 and 10 with note-offs at 20 and 30 give two notes of length 20.
// midicsv counts tracks from 1, so a limit of n keeps the first n.
std::vector<CsvNote> csvNotes(const std::string& csv, int tracks) {
    std::vector<CsvNote> notes;
    std::map<std::tuple<int, int, int>, std::vector<long>> open;  // track, channel, key
    std::istringstream in(csv);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string part; std::getline(fields, part, ',');) {
            // The fields are separated by a comma and a space; the space has to go before the
            // names are compared. A field of blanks alone becomes empty.
            part.erase(0, part.find_first_not_of(' '));
            f.push_back(part);
        }
        // The size is checked first because the fields up to f[5] are read below, and shorter
        // records such as End_track do not have them.
        if (f.size() < 6 || (f[2] != "Note_on_c" && f[2] != "Note_off_c")) continue;
        const int track = std::stoi(f[0]);
        if (track > tracks) continue;
        const long tick = std::stol(f[1]);
        const int channel = std::stoi(f[3]);
        const int key = std::stoi(f[4]);
        // A note-on of velocity 0 is a note-off in MIDI, so the record name alone does not decide.
        const bool on = f[2] == "Note_on_c" && std::stoi(f[5]) > 0;
        auto& sounding = open[{track, channel, key}];
        if (on) {
            sounding.push_back(tick);
        } else if (!sounding.empty()) {
            notes.push_back({channel, key, sounding.front(), tick - sounding.front()});
            sounding.erase(sounding.begin());
        }
    }
    // A note that never ended is listed with length -1 rather than dropped, so losing one shows up
    // in the comparison.
    for (const auto& [where, starts] : open)
        for (long start : starts) notes.push_back({std::get<1>(where), std::get<2>(where), start, -1});
    std::sort(notes.begin(), notes.end());
    return notes;
}

std::vector<std::string> csvSystemExclusive(const std::string& csv) {
    std::vector<std::string> messages;
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);) {
        const std::size_t tick = line.find(", ");
        // The comma after the name keeps out System_exclusive_packet records, whose name begins
        // the same way.
        const std::size_t kind = line.find(", System_exclusive, ");
        if (tick == std::string::npos || kind == std::string::npos) continue;
        // Keeps the tick and everything after the record name, and drops the track number. "1, 0,
        // System_exclusive, 3, 65, 16, 247" becomes "0: 3, 65, 16, 247"; the 20 is the length of
        // the text searched for.
        messages.push_back(line.substr(tick + 2, line.find(',', tick + 2) - tick - 2) + ": " + line.substr(kind + 20));
    }
    std::sort(messages.begin(), messages.end());
    return messages;
}

// Events are named by their position in the track, not by key or address, so that two sequences
// holding the same events in different storage give the same text.
std::string describeRead(const CMidiSequence& sequence) {
    std::ostringstream out;
    const CMidDoc& doc = sequence.GetDocument();
    out << "sequence slots " << std::hex << sequence.GetChannelUseMask() << std::dec << " use";
    for (int slot = 0; slot < 16; ++slot) out << ' ' << doc.GetSlotUseCount(slot);
    out << '\n';
    for (int i = sequence.FirstTrackIndex(); i != kNoTrack; i = sequence.NextTrackIndex(i)) {
        const CMidiTrack& track = *sequence.GetTrack(i);
        const CEventList& list = track.GetEvents();
        std::unordered_map<const CMidiEvent*, int> place;
        int n = 0;
        // StepEvent returns the event at k and moves k on, to kNoKey after the last one.
        for (ListKey k = list.GetFirstKey(); k != kNoKey;) place[static_cast<const CMidiEvent*>(list.StepEvent(k, true))] = n++;
        // Gives -1 for no key. A key whose event the forward walk did not meet makes at() throw,
        // which fails the test.
        auto placeOfKey = [&](ListKey key) { return key == kNoKey ? -1 : place.at(track.GetEventAt(key)); };
        // The links back and the list's count must agree with the walk forward.
        int back = n;
        // Three events must come back as 2, 1, 0. The walk stops at the first one out of place,
        // which also ends it if the links back form a loop.
        for (ListKey k = list.GetLastKey(); k != kNoKey;)
            if (place.at(static_cast<const CMidiEvent*>(list.StepEvent(k, false))) != --back) break;
        if (back != 0 || list.GetUsedCount() != static_cast<std::uint32_t>(n)) out << "links back or count differ\n";
        out << "track " << i << " events " << track.CountEvents() << " end " << track.GetEndTick() << " longest "
            << track.GetLongestNote() << " lost " << track.GetLostEventCount() << " name " << placeOfKey(track.GetNameKey())
            << " instrument " << placeOfKey(track.GetInstrumentKey()) << " slots " << std::hex
            << track.GetChannelUseMask() << std::dec << " use";
        for (int slot = 0; slot < 16; ++slot) out << ' ' << track.GetUseCount(slot);
        out << '\n';
        for (ListKey k = list.GetFirstKey(); k != kNoKey;) {
            // Kept because StepEvent changes k; the event's own key is compared with the one it
            // was reached by.
            const ListKey key = k;
            const auto* e = static_cast<const CMidiEvent*>(list.StepEvent(k, true));
            if (e->GetKey() != key || e->GetOwnerNumber() != i) out << "misplaced ";
            out << e->GetOwnTime() << ' ' << describeEvent(*e);
            if (const CMidiNote* note = e->AsNoteEvent(); note && note->GetPartner()) {
                const auto partner = place.find(note->GetPartner());
                // A partner outside this track's list shows as -1, so find() is used here instead
                // of the throwing at().
                out << " partner " << (partner == place.end() ? -1 : partner->second);
                if (note->GetPartner()->GetPartner() != note) out << " (one-sided)";
            }
            out << '\n';
        }
    }
    return out.str();
}

// Takes reading event by event as the reference. The overlap setting has to be made on both
// documents before reading, since notes are paired while they are stored.
void expectBothStoragesAgree(const Bytes& file, bool allowOverlaps) {
    CMidDoc byEvent;
    CMidDoc byRun;
    byEvent.SetAllowOverlappingNotes(allowOverlaps);
    byRun.SetAllowOverlappingNotes(allowOverlaps);
    const SmfReadReport expected = ReadMidiData(byEvent.GetSequence(), file, SmfTrackStorage::kEventByEvent);
    const SmfReadReport report = ReadMidiData(byRun.GetSequence(), file, SmfTrackStorage::kFileRun);
    EXPECT_EQ(report.status, expected.status);
    EXPECT_EQ(report.log.damage, expected.log.damage);
    EXPECT_EQ(report.log.notes, expected.log.notes);
    const std::string want = describeRead(byEvent.GetSequence());
    const std::string got = describeRead(byRun.GetSequence());
    if (got == want) return;
    // The first line that differs, with the one before for its place.
    std::istringstream a(want);
    std::istringstream b(got);
    std::string previous;
    std::string lineA;
    std::string lineB;
    for (int line = 1;; ++line) {
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreB = static_cast<bool>(std::getline(b, lineB));
        if (!moreA && !moreB) break;
        // Also true when one text ends before the other, so missing or additional events at the
        // end are reported as well.
        if (!moreA || !moreB || lineA != lineB) {
            ADD_FAILURE() << "line " << line << " after \"" << previous << "\": event by event \"" << lineA
                          << "\", as a run \"" << lineB << "\"";
            return;
        }
        previous = lineA;
    }
}

}  // namespace midi::testing_midi
