#pragma once
// Answers the windows a wizard test meets: the next visible window of a type is handed to a
// function as soon as it shows (modal dialogs run their own event loop meanwhile).

#include <QApplication>
#include <QDir>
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

// With BH_SCREENSHOT_DIR set (a run under Xvfb for looking at the windows), saves the window as
// NAME.png there.
inline void Shot(QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("BH_SCREENSHOT_DIR");
    if (dir.isEmpty() || !window)
        return;
    QApplication::processEvents();
    window->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}
