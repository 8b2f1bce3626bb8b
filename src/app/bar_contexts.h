// The main window keeps one layout of its control bars for each kind of work: 0 no document,
// 1 score, 2 MIDI, 3 image, 4 print preview. Switching kinds saves the present layout into the
// context being left and applies the one of the context entered, or that context's default
// visibility the first time. The layouts persist in the settings.
#pragma once

#include <QByteArray>
#include <array>

namespace app {

enum class Bar { Navigator, Main, Score, TextControllers, Image, MiniConsole, Status, PrintPreview };
inline constexpr int kBarCount = 8;
inline constexpr int kBarContextCount = 5;
inline constexpr int kPrintPreviewContext = 4;

// What the contexts need of the window that holds the bars.
class BarHost {
public:
    virtual ~BarHost() = default;
    // The docking state and visibility of every bar, as one opaque blob.
    virtual QByteArray saveDockState() = 0;
    virtual void restoreDockState(const QByteArray& state) = 0;
    virtual void showBar(Bar bar, bool visible) = 0;
    // Docks the text-and-controllers toolbar right of the score toolbar.
    virtual void dockTextRightOfScore() = 0;
};

class BarContexts {
public:
    explicit BarContexts(BarHost& host) : m_host(host) {}

    static bool defaultVisible(int context, Bar bar);

    int current() const { return m_current; }
    bool isSaved(int context) const { return m_contexts.at(context).saved; }

    // Reads the saved flags and layouts of the five contexts from the settings.
    void load();
    // Saves the present layout and writes every context's flag (and layout, when saved).
    void save();
    // Enters context 0 with its saved layout or its defaults.
    void start();

    void SwitchBarContext(int context, bool force);
    void SaveCurrentContext();
    // The document kind of an activated view: 1 score, 2 MIDI, 4 image; other values change nothing.
    void SetDocType(unsigned kind);
    // After View > Reset Tools and Palettes: every context forgets its layout and the present one
    // shows its defaults.
    void forgetAll();
    // The last document with a view has closed.
    void lastDocumentClosed();

private:
    struct Context {
        bool saved = false;
        QByteArray state;
    };
    void applyDefaults(int context);
    void apply(int context);

    BarHost& m_host;
    int m_current = -1;
    std::array<Context, kBarContextCount> m_contexts;
};

}  // namespace app
