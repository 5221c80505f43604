#pragma once
// Blocking calls from a worker into the GUI thread's event loop: the worker waits until the
// function has run there. Called on the GUI thread itself, the function runs at once.
// The GUI thread must never wait for a worker that may be inside such a call.

#include <functional>

void RunOnMainThread(const std::function<void()> &f);
