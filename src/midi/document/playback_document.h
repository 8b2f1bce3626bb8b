// A MIDI document as the main window's message handlers see it (framework::PlaybackDocument):
// the clock's messages go to the document, played events are looked up for the follow messages.
#pragma once

#include "framework/playback_messages.h"

namespace midi {

class CMidDoc;

class MidDocPlayback final : public framework::PlaybackDocument {
public:
    explicit MidDocPlayback(CMidDoc& doc) : m_doc(doc) {}
    CMidDoc& document() const { return m_doc; }

    void OnPlayPosition(std::uintptr_t wParam, std::intptr_t lParam) override;
    void OnEventsTaken(int rearm) override;
    void OnLibraryPosition(std::uintptr_t wParam, std::intptr_t lParam) override;
    void OnLibraryTempo(std::uintptr_t wParam, std::intptr_t lParam) override;
    void OnLibraryProgram(std::uintptr_t wParam, std::intptr_t lParam) override;
    void OnLibraryVolume(std::uintptr_t wParam, std::intptr_t lParam) override;
    void OnLibraryPan(std::uintptr_t wParam, std::intptr_t lParam) override;
    void OnLibraryChannel(std::uintptr_t wParam, std::intptr_t lParam) override;

    bool isFollowing() const override;
    QObject* followWindow() const override;
    bool followPosting() const override;
    std::uint32_t lastFollowPosition() const override;
    void setLastFollowPosition(std::uint32_t position) override;
    void OnFollowPosted() override;

    int trackCount() const override;
    bool hasTrack(int track) const override;
    std::optional<framework::PlayedEvent> eventAt(int track, int index) const override;
    int staffOfTrack(int track) const override;

    void Rewind() override;
    void TogglePlay(int refresh) override;

private:
    CMidDoc& m_doc;
};

// Hands one message of the clock to the document (what the main window does, without following).
void DispatchClockMessage(framework::PlaybackDocument& doc, std::uint32_t id, std::uintptr_t wParam,
                          std::intptr_t lParam);

}  // namespace midi
