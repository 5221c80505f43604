/*
 * Grabs key combinations on the X11 root window so that they reach this program whichever window
 * has the focus. The constructor connects, finds the Num Lock modifier and watches the
 * connection's socket; registerHotKey() turns a Windows key code into a key symbol, then a
 * keycode, and records the grab in m_grabs. readEvents() matches key presses against that table
 * and reports the identifier. Without a connection, m_reason says why and registration fails.
 */
#include "platform/X11HotKeyRegistrar.h"

#include "platform/XcbLibrary.h"

#include <QSocketNotifier>

#include <cstdlib>

namespace platform {
namespace {

constexpr uint32_t XK_Num_Lock = 0xff7f;

// Loaded by the constructor before any connection exists; every other call has a connection.
const XcbLibrary &xcb() { return XcbLibrary::instance(); }

// Windows virtual-key codes without a regular pattern, and their key symbols.
struct KeyPair
{
    uint32_t vk;
    uint32_t keysym;
};
constexpr KeyPair kSpecialKeys[] = {
    {0x08, 0xff08}, {0x09, 0xff09}, {0x0D, 0xff0d}, {0x13, 0xff13}, {0x1B, 0xff1b}, {0x20, 0x0020},
    {0x21, 0xff55}, {0x22, 0xff56}, {0x23, 0xff57}, {0x24, 0xff50}, {0x25, 0xff51}, {0x26, 0xff52},
    {0x27, 0xff53}, {0x28, 0xff54}, {0x2C, 0xff61}, {0x2D, 0xff63}, {0x2E, 0xffff}, {0x6A, 0xffaa},
    {0x6B, 0xffab}, {0x6D, 0xffad}, {0x6E, 0xffae}, {0x6F, 0xffaf}, {0x91, 0xff14}, {0xBA, 0x003b},
    {0xBB, 0x003d}, {0xBC, 0x002c}, {0xBD, 0x002d}, {0xBE, 0x002e}, {0xBF, 0x002f}, {0xC0, 0x0060},
    {0xDB, 0x005b}, {0xDC, 0x005c}, {0xDD, 0x005d}, {0xDE, 0x0027},
};

uint16_t xModifiers(uint32_t modifiers)
{
    uint16_t m = 0;
    if (modifiers & HotKeyRegistrar::Shift)
        m |= XCB_MOD_MASK_SHIFT;
    if (modifiers & HotKeyRegistrar::Control)
        m |= XCB_MOD_MASK_CONTROL;
    if (modifiers & HotKeyRegistrar::Alt)
        m |= XCB_MOD_MASK_1;
    return m;
}

} // namespace

// Returns 0 for a key without a counterpart, which registerHotKey() takes as failure. Regular
// ranges are shifted by their offset: 0x41 gives 0x61, and 0x74 (F5) gives 0xffbe + 4 = 0xffc2.
uint32_t X11HotKeyRegistrar::keysymForVirtualKey(uint32_t vk)
{
    if (vk >= 0x41 && vk <= 0x5A)
        return 0x61 + (vk - 0x41); // letters as their lower-case symbols
    if (vk >= 0x30 && vk <= 0x39)
        return vk;
    if (vk >= 0x60 && vk <= 0x69)
        return 0xffb0 + (vk - 0x60); // keypad digits
    if (vk >= 0x70 && vk <= 0x87)
        return 0xffbe + (vk - 0x70); // F1..F24
    for (const KeyPair &k : kSpecialKeys)
        if (k.vk == vk)
            return k.keysym;
    return 0;
}

X11HotKeyRegistrar::X11HotKeyRegistrar(QObject *parent)
    : QObject(parent)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty()) {
        m_reason = qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                       ? QStringLiteral("no X11 display (DISPLAY is not set)")
                       : QStringLiteral("a Wayland session without an X11 display: Wayland gives programs no "
                                        "system-wide hot keys");
        return;
    }
    if (!xcb().loaded()) {
        m_reason = xcb().error();
        return;
    }
    int screenNumber = 0;
    xcb_connection_t *c = xcb().connect(display.constData(), &screenNumber);
    // xcb hands back a connection object even on failure, so the error has to be asked for and the
    // object still released.
    if (xcb().connectionHasError(c)) {
        xcb().disconnect(c);
        m_reason =
            QStringLiteral("cannot connect to the X11 display %1").arg(QString::fromLocal8Bit(display));
        return;
    }
    // DISPLAY may name a screen: ":0.1" gives screenNumber 1, and one step leads to the root
    // window of the second screen.
    xcb_screen_iterator_t it = xcb().setupRootsIterator(xcb().getSetup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb().screenNext(&it);
    m_root = it.data->root;
    m_conn = c;
    m_syms = xcb().keySymbolsAlloc(c);

    // Which modifier bit Num Lock sets on this display.
    if (xcb_keycode_t *codes = xcb().keySymbolsGetKeycode(m_syms, XK_Num_Lock)) {
        xcb_get_modifier_mapping_reply_t *map =
            xcb().getModifierMappingReply(c, xcb().getModifierMapping(c), nullptr);
        if (map) {
            // The map has 8 rows, one per modifier, with `per` keycodes each. With 4 per row, a
            // match at index 16 is modifier 4, so m_numLock becomes 1 << 4 = 0x10.
            const xcb_keycode_t *mods = xcb().getModifierMappingKeycodes(map);
            const int per = map->keycodes_per_modifier;
            for (int mod = 0; mod < 8; ++mod)
                for (int k = 0; k < per; ++k)
                    for (xcb_keycode_t *code = codes; *code != XCB_NO_SYMBOL; ++code)
                        if (mods[mod * per + k] == *code)
                            m_numLock = uint16_t(1u << mod);
            std::free(map);
        }
        std::free(codes);
    }
    m_notifier = new QSocketNotifier(xcb().getFileDescriptor(c), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11HotKeyRegistrar::readEvents);
}

