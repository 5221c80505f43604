/*
 * Shows how a backup or restore ended. The page is built once with an empty heading, and each call
 * of Show replaces its heading, text and folder together, so nothing of an earlier run remains.
 */
#include "backup/shell/maint/gui/MaintDonePage.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

TMaintDonePage::TMaintDonePage(QWidget *parent)
    : TMaintPage(QStringLiteral("DonePage"), QString(), parent)
{
    m_detail = new QLabel;
    m_detail->setObjectName(QStringLiteral("DoneDetail"));
    m_detail->setWordWrap(true);
    // Lets the user copy a path or an error message out of the page.
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_explorer = new QPushButton(QStringLiteral("Open Explorer"));
    m_explorer->setObjectName(QStringLiteral("OpenExplorer"));
    // The folder is read at the click, not when the connection is made, so the button follows the
    // latest Show.
    connect(m_explorer, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(m_folder)); });
    auto *row = new QHBoxLayout;
    row->addWidget(m_explorer);
    row->addStretch(1);
    Body()->addWidget(m_detail);
    Body()->addSpacing(12);
    Body()->addLayout(row);
    Body()->addStretch(1);
}

void TMaintDonePage::Show(const QString &heading, const QString &detail, const QString &folder)
{
    SetHeading(heading);
    m_detail->setText(detail);
    m_folder = folder;
    m_explorer->setVisible(!folder.isEmpty());
}

QString TMaintDonePage::Detail() const { return m_detail->text(); }
