// Decisions of the File and Help commands that the application object handles, apart from the
// dialogs and windows that carry them out.
#pragma once

#include <QString>

namespace document {
class FileFormats;
}

namespace app {

// The filter index File > Open starts with among the filters of `formats`: a preset type (state
// bit 0x4, which it clears) or the kind of the active view (the filter of scores, of images or,
// for any other, of MIDI files; remembered), else the remembered type.
int OpenFilterIndex(const document::FileFormats& formats);
// The folder File > Open starts in: the save folder of the active view's kind, none without one.
QString OpenFolder();

// The manual the Help menu's "On My Computer" opens without asking: the PDF of string 1177 in
// the program folder when it is a regular file, else empty.
QString LocalManualPath();
// Only an existing regular PDF file is handed to the desktop (the path may come from a setting).
bool IsOpenableManual(const QString& path);

// View > Reset Warnings: every warning kept off through its check box shows again.
void ResetWarnings();

}  // namespace app
