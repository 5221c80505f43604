/*
 * Connects the engine to the Qt event loop: messages arrive at Sink, are posted to the queue's
 * thread, and there Deliver runs the handler and frees the payload. WaitJob keeps that loop
 * turning while a job runs.
 */
#include "recovery/UndelLib.h"

#include "recovery/RecoveryRegistry.h"

#include <QCoreApplication>
#include <QPointer>

#include <string>

namespace undellib {

TScanParams &ScanParams()
{
    static TScanParams params{};
    return params;
}

void Initialize()
{
    const std::wstring key = recovery::EngineRootKey().toStdWString();
    Library_Initialize(key.c_str());
}

QString LastError()
{
    const char *text = GetLastErrorString();
    return text ? QString::fromUtf8(text) : QString();
}

// The message decides which argument holds the buffer. A new message with a payload needs a case
// here, or its buffer leaks.
void FreePayload(uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    switch (message) {
    case WM_ENGINE_LOG: EngineFree(reinterpret_cast<void *>(wparam)); break;
    case WM_ENGINE_READ_ERROR:
    case WM_ENGINE_FILE_FOUND: EngineFree(reinterpret_cast<void *>(lparam)); break;
    default: break;
    }
}

TEventQueue::~TEventQueue()
{
    // Events still queued for this object are dropped with it; the engine must not call the sink
    // with a dangling context afterwards.
    TScanParams &p = ScanParams();
    // Detaches only itself, so destroying an old queue leaves a newer one connected.
    if (p.SinkContext == this) {
        p.Sink = nullptr;
        p.SinkContext = nullptr;
    }
}

void TEventQueue::Sink(void *context, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    auto *queue = static_cast<TEventQueue *>(context);
    if (!queue) {
        FreePayload(message, wparam, lparam);
        return;
    }
    // Queued even when called on the queue's own thread, which keeps the events in order.
    const bool posted = QMetaObject::invokeMethod(
        queue, [queue, message, wparam, lparam] { queue->Deliver(message, wparam, lparam); },
        Qt::QueuedConnection);
    if (!posted)
        FreePayload(message, wparam, lparam);
}

void TEventQueue::Deliver(uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    // The payload is freed right after the handler returns, so the handler must copy what it wants
    // to keep.
    if (m_handler)
        m_handler(message, wparam, lparam);
    FreePayload(message, wparam, lparam);
}

bool WaitJob(HENGINEJOB job)
{
    if (!job)
        return false;
    int32_t r = 0;
    // Zero means the job is still running; of the other results only 1 counts as success.
    do {
        r = JobWait(job, 10);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    } while (r == 0);
    // Every event of the job was queued before the wait reported completion.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    JobClose(job);
    return r == 1;
}

} // namespace undellib
