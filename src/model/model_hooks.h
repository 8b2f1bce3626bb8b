// The calls the score engine makes out into subsystems built on top of it: the graphical
// controllers of a score (its tempo buffer and controller pane), the palette state's edit-mode
// word, and the instrument and drum-sound names of the MIDI settings. The engine reaches them
// only through this interface, so it builds and runs alone; until those subsystems install their
// own, a null implementation answers.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/geometry.h"
#include "platform/zoom_ratio.h"

namespace model {

class Painter;
class ScoreEngine;

// The tempo controller buffer of a score (CGrCtTempoBuffer of the graphical controllers).
class TempoBuffer {
public:
    virtual ~TempoBuffer() = default;
    // Binds the buffer to the engine's score, saving pending edits first when asked.
    virtual void AttachToScore(ScoreEngine* engine, bool save) = 0;
    // The tempo values of the entries (beats per minute), changeable in place; written into the
    // score by WriteToScore. A buffer without entries answers an empty span.
    virtual std::span<std::int32_t> Values() { return {}; }
    virtual void WriteToScore() {}
    virtual void DropEntries() {}
    virtual void SetOption(std::uint32_t /*option*/) {}
    // The diagnostic text of the buffer: its block, engine and bound staff, then one line per entry.
    virtual std::string DumpText() const { return {}; }
};

// Pulls tempo values towards the middle of their range: with m = (smallest + largest) / 2 each
// value v becomes v + trunc(factor x (m - v) + 0.5), kept within 30..200. 1 when applied; 0
// (nothing changed) unless 0 < factor < 1 and the values differ.
int NormalizeTempoValues(std::span<std::int32_t> values, double factor);

// The pane of graphical controller windows of a score (CGrCtPane).
class ControllerPane {
public:
    virtual ~ControllerPane() = default;
    virtual void SetEngine(ScoreEngine* engine) = 0;
    // Commits pending controller edits; 1 when anything changed.
    virtual int CommitEdits() = 0;
    // The offset of the page drawing in the view's window.
    virtual void SetOrigin(std::int32_t x, std::int32_t y) = 0;
    // Page drawing hands the pane the device rectangle of a staff's controllers: over the staff
    // (display modes 2 and 3, `overStaves`) or as a band around it. `key` is the staff's packed
    // position (over the staves) or its controller key (bands). A pane without windows draws
    // nothing.
    virtual void PlaceWindow(const platform::Rect& /*rect*/, std::uint32_t /*key*/, int /*row*/, Painter& /*painter*/,
                             bool /*overStaves*/, const platform::ZoomRatio& /*zoom*/) {}
    virtual void RenderBackground(const platform::Rect& /*rect*/, std::uint32_t /*key*/, Painter& /*painter*/) {}
    // Removes the windows of one controller type (0-3) of the staff at a packed position.
    virtual void RemoveControllers(std::uint32_t /*position*/, int /*type*/) {}
    // The colours the windows are drawn in, given by the engine from the settings: the plot
    // background and the curve of the current window (state 1) and of the others (state 0), and
    // the plot and curve of the pictures drawn behind the staves.
    virtual void SetColors(int /*state*/, std::uint32_t /*plot*/, std::uint32_t /*curve*/) {}
    virtual void SetBackgroundColors(std::uint32_t /*plot*/, std::uint32_t /*curve*/) {}
    // The "Show Active Staff" option of the windows; setting it redraws them.
    virtual int DisplayOption() const { return 0; }
    virtual void SetDisplayOption(int /*option*/) {}
    // Writes every window's unsaved changes into `engine`'s score (with `recreateMidi` the MIDI of
    // each staff written too; with `clearModified` the windows' change marks go). 1 when any
    // window changed the score.
    virtual int CommitWindows(ScoreEngine& /*engine*/, bool /*recreateMidi*/, bool /*clearModified*/) { return 0; }
    // Every window with unsaved changes has its staff's MIDI made again.
    virtual void RecreateMidiOfEdited(ScoreEngine& /*engine*/) {}
    // Every window reads its curve from `engine`'s score again and redraws.
    virtual void RefreshAllWindows(ScoreEngine& /*engine*/) {}
};

// A pane without controller windows: it keeps its engine and origin and has nothing to commit.
class NullControllerPane : public ControllerPane {
public:
    void SetEngine(ScoreEngine* engine) override { m_engine = engine; }
    int CommitEdits() override { return 0; }
    void SetOrigin(std::int32_t x, std::int32_t y) override {
        m_originX = x;
        m_originY = y;
    }
    int DisplayOption() const override { return m_displayOption; }
    void SetDisplayOption(int option) override { m_displayOption = option; }
    ScoreEngine* engine() const { return m_engine; }
    std::int32_t originX() const { return m_originX; }
    std::int32_t originY() const { return m_originY; }

private:
    int m_displayOption = 0;
    ScoreEngine* m_engine = nullptr;
    std::int32_t m_originX = 0;
    std::int32_t m_originY = 0;
};

class ModelHooks {
public:
    virtual ~ModelHooks() = default;
    // A tempo buffer bound to the engine's score when the engine has a context; null when it
    // cannot be made (the engine then works without a tempo controller).
    virtual std::unique_ptr<TempoBuffer> CreateTempoBuffer(ScoreEngine& engine) = 0;
    virtual std::unique_ptr<ControllerPane> CreateControllerPane() = 0;
    // The edit-mode word of the palette state (bit 0x8000: Edit Shape).
    virtual std::uint32_t EditModeWord() = 0;
    // Replaces the masked bits of the palettes' edit mode and shows its cursor.
    virtual void SetEditModeBits(std::uint32_t mask, std::uint32_t bits) = 0;
    // Name of a program or drum key in a name bank (Windows-1252); empty when it has none.
    virtual std::string InstrumentNameText(int bank, int program) = 0;
    virtual std::string DrumNameText(int bank, int key) = 0;
};

// No controllers, no palette, no names.
class NullModelHooks : public ModelHooks {
public:
    std::unique_ptr<TempoBuffer> CreateTempoBuffer(ScoreEngine&) override;
    std::unique_ptr<ControllerPane> CreateControllerPane() override;
    std::uint32_t EditModeWord() override { return 0; }
    void SetEditModeBits(std::uint32_t, std::uint32_t) override {}
    std::string InstrumentNameText(int, int) override { return {}; }
    std::string DrumNameText(int, int) override { return {}; }
};

ModelHooks& modelHooks();
// Installs an implementation (not owned; null restores the null one) and answers the previous.
ModelHooks* installModelHooks(ModelHooks* hooks);

}  // namespace model
