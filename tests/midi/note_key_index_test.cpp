// Overlaps found through the per-key note index against the walk over the list: the same edits
// made to two documents, one answering from the index and one walking, leave the same tracks.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>
#include <string>

#include "midi_fixture.h"

namespace midi {
namespace {

// Every event in list order with its tick, slot, key and the list position of its partner.
std::string dumpWithPartners(const CMidiTrack& track) {
    const CEventList& list = track.GetEvents();
    // Partners are written as list positions, since addresses differ between the two documents.
    // All positions are gathered first because a partner may stand later in the list than its
    // note.
    std::map<const CMidiEvent*, int> position;
    int i = 0;
    for (ListKey k = list.GetFirstKey(); k != kNoKey; k = list.GetNext(k)) position[track.GetEventAt(k)] = i++;
    std::ostringstream out;
    for (ListKey k = list.GetFirstKey(); k != kNoKey; k = list.GetNext(k)) {
        const CMidiEvent* e = track.GetEventAt(k);
        out << e->GetOwnTime() << ':';
        if (const CMidiNote* n = e->AsNoteEvent()) {
            // A missing partner, or one that is not in this track's list, is written as -1.
            const auto partner = position.find(n->GetPartner());
            out << (n->IsNoteOn() ? "on" : "off") << n->GetChannelSlot() << '/' << n->GetNoteKey() << '>'
                << (partner == position.end() ? -1 : partner->second);
        } else {
            out << 's' << int{e->GetStatus()};
        }
        out << ' ';
    }
    return out.str();
}

struct Edit {
    // The first five kinds stand in the order of the test's weights array, whose index is cast to
    // Kind; the sixth weight stands for undo and redo together.
    enum Kind { kInsert, kKey, kSlot, kTime, kRemove, kUndo, kRedo } kind;
    std::int32_t tick = 0, length = 0;
    int key = 0, slot = 0, pick = 0;
};

// One document and its track; every call makes the document current, as the editor does.
class Side {
public:
    explicit Side(bool useIndex) {
        SetCurrentMidiDoc(&m_doc);
        const int n = m_doc.GetSequence().AddTrack(false, kNoTrack, false, false);
        m_track = m_doc.GetSequence().GetTrack(n);
        CMidiMetaEvent::EndOfTrack().PutIntoTrackList(*m_track, false, kNoKey);
        m_track->SetNoteKeyIndexUsed(useIndex);
    }
    ~Side() {
        // Two Sides live at once, so the current document is cleared only if it is the one about
        // to be destroyed.
        if (CurrentMidiDoc() == &m_doc) SetCurrentMidiDoc(nullptr);
    }

    void apply(const Edit& edit) {
        SetCurrentMidiDoc(&m_doc);
        CMidiSequence& seq = m_doc.GetSequence();
        if (edit.kind == Edit::kUndo) {
            seq.GetUndoList().UndoGroup(&seq.GetRedoList());
            return;
        }
        if (edit.kind == Edit::kRedo) {
            seq.GetRedoList().UndoGroup(&seq.GetUndoList());
            return;
        }
        // Undo and redo have returned by now, so the group covers just the new edit, up to the end
        // of this call.
        MidiEditGroup group;
        if (edit.kind == Edit::kInsert) {
            CMidiNote note(true);
            note.SetKey(edit.key);
            note.SetChannel(edit.slot);
            note.SetTime(edit.tick);
            note.InsertWithNoteOff(*m_track, true, false, kOpenKey, edit.length, false, false);
            return;
        }
        CMidiNote* note = pickNoteOn(edit.pick);
        if (!note) return;
        switch (edit.kind) {
        case Edit::kKey: note->SetColumnValue(CMidiEvent::kColParam1, edit.key); break;
        case Edit::kSlot: note->SetColumnValue(CMidiEvent::kColChannel, edit.slot); break;
        case Edit::kTime: note->SetColumnValue(CMidiEvent::kColTime, edit.tick); break;
        case Edit::kRemove: note->RemoveFromTrack(m_track, false); break;
        default: break;
        }
    }

