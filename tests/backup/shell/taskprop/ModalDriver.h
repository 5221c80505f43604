#pragma once
// Answers the modal windows a test opens, as a user would: every 20 ms the window on top is
// handed to the handler once; the handler clicks or types and returns. Message boxes are
// recorded (caption and text) before the handler sees them.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class ModalDriver : public QObject
{
public:
    struct Box
    {
        QString caption, text;
    };

    explicit ModalDriver(std::function<void(QWidget *)> handler)
        : m_handler(std::move(handler))
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalDriver::Tick);
        m_timer.start(20);
    }

    QList<Box> Boxes;

    // Clicks `button` in the next message box (the default answer for boxes the handler
    // leaves open is Cancel-like: the box's escape button).
    static void Click(QMessageBox *box, QMessageBox::StandardButton button) { box->button(button)->click(); }

private:
    void Tick()
    {
        QWidget *top = QApplication::activeModalWidget();
        if (!top || top == m_last)
            return;
        m_last = top;
        if (auto *box = qobject_cast<QMessageBox *>(top))
            Boxes.append({box->windowTitle(), box->text()});
        // Act after this tick returns, so that a window the handler opens gets its own ticks.
        QPointer<QWidget> target(top);
        QTimer::singleShot(0, this, [this, target] {
            if (target)
                m_handler(target);
        });
    }

    std::function<void(QWidget *)> m_handler;
    QTimer m_timer;
    QPointer<QWidget> m_last;
};
