#pragma once
// The one progress line brackenholdctl run keeps at the bottom of a terminal: files and bytes
// copied, the rate, the time taken and what the run is doing now, redrawn in place on standard
// error with the log lines scrolling above it. Nothing is drawn when standard error is not a
// terminal.

#include <QElapsedTimer>
#include <QString>

#include <cstdint>

class TTaskThread;

class TCtlProgressLine
{
public:
    TCtlProgressLine();
    bool Enabled() const { return m_enabled; }

    // A run begins: counts start again.
    void Begin();
    // Wipes the line before a log line is printed, and draws it again after.
    void Clear();
    void Draw(const TTaskThread *worker);
    void CountFile() { ++m_files; }

private:
    QString Text(const TTaskThread *worker);

    bool m_enabled = false;
    bool m_shown = false;
    int m_files = 0;
    uint64_t m_bytesBefore = 0; // of the items finished before the current one
    uint64_t m_lastDone = 0;
    QString m_lastCaption;
    QElapsedTimer m_clock;
};
