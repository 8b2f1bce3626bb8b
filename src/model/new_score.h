// The templates a new score starts from: instrument templates (the user's "instemp.def" beside the
// program, or the built-in set), default staff sizes and staff layouts chosen by system type
// (0 Solo/Part, 1 Piano, 2 SA TB, 3 Duet, 4 Custom) and variant (2: the second series), and the
// default page format. ScoreEngine::BuildNewScore puts them together.
#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;
#include <cstdint>
#include <string>

#include "model/part_table.h"
#include "model/staff_tables.h"
#include "store/block_layouts.h"

namespace model {

// The built-in set of 69 instruments; the table is zero-filled first. Always 1.
int LoadDefaultInstrumentTemplates(PartTable table);
// The default size or layout of a system type, over a zero-filled table. Always 1.
int LoadDefaultStaffSizes(StaffSizeTable table, int systemType, int variant);
int LoadDefaultStaffLayout(StaffLayoutTable table, int systemType, int variant);

// The install's copy: "instemp.def" in the program's folder (read only).
QString InstrumentTemplateFilePath();
// The folder of the user's own copy; empty means the per-user application data folder. Tests
// point it elsewhere.
QString& InstrumentTemplateUserFolder();
// The user's copy, the only one that is written.
QString UserInstrumentTemplateFilePath();
// Reads a template file into a table that holds a valid table already: true when the file was
// read completely. On false entries read before the failure stay in the table (callers replace
// it). Names longer than their fields are cut so that each keeps its NUL.
//
//   69, 0, 7,                                   count and the two name sets
//           0, "PianoR\0....", "PiaR\0...",   0,   0, 0,   0, "\000", "\000", 0,
//   index, long and short name (ended by a backslash and a zero, padded with dots), program,
//   transposition, a literal 0, colour, two literal fields, a literal 0
bool ReadInstrumentTemplateFile(PartTable table, const QString& path);
// The same from an open device.
// A file is refused when a program lies outside 0..127, a transposition outside -24..24, the
// instrument name set outside 0..5 or the drum name set outside 6..11.
bool ReadInstrumentTemplates(PartTable table, QIODevice& in);
// The user's copy, else the install's copy: true when one was read completely. On false the
// table is as it was.
bool ReadInstrumentTemplateFile(PartTable table);
// The template file (as above), or the built-in set; 0 for a null table.
int LoadInstrumentTemplates(PartTable table);

// The file text of a table: CR LF line ends, names cut to 25 and 11 characters.
QByteArray FormatInstrumentTemplates(PartTable table);
// Replaces the file at `path` (its folder created) through a temporary file renamed over it, so a
// failed write keeps the old file: false with the reason in `error`.
bool WriteInstrumentTemplateFile(PartTable table, const QString& path, QString* error);
// The same into the user's copy.
bool WriteInstrumentTemplateFile(PartTable table, QString* error);

// The page-setup defaults a new score's page format is made from (kept by the New Document
// dialog with the document settings).
struct PageSetupDefaults {
    std::uint8_t sizeValid = 1;   // word 1
    std::uint8_t paperClass = 1;  // word 2
    std::uint8_t orientation = 1; // word 3
    std::uint8_t word5 = 0;
    std::int16_t resolution = 300;
    std::int16_t width = 2550;
    std::int16_t height = 3300;
};
// Word 0 = 1, the defaults, margins (words 8..11) 100.
void MakeDefaultPageFormat(store::PageFormatRef out, const PageSetupDefaults& defaults);

// The name of a program or a drum key in a name bank (drum banks below 7 read as 7), at most 64
// characters; "- n -" with the program or key + 1 when the bank has no name for it.
std::string FormatInstrumentName(int program, int bank);
std::string FormatDrumSoundName(int key, int bank);

}  // namespace model
