// The value dialogs on screen, owned by the active window.
#pragma once

#include "framework/value_dialogs.h"

namespace app {

class QtValueDialogs : public framework::ValueDialogs {
public:
    bool askPlayRange(framework::PlayRangeRequest& r) override;
    bool askGoTo(framework::GoToRequest& r) override;
    bool askStartingMeasure(int& number) override;
    bool askScoreHeader(framework::ScoreHeaderRequest& r) override;
    bool askTempo(framework::TempoRequest& r) override;
    bool askColour(std::uint32_t& colour) override;
    bool askMidiDevices(std::uint32_t& inputMask, std::uint32_t& outputMask) override;
};

}  // namespace app
