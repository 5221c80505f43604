#pragma once
// TBeforeAfterRun: what a run does around its work: dials the task's connection and runs its
// program before, and runs its program after. None of it stops the run.

#include <QString>

class TTaskThread;

class TBeforeAfterRun
{
public:
    explicit TBeforeAfterRun(TTaskThread &worker)
        : m_worker(worker)
    {
    }

    void Before();
    // Hanging up is not done: the connection stays up.
    void After() { RunProgram(false); }
    // The dial-up entry was already connected when the run began.
    bool DialWasConnected() const { return m_dialWasConnected; }

private:
    void DialUp();
    void RunProgram(bool before);

    TTaskThread &m_worker;
    bool m_dialWasConnected = false;
};
