#include "platform/XcbLibrary.h"

#include <dlfcn.h>

namespace platform {
namespace {

template <typename Function>
bool resolve(void *handle, const char *fileName, const char *name, Function &function, QString &error)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function)
        error = QStringLiteral("%1 lacks the function %2").arg(QLatin1String(fileName), QLatin1String(name));
    return function != nullptr;
}

} // namespace

const XcbLibrary &XcbLibrary::instance()
{
    // Built once, by the first caller; others wait for it.
    static const XcbLibrary library;
    return library;
}

XcbLibrary::XcbLibrary() { m_loaded = open(); }

bool XcbLibrary::open()
{
    // Never closed: connections made through them may live as long as the process.
    void *core = openFile(FileName);
    if (!core || !resolveCore(core))
        return false;
    void *keySyms = openFile(KeySymsFileName);
    return keySyms && resolveKeySyms(keySyms);
}

void *XcbLibrary::openFile(const char *fileName)
{
    void *handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *why = dlerror();
        m_error = QStringLiteral("%1 cannot be loaded: %2")
                      .arg(QLatin1String(fileName),
                           why ? QString::fromLocal8Bit(why) : QStringLiteral("unknown error"));
    }
    return handle;
}

bool XcbLibrary::resolveCore(void *h)
{
    const char *f = FileName;
    QString &e = m_error;
    return resolve(h, f, "xcb_connect", connect, e)
           && resolve(h, f, "xcb_connection_has_error", connectionHasError, e)
           && resolve(h, f, "xcb_disconnect", disconnect, e) && resolve(h, f, "xcb_flush", flush, e)
           && resolve(h, f, "xcb_get_file_descriptor", getFileDescriptor, e)
           && resolve(h, f, "xcb_get_setup", getSetup, e)
           && resolve(h, f, "xcb_setup_roots_iterator", setupRootsIterator, e)
           && resolve(h, f, "xcb_screen_next", screenNext, e)
           && resolve(h, f, "xcb_get_input_focus", getInputFocus, e)
           && resolve(h, f, "xcb_get_input_focus_reply", getInputFocusReply, e)
           && resolve(h, f, "xcb_get_modifier_mapping", getModifierMapping, e)
           && resolve(h, f, "xcb_get_modifier_mapping_reply", getModifierMappingReply, e)
           && resolve(h, f, "xcb_get_modifier_mapping_keycodes", getModifierMappingKeycodes, e)
           && resolve(h, f, "xcb_grab_key_checked", grabKeyChecked, e)
           && resolve(h, f, "xcb_ungrab_key", ungrabKey, e)
           && resolve(h, f, "xcb_request_check", requestCheck, e)
           && resolve(h, f, "xcb_poll_for_event", pollForEvent, e);
}

bool XcbLibrary::resolveKeySyms(void *h)
{
    const char *f = KeySymsFileName;
    QString &e = m_error;
    return resolve(h, f, "xcb_key_symbols_alloc", keySymbolsAlloc, e)
           && resolve(h, f, "xcb_key_symbols_free", keySymbolsFree, e)
           && resolve(h, f, "xcb_key_symbols_get_keycode", keySymbolsGetKeycode, e);
}

} // namespace platform
