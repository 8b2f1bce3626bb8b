// A sequence as readable text, one event per line in each track's order: the inspection view of
// smf-dump and the golden format of the file tests.
//
//   header format 1, division 96, 384 ticks per whole note, 192 ticks per second
//   track 1 "Piano" (5 events)
//       0  note-on   ch 1  key 60  vel 100  -> 96
//      96  note-off  ch 1  key 60  vel 0
//      96  meta 0x2F end of track
#pragma once

#include <iosfwd>
#include <string>

namespace midi {

class CMidiEvent;
class CMidiSequence;

std::string describeEvent(const CMidiEvent& event);
std::string dumpSequence(const CMidiSequence& sequence);
// Streams the same text, so a large file's dump is never held whole in memory.
void dumpSequence(const CMidiSequence& sequence, std::ostream& out);
// Its two parts: the header line, and one track's lines (a track that exists).
void dumpSequenceHeader(const CMidiSequence& sequence, std::ostream& out);
void dumpTrack(const CMidiSequence& sequence, int index, std::ostream& out);

}  // namespace midi
