#pragma once
// The small borderless "Please wait" window over the main window, shown for the life of the
// object while a long list operation runs.

#include <QWidget>

class TWaitWindow
{
public:
    TWaitWindow(QWidget *over, const QString &text);
    ~TWaitWindow();
    TWaitWindow(const TWaitWindow &) = delete;
    TWaitWindow &operator=(const TWaitWindow &) = delete;

private:
    QWidget *m_window = nullptr;
};
