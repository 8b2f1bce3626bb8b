// The voice a figure goes on with, offered to the measure check. The voice lanes follow a voice by
// the side its stems stand on; where a voice turns its stems over while another voice holds a note
// (a figure's stems flipped once the lower voice only sustains), the lanes send the figure after
// the held note and the measure runs long. Such a figure starts after every note of the column
// before it has ended, with nothing printed in between: a gap no engraver leaves without a rest.
// The readings put the stems of the column opening the figure in each voice of the measure in
// turn; the rest of its beam follows them. A voice entering mid-measure with no rest printed before
// it, stems turned the way of a voice whose note still sounds, is sent after that note the same
// way: a reading gives the entering note a voice of its own, with its beam and the later notes of
// the measure turned its way.
#pragma once

#include "recognition/measures/measure_readings.h"

namespace recognition::measures {

class VoiceReadings : public ReadingSource {
public:
    void offer(const StaffMeasure& m, std::vector<Reading>& out) override;
};

}  // namespace recognition::measures
