// A new score document started from a NIFF file (File > Import): the file named by the pending
// path is imported into the new score, which is named after the file and marked modified, since
// it has never been saved as a score. A file that fails a check shows its message and leaves no
// document; so does a cancel of the import's progress dialog, without a message.
#pragma once

#include <QString>

namespace document {
class CEMFDoc;
}
namespace model {
class ScoreModel;
}

namespace app {

class NiffImportScoreSource {
public:
    // `pendingPath`: the file to import; emptied once taken.
    explicit NiffImportScoreSource(QString& pendingPath) : m_pendingPath(pendingPath) {}
    // Imports the pending file into `target` (a new document's empty score): 1 built, 0 failed or
    // cancelled.
    int BuildScore(document::CEMFDoc& doc, model::ScoreModel& target);

private:
    QString& m_pendingPath;
};

}  // namespace app
