// Images of MIDI objects and the data of system-exclusive and meta events.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "midi/objects/event_extras.h"
#include "midi/objects/event_pool.h"
#include "midi/objects/meta_event.h"
#include "midi/objects/note_event.h"
#include "midi/objects/sysex_event.h"

namespace midi {
namespace {

struct DataCase {
    int length;
    bool outside;
};

TEST(MidiObjects, SysExDataInlineUpToFourBytesAndCopiesAreIndependent) {
    for (const DataCase c : {DataCase{0, false}, DataCase{4, false}, DataCase{5, true}, DataCase{300, true}}) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(c.length));
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
        CMidiSysEx sysex(bytes);
        EXPECT_EQ(sysex.GetDataLength(), c.length);
        EXPECT_EQ(sysex.GetAllocatedLength(), c.outside ? c.length : 0) << c.length;
        EXPECT_EQ(sysex.GetAllocatedData() != nullptr, c.outside);
        EXPECT_EQ(sysex.GetData() == nullptr, c.length == 0);

        std::unique_ptr<CMidiSysEx> image(static_cast<CMidiSysEx*>(sysex.CopyToBuffer()));
        ASSERT_NE(image, nullptr);
        if (c.length == 0) continue;
        image->GetWritableData()[0] = 0xAA;
        EXPECT_EQ(sysex.GetData()[0], 1);  // the image owns its own bytes
        EXPECT_EQ(image->GetData()[c.length - 1], static_cast<std::uint8_t>(c.length));
    }
}

TEST(MidiObjects, CopyIntoABufferOfTheSameClassOnly) {
    CMidiMetaEvent name(CMidiMetaEvent::kTrackName, std::vector<std::uint8_t>{'P', 'i', 'a', 'n', 'o', '!'});
    CMidiMetaEvent buffer;
    EXPECT_EQ(name.CopyToBuffer(&buffer), &buffer);
    EXPECT_EQ(buffer.GetMetaType(), CMidiMetaEvent::kTrackName);
    EXPECT_EQ(buffer.GetDataLength(), 6);
    EXPECT_NE(buffer.GetData(), name.GetData());
    CMidiNote note;
    EXPECT_EQ(name.CopyToBuffer(&note), nullptr);

    // Copying back from an image frees the image when asked, also when nothing was copied.
    CMidiObject* image = name.CopyToBuffer();
    CMidiMetaEvent target;
    target.CopyFromBuffer(image, true);
    EXPECT_EQ(target.GetDataLength(), 6);
    note.CopyFromBuffer(name.CopyToBuffer(), true);  // other class: freed, not copied (ASan checks)
    EXPECT_EQ(note.GetNoteKey(), 60);
    target.CopyFromBuffer(nullptr, true);
    EXPECT_EQ(target.GetDataLength(), 6);
}

TEST(MidiObjects, ObjectsOutsideTracksAnswerNoTrack) {
    CMidiObject root;
    CMidiNote note;
    EXPECT_EQ(root.GetTrackNumber(), kNoTrack);
    EXPECT_EQ(note.GetTrackNumber(), kNoTrack);
    EXPECT_EQ(root.GetSize(), 4);
    EXPECT_EQ(note.GetSize(), 38);
    EXPECT_EQ(note.GetChannelKey(), 0);  // outside a track the slot is the channel
}

TEST(MidiObjects, UnlinkingFromTheChain) {
    CMidiNode node;
    MidiChainItem a, b, c, stranger;
    node.AttachToChain(&a);
    node.AttachToChain(&b);
    node.AttachToChain(&c);  // c b a
    EXPECT_EQ(node.UnlinkFromChain(&stranger), nullptr);
    EXPECT_EQ(node.UnlinkFromChain(&b), &b);
    EXPECT_EQ(node.GetChainHead(), &c);
    EXPECT_EQ(c.next, &a);
    EXPECT_EQ(node.UnlinkFromChain(&c), &c);
    EXPECT_EQ(node.GetChainHead(), &a);
    CMidiNode empty;
    EXPECT_EQ(empty.UnlinkFromChain(&a), nullptr);
}

