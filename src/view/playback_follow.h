// Playback follow in the score view: the follow messages of the linked MIDI document (note on and
// off, lyric events, playback halted) light up the notes and syllables being played, scroll the
// view or turn its page with the music, and are acknowledged to the MIDI side, which throttles its
// posting by them. The marks themselves live in the score's PlayNoteQueue, which the drawing reads.
#pragma once

#include <QObject>
#include <QRect>
#include <cstdint>

#include "model/play_note_queue.h"
#include "platform/geometry.h"
#include "platform/window_messages.h"

namespace model {
class ScoreModel;
}

namespace view {

class CEMFView;

// Whether playback is followed, program-wide: 0 not following, 1 following, 2 following with the
// image pane of a paired window closed for the time of playback.
enum : int { kNotFollowing = 0, kFollowing = 1, kFollowingUnpaired = 2 };
int FollowState();
void SetFollowState(int state);

// What follow needs of the score's linked MIDI document; the default reaches it through the link
// table.
class FollowLink {
public:
    virtual ~FollowLink() = default;
    virtual void Acknowledge(model::ScoreModel& model, std::uint32_t message) = 0;
    virtual bool IsIdle(model::ScoreModel& model) = 0;
};
FollowLink& defaultFollowLink();

class PlaybackFollow : public QObject {
public:
    // Watches the view's window messages; owned by the view.
    explicit PlaybackFollow(CEMFView& view);

    // Not owned; null restores the default.
    void setLink(FollowLink* link) { m_link = link ? link : &defaultFollowLink(); }
    // Handles one follow message (0x601-0x605, 0x607); false for other messages.
    bool handleMessage(const platform::WindowMessage& m);
    // Marks or unmarks the record at `offset` of the staff at the packed position (lyric line + 1
    // in bits 29-31 for lyric events). 1 when the queue changed.
    int FollowPlayedNote(std::uintptr_t offset, std::uint32_t position, bool on);
    // Playback paused, stopped or reset: every mark is drawn normal again, the queue is emptied
    // and the paired window comes back when the MIDI document is idle.
    int OnPlaybackHalted();
    // Resets where the followed page lies (after a change of the scrolling mode).
    void ResetFollowOffset() { m_followPageKey = -1; }

    // The page number (1-based over all score parts) of a packed position; 0 when there is none.
    static int PageNumberOf(model::ScoreModel& model, std::uint32_t position);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    // The area of the stem's notes, or of the column's lyrics, in zoomed page pixels of the view's
    // row (standing on the staff).
    QRect noteArea(model::ScoreModel& m, int row, int column, int stem);
    QRect lyricArea(model::ScoreModel& m, int row);
    void redraw(model::ScoreModel& m, std::uint32_t position, const QRect& area);
    void redrawCell(model::ScoreModel& m, const model::FollowCell& cell);
    void keepVisible(model::ScoreModel& m, int row, int page, const QRect& area, bool levelChanged);

    CEMFView& m_view;
    FollowLink* m_link;
    int m_followPageKey = -1;
};

}  // namespace view
