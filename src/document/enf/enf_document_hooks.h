// What the ENF reader and writer of a ScoreModel need of the score document that owns it: the
// document's drum-track sections (stored in the file's header), the relinking of lyric
// syllables and the control points of curves, both for older files. The document installs its
// own implementation; until then a null one answers.
#pragma once

#include <vector>

#include "document/enf/enf_score.h"

namespace model {
class ScoreModel;
}

namespace document::enf {

class EnfDocumentHooks {
public:
    virtual ~EnfDocumentHooks() = default;
    // The drum-track sections of the model's document, in order.
    virtual std::vector<DrumSection> DrumSections(model::ScoreModel& model) = 0;
    // Clears the document's section list and adds the sections of a file just read.
    virtual void SetDrumSections(model::ScoreModel& model, const std::vector<DrumSection>& sections) = 0;
    // Files before 295: relinks the lyric syllables of the staff that cursor row `row` holds.
    virtual void RelinkLyricSyllables(model::ScoreModel& model, int row) = 0;
    // Files before 266: the control points of a curve from (x0, y0) to (x3, y3); c1 and c2 come
    // holding the ends.
    virtual void ComputeCurvePoints(int x0, int y0, int x3, int y3, bool below, int c1[2], int c2[2], bool tie) = 0;
};

// No document: no sections, no relinking, and curves keep their ends as control points.
class NullEnfDocumentHooks : public EnfDocumentHooks {
public:
    std::vector<DrumSection> DrumSections(model::ScoreModel&) override { return {}; }
    void SetDrumSections(model::ScoreModel&, const std::vector<DrumSection>&) override {}
    void RelinkLyricSyllables(model::ScoreModel&, int) override {}
    void ComputeCurvePoints(int, int, int, int, bool, int[2], int[2], bool) override {}
};

EnfDocumentHooks& enfDocumentHooks();
// Installs an implementation (not owned; null restores the null one) and answers the previous.
EnfDocumentHooks* installEnfDocumentHooks(EnfDocumentHooks* hooks);

}  // namespace document::enf
