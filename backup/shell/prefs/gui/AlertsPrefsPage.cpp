/*
 * Puts three alert editors on tabs and passes Load and Store on to each. The number m is the tab
 * position, the editor's mode and the argument of settings.Events at once, so these must keep the
 * same order.
 */
#include "backup/shell/prefs/gui/AlertsPrefsPage.h"

#include "backup/shell/prefs/gui/AlertSetEditor.h"
#include "common/Language.h"

#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

TAlertsPrefsPage::TAlertsPrefsPage(QWidget *parent)
    : TPrefsPage(LangStr(QStringLiteral("Event Alerts"), QStringLiteral("strTaskPropAdvancedEventAlerts")),
                 "alertsPage", parent)
{
    Body()->addWidget(Note(tr("How Tasks that use the default alerts tell you about their events. The e-mail "
                              "server is set on the E-mail page.")));
    m_tabs = Named(new QTabWidget(this), "alertModes");
    // Reordering these captions alone would label the wrong record.
    const QString modes[] = {tr("Scheduled runs"), tr("Manual runs"), tr("Silent mode")};
    for (int m = 0; m < 3; ++m) {
        m_editors[m] = new TAlertSetEditor(m, m_tabs);
        m_tabs->addTab(m_editors[m], modes[m]);
    }
    Body()->addWidget(m_tabs);
    Body()->addStretch(1);
}

void TAlertsPrefsPage::Load(const TSettings &settings)
{
    TPrefsPage::Load(settings);
    for (int m = 0; m < 3; ++m)
        m_editors[m]->Load(settings.Events(m));
}

void TAlertsPrefsPage::Store(TSettings &settings) const
{
    TPrefsPage::Store(settings);
    // The editor writes straight into the record that Events returns, so nothing has to be copied
    // back.
    for (int m = 0; m < 3; ++m)
        m_editors[m]->Store(settings.Events(m));
}
