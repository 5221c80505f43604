/*
 * Runs the function directly without an application object or on its thread, where a blocking
 * queued call would deadlock.
 */
#include "backup/execution/MainThreadInvoker.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

void RunOnMainThread(const std::function<void()> &f)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        f();
        return;
    }
    QMetaObject::invokeMethod(
        app, [&f] { f(); }, Qt::BlockingQueuedConnection);
}
