#pragma once
// The 16-bit shortcut word a task stores for its hot key (a Windows virtual-key code in the
// low byte; Shift 0x2000, Ctrl 0x4000, Alt 0x8000) and the Qt key combination the hot-key
// field edits.

#include <QKeyCombination>
#include <QString>

#include <cstdint>

class THotKeyCode
{
public:
    // 0 when the key has no virtual-key code or carries no key at all.
    static uint16_t FromKeys(QKeyCombination keys);
    // An empty combination for 0 or an unknown code.
    static QKeyCombination ToKeys(uint16_t code);
    // Whether the system would grant the hot key now (registers and releases a test
    // identifier through the process's registrar).
    static bool CanRegister(uint16_t code);
    // "Hot key valid!", "Hot key invalid or already used by another action!", or empty text
    // for an empty field.
    static QString ValidityText(uint16_t code);
};
