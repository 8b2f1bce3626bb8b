// The velocity controller's data: one curve point per note column of a staff, at the column's x,
// valued the mean velocity of its notes; and a drawn curve written back into the notes.
#pragma once

#include "store/staff_records.h"

namespace playback_ui {

class CGrCtCurve;

// Rebuilds the curve (cleared first) from the staff's notes: a stem whose box starts at another x
// than the current column's opens a column; each note after a stem adds its velocity (byte 13).
// A column of n notes gives a point (kind 0) valued (sum + n / 2) / n. The curve is left
// unmodified.
void ReadVelocities(store::StaffBlockRef block, CGrCtCurve& curve);

// Writes the curve into the staff's notes: the point whose rounded x is the column's gives the
// column its velocity V (a column without one is left alone). A single note takes V; a chord
// moves every note by V minus its mean, a note that would leave 0..127 being pinned at the end
// it passes and the rest taking the remaining share. Each note's played velocity (byte 14) moves
// by as much as its velocity did, within 0..127. The count of notes written.
int WriteVelocities(store::StaffBlockRef block, const CGrCtCurve& curve);

}  // namespace playback_ui
