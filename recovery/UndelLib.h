#pragma once
// The front end's binding to the recovery engine: the parameter block the engine keeps, the
// event sink that carries the engine's messages onto the GUI thread, and waiting on jobs.

#include "recovery/engine/undelete.h"

#include <QObject>
#include <QString>

#include <functional>

namespace undellib {

// The one parameter block of the run; the engine keeps its address from DriveInitialize on.
TScanParams &ScanParams();

// Library_Initialize with the product's settings branch.
void Initialize();

// The engine's last failure text.
QString LastError();

// Receives engine events on any thread and hands them to `handler` on the thread this object
// lives in, in order. Pointer payloads are freed after the handler ran (also when no handler
// is set or the object is gone).
class TEventQueue : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(uint32_t message, uintptr_t wparam, intptr_t lparam)>;

    explicit TEventQueue(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
    ~TEventQueue() override;

    void SetHandler(Handler handler) { m_handler = std::move(handler); }

    // The sink given to the engine; `context` is the queue.
    static void Sink(void *context, uint32_t message, uintptr_t wparam, intptr_t lparam);

private:
    void Deliver(uint32_t message, uintptr_t wparam, intptr_t lparam);
    Handler m_handler;
};

// Frees the buffer that comes with an event, when the message carries one.
void FreePayload(uint32_t message, uintptr_t wparam, intptr_t lparam);

// Waits for a job in 10 ms slices while the event loop runs, handles the events that are still
// queued, and closes it. A null job returns false at once.
bool WaitJob(HENGINEJOB job);

} // namespace undellib