    std::string dump() {
        SetCurrentMidiDoc(&m_doc);
        return dumpWithPartners(*m_track);
    }
    CMidiTrack& track() { return *m_track; }

private:
    // The note-ons are gathered anew for each edit, in list order, so equal tracks give the
    // matching note on both sides. The pick wraps round: 905 among 7 note-ons takes index 2.
    CMidiNote* pickNoteOn(int pick) {
        std::vector<CMidiNote*> ons;
        const CEventList& list = m_track->GetEvents();
        for (ListKey k = list.GetFirstKey(); k != kNoKey; k = list.GetNext(k))
            if (CMidiNote* n = m_track->GetEventAt(k)->AsNoteEvent(); n && n->IsNoteOn()) ons.push_back(n);
        return ons.empty() ? nullptr : ons[static_cast<std::size_t>(pick) % ons.size()];
    }

    CMidDoc m_doc;
    CMidiTrack* m_track = nullptr;
};

struct Mix {
    const char* name;
    // Relative weights, not counts: with 50, 10, 5, 10, 0 and 15 a step is an insert in 50 of 90
    // cases.
    int inserts, keyEdits, slotEdits, timeEdits, removals, undos;
    int keys;        // distinct keys, so notes of one key meet often
    int grid;        // ticks on a grid of this many, so notes share ticks
};

const Mix kMixes[] = {
    {"inserts_only", 100, 0, 0, 0, 0, 0, 3, 24},
    {"inserts_on_shared_ticks", 100, 0, 0, 0, 0, 0, 2, 96},
    {"key_and_slot_edits", 60, 15, 10, 0, 0, 0, 4, 24},
    {"time_edits_and_removals", 60, 0, 0, 15, 10, 0, 3, 48},
    {"edits_with_undo_and_redo", 50, 10, 5, 10, 0, 15, 3, 48},
    {"removals_with_undo_and_redo", 50, 0, 0, 0, 10, 15, 3, 48},
};

class NoteKeyIndexAgainstWalk : public ::testing::TestWithParam<Mix> {};

TEST_P(NoteKeyIndexAgainstWalk, SameTracksAfterEveryEdit) {
    const Mix& mix = GetParam();
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 rng(seed);
        // Taken straight from the generator, whose sequence the C++ standard fixes, so a reported
        // seed repeats the same edits with another library; the distribution classes may differ
        // there.
        auto below = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        Side indexed(true), walked(false);
        const int weights[] = {mix.inserts, mix.keyEdits, mix.slotEdits, mix.timeEdits, mix.removals, mix.undos};
        int total = 0;
        for (int w : weights) total += w;
        for (int step = 0; step < 120; ++step) {
            // r falls into one weight's stretch: with weights 60, 15, 10 and r = 70, 60 is taken
            // off and 10 < 15 stops at kind 1, a key edit. Kinds of weight 0 are passed over, and
            // r being below the total keeps kind in range.
            int r = below(total), kind = 0;
            while (r >= weights[kind]) r -= weights[kind++];
            Edit edit{};
            edit.tick = below(40) * mix.grid;
            // Half a grid step to four steps, 12 to 96 ticks on a grid of 24, so notes end both on
            // and between the ticks where others start.
            edit.length = (1 + below(8)) * mix.grid / 2;
            edit.key = 60 + below(mix.keys);
            edit.slot = below(2);
            edit.pick = below(1000);
            edit.kind = kind == 5 ? (below(3) == 0 ? Edit::kRedo : Edit::kUndo) : static_cast<Edit::Kind>(kind);
            indexed.apply(edit);
            walked.apply(edit);
            ASSERT_EQ(indexed.dump(), walked.dump()) << "seed " << seed << ", step " << step << ", edit " << edit.kind;
        }
        // Equal dumps would also come from two walking sides; a build count of at least 1 shows
        // that the index was in use.
        EXPECT_GE(indexed.track().GetNoteKeyIndexBuildCount(), 1u);
    }
}

// googletest allows only letters, digits and underscores in these names, and each name once.
INSTANTIATE_TEST_SUITE_P(Mixes, NoteKeyIndexAgainstWalk, ::testing::ValuesIn(kMixes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace midi
