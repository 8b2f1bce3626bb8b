// The About box: the program's picture, its version and the maker. Shown from Help > About and, at
// start-up, on the first launch and every 1000th, when it closes itself after 15 seconds. It plays
// a short sound (not with Shift held). Two extras: Shift+Ctrl double-click shows or hides a panel
// of usage counters; a double-click on the icon opens the credits pages.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

namespace app {

// What the counters panel shows.
struct AboutInfo {
    QString version = QStringLiteral(" 3.4.0");
    int settingsVersion = 93;
    int instanceVersion = 0;
    std::uint32_t runningSeconds = 0;  // stored total plus this run
    int recognitions = 0;
    int conversions = 0;
    QString buildDate = QStringLiteral(__DATE__);
};
QString FormatAboutInfo(const AboutInfo& info);

// The credits texts are kept scrambled in the string table: printable ASCII turned half-way round
// its range, which is its own inverse.
QString ScrambleCreditsText(const QString& text);
inline QString UnscrambleCreditsText(const QString& text) { return ScrambleCreditsText(text); }
// The form a scrambled text takes in the string table: backslash, carriage return and line feed
// written as escape sequences.
QString EscapeCreditsText(const QString& text);

// The sound of the About box. `play` answers false when the device is busy or missing; `stop`
// silences it.
struct AboutSound {
    std::function<bool()> play;
    std::function<void()> stop;
};
// The program's sound (through the audio system); tests put their own here.
AboutSound& aboutSound();

class AboutBox : public QDialog {
    Q_OBJECT
public:
    // `autoClose` closes the box after 15 seconds.
    AboutBox(bool autoClose, QWidget* parent, AboutInfo info = {});
    ~AboutBox() override;

    bool infoShown() const;
    void toggleInfoPanel();
    QPlainTextEdit* infoPanel() const { return m_infoPanel; }
    QLabel* icon() const { return m_icon; }
    bool autoCloseRunning() const;
    bool pausedPlayback() const { return m_pausedPlayback; }

    // OK with Shift held plays the sound again and keeps the box open.
    void accept() override;
    void reject() override;

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    // The modifier keys held now (tests answer their own).
    virtual Qt::KeyboardModifiers heldModifiers() const;
    // Opens the credits pages (tests count instead).
    virtual void showCredits();
    void showEvent(QShowEvent* e) override;

private:
    void startSound();

    AboutInfo m_info;
    QLabel* m_icon = nullptr;
    QPlainTextEdit* m_infoPanel = nullptr;
    QTimer* m_autoClose = nullptr;
    bool m_soundStarted = false;
    bool m_pausedPlayback = false;
};

// The credits pages: five texts one after another, then closed. The caption names the page group.
class CreditsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kPages = 5;
    explicit CreditsDialog(QWidget* parent = nullptr);
    int page() const { return m_page; }
    QString pageText() const;
    QPushButton* nextButton() const { return m_next; }
    // Next: the following page, or closed after the last.
    void accept() override;

protected:
    // With Shift held: the shown text scrambled, escaped and copied, ready for the string table.
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    void showPage(int page);

    int m_page = 0;
    QPlainTextEdit* m_text = nullptr;
    QPushButton* m_next = nullptr;
};

}  // namespace app
