#pragma once
// XCB and its key-symbol helper, loaded when a hot-key registrar first meets a display instead
// of being linked: brackenholdctl never grabs keys, and a headless program without a display
// should not load the X11 client libraries at every start. The libraries are opened once per
// process (thread-safe); the XCB headers still give the types and constants, the functions are
// called through the pointers here.

#include <QString>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace platform {

class XcbLibrary
{
public:
    // The files opened, found by the dynamic loader's usual search.
    static constexpr const char *FileName = "libxcb.so.1";
    static constexpr const char *KeySymsFileName = "libxcb-keysyms.so.1";

    // The libraries of this process, loaded on the first call.
    static const XcbLibrary &instance();

    // False when a library could not be opened or lacks a function; error() then says why,
    // naming the file.
    bool loaded() const { return m_loaded; }
    QString error() const { return m_error; }

    decltype(&xcb_connect) connect = nullptr;
    decltype(&xcb_connection_has_error) connectionHasError = nullptr;
    decltype(&xcb_disconnect) disconnect = nullptr;
    decltype(&xcb_flush) flush = nullptr;
    decltype(&xcb_get_file_descriptor) getFileDescriptor = nullptr;
    decltype(&xcb_get_setup) getSetup = nullptr;
    decltype(&xcb_setup_roots_iterator) setupRootsIterator = nullptr;
    decltype(&xcb_screen_next) screenNext = nullptr;
    decltype(&xcb_get_input_focus) getInputFocus = nullptr;
    decltype(&xcb_get_input_focus_reply) getInputFocusReply = nullptr;
    decltype(&xcb_get_modifier_mapping) getModifierMapping = nullptr;
    decltype(&xcb_get_modifier_mapping_reply) getModifierMappingReply = nullptr;
    decltype(&xcb_get_modifier_mapping_keycodes) getModifierMappingKeycodes = nullptr;
    decltype(&xcb_grab_key_checked) grabKeyChecked = nullptr;
    decltype(&xcb_ungrab_key) ungrabKey = nullptr;
    decltype(&xcb_request_check) requestCheck = nullptr;
    decltype(&xcb_poll_for_event) pollForEvent = nullptr;
    decltype(&xcb_key_symbols_alloc) keySymbolsAlloc = nullptr;
    decltype(&xcb_key_symbols_free) keySymbolsFree = nullptr;
    decltype(&xcb_key_symbols_get_keycode) keySymbolsGetKeycode = nullptr;

    XcbLibrary(const XcbLibrary &) = delete;
    XcbLibrary &operator=(const XcbLibrary &) = delete;

private:
    XcbLibrary();
    bool open();
    void *openFile(const char *fileName);
    bool resolveCore(void *handle);
    bool resolveKeySyms(void *handle);

    bool m_loaded = false;
    QString m_error;
};

} // namespace platform
