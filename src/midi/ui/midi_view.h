// The view of a MIDI document. It draws nothing of the music (the playback consoles are the face
// of a MIDI document); it makes the document an active window of the main window that receives
// the transport commands and keys: Space plays or pauses, Escape stops, Home rewinds.
#pragma once

#include "framework/ui/view.h"

namespace midi {

class MidiDocument;

class MidiView final : public framework::View {
    Q_OBJECT
public:
    explicit MidiView(MidiDocument& doc, QWidget* parent = nullptr);
    int viewKind() const override;
    void onInitialUpdate() override;
    bool hiddenFrame() const override { return true; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;

private:
    // Realtime > Set Play Range: the play range of the document in measures, and the loop.
    void setPlayRange();

    MidiDocument& m_doc;
    int m_currentTrack = 127;
    int m_currentPosition = -1;
};

}  // namespace midi
