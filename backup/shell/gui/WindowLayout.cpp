/*
 * Loads and saves the main window's layout through a registry-like store, and works out log panel
 * heights. Read and Write use the same value names and must stay in step, including the shift by
 * one between stored and in-memory right and bottom edges. The two height helpers are pure
 * arithmetic and touch no stored state.
 */
#include "backup/shell/gui/WindowLayout.h"

#include "backup/config/Constants.h"
#include "backup/config/SafeRegistry.h"

#include <cmath>

bool TWindowLayout::Read(TSafeRegistry &reg)
{
    if (!reg.OpenKeyReadOnly(QString::fromLatin1(RegMainKey)))
        return false;
    // The left edge stands for the whole placement: without it nothing is read and the fields keep
    // their values. Each other value may be missing by itself and then gets its own default.
    if (!reg.ValueExists(QStringLiteral("WindowNormalPositionLeft"))) {
        reg.CloseKey();
        return false;
    }
    // The current value is preloaded and taken over only when exactly four bytes were read, so a
    // missing or odd-sized entry leaves the field alone.
    int32_t raw = flags;
    if (reg.ReadBinaryData(QStringLiteral("WindowFlags"), &raw, 4) == 4)
        flags = raw;
    raw = showCmd;
    if (reg.ReadBinaryData(QStringLiteral("WindowShowCmd"), &raw, 4) == 4)
        showCmd = raw;
    minPosition = {reg.ReadInteger(QStringLiteral("WindowMinPositionX"), -1),
                   reg.ReadInteger(QStringLiteral("WindowMinPositionY"), -1)};
    maxPosition = {reg.ReadInteger(QStringLiteral("WindowMaxPositionX"), -1),
                   reg.ReadInteger(QStringLiteral("WindowMaxPositionY"), -1)};
    const int left = reg.ReadInteger(QStringLiteral("WindowNormalPositionLeft"), 0);
    const int top = reg.ReadInteger(QStringLiteral("WindowNormalPositionTop"), 0);
    // A missing right or bottom edge is derived from the left and top just read, giving an 800 by
    // 600 window.
    const int right = reg.ReadInteger(QStringLiteral("WindowNormalPositionRight"), left + 800);
    const int bottom = reg.ReadInteger(QStringLiteral("WindowNormalPositionBottom"), top + 600);
    // QRect's corner constructor includes the bottom-right point, while the stored edges lie one
    // past it. Stored 100 and 900 become left 100 and right 899, a width of 800.
    normal = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    groupsPanelWidth = reg.ReadInteger(QStringLiteral("GroupsPanelWidth"), 0);
    logPanelHeight = reg.ReadInteger(QStringLiteral("LogPanelHeight"), 0);
    groupsPanelVisible = reg.ReadBool(QStringLiteral("GroupsPanelVisible"), true);
    toolbarVisible = reg.ReadBool(QStringLiteral("ToolbarVisible"), true);
    logPanelVisible = reg.ReadBool(QStringLiteral("LogPanelVisible"), true);
    tipsPanelVisible = reg.ReadBool(QStringLiteral("TipsPanelVisible"), true);
    statusBarVisible = reg.ReadBool(QStringLiteral("StatusBarVisible"), true);
    reg.CloseKey();
    return true;
}

void TWindowLayout::Write(TSafeRegistry &reg) const
{
    if (!reg.OpenKey(QString::fromLatin1(RegMainKey), true))
        return;
    reg.WriteBinaryData(QStringLiteral("WindowFlags"), &flags, 4);
    reg.WriteBinaryData(QStringLiteral("WindowShowCmd"), &showCmd, 4);
    reg.WriteInteger(QStringLiteral("WindowMinPositionX"), minPosition.x());
    reg.WriteInteger(QStringLiteral("WindowMinPositionY"), minPosition.y());
    reg.WriteInteger(QStringLiteral("WindowMaxPositionX"), maxPosition.x());
    reg.WriteInteger(QStringLiteral("WindowMaxPositionY"), maxPosition.y());
    reg.WriteInteger(QStringLiteral("WindowNormalPositionLeft"), normal.left());
    reg.WriteInteger(QStringLiteral("WindowNormalPositionTop"), normal.top());
    // Undoes the shift made in Read; without it the window would shrink by one pixel with each
    // save and load.
    reg.WriteInteger(QStringLiteral("WindowNormalPositionRight"), normal.right() + 1);
    reg.WriteInteger(QStringLiteral("WindowNormalPositionBottom"), normal.bottom() + 1);
    reg.WriteInteger(QStringLiteral("GroupsPanelWidth"), groupsPanelWidth);
    reg.WriteInteger(QStringLiteral("LogPanelHeight"), logPanelHeight);
    reg.WriteBool(QStringLiteral("GroupsPanelVisible"), groupsPanelVisible);
    reg.WriteBool(QStringLiteral("ToolbarVisible"), toolbarVisible);
    reg.WriteBool(QStringLiteral("LogPanelVisible"), logPanelVisible);
    reg.WriteBool(QStringLiteral("TipsPanelVisible"), tipsPanelVisible);
    reg.WriteBool(QStringLiteral("StatusBarVisible"), statusBarVisible);
    reg.CloseKey();
}

int TWindowLayout::ScaledLogHeight(int logHeight, int oldWindowHeight, int newWindowHeight)
{
    // With no usable old height there is no proportion to keep, and the division below would be by
    // zero.
    if (oldWindowHeight <= 0)
        return qMax(10, logHeight);
    // The product is formed in double, so it neither overflows int nor truncates: 100 in a window
    // going from 600 to 500 gives 83.33, hence 83.
    const int h = int(std::lround(double(logHeight) * newWindowHeight / oldWindowHeight));
    return qMax(10, h);
}

int TWindowLayout::MaxLogHeight(int windowHeight, int topBars, int bottomArea)
{
    // A 600 pixel window with 80 of bars and 30 at the bottom allows 390; a very low window still
    // yields 10, never a negative height.
    return qMax(10, windowHeight - topBars - bottomArea - 100);
}
