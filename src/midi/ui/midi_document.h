// A MIDI file opened by the user: the framework's document around a CMidDoc. It opens and saves
// MIDI files and handles the document's commands (Save, Save As, the play command and the
// shuttle); the transport commands live in its view.
#pragma once

#include <memory>

#include "framework/document.h"
#include "midi/document/mid_doc.h"

namespace midi {

// Command ids of the MIDI document and its view.
namespace midi_command {
inline constexpr int kPlayRangeStart = 22421;  // play from the position (stopped)
inline constexpr int kResume = 22422;          // paused
inline constexpr int kPauseOrPrime = 22423;
inline constexpr int kStopAndReset = 22424;
inline constexpr int kAutoShuttle = 22425;
inline constexpr int kStartMarker = 22426;
inline constexpr int kSetPlayRange = 32881;  // Realtime > Set Play Range
inline constexpr int kMidiDevices = 22433;
inline constexpr int kPlayPause = 22439;
inline constexpr int kStop = 22440;
inline constexpr int kRewind = 22441;
inline constexpr int kLoop = 22456;
inline constexpr int kPlayCommand = 32922;
inline constexpr int kShuttle = 32924;
inline constexpr int kFileSave = 57603;
inline constexpr int kFileSaveAs = 57604;
}  // namespace midi_command

class MidiDocument final : public framework::Document {
public:
    MidiDocument();
    ~MidiDocument() override;

    CMidDoc& midi() { return *m_doc; }
    bool isModified() const override { return m_doc->IsModified(); }
    void setModifiedFlag(bool modified = true) override { m_doc->SetModifiedFlag(modified); }

    bool onNewDocument() override;
    bool onOpenDocument(const QString& path) override;
    // Writes the file in the form it was read in, or in the one Save As chose last.
    bool onSaveDocument(const QString& path) override;
    // Without a path, or with one that cannot be written, asks for a file and its type (MIDI or
    // RIFF MIDI, format 0 or 1); `replace` makes the document take the chosen path and type.
    bool doSave(const QString& path, bool replace) override;
    void deleteContents() override { m_doc->DeleteContents(); }

private:
    int fileType() const;
    bool write(const QString& path, int type);

    std::unique_ptr<CMidDoc> m_doc;
    int m_fileType = 0;  // the type Save As chose; 0: the file's own
};

// The name a save dialog proposes for a document without a path: its title cut to 8 characters
// and before the first character that a short file name could not hold, with ".mid".
QString ProposedMidiFileName(const QString& title);

// Registers the MIDI document kind (its document and view) with the document templates.
void registerMidiDocuments();

}  // namespace midi
