/*
 * Carries recognition choices between the settings blob and a plain control struct, and works out
 * which dependent controls take input. Loading only reads the blob, while storing writes into the
 * caller's blob in place. Both go through RecognitionSettings, which holds a reference to the blob
 * and no state of its own.
 */
#include "recognition/score/recognition_options.h"

#include <charconv>

namespace recognition::score {

RecognitionOptionControls loadRecognitionOptions(const platform::EnfDocumentSettings& blob) {
    // RecognitionSettings binds a non-const reference, so reading a const blob needs a local copy,
    // which must outlive s.
    platform::EnfDocumentSettings copy = blob;
    const RecognitionSettings s(copy);
    RecognitionOptionControls c;
    c.endings = s.option(kRecogEndings);
    c.joinOffsetVoices = s.joinOffsetVoices();
    c.language = s.textLanguage();
    c.text = false;  // chosen again for every run
    c.triplets = s.option(kRecogTriplets);
    c.hymnalFonts = false;
    c.pedals = s.option(kRecogPedals);
    c.bowings = s.option(kRecogBowingMarks);
    c.partLinking = s.partLinking();
    c.implied = s.option(kRecogImpliedTriplets);
    c.lyricsUnderLastStaff = s.option(kRecogLyricsUnderLastStaff);
    c.heavyBeams = s.heavyBeams();
    c.fretboardShown = s.fretboardStrings() != 0;
    c.fretboard = -1;
    if (c.fretboardShown) {
        const std::string text = std::to_string(s.fretboardStrings());
        // The count is matched as text: 6 becomes "6" and selects index 2. A count outside the
        // list leaves -1, which storing skips.
        for (std::size_t i = 0; i < kFretboardChoices.size(); ++i)
            if (kFretboardChoices[i] == text) c.fretboard = int(i);
    }
    return c;
}

void storeRecognitionOptions(const RecognitionOptionControls& c, platform::EnfDocumentSettings& blob) {
    RecognitionSettings s(blob);
    // Each setOption rewrites one bit of the shared word, so kRecogAutoPreview and
    // kRecogUnifyAfter survive a store.
    s.setOption(kRecogEndings, c.endings);
    s.setHeavyBeams(c.heavyBeams);
    // A list without a selection keeps the stored choice (it used to store -1 cut to a byte, an
    // index no list has).
    if (c.joinOffsetVoices >= 0) s.setJoinOffsetVoices(c.joinOffsetVoices);
    if (c.language >= 0) s.setTextLanguage(c.language);
    s.setOption(kRecogText, c.text);
    s.setOption(kRecogLyricsUnderLastStaff, c.lyricsUnderLastStaff);
    s.setOption(kRecogTriplets, c.triplets);
    s.setOption(kRecogImpliedTriplets, c.implied);
    s.setOption(kRecogUnreadBit, false);
    s.setOption(kRecogHymnalFonts, c.hymnalFonts);
    s.setOption(kRecogPedals, c.pedals);
    s.setOption(kRecogBowingMarks, c.bowings);
    s.setState(0);
    if (c.partLinking >= 0) s.setPartLinking(c.partLinking);
    // A stored count of 0 stays 0 whatever index the controls hold.
    if (s.fretboardStrings() != 0 && c.fretboard >= 0 && c.fretboard < int(kFretboardChoices.size())) {
        const std::string_view text = kFretboardChoices[std::size_t(c.fretboard)];
        int strings = 0;
        std::from_chars(text.data(), text.data() + text.size(), strings);
        s.setFretboardStrings(strings);
    }
}

RecognitionOptionEnables optionEnables(const RecognitionOptionControls& c) {
    // Positional: implied, lyricsUnderLastStaff, language, so reordering the struct's fields would
    // silently swap them.
    return {c.triplets, c.text, c.text};
}

}  // namespace recognition::score
