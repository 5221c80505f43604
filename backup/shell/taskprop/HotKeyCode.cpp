/*
 * Converts between Qt key combinations and the 16-bit shortcut word, and probes whether such a
 * word can be registered. FromKeys and ToKeys share the bit constants and the Named table, so an
 * entry added there works in both directions. ValidityText puts the answer of CanRegister into
 * words for the user.
 */
#include "backup/shell/taskprop/HotKeyCode.h"

#include "backup/tasks/MainData.h"
#include "common/Language.h"
#include "platform/HotKeyRegistrar.h"

namespace {

constexpr uint16_t ShiftBit = 0x2000, CtrlBit = 0x4000, AltBit = 0x8000;

struct KeyPair
{
    Qt::Key key;
    uint8_t vk;
};

// Keys whose Qt value and virtual-key code differ and follow no common offset. Both columns must
// stay free of duplicates, or a word would not convert back to the key it came from.
constexpr KeyPair Named[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09},   {Qt::Key_Return, 0x0D}, {Qt::Key_Pause, 0x13},
    {Qt::Key_Escape, 0x1B},    {Qt::Key_Space, 0x20}, {Qt::Key_PageUp, 0x21}, {Qt::Key_PageDown, 0x22},
    {Qt::Key_End, 0x23},       {Qt::Key_Home, 0x24},  {Qt::Key_Left, 0x25},   {Qt::Key_Up, 0x26},
    {Qt::Key_Right, 0x27},     {Qt::Key_Down, 0x28},  {Qt::Key_Print, 0x2C},  {Qt::Key_Insert, 0x2D},
    {Qt::Key_Delete, 0x2E},
};

} // namespace

// Letters and digits have the same value in both systems, and function keys are a run from 0x70.
// Ctrl+Shift+F5 gives 0x70 + 4 = 0x74, then 0x6074 with both bits. Modifiers other than Shift,
// Ctrl and Alt are dropped.
uint16_t THotKeyCode::FromKeys(QKeyCombination keys)
{
    const int k = keys.key();
    uint8_t vk = 0;
    if ((k >= Qt::Key_A && k <= Qt::Key_Z) || (k >= Qt::Key_0 && k <= Qt::Key_9))
        vk = uint8_t(k);
    else if (k >= Qt::Key_F1 && k <= Qt::Key_F24)
        vk = uint8_t(0x70 + (k - Qt::Key_F1));
    else
        for (const KeyPair &p : Named)
            if (p.key == k)
                vk = p.vk;
    if (vk == 0)
        return 0;
    uint16_t code = vk;
    const Qt::KeyboardModifiers m = keys.keyboardModifiers();
    if (m & Qt::ShiftModifier)
        code |= ShiftBit;
    if (m & Qt::ControlModifier)
        code |= CtrlBit;
    if (m & Qt::AltModifier)
        code |= AltBit;
    return code;
}

// The inverse of FromKeys: 0x6074 has the low byte 0x74, which is F1 + 4, so F5 with Ctrl and
// Shift. A word with modifier bits but no known key, such as 0x2000, gives the empty combination
// too.
QKeyCombination THotKeyCode::ToKeys(uint16_t code)
{
    const uint8_t vk = uint8_t(code & 0xFF);
    Qt::Key key = Qt::Key_unknown;
    if ((vk >= 0x30 && vk <= 0x39) || (vk >= 0x41 && vk <= 0x5A))
        key = Qt::Key(vk);
    else if (vk >= 0x70 && vk <= 0x87)
        key = Qt::Key(Qt::Key_F1 + (vk - 0x70));
    else
        for (const KeyPair &p : Named)
            if (p.vk == vk)
                key = p.key;
    if (key == Qt::Key_unknown)
        return QKeyCombination();
    Qt::KeyboardModifiers m;
    if (code & ShiftBit)
        m |= Qt::ShiftModifier;
    if (code & CtrlBit)
        m |= Qt::ControlModifier;
    if (code & AltBit)
        m |= Qt::AltModifier;
    return QKeyCombination(m, key);
}

bool THotKeyCode::CanRegister(uint16_t code)
{
    if (code == 0)
        return false;
    uint32_t key = 0, mods = 0;
    platform::HotKeyRegistrar::splitShortcut(code, &key, &mods);
    platform::HotKeyRegistrar &registrar = platform::HotKeyRegistrar::instance();
    if (!registrar.registerHotKey(TMainData::HotKeyTestId, key, mods))
        return false;
    // The probe must let go at once, or the test identifier would keep the shortcut occupied. The
    // answer therefore holds only for this moment.
    registrar.unregisterHotKey(TMainData::HotKeyTestId);
    return true;
}

QString THotKeyCode::ValidityText(uint16_t code)
{
    if (code == 0)
        return QString();
    return CanRegister(code)
               ? LangStr(QStringLiteral("Hot key valid!"), QStringLiteral("strTaskPropHotKeyValid"))
               : LangStr(QStringLiteral("Hot key invalid or already used by another action!"),
                         QStringLiteral("strTaskPropHotKeyInvalid"));
}
