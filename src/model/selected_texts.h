// The 'text' records a selection covers, for the commands that restyle the selected texts.
#pragma once

namespace model {

class ScoreModel;

// Every 'text' record of the score that is selected itself or lies in a selected score part or a
// wholly selected system (the page and staff marks of a selection say only that they hold
// selected records) gets text style `style`. With `testOnly` nothing changes and the walk stops
// at the first such text. 1 when there was one, else 0. Walks on the walk row, kept as it was.
int SetStyleOfSelectedTexts(ScoreModel& model, int style, bool testOnly);

}  // namespace model
