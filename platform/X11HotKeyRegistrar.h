#pragma once
// System-wide hot keys on an X11 display: passive key grabs on the root window, on an XCB
// connection of the registrar's own, so that a program without windows has them too. Every
// combination is grabbed four times, with and without Caps Lock and Num Lock, so that those
// locks do not hide a press.

#include "platform/HotKeyRegistrar.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <cstdint>

class QSocketNotifier;
struct xcb_connection_t;
struct _XCBKeySymbols;

namespace platform {

class X11HotKeyRegistrar : public QObject, public HotKeyRegistrar
{
    Q_OBJECT
public:
    explicit X11HotKeyRegistrar(QObject *parent = nullptr);
    ~X11HotKeyRegistrar() override;

    // Whether the display was reached; otherwise unavailableReason() tells why (no display,
    // a Wayland session, a display that refused the connection).
    bool isAvailable() const { return m_conn != nullptr; }
    QString unavailableReason() const { return m_reason; }

    bool registerHotKey(int id, uint32_t virtualKey, uint32_t modifiers) override;
    void unregisterHotKey(int id) override;

    // The X key symbol for a Windows virtual-key code, 0 when there is none.
    static uint32_t keysymForVirtualKey(uint32_t virtualKey);

private:
    struct Grab
    {
        uint8_t keycode = 0;
        uint16_t mods = 0;
    };
    void readEvents();
    void ungrab(const Grab &g);
    uint16_t lockMask() const;

    xcb_connection_t *m_conn = nullptr;
    _XCBKeySymbols *m_syms = nullptr;
    uint32_t m_root = 0;
    uint16_t m_numLock = 0;
    QSocketNotifier *m_notifier = nullptr;
    QHash<int, Grab> m_grabs;
    QString m_reason;
};

} // namespace platform
