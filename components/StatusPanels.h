#pragma once

#include <QStatusBar>

#include <array>

class QLabel;

// A status bar with three fixed panels (100, 100, the rest) that reports a
// click anywhere on it.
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

    QString panelText(Panel panel) const;
    void setPanelText(Panel panel, const QString &text);
    QLabel *panel(Panel panel) const { return m_panels.at(size_t(panel)); }

signals:
    void clicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void placePanels();

    std::array<QLabel *, PanelCount> m_panels{};
    bool m_pressed = false;
};
