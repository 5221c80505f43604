#pragma once
// Shared libraries opened on first use instead of being linked, so that a start which never
// needs them does not load them and everything they bring. The wrappers built on this (libcurl,
// PAM, XCB, OpenSSL) resolve each function they call once and keep the pointers.

#include <QString>

namespace platform {

class LateLibrary
{
public:
    // dlopen(fileName, RTLD_NOW | RTLD_LOCAL | extraFlags), found by the dynamic loader's usual
    // search. On failure null, with `error` saying "<file> cannot be loaded: <the loader's reason>".
    static void *open(const char *fileName, QString &error, int extraFlags = 0);

    // The function `name` of the library open as `handle`; false, with `error` saying
    // "<file> lacks the function <name>", when it has none.
    template <typename Function>
    static bool resolve(void *handle, const char *fileName, const char *name, Function &function,
                        QString &error)
    {
        function = reinterpret_cast<Function>(symbol(handle, fileName, name, error));
        return function != nullptr;
    }

private:
    static void *symbol(void *handle, const char *fileName, const char *name, QString &error);
};

} // namespace platform
