#pragma once
// Answers the windows a wizard test meets: the next visible window of a type is handed to a
// function as soon as it shows (modal dialogs run their own event loop meanwhile).

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// The returned timer is gone once the window was answered; delete it when the window never came.
template <class T>
QPointer<QTimer> WhenShown(std::function<void(T *)> answer)
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<T *>(w); d && d->isVisible()) {
                timer->stop();
                timer->deleteLater();
                answer(d);
                return;
            }
        }
    });
    timer->start();
    return timer;
}

// Whether the window was answered; a watch still waiting is ended.
inline bool Answered(QPointer<QTimer> &watch)
{
    const bool answered = !watch || !watch->isActive();
    delete watch.data();
    return answered;
}
