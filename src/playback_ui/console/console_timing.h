// The timing side of the Playback Console: the tempo read-out and bar (in beats of the time
// signature's denominator) and the position bar with its measure : beat read-out. A plain
// presenter over the current MIDI document; the console's widgets show what it holds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace midi {
class CMidDoc;
}

namespace playback_ui {

inline constexpr int kTempoMin = 20;  // shown units
inline constexpr int kTempoMax = 300;
inline constexpr std::int32_t kDefaultMicrosecondsPerQuarter = 500'000;
// Play-position updates left alone after a thumb drag of the position bar.
inline constexpr int kPositionUpdatesSkipped = 2;

// Quarter beats per minute of a tempo in microseconds per quarter: 0 counts as 120; at least 1.
int QuarterBeatsOfMicroseconds(std::int64_t microseconds);
// Microseconds per quarter of quarter beats per minute (at least 1).
std::int32_t MicrosecondsOfQuarterBeats(int quarterBeats);
// Beats of the denominator of quarter beats, and back (integer shifts).
int DenominatorBeatsOfQuarterBeats(int quarterBeats, int power);
int QuarterBeatsOfDenominatorBeats(int beats, int power);

class ConsoleTiming {
public:
    // 2 with a linked score in 2/2 (the current meter while playing, else the starting one), else 1.
    static double TempoDisplayFactor(const midi::CMidDoc& doc);

    // Position bar and read-out from the play range and position, the tempo from the sequence at
    // that position; with `storeOpening` the tempo also becomes the one Default restores.
    void LoadTimingControls(bool storeOpening);
    // The tempo from the document's resolution and tick rate.
    void LoadTempo();
    // Sets the tempo from a shown value: the output hears it at once and the document's timing
    // follows.
    void SetTempo(double shown);
    void OnTempoScroll(int code, int position);
    void OnPositionScroll(int code, int position);
    // Called as playback moves.
    void UpdatePosition();

    int TempoShown() const { return m_tempoShown; }
    std::string TempoText() const;
    double Tempo() const { return m_tempo; }
    int Power() const { return m_power; }
    int OpeningTempo() const { return m_openingTempo; }
    std::int32_t PositionMin() const { return m_positionMin; }
    std::int32_t PositionMax() const { return m_positionMax; }
    std::int32_t Position() const { return m_position; }
    const std::string& PositionText() const { return m_positionText; }
    bool ThumbTracking() const { return m_thumbTracking; }

    // Told when the shown values changed.
    std::function<void()> onChanged;

private:
    void showTempo();
    void showPosition(std::int32_t tick);
    void changed() {
        if (onChanged) onChanged();
    }

    double m_tempo = 120;
    int m_power = 2;
    int m_openingTempo = 120;
    int m_tempoShown = 120;
    std::int32_t m_positionMin = 0;
    std::int32_t m_positionMax = 0;
    std::int32_t m_position = 0;
    std::string m_positionText;
    bool m_thumbTracking = false;
};

// One count for the program, as there is one console.
int& PositionSkipCounter();

}  // namespace playback_ui
