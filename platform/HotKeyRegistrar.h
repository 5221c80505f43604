#pragma once
// System-wide hot keys. A registrar binds a key combination to a numeric identifier for the
// program's main window and reports presses by that identifier. The window code installs the
// display's registrar (X11 key grabs); until then, and without a display, the default one
// refuses every registration.

#include <cstdint>
#include <functional>

namespace platform {

class HotKeyRegistrar
{
public:
    enum Modifier : uint32_t {
        Shift = 0x1,
        Control = 0x2,
        Alt = 0x4,
    };

    virtual ~HotKeyRegistrar();

    // Binds `virtualKey` (a Windows virtual-key code, 0x41 = "A") with `modifiers` to `id`.
    // False when the combination cannot be had: no display, an unknown key, or the
    // combination is already taken by another program or by another identifier of this one.
    virtual bool registerHotKey(int id, uint32_t virtualKey, uint32_t modifiers) = 0;
    // Releases `id`; nothing happens when it is not registered.
    virtual void unregisterHotKey(int id) = 0;

    // Called with the identifier of a pressed hot key, on the thread that owns the registrar.
    void setActivationHandler(std::function<void(int id)> handler);

    // The registrar of this process: the one installed last, else the display-less default.
    static HotKeyRegistrar &instance();
    // Installs `registrar` (not owned; null restores the default).
    static void setInstance(HotKeyRegistrar *registrar);

    // Splits a 16-bit shortcut word (virtual key in the low byte, Shift 0x2000, Ctrl 0x4000,
    // Alt 0x8000) into a virtual key and Modifier bits.
    static void splitShortcut(uint16_t shortcut, uint32_t *virtualKey, uint32_t *modifiers);

protected:
    void activated(int id);

private:
    std::function<void(int id)> m_handler;
};

// The registrar of a process without a display: every registration fails.
class NoDisplayHotKeyRegistrar : public HotKeyRegistrar
{
public:
    bool registerHotKey(int id, uint32_t virtualKey, uint32_t modifiers) override;
    void unregisterHotKey(int id) override;
};

} // namespace platform
