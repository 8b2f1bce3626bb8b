// What layout asks of subsystems built on top of the model: which engine owns a score context,
// the MIDI rebuild of a measure, and the score view's editing state and placements. Until those
// subsystems install their own, the default implementation finds the engine among the living
// models, places clefs and signatures itself and answers as a score without MIDI or view does.
#pragma once

#include <cstdint>

#include "store/score_header.h"

namespace model {

class ScoreModel;
class NotePositionIterator;

class LayoutServices {
public:
    virtual ~LayoutServices() = default;
    // The engine of the open document whose score holds the context; null when none does.
    virtual ScoreModel* FindScoreModel(store::ScoreContext* context) = 0;
    // Rebuilds the linked MIDI of the measure that holds the record at -negatedOffset on the row.
    virtual void CreateMidiOfMeasure(store::ScoreContext& context, int row, int negatedOffset) = 0;
    // Ends in-place text editing of the model (nothing when none is open).
    virtual void CommitTextEdit(ScoreModel& model) = 0;
    // A tie between two notes (second empty: to the next note of the same pitch), direction 1
    // below, -1 above, 0 by the note's place: the offset of the new begin record (row 0 back on
    // the first note's staff), or -1 when no tie was made.
    virtual int InsertTie(ScoreModel& model, NotePositionIterator& first, NotePositionIterator& second,
                          int direction, int* result) = 0;
    // Sets the control points of a tie or slur record from its ends; its result.
    virtual int ShapeCurveRecord(ScoreModel& model, int offset, int position, int a, int b, int c, int d,
                                 int e) = 0;
    // Placement of a new clef, key- or time-signature record (kind 0, 1, 2); its result.
    virtual int PlaceSignRecord(ScoreModel& model, int kind, int offset, int xOffset, int row) = 0;
    // Bit 0x4000 of the document flag word: a note insertion of the score view is in progress.
    virtual bool NoteInsertionInProgress(ScoreModel& model) = 0;
};

class NullLayoutServices : public LayoutServices {
public:
    // The living model over the context (FindLivingScoreModel).
    ScoreModel* FindScoreModel(store::ScoreContext* context) override;
    void CreateMidiOfMeasure(store::ScoreContext&, int, int) override {}
    void CommitTextEdit(ScoreModel& model) override;
    // To the given second note or else the next note of the same pitch, through the model's own
    // tie placement; a note that already starts a tie makes none.
    int InsertTie(ScoreModel& model, NotePositionIterator& first, NotePositionIterator& second, int direction,
                  int* result) override;
    int ShapeCurveRecord(ScoreModel&, int, int, int, int, int, int, int) override { return -1; }
    // The model's own clef, key- and time-signature layout.
    int PlaceSignRecord(ScoreModel& model, int kind, int offset, int xOffset, int row) override;
    bool NoteInsertionInProgress(ScoreModel&) override { return false; }
};

LayoutServices& layoutServices();
// Installs an implementation (not owned; null restores the null one) and answers the previous.
LayoutServices* installLayoutServices(LayoutServices* services);

}  // namespace model
