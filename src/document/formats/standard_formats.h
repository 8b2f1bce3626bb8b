// The formats of the file format table (document/file_formats.h), one maker per source file,
// and the table of them all in the order File > Open and Save As list them.
#pragma once

#include "document/file_formats.h"

namespace document::formats {

FileFormat enfFormat();        // ENF scores: opened, saved, read and written
FileFormat midiFormat();       // MIDI files: opened, exported, read into a score and written
FileFormat pageImageFormat();  // TIFF, BMP and PDF pages: opened, and recognised into a score
FileFormat niffFormat();       // NIFF: exported in three forms, imported, read and written
FileFormat ffinFormat();       // FFIN: exported and written
FileFormat pngFormat();        // a drawn page as PNG: written
FileFormat pdfFormat();        // the drawn pages as PDF: written

// ENF, MIDI, page images, NIFF, FFIN, PNG, PDF.
FileFormats standardFormats();

// The score document's linked MIDI document written to `path` as a MIDI file of that type
// (midi::kSmfFormat0 or kSmfFormat1): the notes as written (no ornaments or articulations, for
// notation programs) or, `asPlayed`, as playback sounds them. False when the score has no linked
// MIDI or the write failed.
bool writeLinkedMidi(CEMFDoc& doc, const QString& path, int fileType, bool asPlayed);

}  // namespace document::formats