// Notes freed in random order and made again take their old blocks in address order.
void freedBlocksComeBackInAddressOrder() {
    constexpr int kCount = 300;
    std::vector<CMidiObject*> notes;
    for (int i = 0; i < kCount; ++i) notes.push_back(new CMidiNote(true));
    std::vector<const void*> freed(notes.begin(), notes.end());
    std::sort(freed.begin(), freed.end());
    std::shuffle(notes.begin(), notes.end(), std::mt19937(5));
    for (CMidiObject* n : notes) CMidiObject::FreeMemory(n);
    // Metas made meanwhile never take a note's block.
    std::unique_ptr<CMidiMetaEvent> between(new CMidiMetaEvent());
    EXPECT_FALSE(std::binary_search(freed.begin(), freed.end(), static_cast<const void*>(between.get())));
    std::vector<std::unique_ptr<CMidiNote>> again;
    std::vector<const void*> reused;
    for (int i = 0; i < kCount; ++i) {
        again.emplace_back(new CMidiNote(true));
        if (std::binary_search(freed.begin(), freed.end(), static_cast<const void*>(again.back().get())))
            reused.push_back(again.back().get());
    }
    // Up to a word of fresh blocks the pool held in hand goes first.
    EXPECT_GE(reused.size(), std::size_t{kCount - 64});
    EXPECT_TRUE(std::is_sorted(reused.begin(), reused.end()));
}

// Pool blocks carry no size header: an event freed through a base pointer must give its own
// class's size back, or its block would be handed out by another size over a neighbour. Freed
// blocks come back in address order, whatever order they were freed in, so that the events made
// after a large document was closed lie side by side.
TEST(MidiObjects, EventsGoBackToThePoolUnderTheirOwnSizeAndComeBackInAddressOrder) {
    const EventPoolUse before = eventPoolUse();
    CMidiObject* note = new CMidiNote(true);
    CMidiObject* meta = new CMidiMetaEvent(CMidiMetaEvent::kTempo, std::vector<std::uint8_t>{7, 161, 32});
    CMidiObject* control = new CMidiControlChange(1, 7, 100);
    if (eventPoolUse().blockBytes == before.blockBytes) {
        CMidiObject::FreeMemory(note);
        CMidiObject::FreeMemory(meta);
        CMidiObject::FreeMemory(control);
        GTEST_SKIP() << "events come from the general heap in this build";
    }
    EXPECT_EQ(eventPoolUse().blockBytes - before.blockBytes,
              sizeof(CMidiNote) + sizeof(CMidiMetaEvent) + sizeof(CMidiControlChange));
    CMidiObject::FreeMemory(meta);
    CMidiObject::FreeMemory(note);
    CMidiObject::FreeMemory(control);
    EXPECT_EQ(eventPoolUse().blockBytes, before.blockBytes);
    // The release without a size (a constructor that threw inside a nothrow new) finds the class
    // from the block's slab.
    auto* unsized = new CMidiNote(false);
    unsized->~CMidiNote();
    releaseEventMemory(unsized);
    EXPECT_EQ(eventPoolUse().blockBytes, before.blockBytes);

    // A thread of its own starts with an empty pool, whatever the tests before left in this one.
    std::thread([] { freedBlocksComeBackInAddressOrder(); }).join();
    // Blocks beyond the largest class come from the heap and go back there.
    void* large = allocateEventMemory(4096);
    releaseEventMemory(large);
}

