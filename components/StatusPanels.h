#pragma once

#include <QFont>
#include <QStatusBar>
#include <QTimer>

#include <array>
#include <utility>

class QLabel;

// A status bar with three fixed panels (100, 100, the rest) that reports a
// click anywhere on it. It uses the platform's status-bar font; a text too
// long for its panel is drawn smaller, and cut only when even that does not
// fit, with the whole text in the panel's tooltip.
class StatusPanels : public QStatusBar
{
    Q_OBJECT

public:
    enum Panel
    {
        Copied,
        Remaining,
        Activity,
        PanelCount
    };

    explicit StatusPanels(QWidget *parent = nullptr);

    // The whole text, also when the panel shows it cut.
    QString panelText(Panel panel) const;
    // `nameLength` characters of `text` from `nameAt` (a file name) are
    // shortened in the middle when the text does not fit, so that the rest
    // (a percentage) stays whole.
    void setPanelText(Panel panel, const QString &text, qsizetype nameAt = -1,
                      qsizetype nameLength = 0);
    QLabel *panel(Panel panel) const { return m_panels.at(size_t(panel)); }
    // What assistive technology calls an empty panel.
    void setPanelCaption(Panel panel, const QString &caption);
    // What the panel shows: its text, or a transient message over it.
    QString shownText(Panel panel) const;
    // Whether the panel shows all of what it shows.
    bool panelTextFits(Panel panel) const;
    // Faces for the characters the platform's font has no glyph for (Chinese
    // in a Latin face), tried before the system's fallback fonts; the bar's
    // text is hinted as `hinting` asks.
    void setFallbackFamilies(const QStringList &families,
                             QFont::HintingPreference hinting = QFont::PreferDefaultHinting);
    // Shows `text` in the activity panel over its own text, which comes back
    // after `timeoutMs` (0: until cleared). Texts set meanwhile are kept for then.
    void showTransient(const QString &text, int timeoutMs = 0);
    // Gives the panel back, if it still shows `text` (a later message stays).
    void clearTransient(const QString &text);
    // Announces `text` as a notification: screen readers speak it whatever
    // has the focus. `urgent` (a failure) also raises an alert.
    void announce(const QString &text, bool urgent = false);

signals:
    void clicked();

protected:
    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // The bar is a link the keyboard reaches too: Enter or Space follows it.
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void placePanels();
    // Shows the panel's text and names the panel by it.
    void showText(Panel panel);
    void fitText(Panel panel);
    void nameForAssistiveTech(Panel panel);

    std::array<QLabel *, PanelCount> m_panels{};
    // Carries announcements to assistive technology; never drawn.
    QWidget *m_announcer = nullptr;
    // Draws the focus mark over the panels while the bar has the keyboard.
    QWidget *m_focusMark = nullptr;
    std::array<QString, PanelCount> m_texts{};
    // Where each panel's own text holds a name to shorten: start and length.
    std::array<std::pair<qsizetype, qsizetype>, PanelCount> m_names{};
    std::array<QString, PanelCount> m_captions{};
    QString m_transient;
    QTimer m_transientTimer;
    bool m_pressed = false;
};
