#include "playback_ui/controllers/score_tempo_buffer.h"

#include "model/score_engine.h"

namespace playback_ui {

ScoreTempoBuffer::ScoreTempoBuffer(model::ScoreEngine& engine) { AttachToScore(&engine, false); }

void ScoreTempoBuffer::AttachToScore(model::ScoreEngine* engine, bool) {
    m_engine = engine;
    m_buffer.AttachToContext(engine ? engine->GetContext() : nullptr);
    m_values.clear();
}

std::span<std::int32_t> ScoreTempoBuffer::Values() {
    m_values.clear();
    for (const TempoPoint& p : m_buffer.Entries()) m_values.push_back(p.value);
    return m_values;
}

void ScoreTempoBuffer::WriteToScore() {
    const std::vector<TempoPoint>& entries = m_buffer.Entries();
    if (m_values.size() == entries.size()) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            TempoPoint p = entries[i];
            p.value = static_cast<std::int16_t>(m_values[i]);
            m_buffer.InsertOrReplace(p);
        }
    }
    m_buffer.WriteBack();
}

void ScoreTempoBuffer::DropEntries() {
    m_buffer.FreeEntries();
    m_values.clear();
}

std::unique_ptr<model::TempoBuffer> ControllerModelHooks::CreateTempoBuffer(model::ScoreEngine& engine) {
    return std::make_unique<ScoreTempoBuffer>(engine);
}

}  // namespace playback_ui