// While fresh blocks remain, a claim searches the free maps only a stretch at a time; a block
// freed far behind the search must still be handed out before the pool takes another slab.
TEST(MidiObjects, AFreedBlockIsTakenAgainBeforeANewSlab) {
    std::thread([] {
        constexpr std::size_t kSize = 256;  // the largest class: few blocks a slab
        std::vector<void*> blocks;
        blocks.push_back(allocateEventMemory(kSize));
        const std::size_t slab = eventPoolUse().slabBytes;
        if (slab == 0) {
            releaseEventMemory(blocks.back(), kSize);
            GTEST_SKIP() << "events come from the general heap in this build";
        }
        while (eventPoolUse().slabBytes < 3 * slab) blocks.push_back(allocateEventMemory(kSize));
        void* early = blocks[5];
        releaseEventMemory(early, kSize);
        blocks[5] = nullptr;
        bool reused = false;
        while (!reused && eventPoolUse().slabBytes == 3 * slab) {
            blocks.push_back(allocateEventMemory(kSize));
            reused = blocks.back() == early;
        }
        EXPECT_TRUE(reused);
        EXPECT_EQ(eventPoolUse().slabBytes, 3 * slab);
        for (void* b : blocks)
            if (b) releaseEventMemory(b, kSize);
    }).join();
}

// The parent, voice, accent, release velocity and record offset live outside the event: a copy
// gets its own record, an assignment takes the other's (or gives its own back), and the record
// goes with the event. A note with none of them takes no record at all.
TEST(MidiObjects, ExtrasFollowCopiesAndGoWithTheEvent) {
    const std::uint32_t before = event_extras::liveCount();
    {
        CMidiNote plain(true);
        std::unique_ptr<CMidiObject> plainImage(plain.CopyToBuffer());
        plain.SetVoice(kNoVoice);
        plain.SetReleaseVelocity(120);
        plain.SetScoreRecordOffset(0);
        EXPECT_EQ(event_extras::liveCount(), before) << "default values need no record";

        CMidiControlChange parent(0, 1, 0);
        parent.SetTime(384);
        CMidiNote note(true, 2);
        note.SetParent(&parent, false, false);
        note.SetTime(10);
        note.SetAccent(true, 30);
        note.SetReleaseVelocity(64);
        note.SetScoreRecordOffset(18);
        std::unique_ptr<CMidiNote> image(static_cast<CMidiNote*>(note.CopyToBuffer()));
        ASSERT_NE(image, nullptr);
        image->SetVoice(3);
        image->SetReleaseVelocity(1);
        for (const CMidiNote* n : {&note, image.get()}) {
            EXPECT_EQ(n->GetParent(), &parent);
            EXPECT_EQ(n->GetAbsoluteTime(), 394);
            EXPECT_EQ(n->GetAccentPercentage(), 30);
            EXPECT_EQ(n->GetOwnRecordOffset(), 18);
        }
        EXPECT_EQ(note.GetVoice(), 2) << "the image's record is its own";
        EXPECT_EQ(note.GetReleaseVelocity(), 64);
        EXPECT_EQ(image->GetVoice(), 3);
        EXPECT_EQ(image->GetReleaseVelocity(), 1);

        image->CopyFromBuffer(plainImage.get(), false);  // back to no extras
        EXPECT_EQ(image->GetParent(), nullptr);
        EXPECT_EQ(image->GetVoice(), kNoVoice);
        EXPECT_EQ(image->GetReleaseVelocity(), 120);
        EXPECT_EQ(event_extras::liveCount(), before + 1) << "only the original keeps a record";
        plain.CopyFromBuffer(&note, false);
        EXPECT_EQ(plain.GetVoice(), 2);
        EXPECT_EQ(plain.GetParent(), &parent);
    }
    EXPECT_EQ(event_extras::liveCount(), before);
}

