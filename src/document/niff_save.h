// Save As NIFF (in one of its three forms) and FFIN: the messages before the export, then the
// export.
#pragma once

#include <QString>
#include <cstdint>

#include "niff/niff_export.h"

namespace model {
class ScoreModel;
}

namespace document {

class CEMFDoc;

inline constexpr std::uint32_t kOptionWarnSibeliusExport = 0x4000000;

// NIFF 6a, the 6b form for Sibelius (staves grouped by instrument, complete systems, separate
// syllables), plain 6b, and FFIN.
enum class NiffForm { Niff6a, Sibelius, Niff6b, Ffin };

// The export options of a NIFF form (not FFIN).
niff::NiffExportOptions niffExportOptions(NiffForm form);

// True when the file (or every file of a multi-part NIFF export) was written; false when the user
// abandoned the save or the export failed (then a message says why).
bool SaveAsNiff(CEMFDoc& doc, model::ScoreModel& score, const QString& path, NiffForm form);

}  // namespace document
