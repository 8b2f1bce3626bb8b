// What the record cursors ask of the score view: the palette's glyph for a symbol, the fitting
// of a text box in its font, the sorting of a moved record among the top-level records, the
// relinking of lyric syllables and the plain form of a score text. The view installs its own;
// until then the null implementation answers as a document without a view does.
#pragma once

#include <string>

#include "store/record_types.h"

namespace model {

class ScoreModel;

class RecordViewServices {
public:
    virtual ~RecordViewServices() = default;
    // The glyph of the palette symbol with this tag and value (byte 16 of the record), or -1.
    virtual int PaletteGlyph(store::TagWord tag, int value) = 0;
    // Sets the "text" record's box to its string's extent in its style's font; the offset, or -1
    // when there is no view to measure with.
    virtual int FitTextBox(ScoreModel& model, int row, int offset) = 0;
    // Moves a top-level record to its place by anchor x: the offset in front of which it went, 0
    // when it stays.
    virtual int SortRecordIntoPlace(ScoreModel& model, int row, int offset, bool refreshMidi) = 0;
    virtual void RelinkLyricSyllables(ScoreModel& model, int row) = 0;
    // A stored score text with its lines joined as playback and export read it.
    virtual std::string PlainText(const char* stored) = 0;
    // Non-zero while a mouse drag of the score view is in progress; the edit bracket then opens
    // and closes nothing. A view without a drag answers 0.
    virtual int IsDragInProgress(ScoreModel&) { return 0; }
};

class NullRecordViewServices : public RecordViewServices {
public:
    int PaletteGlyph(store::TagWord, int) override { return -1; }
    int FitTextBox(ScoreModel&, int, int) override { return -1; }
    int SortRecordIntoPlace(ScoreModel&, int, int, bool) override { return 0; }
    // The model's own relinking: it needs no view.
    void RelinkLyricSyllables(ScoreModel& model, int row) override;
    std::string PlainText(const char* stored) override { return stored ? stored : ""; }
};

RecordViewServices& recordViewServices();
// Installs an implementation (not owned; null restores the null one) and answers the previous.
RecordViewServices* installRecordViewServices(RecordViewServices* services);

// Works on cursor row 0: the record's box keeps its left and top and takes the unscaled size of
// the palette glyph of (tag, byte 16) for the row's staff; the anchor dx becomes half the width.
// The offset, or -1 when the offset is negative, the record is missing or has no palette glyph.
int FitSymbolToGlyph(ScoreModel& model, store::TagWord tag, int offset);

}  // namespace model
