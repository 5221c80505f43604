/*
 * Opens the two XCB shared libraries at run time and fills the function pointers through which
 * hot-key code calls them. The first call of instance() runs the constructor, and open() then
 * loads the core library, looks up its functions and does the same for the key-symbol helper. The
 * first failure ends the sequence. Callers must check loaded() before using a pointer, since after
 * a failure some are set and later ones are still null.
 */
#include "platform/XcbLibrary.h"

#include "platform/LateLibrary.h"

namespace platform {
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
    // The helper is tried only once the core is complete, so error() speaks of the core library
    // when both are absent.
    void *keySyms = openFile(KeySymsFileName);
    return keySyms && resolveKeySyms(keySyms);
}

void *XcbLibrary::openFile(const char *fileName) { return LateLibrary::open(fileName, m_error); }

bool XcbLibrary::resolveCore(void *h)
{
    const char *f = FileName;
    QString &e = m_error;
    // Functions are looked up by text, so each string must name the function whose type its
    // pointer was declared with; the compiler cannot notice a swapped pair. The && chain stops at
    // the first failed lookup, which leaves the pointers after it null.
    return LateLibrary::resolve(h, f, "xcb_connect", connect, e)
           && LateLibrary::resolve(h, f, "xcb_connection_has_error", connectionHasError, e)
           && LateLibrary::resolve(h, f, "xcb_disconnect", disconnect, e)
           && LateLibrary::resolve(h, f, "xcb_flush", flush, e)
           && LateLibrary::resolve(h, f, "xcb_get_file_descriptor", getFileDescriptor, e)
           && LateLibrary::resolve(h, f, "xcb_get_setup", getSetup, e)
           && LateLibrary::resolve(h, f, "xcb_setup_roots_iterator", setupRootsIterator, e)
           && LateLibrary::resolve(h, f, "xcb_screen_next", screenNext, e)
           && LateLibrary::resolve(h, f, "xcb_get_input_focus", getInputFocus, e)
           && LateLibrary::resolve(h, f, "xcb_get_input_focus_reply", getInputFocusReply, e)
           && LateLibrary::resolve(h, f, "xcb_get_modifier_mapping", getModifierMapping, e)
           && LateLibrary::resolve(h, f, "xcb_get_modifier_mapping_reply", getModifierMappingReply, e)
           && LateLibrary::resolve(h, f, "xcb_get_modifier_mapping_keycodes", getModifierMappingKeycodes, e)
           && LateLibrary::resolve(h, f, "xcb_grab_key_checked", grabKeyChecked, e)
           && LateLibrary::resolve(h, f, "xcb_ungrab_key", ungrabKey, e)
           && LateLibrary::resolve(h, f, "xcb_request_check", requestCheck, e)
           && LateLibrary::resolve(h, f, "xcb_poll_for_event", pollForEvent, e);
}

bool XcbLibrary::resolveKeySyms(void *h)
{
    const char *f = KeySymsFileName;
    QString &e = m_error;
    return LateLibrary::resolve(h, f, "xcb_key_symbols_alloc", keySymbolsAlloc, e)
           && LateLibrary::resolve(h, f, "xcb_key_symbols_free", keySymbolsFree, e)
           && LateLibrary::resolve(h, f, "xcb_key_symbols_get_keycode", keySymbolsGetKeycode, e);
}

} // namespace platform
