/*
 * Tracks which of five bar layouts is current and moves them between the host window, memory and
 * the settings. m_current names the context whose bars are on screen, or -1 while there is none.
 * The layout on screen is captured before m_current changes, and m_current is set before apply()
 * runs, because SaveCurrentContext() files the host's state under whatever m_current says. load()
 * has to come before start() for stored layouts to be used.
 */
#include "app/bar_contexts.h"

#include "platform/settings.h"

namespace app {
namespace {

// Settings: the layout of context k in the section of string 1010 + 2k, its saved flag in 1011 + 2k.
constexpr std::uint32_t kFirstSectionId = 1010;
// Section and flag ids interleave, so both advance by two: context 3 has its layout in section
// 1016 and its flag in 1017.
constexpr std::uint32_t kFirstFlagId = 1011;
const QString kStateEntry = QStringLiteral("DockState");

// Rows: contexts; columns in the order of Bar.
constexpr bool kDefaults[kBarContextCount][kBarCount] = {
    {true, true, true, false, false, true, true, false},     // no document
    {true, true, true, true, false, true, true, false},      // score
    {true, true, true, false, false, true, true, false},     // MIDI
    {false, true, false, false, true, false, true, false},   // image
    {false, false, false, false, false, false, true, true},  // print preview
};

bool inRange(int context) { return context >= 0 && context < kBarContextCount; }

}  // namespace

bool BarContexts::defaultVisible(int context, Bar bar) {
    // The range test comes first and guards the table lookup; an unknown context answers false for
    // every bar.
    return inRange(context) && kDefaults[context][int(bar)];
}

void BarContexts::load() {
    for (int k = 0; k < kBarContextCount; ++k) {
        Context& c = m_contexts[k];
        // Clearing first means a context whose flag is off ends with an empty state, even when
        // load() runs a second time.
        c = {};
        c.saved = platform::GetSettingInt(kFirstFlagId + 2 * k) != 0;
        if (c.saved) c.state = platform::GetSectionValue(kFirstSectionId + 2 * k, kStateEntry).toByteArray();
    }
}

void BarContexts::save() {
    // Brings the context on screen up to date first, which also marks it as saved. Before start()
    // m_current is -1 and this does nothing.
    SaveCurrentContext();
    for (int k = 0; k < kBarContextCount; ++k) {
        const Context& c = m_contexts[k];
        platform::SetSettingInt(kFirstFlagId + 2 * k, c.saved ? 1 : 0);
        // An unsaved context only gets its flag cleared; a layout stored earlier stays in the
        // settings but load() ignores it while the flag is 0.
        if (c.saved) platform::SetSectionValue(kFirstSectionId + 2 * k, kStateEntry, c.state);
    }
}

void BarContexts::start() {
    m_current = -1;
    m_current = 0;
    apply(0);
}

void BarContexts::SaveCurrentContext() {
    if (!inRange(m_current)) return;
    m_contexts[m_current].state = m_host.saveDockState();
    m_contexts[m_current].saved = true;
}

void BarContexts::applyDefaults(int context) {
    for (int b = 0; b < kBarCount; ++b) m_host.showBar(Bar(b), kDefaults[context][b]);
    // Only the score context needs the two toolbars placed side by side, after the loop has shown
    // them.
    if (context == 1) m_host.dockTextRightOfScore();
}

void BarContexts::apply(int context) {
    if (m_contexts[context].saved) {
        m_host.restoreDockState(m_contexts[context].state);
    } else {
        applyDefaults(context);
        // Records the defaults as this context's own layout, so the next visit restores them
        // instead of applying defaults again. This relies on m_current already being equal to
        // context; otherwise the state would land in another slot.
        SaveCurrentContext();
    }
}

void BarContexts::SwitchBarContext(int context, bool force) {
    if (context == m_current) return;
    // A score view activated under the print preview leaves the preview's bars alone.
    if (!force && m_current == kPrintPreviewContext && context == 1) return;
    // Must run while m_current still names the context being left. An out-of-range target
    // therefore still saves the present layout, but changes neither the bars nor m_current.
    SaveCurrentContext();
    if (!inRange(context)) return;
    m_current = context;
    apply(context);
    // Shows the image bar even when the restored layout had it hidden.
    if (context == 3) m_host.showBar(Bar::Image, true);
}

void BarContexts::SetDocType(unsigned kind) {
    switch (kind) {
        case 1: SwitchBarContext(1, false); break;
        case 2: SwitchBarContext(2, false); break;
        // Kinds are not context numbers: kind 4 is context 3. As force is false, kind 1 is ignored
        // during print preview, while kinds 2 and 4 do leave it.
        case 4: SwitchBarContext(3, false); break;
        default: break;
    }
}

void BarContexts::forgetAll() {
    for (Context& c : m_contexts) c = {};
    const int c = m_current;
    // With -1 here SwitchBarContext() neither returns early for the same context nor saves the old
    // bars into the slot just cleared, so apply() finds no layout and shows the defaults. If
    // nothing was current, c is -1 as well and the call returns at once.
    m_current = -1;
    SwitchBarContext(c, false);
}

void BarContexts::lastDocumentClosed() {
    if (m_current == 0) return;
    // Same order as in SwitchBarContext(): save under the old context, then change m_current, then
    // apply.
    SaveCurrentContext();
    m_current = 0;
    apply(0);
}

}  // namespace app
