#pragma once

// Answering a modal dialog from inside its own loop, for the few tests that
// need the real dialog up (work going on behind it, a box shown from deep
// inside the application). No polling: the dialog's show event queues the
// answer, which runs once the dialog's loop is turning.

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

namespace TestModal {

class Answerer : public QObject
{
public:
    // Answers every widget of `className` shown while this object lives.
    Answerer(const char *className, std::function<void(QWidget *)> answer)
        : m_className(className), m_answer(std::move(answer))
    {
        qApp->installEventFilter(this);
    }

    int answered() const { return m_answered; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            watched->inherits(m_className)) {
            QPointer<QWidget> dialog = static_cast<QWidget *>(watched);
            QMetaObject::invokeMethod(
                this,
                [this, dialog] {
                    if (!dialog)
                        return;
                    ++m_answered;
                    m_answer(dialog);
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    const char *m_className;
    std::function<void(QWidget *)> m_answer;
    int m_answered = 0;
};

} // namespace TestModal
