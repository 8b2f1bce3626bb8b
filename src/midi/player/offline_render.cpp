/*
 * Runs the player against a simulated clock and collects the synthesiser's samples. Each step
 * moves the clock, lets the engine dispatch what is due, delivers its posted messages to the
 * document and then renders up to the same time.
 */
#include "midi/player/offline_render.h"

#include <QObject>

#include "midi/document/mid_doc.h"
#include "midi/document/playback_document.h"
#include "midi/player/midi_player.h"
#include "midi/ports/fluid_synth_output.h"
#include "midi/timer/timer_engine.h"

namespace midi {
namespace {

constexpr int kMaxMessageRounds = 64;  // messages answered by more messages: bounded per step

// Declared after the engine, so it is destroyed first and the override never points to a dead
// engine.
class LibraryOverride {
public:
    explicit LibraryOverride(TimerLibrary& library) { setTimerLibraryOverride(&library); }
    ~LibraryOverride() { setTimerLibraryOverride(nullptr); }
};

}  // namespace

RenderResult RenderDocument(CMidDoc& doc, const RenderOptions& options) {
    RenderResult result;
    result.sampleRate = options.sampleRate;
    FluidSynthOutput::Options synthOptions;
    synthOptions.soundFont = options.soundFont;
    synthOptions.sampleRate = options.sampleRate;
    std::unique_ptr<FluidSynthOutput> synth = FluidSynthOutput::create(synthOptions, &result.error);
    if (!synth) return result;

    ManualTimerClock clock;
    QueueMessageSink sink;
    TimerEngine engine(clock, *synth, sink);
    LibraryOverride guard(engine);
    QObject window;
    MidDocPlayback playback(doc);
    CMidiPlayer& player = doc.GetPlayer();
    player.SetWindow(&window);

    auto settle = [&] {
        // An answered message, such as a refill, can make more events due at the same time, so
        // rounds repeat until one posts nothing.
        for (int round = 0; round < kMaxMessageRounds; ++round) {
            engine.dispatchDue();
            const std::vector<PostedMessage> posted = sink.takeAll();
            if (posted.empty()) break;
            for (const PostedMessage& m : posted) DispatchClockMessage(playback, m.id, m.wParam, m.lParam);
        }
    };

    doc.SetPlayPosition(kNoTime);
    doc.PlayFrom(0, false, false);
    std::int64_t t = 0;
    settle();
    while (!player.IsStopped() && t < options.limitNs) {
        t += options.stepNs;
        clock.set(t);
        settle();
        // Rendered after settling, so events due by t reach the synthesiser first. A 10 ms step at
        // 44100 Hz is 441 stereo frames.
        synth->renderUntil(t, result.stereo);
    }
    result.playedNs = t;
    if (!player.IsStopped()) doc.StopAndResetPosition();
    settle();
    synth->renderUntil(t + options.tailNs, result.stereo);
    // The window is a local object, so the player must let go of it before returning.
    player.SetWindow(nullptr);
    result.ok = true;
    return result;
}

}  // namespace midi
