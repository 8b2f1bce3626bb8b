/*
 * Rewrites the selected notes of the edit row's staff so that they sound the same under another
 * clef and key, then lets their stems be turned to suit. One walk in record order carries two
 * clef-and-key states, source and target, and each sign changes them for the notes after it. A
 * note's pitch is worked out under the source and spelled under the target. Stem directions come
 * from a second walk, which reads the positions the first has written.
 */
#include "model/operations/staff_accidentals.h"

#include <array>
#include <cstdint>

#include "model/operations/transpose_context.h"
#include "model/operations/transposer.h"
#include "model/score_model.h"
#include "store/byte_fields.h"
#include "store/column_records.h"
#include "store/record_types.h"
#include "store/sign_records.h"
#include "store/score_cursor.h"
#include "store/stream_steps.h"

namespace model {
namespace {

constexpr int kCodeBits = 0xF8;              // of a note's accidental byte: the accidental code
constexpr int kCodeFlagBit = 0x04;           // stays with the accidental
constexpr int kKeptBits = 0x03;

struct Side {
    int clef = 1;
    int key = 0;
    friend bool operator==(Side, Side) = default;
};

// Codes outside the three groups give -1, which ClefFamiliesDiffer never reports as a crossing.
int family(int clef) {
    switch (clef) {
        case 1: case 6: case 7: return 0;  // treble
        case 2: case 8: case 9: return 1;  // bass
        case 3: case 4: case 5: return 2;  // C clefs
        default: return -1;
    }
}

int bassCounterpart(int treble) { return treble == 1 ? 2 : treble == 6 ? 8 : treble == 7 ? 9 : -1; }

}  // namespace

// Between treble and bass only the exact counterpart counts: 1 to 2 answers true, 1 to 8 false.
// Bass against a C clef is false as well.
bool ClefFamiliesDiffer(int sourceClef, int targetClef) {
    const int a = family(sourceClef), b = family(targetClef);
    if (a == 0 && b == 1) return bassCounterpart(sourceClef) == targetClef;
    if (a == 1 && b == 0) return bassCounterpart(targetClef) == sourceClef;
    return (a == 0 && b == 2) || (a == 2 && b == 0);
}

StaffAccidentals::StaffAccidentals(ScoreModel* model, int sourceClef, int sourceKey)
    : m_model(model), m_sourceClef(sourceClef), m_sourceKey(sourceKey) {}

// The order matters: AdjustSelectedStems judges stems by the note steps that Respell has just
// changed.
int StaffAccidentals::Update(int secondPass, int clefsFromSelectionOnly, int keepSourceKey, int octaveMargin) {
    Respell(clefsFromSelectionOnly, keepSourceKey, octaveMargin);
    if (secondPass) AdjustSelectedStems();
    return 1;
}

int StaffAccidentals::AdjustSelectedStems() {
    if (!m_model || !m_model->GetContext()) return 1;
    store::StaffBlockRef b = store::CurrentStaffBlock(*m_model->GetContext(), store::kEditRow);
    if (!b) return 1;
    // Directions are settled only after the walk, because a beam group's notes are spread over
    // several stems and its sum is incomplete until the last one is read.
    StemPositionSums sums;
    int column = -1, stem = -1;
    for (int off = 0; off >= 0 && off < b.sendOffset(); off = store::streams::nextRecord(b, off)) {
        std::uint8_t* r = b.record(off);
        switch (store::RecordTypeIndex(r)) {
            case store::kTypeColumn:
            case store::kTypeGraceColumn: column = off; break;
            case store::kTypeStem:
                // An unselected stem sets -1, so the beams and notes after it add nothing until
                // the next selected stem.
                stem = store::RecordView(r).isSelected() ? off : -1;
                if (stem >= 0) sums.AddStem(column, stem);
                break;
            case store::kTypeBeam:
                if (stem >= 0) sums.JoinGroup(stem, store::BeamRec(r).linkId());
                break;
            case store::kTypeBeamCont:
                if (stem >= 0) sums.JoinGroup(stem, store::BeamContRec(r).linkId());
                break;
            case store::kTypeNote:
                if (stem >= 0) sums.AddNote(stem, store::NoteRec(r).step());
                break;
            default: break;
        }
    }
    sums.Apply(*m_model);
    return 1;
}

int StaffAccidentals::Respell(int clefsFromSelectionOnly, int keepSourceKey, int octaveMargin) {
    if (!m_model || !m_model->GetContext()) return 1;
    store::ScoreContext& ctx = *m_model->GetContext();
    store::StaffBlockRef b = store::CurrentStaffBlock(ctx, store::kEditRow);
    if (!b) return 1;
    const int h = b.staffHeight();
    Side source{m_sourceClef, transpose::NormaliseKey(m_sourceKey)};
    // Until the staff's first clef record the target is clef 1 with no key.
    Side target;
    std::array<std::uint8_t, 256> memory{};
    bool treated = false;
    for (int off = 0; off >= 0 && off < b.sendOffset(); off = store::streams::nextRecord(b, off)) {
        std::uint8_t* r = b.record(off);
        switch (store::RecordTypeIndex(r)) {
            case store::kTypeClef: {
                const store::ClefRec clef(r);
                // A clef clears the key to 0, so a key signature counts only if it comes after the
                // clef.
                target = {clef.clefCode(), 0};
                if (!clefsFromSelectionOnly || clef.isSelected()) source = {clef.clefCode(), 0};
                break;
            }
            case store::kTypeKeySig: {
                const store::KeySigRec sig(r);
                const int count = sig.count() & 0x0F;
                // Sharps count upward and any other kind downward: a count of 3 becomes 3 or -3
                // before it is normalised.
                const int key = transpose::NormaliseKey(sig.kind() == store::KeySigRec::kSharps ? count : -count);
                target.key = key;
                if (!keepSourceKey) source.key = key;
                break;
            }
            case store::kTypeStem: treated = store::RecordView(r).isSelected(); break;
            case store::kTypeNote: {
                // With equal sides a note would come back as it was, so it is left alone and its
                // accidental is not remembered either.
                if (!treated || source == target) break;
                const store::NoteRec note(r);
                const int p = note.step(), t = note.accidental();
                int u = t & kCodeBits;
                // The memory is indexed by the position before the move, because a later note
                // looks it up by its own unmoved step.
                if (u) memory[std::size_t(p)] = std::uint8_t(u);
                else u = memory[std::size_t(p)];
                const int pitch = transpose::AbsPitch(source.clef, source.key, p, u);
                transpose::SpelledNote s = transpose::Spell(target.clef, target.key, pitch);
                // A margin of 0 turns this off. A margin of 2 accepts positions 124 to 140; a note
                // at 122 is spelled again 12 semitones higher. The shift is made once, so a note
                // far outside may still lie beyond the range.
                if (octaveMargin != 0) {
                    if (s.position < 128 - 2 * octaveMargin) s = transpose::Spell(target.clef, target.key, pitch + 12);
                    else if (s.position > 136 + 2 * octaveMargin) s = transpose::Spell(target.clef, target.key, pitch - 12);
                }
                const int moved = s.position & 0xFF;
                note.setStep(std::uint8_t(moved));
                // The low two bits survive and the flag bit only goes along with an accidental: an
                // old byte of 0x1D becomes 0x15 with new code 0x10, but 0x01 with code 0.
                note.setAccidental(std::uint8_t((t & kKeptBits) | (s.code & ~kKeptBits) | (s.code ? (t & kCodeFlagBit) : 0)));
                // Ties move by a line spacing for every two steps and half of one for an odd step.
                const int steps = p - moved, spacing = (h + 2) >> 2;
                // With h 32 the spacing is 8, and 3 steps give 8 + 4 = 12. For -3 the shift rounds
                // down to -2 and the odd bit is still 1, giving -16 + 4 = -12, so both directions
                // agree.
                const int shift = spacing * (steps >> 1) + ((spacing + 1) >> 1) * (steps & 1);
                // A note's ties follow it directly; the first record of another type ends them,
                // which keeps the next note's ties out.
                for (int tie = store::streams::nextRecord(b, off); shift != 0 && tie >= 0 && tie < b.sendOffset();
                     tie = store::streams::nextRecord(b, tie)) {
                    const int type = store::RecordTypeIndex(b.record(tie));
                    if (type != store::kTypeTie && type != store::kTypeTieCont) break;
                    const store::CurveRec curve(b.record(tie));
                    for (int k = 0; k < 4; ++k) curve.setPoint(k, curve.pointX(k), std::int16_t(curve.pointY(k) + shift));
                }
                break;
            }
            default: break;
        }
    }
    return 1;
}

}  // namespace model