// Records are handed out in batches: many at once on a fresh thread cross batches and chunks,
// each keeps its own value, and once given back (in any order, on any thread) the next ones reuse
// them in index order, side by side in memory, instead of taking more.
TEST(MidiObjects, ExtrasRecordsStayDistinctAcrossBatchesAndAreReused) {
    std::thread([] {
        const std::uint32_t before = event_extras::liveCount();
        constexpr std::uint32_t kCount = 2 * event_extras::kChunkRecords + 100;
        std::vector<std::uint32_t> first;
        for (std::uint32_t i = 0; i < kCount; ++i) {
            EventExtras value;
            value.scoreOffset = static_cast<std::int16_t>(i);
            first.push_back(event_extras::allocate(value));
        }
        for (std::uint32_t i = 0; i < kCount; ++i)
            ASSERT_EQ(event_extras::at(first[i]).scoreOffset, static_cast<std::int16_t>(i)) << i;
        std::vector<std::uint32_t> sorted = first;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "an index handed out twice";
        EXPECT_EQ(event_extras::liveCount(), before + kCount);

        std::vector<std::uint32_t> scrambled = first;
        std::shuffle(scrambled.begin(), scrambled.end(), std::mt19937(7));
        // Half are given back by another thread.
        const auto half = scrambled.begin() + static_cast<std::ptrdiff_t>(kCount / 2);
        std::thread([&] {
            for (auto it = scrambled.begin(); it != half; ++it) event_extras::release(*it);
        }).join();
        for (auto it = half; it != scrambled.end(); ++it) event_extras::release(*it);
        EXPECT_EQ(event_extras::liveCount(), before);
        std::vector<std::uint32_t> again;
        for (std::uint32_t i = 0; i < kCount; ++i) again.push_back(event_extras::allocate(EventExtras{}));
        // Only what the thread's cache held besides (a batch or two) may be new.
        const auto fresh = std::count_if(again.begin(), again.end(), [&](std::uint32_t index) {
            return !std::binary_search(sorted.begin(), sorted.end(), index);
        });
        EXPECT_LE(fresh, 128) << "given-back records were not reused";
        // One search round from where the last stopped: ascending but for a wrap and the batch
        // the thread held already.
        std::size_t descents = 0;
        for (std::size_t i = 1; i < again.size(); ++i) descents += again[i] < again[i - 1] ? 1 : 0;
        EXPECT_LE(descents, 2u) << "records reused out of index order";
        for (const std::uint32_t index : again) event_extras::release(index);
        EXPECT_EQ(event_extras::liveCount(), before);
    }).join();
}

struct StatusCase {
    std::uint8_t status;
    std::uint32_t kindBit;  // 0: no event
    int slot;
};

TEST(MidiObjects, StatusDecidesTheClass) {
    const StatusCase cases[] = {
        {0x95, CMidiEvent::kKindNoteOn, 5},  {0x85, CMidiEvent::kKindNoteOff, 5},
        {0xA1, CMidiEvent::kKindPolyPressure, 1}, {0xB2, CMidiEvent::kKindControlChange, 2},
        {0xC3, CMidiEvent::kKindProgramChange, 3}, {0xD4, CMidiEvent::kKindChannelPressure, 4},
        {0xEF, CMidiEvent::kKindPitchBend, 15}, {0xF0, CMidiEvent::kKindSysEx, kNoChannelSlot},
        {0xFF, CMidiEvent::kKindMeta, kNoChannelSlot}, {0xF2, CMidiEvent::kKindOther, kNoChannelSlot},
        {0xF8, CMidiEvent::kKindOther, 0}, {0xF7, 0, 0}, {0xF4, 0, 0}, {0x40, 0, 0},
    };
    for (const StatusCase& c : cases) {
        auto e = CMidiEvent::CreateForStatus(c.status);
        if (!c.kindBit) {
            EXPECT_EQ(e, nullptr) << int{c.status};
            continue;
        }
        ASSERT_NE(e, nullptr) << int{c.status};
        EXPECT_TRUE(e->MatchesKindMask(c.kindBit)) << int{c.status};
        EXPECT_FALSE(e->MatchesKindMask(~c.kindBit & 0x3FF)) << int{c.status};
        EXPECT_EQ(e->GetChannelSlot(), c.slot) << int{c.status};
    }
}

}  // namespace
}  // namespace midi
