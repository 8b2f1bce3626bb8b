// File > CD Writer. The disc-writing library the command was made for has no counterpart here:
// a dialog takes the scores and a target folder, and each score's MIDI file is written there
// through the same callback the library called (open the score, write its linked MIDI, close it),
// under a progress dialog that can be cancelled. Burning the folder stays with the user's own
// disc program.
#pragma once

#include <QStringList>
#include <functional>

namespace app {

// Opens `score` and writes its MIDI to `output`: 1 when written.
using CdWriterCallback = std::function<int(const QString& score, const QString& output)>;

// The MIDI file of a score in the target folder: its name with ".mid".
QString CdWriterOutputPath(const QString& folder, const QString& score);
// Runs the callback for each score in turn; stops when the user cancels. Answers how many were
// written.
int RunCdWriterJob(const QStringList& scores, const QString& folder, const CdWriterCallback& callback);

}  // namespace app
