/*
 * Carries out the shell's window requests on the main window, the tray icon and the dialogs.
 * SetWindows supplies the two objects; until then, requests that need them do nothing. Dialogs
 * take the main window as parent while it is visible and stand alone otherwise.
 */
#include "backup/shell/gui/GuiShellUi.h"

#include "backup/shell/gui/AboutBox.h"
#include "backup/shell/gui/ConfirmExitDialog.h"
#include "backup/shell/gui/HelpOpener.h"
#include "backup/shell/gui/MainWindow.h"
#include "backup/shell/gui/TrayIcon.h"

#include <QMessageBox>
#include <QSystemTrayIcon>

void TGuiShellUi::SetWindows(TMainWindow *window, TTrayIcon *tray)
{
    // The window is held by a QPointer, which turns null when the window is destroyed. The tray
    // icon is a plain pointer, so it has to outlive its use here or be replaced by another call.
    m_window = window;
    m_tray = tray;
}

void TGuiShellUi::ShowMainWindow()
{
    if (!m_window)
        return;
    // Clears just the minimised bit, so a maximised window comes back maximised.
    m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void TGuiShellUi::HideMainWindow()
{
    if (!m_window)
        return;
    // Without a notification area there is nothing to come back from: minimise instead.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        m_window->hide();
    else
        m_window->showMinimized();
}

void TGuiShellUi::ApplyTrayIconVisibility()
{
    if (m_tray)
        m_tray->ApplyVisibility();
}

void TGuiShellUi::ShowAboutBox()
{
    // Not modal: "/SHOWABOUTBOX" arrives with a hand-over that waits until it is handled.
    auto *box = new TAboutBox(m_window && m_window->isVisible() ? m_window.data() : nullptr);
    // show() returns at once and no pointer is kept, so the box has to delete itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    box->raise();
    box->activateWindow();
}

bool TGuiShellUi::ConfirmExit()
{
    return TConfirmExitDialog::Ask(m_window && m_window->isVisible() ? m_window.data() : nullptr);
}

void TGuiShellUi::ShowError(const QString &caption, const QString &text)
{
    // The base class handles the error first, because the message box blocks until the user closes
    // it.
    TShellUi::ShowError(caption, text);
    QMessageBox::critical(m_window && m_window->isVisible() ? m_window.data() : nullptr, caption, text);
}

void TGuiShellUi::OpenHelpTopic(const QString &topic) { HelpOpener::Open(topic); }

void TGuiShellUi::StoreWindowSettings()
{
    if (m_window)
        m_window->StoreWindowSettings();
}

void TGuiShellUi::RefreshWindows()
{
    if (m_window)
        m_window->UpdateAll();
    if (m_tray)
        m_tray->UpdateState();
}
