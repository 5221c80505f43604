/*
 * Builds the tray menu and icon and turns each menu click or double-click into a signal, leaving
 * the work to whoever connects to them. The only state shown is the tick of the pause entry, which
 * is taken from the settings and not kept here. The icon stays hidden until ApplyVisibility is
 * called.
 */
#include "backup/shell/gui/TrayIcon.h"

#include "backup/config/Settings.h"
#include "backup/shell/gui/Icons.h"

#include <QMenu>
#include <QSystemTrayIcon>

TTrayIcon::TTrayIcon(QObject *parent)
    : QObject(parent)
{
    // A QMenu can only have a widget as parent and setContextMenu takes no ownership, so the
    // destructor deletes it.
    m_menu = new QMenu;
    m_menu->setObjectName(QStringLiteral("TrayMenu"));
    show = m_menu->addAction(QStringLiteral("&Show"), this, &TTrayIcon::showRequested);
    QFont bold = show->font();
    bold.setBold(true); // the default item
    show->setFont(bold);
    hide = m_menu->addAction(QStringLiteral("&Hide"), this, &TTrayIcon::hideRequested);
    m_menu->addSeparator();
    suspend = m_menu->addAction(QStringLiteral("&Pause all Tasks"), this, &TTrayIcon::suspendToggled);
    suspend->setCheckable(true);
    m_menu->addSeparator();
    help = m_menu->addAction(Icons::Themed("help-contents", "help"), QStringLiteral("&Help Contents"), this,
                             &TTrayIcon::helpRequested);
    about = m_menu->addAction(QStringLiteral("About Brackenhold..."), this, &TTrayIcon::aboutRequested);
    m_menu->addSeparator();
    exit = m_menu->addAction(QStringLiteral("Exit"), this, &TTrayIcon::exitRequested);

    m_icon = new QSystemTrayIcon(Icons::Program(), this);
    m_icon->setToolTip(QStringLiteral("Brackenhold"));
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::DoubleClick)
            emit showRequested();
    });
    UpdateState();
}

TTrayIcon::~TTrayIcon() { delete m_menu; }

void TTrayIcon::ApplyVisibility()
{
    m_icon->setVisible(!Settings().StartupHideTrayIcon && QSystemTrayIcon::isSystemTrayAvailable());
}

// setChecked does not emit triggered, so syncing the tick cannot raise suspendToggled again.
void TTrayIcon::UpdateState() { suspend->setChecked(Settings().Suspend); }