X11HotKeyRegistrar::~X11HotKeyRegistrar()
{
    // The notifier goes first, since disconnecting closes the descriptor it watches.
    delete m_notifier;
    if (m_conn) {
        for (const Grab &g : std::as_const(m_grabs))
            ungrab(g);
        xcb().flush(m_conn);
        xcb().keySymbolsFree(m_syms);
        xcb().disconnect(m_conn);
    }
}

// The lock states to be ignored in a match: Caps Lock (0x02) and Num Lock, together 0x12 when Num
// Lock is 0x10.
uint16_t X11HotKeyRegistrar::lockMask() const { return uint16_t(XCB_MOD_MASK_LOCK | m_numLock); }

bool X11HotKeyRegistrar::registerHotKey(int id, uint32_t virtualKey, uint32_t modifiers)
{
    if (!m_conn)
        return false;
    const uint32_t keysym = keysymForVirtualKey(virtualKey);
    if (!keysym)
        return false;
    xcb_keycode_t *codes = xcb().keySymbolsGetKeycode(m_syms, keysym);
    if (!codes)
        return false;
    const Grab g{codes[0], xModifiers(modifiers)};
    std::free(codes);
    if (g.keycode == XCB_NO_SYMBOL)
        return false;
    // Releasing the old grab first lets an identifier take the same combination again without
    // meeting itself in the check below. If the new registration then fails, the identifier has no
    // hot key.
    unregisterHotKey(id);
    for (const Grab &other : std::as_const(m_grabs))
        if (other.keycode == g.keycode && other.mods == g.mods)
            return false; // this program has it already, under another identifier
    // X11 matches modifiers exactly, so a grab of Ctrl+K alone would not fire with Num Lock on.
    // One grab for each lock state covers that.
    const uint16_t variants[] = {0, XCB_MOD_MASK_LOCK, m_numLock, lockMask()};
    bool ok = true;
    for (uint16_t v : variants) {
        // The asynchronous modes keep keyboard and pointer events flowing while the grab is
        // active.
        xcb_void_cookie_t cookie = xcb().grabKeyChecked(m_conn, 1, m_root, uint16_t(g.mods | v), g.keycode,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t *err = xcb().requestCheck(m_conn, cookie)) {
            ok = false; // BadAccess: another client holds the combination
            std::free(err);
        }
    }
    if (!ok) {
        // Some variants may have succeeded, so all are released; this cannot touch grabs of other
        // clients.
        ungrab(g);
        xcb().flush(m_conn);
        return false;
    }
    m_grabs.insert(id, g);
    readEvents(); // events that arrived while waiting for the replies
    return true;
}

void X11HotKeyRegistrar::ungrab(const Grab &g)
{
    const uint16_t variants[] = {0, XCB_MOD_MASK_LOCK, m_numLock, lockMask()};
    for (uint16_t v : variants)
        xcb().ungrabKey(m_conn, g.keycode, m_root, uint16_t(g.mods | v));
}

void X11HotKeyRegistrar::unregisterHotKey(int id)
{
    const auto it = m_grabs.find(id);
    if (it == m_grabs.end() || !m_conn)
        return;
    ungrab(*it);
    m_grabs.erase(it);
    // A round trip: the release is done before anyone (this program's next registration, or
    // another program) tries the combination.
    std::free(xcb().getInputFocusReply(m_conn, xcb().getInputFocus(m_conn), nullptr));
}

// Empties the whole queue: xcb may already have read events from the socket while waiting for a
// reply, and the notifier would not fire for those.
void X11HotKeyRegistrar::readEvents()
{
    if (!m_conn)
        return;
    while (xcb_generic_event_t *ev = xcb().pollForEvent(m_conn)) {
        // The top bit only marks events sent by another client and is masked off.
        if ((ev->response_type & 0x7f) == XCB_KEY_PRESS) {
            const auto *press = reinterpret_cast<xcb_key_press_event_t *>(ev);
            // Leaves just the modifiers a grab can ask for: Ctrl with Num Lock arrives as 0x14 and
            // becomes 0x04. Mouse button bits drop out as well.
            const uint16_t mods = press->state & uint16_t(~lockMask())
                                  & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
            int found = -1;
            for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it)
                if (it->keycode == press->detail && it->mods == mods)
                    found = it.key();
            // The event is freed and the search finished before activated() runs, so its receivers
            // may register or unregister hot keys.
            std::free(ev);
            if (found >= 0)
                activated(found);
            continue;
        }
        std::free(ev);
    }
    if (xcb().connectionHasError(m_conn)) {
        // The display went away: no more hot keys, and no busy loop on a dead socket.
        m_notifier->setEnabled(false);
    }
}

} // namespace platform
