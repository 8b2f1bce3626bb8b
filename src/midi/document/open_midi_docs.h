// Every MIDI document that exists, in order of creation: the documents of opened MIDI files and
// the hidden ones of scores alike. Only the UI thread makes and destroys documents.
#pragma once

#include <vector>

namespace midi {

class CMidDoc;

const std::vector<CMidDoc*>& OpenMidiDocs();

}  // namespace midi
