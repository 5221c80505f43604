#pragma once
// The main window's layout as the "\Main" key keeps it: placement, panel sizes and which
// panels are visible. Read and written by the main window (SaveAllSettings, first
// activation); the view style, sort and column widths are program-wide settings.

#include <QRect>

#include <cstdint>

class TSafeRegistry;

struct TWindowLayout
{
    // Windows placement values: flags, show command (1 normal, 2 minimised, 3 maximised).
    int32_t flags = 0;
    int32_t showCmd = 1;
    QPoint minPosition{-1, -1};
    QPoint maxPosition{-1, -1};
    QRect normal;             // left, top, right + 1, bottom + 1 as stored
    int groupsPanelWidth = 0; // 0: not stored
    int logPanelHeight = 0;
    bool groupsPanelVisible = true;
    bool toolbarVisible = true;
    bool logPanelVisible = true;
    bool tipsPanelVisible = true;
    bool statusBarVisible = true;

    static constexpr int ShowNormal = 1, ShowMinimized = 2, ShowMaximized = 3;

    // False (layout untouched) when the "\Main" key has no stored placement.
    bool Read(TSafeRegistry &reg);
    void Write(TSafeRegistry &reg) const;

    // The log panel's height after a window height change, kept in proportion (at least 10).
    static int ScaledLogHeight(int logHeight, int oldWindowHeight, int newWindowHeight);
    // The most the log panel may take when the layout is applied: the window height minus
    // the top bars, the bottom area and 100 pixels.
    static int MaxLogHeight(int windowHeight, int topBars, int bottomArea);
};
