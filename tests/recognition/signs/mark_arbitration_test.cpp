// The arbitration of marks, dots and key signatures that two recognisers claim, on stems built by
// hand.
#include <gtest/gtest.h>

#include "recognition/notes/mark_probes.h"
#include "recognition/score/recognition_batch.h"
#include "recognition/signs/dynamics/dynamics_analyser.h"
#include "recognition/signs/localizer/mark_arbitration.h"

namespace recognition::signs {
namespace {

using namespace notes;

// A one-head chord: stem box, head box and step; the chord box is their union.
StemRecord chord(Rect stem, Rect head) {
    StemRecord s;
    s.stemBox = stem;
    s.heads[0].start(130, head);
    s.heads[0].leftOfStem = head.right <= stem.left;
    s.headCount = 1;
    s.sortHeadsBySide();
    s.updateChordBox(true);
    s.valid = true;
    return s;
}

// An up-stem chord whose head ends at 520 (160-178), its one dot at 526-532 x 164-170.
StemRecord dottedChord() {
    StemRecord s = chord({520, 100, 523, 170}, {500, 160, 520, 178});
    s.heads[0].dotCount = 1;
    s.heads[0].dotsBox = {526, 164, 532, 170};
    s.chooseDotCount();
    return s;
}

void setMark(StemRecord& s, unsigned bit, Rect r) {
    s.markFlags |= bit;
    s.markRects[std::size_t(markRectIndex(bit))] = r;
}

// Staves of height 80 with heads 20 wide; stems are added right to left.
struct Staves {
    PageLocalizer l;
    explicit Staves(int n) {
        for (int i = 0; i < n; ++i) {
            l.getStave(i).metrics.staveHeight = 80;
            l.getStave(i).metrics.head = {20, 1, 20};
        }
    }
    StemRecord& add(int stave, const StemRecord& s) {
        StaveParams& p = l.getStave(stave);
        p.insertStemAt(p.stemCount(), s);
        return p.getStem(p.stemCount() - 1);
    }
};

TEST(MarkArbitration, AFlaggedRestTrimsTheDotsOfTheChordJustBeforeIt) {
    struct Case {
        const char* what;
        int code;
        Rect rest;
        int dotsLeft;
    };
    // The chord's head ends at 520, its dot lies at 526-532; the stave's half height is 40.
    const Case cases[] = {
        {"an eighth rest over the dot", 5, {528, 150, 545, 190}, 0},
        {"a sixteenth rest over the dot", 6, {528, 150, 545, 190}, 0},
        {"a quarter rest over the dot", 4, {528, 150, 545, 190}, 1},
        {"an eighth rest clear of the dot", 5, {540, 150, 555, 190}, 1},
        {"an eighth rest beyond half a stave height", 5, {561, 150, 575, 190}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Staves t(3);
        // The rest stands on stave 2; stave 1 has none.
        const StemRecord s = dottedChord();
        t.add(1, s);
        StemRecord& onTwo = t.add(2, s);
        t.l.rests.addRest(2, c.rest, c.code);
        trimFlagsAtRests(t.l);
        EXPECT_EQ(onTwo.dotCount, c.dotsLeft);
        EXPECT_EQ(t.l.getStave(1).getStem(0).dotCount, 1);
    }
}

TEST(MarkArbitration, AStaccatoOfTheNextChordTakesTheDotButAVoiceASecondAsideDoesNot) {
    struct Case {
        const char* what;
        Rect head;  // of the chord right of the dotted one, whose staccato is read on the dot
        int dotsLeft;
    };
    // The dotted chord's head is 500-520 x 160-178, its dot 526-532 x 164-170; a space is 20.
    const Case cases[] = {
        {"the next note a third lower, a space on", {560, 180, 580, 198}, 0},
        {"the next note a third lower, close by", {530, 180, 550, 198}, 0},
        {"the next note a second lower, a space on", {545, 169, 565, 187}, 0},
        {"another voice a second lower, its head touching", {524, 169, 544, 187}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Staves t(1);
        const StemRecord s = dottedChord();
        StemRecord o = chord({c.head.right, c.head.top + 8, c.head.right + 3, c.head.top + 70}, c.head);
        setMark(o, kMarkStaccatoAbove, {526, 164, 532, 170});
        t.add(0, s);
        t.add(0, o);
        dropDotsReadAsStaccatos(t.l);
        EXPECT_EQ(t.l.getStave(0).getStem(0).dotCount, c.dotsLeft);
    }
}

TEST(MarkArbitration, AKeySignatureOverANotesAccidentalLeavesTheList) {
    for (const bool nearHead : {true, false}) {
        SCOPED_TRACE(nearHead ? "the accidental stands before its head" : "the accidental stands apart");
        Staves t(1);
        StemRecord s = chord({540, 100, 543, 170}, {520, 160, 540, 178});
        // The accidental read in front of the head; a head width or more away it is not the note's.
        s.heads[0].refinedKind = 1;
        s.heads[0].refinedBox = nearHead ? Rect{505, 150, 515, 185} : Rect{490, 150, 499, 185};
        s.updateChordBox(true);
        StemRecord& onStave = t.add(0, s);
        const Rect sharp = onStave.heads[0].refinedBox;
        t.l.keySignatures.addKeySignature(0, false, std::span<const Rect>(&sharp, 1));
        dropKeySignaturesOverChords(t.l);
        EXPECT_EQ(t.l.keySignatures.count(), nearHead ? 0 : 1);
        EXPECT_EQ(onStave.heads[0].refinedKind, nearHead ? 1 : -1);
        EXPECT_EQ(onStave.headCount, 1);
    }
}

TEST(MarkArbitration, AMarkTwoChordsShareStaysWithTheNearerChord) {
    struct Case {
        const char* what;
        int rightMarkTop;  // the right-hand chord's tenuto above; the left one's is at 80
        bool rightKeeps;
        bool leftKeeps;
    };
    const Case cases[] = {
        {"equally far: the right-hand chord keeps it", 80, true, false},
        {"the right-hand chord's is farther", 75, false, true},
        {"the right-hand chord's is nearer", 84, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Staves t(1);
        // Two chords over one another (tops at 100); their tenuto dashes meet.
        StemRecord& right = t.add(0, chord({520, 100, 523, 170}, {500, 160, 520, 178}));
        StemRecord& left = t.add(0, chord({515, 100, 518, 170}, {495, 140, 515, 158}));
        setMark(right, kMarkTenutoAbove, {500, c.rightMarkTop, 520, c.rightMarkTop + 6});
        setMark(left, kMarkTenutoAbove, {495, 80, 515, 86});
        resolveSharedMark(t.l.getStave(0), 0, kMarkTenutoAbove, 8);
        EXPECT_EQ((right.markFlags & kMarkTenutoAbove) != 0, c.rightKeeps);
        EXPECT_EQ((left.markFlags & kMarkTenutoAbove) != 0, c.leftKeeps);
    }
}

TEST(MarkArbitration, MarksThatAreOtherSymbolsLeaveTheChord) {
    enum class Symbol { Beam, Diagram, EighthRest, SixteenthRest, Piano, Fortepiano };
    struct Case {
        const char* what;
        unsigned mark;
        Symbol symbol;
        bool cleared;
    };
    // Every mark lies at 500-520 x 60-70 and every symbol's box reaches it, but for the chord
    // diagram, whose top (72) meets it only raised by a sixth of its height.
    const Case cases[] = {
        {"a down-bow on a beam", kMarkDownBow, Symbol::Beam, true},
        {"a down-bow on a chord diagram's stroke", kMarkDownBow, Symbol::Diagram, true},
        {"a fermata on a chord diagram's stroke", kMarkFermataAbove, Symbol::Diagram, true},
        {"a fermata on a beam", kMarkFermataAbove, Symbol::Beam, false},
        {"an up-bow on an eighth rest", kMarkUpBow, Symbol::EighthRest, true},
        {"an up-bow on a sixteenth rest", kMarkUpBow, Symbol::SixteenthRest, false},
        {"a soft accent below on an eighth rest", kMarkSoftAccentBelow, Symbol::EighthRest, true},
        {"a soft accent below on a p", kMarkSoftAccentBelow, Symbol::Piano, true},
        {"a soft accent below on an fp, which is not looked up", kMarkSoftAccentBelow, Symbol::Fortepiano, false},
        {"a staccato on a beam", kMarkStaccatoAbove, Symbol::Beam, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Staves t(1);
        StemRecord& s = t.add(0, chord({520, 100, 523, 170}, {500, 160, 520, 178}));
        setMark(s, c.mark, {500, 60, 520, 70});
        PageMarks marks;
        switch (c.symbol) {
        case Symbol::Beam: {
            BeamLine line;
            line.x0 = 480, line.y0 = 66, line.x1 = 560, line.y1 = 62;
            t.l.beams.createBeam(line, 0, 0, 0);
            break;
        }
        case Symbol::Diagram: t.l.gapStrokes.addGapStroke(0, {490, 72, 530, 110}); break;
        case Symbol::EighthRest: t.l.rests.addRest(0, {505, 55, 520, 95}, 5); break;
        case Symbol::SixteenthRest: t.l.rests.addRest(0, {505, 55, 520, 95}, 6); break;
        case Symbol::Piano:
        case Symbol::Fortepiano: {
            const std::string name = c.symbol == Symbol::Piano ? "p" : "fp";
            for (std::size_t k = 0; k < dynamicKinds().size(); ++k)
                if (dynamicKinds()[k].name == name) marks.dynamics[k].push_back({0, {490, 65, 540, 90}, 0});
            break;
        }
        }
        clearMarksCoveredBySymbols(t.l, &marks);
        EXPECT_EQ((s.markFlags & c.mark) == 0, c.cleared);
    }
}

TEST(MarkArbitration, AMarkBetweenTwoStavesGoesToTheNearerChord) {
    struct Case {
        const char* what;
        int lowerChordTop;  // the stave-1 chord's top; the mark lies at 230-240
        bool upperKeeps;
        bool lowerKeeps;
    };
    const Case cases[] = {
        {"nearer the lower chord", 250, false, true},
        {"nearer the upper chord", 300, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Staves t(2);
        // Upper chord's centre y 139, the mark's centre 235: 96 away.
        StemRecord& upper = t.add(0, chord({520, 100, 523, 170}, {500, 160, 520, 178}));
        setMark(upper, kMarkSoftAccentBelow, {500, 230, 520, 240});
        StemRecord& lower = t.add(1, chord({520, c.lowerChordTop, 523, c.lowerChordTop + 70},
                                           {500, c.lowerChordTop, 520, c.lowerChordTop + 18}));
        setMark(lower, kMarkUpBow, {502, 232, 518, 242});
        resolveMarksBetweenStaves(t.l);
        EXPECT_EQ((upper.markFlags & kMarkSoftAccentBelow) != 0, c.upperKeeps);
        EXPECT_EQ((lower.markFlags & kMarkUpBow) != 0, c.lowerKeeps);
    }
}

// A key change after a bar line is written only while the key-signature list still holds it.
TEST(MarkArbitration, AKeyChangeFoundToBeAnAccidentalIsNotWritten) {
    for (const bool kept : {true, false}) {
        SCOPED_TRACE(kept ? "still a key signature" : "an accidental");
        SignPassResult read;
        read.staves.resize(2);
        KeyChange change;
        change.key = kKeyFlats | 2;
        change.rects[0] = {400, 120, 410, 150};
        change.rects[1] = {412, 130, 422, 160};
        read.staves[1].keyChanges.push_back(change);
        PageLocalizer l;
        l.keySignatures.addKeySignature(1, true, std::span<const Rect>(change.rects.data(), 2));
        if (!kept) l.keySignatures.removeItem(0);
        score::dropKeyChangesReadAsAccidentals(read, l);
        EXPECT_EQ(read.staves[1].keyChanges.size(), kept ? 1u : 0u);
    }
}

}  // namespace
}  // namespace recognition::signs
