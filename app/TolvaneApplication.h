#pragma once

#include <QApplication>
#include <QIcon>

// The application object. It catches any exception that escapes an event
// handler, shows it in an error box and lets the event loop go on: no
// exception may unwind through Qt.
class TolvaneApplication : public QApplication
{
    Q_OBJECT

public:
    TolvaneApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    // The executable's name without folder and extension, first letter kept,
    // the rest lower-cased.
    static QString titleFromExecutable(const QString &executablePath);
    QString title() const { return m_title; }

    // Start-up frees much of what it took (the style sheet's parse, font
    // lookups); once `window` is first painted that heap is given back.
    void returnFreedHeapAfterFirstPaint(QWidget *window);

private:
    static QIcon builtInIcon();
    void showError(const QString &message);
    void checkChineseFont();

    QString m_title;
};
