/*
 * Shows a heading, set by the wizard, above a moving bar.
 */
#include "backup/shell/maint/gui/MaintWorkingPage.h"

#include <QProgressBar>
#include <QVBoxLayout>

TMaintWorkingPage::TMaintWorkingPage(QWidget *parent)
    : TMaintPage(QStringLiteral("WorkingPage"), QString(), parent)
{
    auto *busy = new QProgressBar;
    busy->setObjectName(QStringLiteral("WorkingProgress"));
    // An empty range makes the bar a busy indicator without a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    Body()->addWidget(busy);
    Body()->addStretch(1);
}
