// Save As NIFF (save types 4 to 6) and FFIN (7): the messages before the export, then the export.
#pragma once

#include <QString>
#include <cstdint>

namespace model {
class ScoreModel;
}

namespace document {

class CEMFDoc;

inline constexpr std::uint32_t kOptionWarnSibeliusExport = 0x4000000;

// True when the file (or every file of a multi-part NIFF export) was written; false when the user
// abandoned the save or the export failed (then a message says why).
bool SaveAsNiff(CEMFDoc& doc, model::ScoreModel& score, const QString& path, int saveType);

}  // namespace document
