// The Arrange Systems question: one spacing between all systems, or a number of systems on every
// page. Its answers are the chosen radio button's id, never a plain OK.
#pragma once

#include <QString>

namespace dialogs {

class ArrangeSystems {
public:
    static constexpr int kFixedSpacing = 1193;
    static constexpr int kFixedCount = 1194;
    static constexpr int kCancel = 2;
    static constexpr int kMinSystems = 1, kMaxSystems = 20;
    static constexpr int kMinSpacing = 1, kMaxSpacing = 10000;
    // The control that holds a bad value.
    static constexpr int kSystemsEdit = 1186;
    static constexpr int kSpacingEdit = 1195;

    ArrangeSystems(int systemsPerPage, int spacing) : m_systems(systemsPerPage), m_spacing(spacing) {}

    void Choose(int radio) { m_choice = radio; }
    int choice() const { return m_choice; }
    bool spacingEnabled() const { return m_choice == kFixedSpacing; }
    bool systemsEnabled() const { return m_choice == kFixedCount; }
    void SetSystemsPerPage(int n) { m_systems = n; }
    void SetSpacing(int n) { m_spacing = n; }
    int systemsPerPage() const { return m_systems; }
    int spacing() const { return m_spacing; }

    // Both values are checked whichever button is chosen, systems first: 0 when OK may close,
    // else the id of the edit at fault with the range message in `message`.
    int Validate(QString* message) const;
    // The dialog's result for OK: the chosen button's id, or 0 (stay open) when a value is out of
    // range or no button is chosen.
    int Ok(QString* message) const;

private:
    int m_systems;
    int m_spacing;
    int m_choice = kFixedSpacing;
};

}  // namespace dialogs
