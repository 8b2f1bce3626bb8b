/*
 * Checks the two numbers of the question against their ranges and turns the chosen button into the
 * dialog's result; Ok runs Validate first, so a result other than 0 means that both numbers are in
 * range.
 */
#include "dialogs/structure/arrange_systems.h"

#include "platform/strings.h"

namespace dialogs {
namespace {

constexpr std::uint32_t kRangeMessage = 61714;  // "Please enter an integer between %1 and %2."

}  // namespace

int ArrangeSystems::Validate(QString* message) const {
    auto refuse = [&](int edit, int low, int high) {
        if (message) *message = platform::formatString(kRangeMessage, QString::number(low), QString::number(high));
        return edit;
    };
    if (m_systems < kMinSystems || m_systems > kMaxSystems) return refuse(kSystemsEdit, kMinSystems, kMaxSystems);
    if (m_spacing < kMinSpacing || m_spacing > kMaxSpacing) return refuse(kSpacingEdit, kMinSpacing, kMaxSpacing);
    return 0;
}

int ArrangeSystems::Ok(QString* message) const {
    if (Validate(message) != 0) return 0;
    // Any other choice, kCancel included, gives 0.
    return m_choice == kFixedSpacing || m_choice == kFixedCount ? m_choice : 0;
}

}  // namespace dialogs
