// The tempo controller as the score engine sees it (model::TempoBuffer): the engine's score's
// tempo points, their values changed in place and written back into the score, and the model
// hooks that give every engine one.
#pragma once

#include <memory>
#include <vector>

#include "model/model_hooks.h"
#include "playback_ui/controllers/tempo_buffer.h"

namespace playback_ui {

class ScoreTempoBuffer final : public model::TempoBuffer {
public:
    explicit ScoreTempoBuffer(model::ScoreEngine& engine);

    void AttachToScore(model::ScoreEngine* engine, bool save) override;
    std::span<std::int32_t> Values() override;
    void WriteToScore() override;
    void DropEntries() override;
    void SetOption(std::uint32_t option) override { m_active = option != 0; }
    bool Active() const { return m_active; }
    CGrCtTempoBuffer& Buffer() { return m_buffer; }

private:
    model::ScoreEngine* m_engine = nullptr;
    CGrCtTempoBuffer m_buffer;
    std::vector<std::int32_t> m_values;
    bool m_active = true;
};

// Gives every engine a tempo controller; everything else goes to the hooks installed before.
class ControllerModelHooks final : public model::ModelHooks {
public:
    explicit ControllerModelHooks(model::ModelHooks& next) : m_next(next) {}
    std::unique_ptr<model::TempoBuffer> CreateTempoBuffer(model::ScoreEngine& engine) override;
    std::unique_ptr<model::ControllerPane> CreateControllerPane() override { return m_next.CreateControllerPane(); }
    std::uint32_t EditModeWord() override { return m_next.EditModeWord(); }
    std::string InstrumentNameText(int bank, int program) override { return m_next.InstrumentNameText(bank, program); }
    std::string DrumNameText(int bank, int key) override { return m_next.DrumNameText(bank, key); }

private:
    model::ModelHooks& m_next;
};

}  // namespace playback_ui
