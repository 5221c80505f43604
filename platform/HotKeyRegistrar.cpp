/*
 * Keeps one process-wide registrar that others install, with a fallback that refuses every key,
 * and passes presses to the handler set on it.
 */
#include "platform/HotKeyRegistrar.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<HotKeyRegistrar *> g_installed{nullptr};
} // namespace

HotKeyRegistrar::~HotKeyRegistrar()
{
    // A copy of this is needed because a failed exchange overwrites it. If another registrar has
    // since been installed, that one stays in place.
    HotKeyRegistrar *self = this;
    g_installed.compare_exchange_strong(self, nullptr);
}

void HotKeyRegistrar::setActivationHandler(std::function<void(int id)> handler)
{
    m_handler = std::move(handler);
}

void HotKeyRegistrar::activated(int id)
{
    if (m_handler)
        m_handler(id);
}

HotKeyRegistrar &HotKeyRegistrar::instance()
{
    static NoDisplayHotKeyRegistrar fallback;
    HotKeyRegistrar *r = g_installed.load();
    return r ? *r : fallback;
}

void HotKeyRegistrar::setInstance(HotKeyRegistrar *registrar) { g_installed.store(registrar); }

void HotKeyRegistrar::splitShortcut(uint16_t shortcut, uint32_t *virtualKey, uint32_t *modifiers)
{
    // Example: 0x6041 gives key 0x41 and Shift | Control, which is 0x3. Either output pointer may
    // be null.
    uint32_t mods = 0;
    if (shortcut & 0x2000)
        mods |= Shift;
    if (shortcut & 0x4000)
        mods |= Control;
    if (shortcut & 0x8000)
        mods |= Alt;
    if (virtualKey)
        *virtualKey = shortcut & 0xFF;
    if (modifiers)
        *modifiers = mods;
}

bool NoDisplayHotKeyRegistrar::registerHotKey(int, uint32_t, uint32_t) { return false; }

void NoDisplayHotKeyRegistrar::unregisterHotKey(int) {}

} // namespace platform
