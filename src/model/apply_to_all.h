// Applying the value set in a symbol's property dialog to every symbol of that kind in the score.
//
// Each function walks every staff of every system, page and score part on cursor row 0 (put back
// afterwards) and changes the records in place, with the continuation or end record of line
// symbols: a line start is changed only together with its partner, which must stand later in the
// same staff; a start without one ends the changes in that staff. No undo step, MIDI rebuild or
// redraw is made here: the dialog's command does those. Each answers 0.
#pragma once

namespace model {

class ScoreModel;

// "dyna" with byte 18 bit 0 equal to the flag: byte 19 = a; its "dyn-": byte 19 = b.
int SetAllHairpinValues(ScoreModel& model, int a, int b, int flag);
// "cres" with byte 20 bit 0 equal to the flag: word 22 = a; its "cre^": word 16 = b.
int SetAllCrescendoValues(ScoreModel& model, int a, int b, int flag);
// "acct" with byte 20 bit 3 equal to the flag: word 22 = a; its "acc^": word 16 = b.
int SetAllAccelerandoValues(ScoreModel& model, int a, int b, int flag);
// Every "ritt": word 22 = a; its "rit^": word 16 = b.
int SetAllRitardandoValues(ScoreModel& model, int a, int b);
// Every "tril": byte 19 = value.
int SetAllTrillValues(ScoreModel& model, int value);
// "temp" whose byte 16 is the kind: the 32-bit field at 18 = value (0..65535).
int SetAllTempoValues(ScoreModel& model, int value, int kind);
// "dyns" whose byte 16 is the kind: byte 17 = value.
int SetAllDynamicValues(ScoreModel& model, int value, int kind);
// Every 24-byte "arpg": word 22 = value.
int SetAllArpeggioValues(ScoreModel& model, int value);
// Every "slur" and its "slu-": byte 19 = value when the flag is set, else value | 0x80.
int SetAllSlurValues(ScoreModel& model, int value, int flag);

}  // namespace model
