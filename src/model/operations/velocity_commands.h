// Score-wide velocity commands of the graphical controllers: every note's played velocity set
// back to the entry value, or pulled towards the middle of the score's range. Each walks every
// staff of every score part, page and system; a staff whose notes changed has its MIDI made
// again through the store hooks. The caller brackets them in one undo step.
#pragma once

namespace model {

class ScoreEngine;

// Both velocity bytes of every note (working and played) set to 85. 1 when a note changed.
int ResetVelocity(ScoreEngine& engine);
// With lowest and highest the score's played velocities and m = (lowest + highest) / 2, each
// played velocity v becomes v + trunc(fraction x (m - v) + 0.5), kept within 0..127. 1 when a
// note changed; 0 unless 0 < fraction < 1 and the velocities differ.
int NormalizeVelocity(ScoreEngine& engine, double fraction);

}  // namespace model
