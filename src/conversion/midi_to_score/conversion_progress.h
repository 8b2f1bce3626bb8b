// How a long conversion reports its stages and lets the user stop it. The tool and the tests run
// without one; the program's progress dialog implements it.
#pragma once

#include <string>

namespace conversion::midi_to_score {

class ConversionProgress {
public:
    virtual ~ConversionProgress() = default;
    // A new stage with its text and the number of steps it takes.
    virtual void beginStage(const std::string& text, int steps) = 0;
    // One step done; false when the user cancelled.
    virtual bool step() = 0;
};

}  // namespace conversion::midi_to_score
