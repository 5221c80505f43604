#pragma once
// Sends a test e-mail on a worker thread, so that a window stays responsive while the server
// is contacted (which may take up to the mail time-outs). The worker owns copies of what it
// needs; when the window is gone before it ends, its result is dropped.

#include "backup/alerts/TestMail.h"

#include <QObject>

#include <functional>

class TMailTestRunner : public QObject
{
    Q_OBJECT
public:
    explicit TMailTestRunner(QObject *parent = nullptr);

    bool Busy() const { return m_busy; }
    // Runs `send` on a new thread; `finished` follows on this object's thread. Ignored while
    // a test is under way.
    void Start(std::function<TTestMailResult()> send);
    // The result in plain words: what happened, and why when it failed.
    static QString Describe(const TTestMailResult &result);

signals:
    void finished(const TTestMailResult &result);

private:
    bool m_busy = false;
};
