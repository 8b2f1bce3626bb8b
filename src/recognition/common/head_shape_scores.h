// The scores that read the signs in front of a note head: the note recogniser asks them while it
// refines a chord's heads, the sign recogniser supplies them from its feature measurements.
#pragma once

#include "platform/geometry.h"
#include "recognition/page/run_image.h"

namespace recognition::common {

using platform::Rect;

// The head-shape scores of the sign recogniser's feature measurements (0, or up to 1000); each
// sets `out` to the head's box when it scores. The readings are the signs in front of a note head,
// their codes those of a note's accidental: the first score is the sharp (0x80), the second the
// natural (8), the third the flat (0x20); the round head (0xc0) is the double sharp. `yr` is the
// row the box is centred on, `lineThickness` that of the stave's lines (0: not measured). The null
// scores leave the ordinary and narrow tests without a reading, so only round heads are refined.
class HeadShapeScores {
public:
    virtual ~HeadShapeScores() = default;
    virtual int first(const Rect& box, Rect& out, int yr, int staveHeight, int lineThickness,
                      const page::PageRuns& runs) = 0;
    virtual int second(const Rect& box, Rect& out, int yr, int staveHeight, int lineThickness,
                       const page::PageRuns& runs) = 0;
    virtual int third(const Rect& box, Rect& out, int yr, int staveHeight, int lineThickness,
                      const page::PageRuns& runs) = 0;
};

class NullHeadShapeScores : public HeadShapeScores {
public:
    int first(const Rect&, Rect&, int, int, int, const page::PageRuns&) override { return 0; }
    int second(const Rect&, Rect&, int, int, int, const page::PageRuns&) override { return 0; }
    int third(const Rect&, Rect&, int, int, int, const page::PageRuns&) override { return 0; }
};

}  // namespace recognition::common
