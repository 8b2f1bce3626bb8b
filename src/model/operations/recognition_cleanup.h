// The clean-up of a score just recognised from page images: whole-score walks that repair what
// the page passes leave behind (empty column boxes, note columns on top of the opening signs,
// slurs dipping under beams, a unison's accidental on the wrong stem) and the join of voices the
// recognition set apart by a fraction of a note head.
#pragma once

#include <array>

#include "model/operations/score_walker.h"
#include "store/block_layouts.h"
#include "store/short_rect.h"

namespace model {

// Re-lays out columns whose own box or stem box is empty; moves a staff-end record that lies
// inside the staff to just past it.
class CStemRectRepairPass : public CScoreWalker {
public:
    using CScoreWalker::CScoreWalker;
    int VisitStaff() override;
};

// The areas of a staff's clef, key and time signatures, in the staff's coordinates, overlapping
// signs merged: a note column whose stem overlaps one is a stroke of the sign read as a note. The
// areas of the signs opening the staff reach a staff height above and below it.
class SignatureAreas {
public:
    static constexpr int kMaxAreas = 16;

    SignatureAreas(store::StaffBlockRef b, int staffHeight);
    // Whether the stem box `stem` overlaps an area; never on a staff of kMaxAreas areas or more,
    // which keeps all its columns.
    bool overlaps(store::ShortRect stem) const;
    int count() const { return m_count; }

private:
    std::array<store::ShortRect, kMaxAreas> m_areas{};
    int m_count = 0;
};

// Deletes note columns whose stems overlap the clef, key and time signature areas (at most 32 a
// staff; a staff with 16 areas or more keeps all its columns).
class CSignatureOverlapPass : public CScoreWalker {
public:
    using CScoreWalker::CScoreWalker;
    int VisitStaff() override;

private:
    bool deleteOneOverlap(const SignatureAreas& areas);
};

// A slur fragment at a page turn read as a slur where the music has a tie: on the staves at the
// page's edges (the first and last system of a page, any system of the part's last page), a slur
// over the opening column alone is the end of a tie begun on the page before and goes; a slur
// from the last column to the staff's end becomes a tie from the note under its start to the
// next note of that pitch, and the other notes of that chord are tied too.
class CSlurPageTiePass : public CScoreWalker {
public:
    using CScoreWalker::CScoreWalker;
    int VisitStaff() override;

private:
    // Ties the other notes of the stem at `stem` to their next notes; answers where the walk ended.
    int tieChord(int stem);
};

// Lifts a slur that dips below a beam it overlaps to the beam's top, with its continuation.
class CSlurBeamPass : public CScoreWalker {
public:
    using CScoreWalker::CScoreWalker;
    int VisitStaff() override;
};

// Two opposite stems of one column sounding the same pitch: the accidental goes to the first
// stem's note.
class CUnisonAccidentalPass : public CScoreWalker {
public:
    using CScoreWalker::CScoreWalker;
    int VisitStaff() override;
};

// Join Voices: marks the pairs of close one-stem columns over the whole score (the pass, mode 1,
// with the head width), then joins the marked columns of each score part. Answers the columns
// joined, -1 when the score store refused a step.
int JoinVoices(ScoreModel& model, int distance, int headWidth);

// The join distance of the recognition option "Join Offset Voices" (0 never .. 4 three quarters of a
// head) for heads `unit` wide; -1 for "never".
int OffsetVoiceDistance(int option, int unit);

// The clean-up after a recognition, on row 0: stem boxes, signature overlaps, the join of offset
// voices (`joinOption` as OffsetVoiceDistance, `unit` the document's recognised head width), the
// slur fragments at page turns (when the current score part has more than one page), the slurs
// over beams and the unison accidentals; then every score part's option and settings bytes as a
// file read back holds them.
void RunRecognitionCleanup(ScoreModel& model, int joinOption, int unit);

}  // namespace model
