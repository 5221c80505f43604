/*
 * Lays out a wizard page as a heading with an inner layout below it, which derived pages fill
 * through Body().
 */
#include "backup/shell/maint/gui/MaintPage.h"

#include <QLabel>
#include <QVBoxLayout>

TMaintPage::TMaintPage(const QString &objectName, const QString &heading, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    auto *lay = new QVBoxLayout(this);
    m_heading = new QLabel(heading);
    m_heading->setObjectName(objectName + QStringLiteral("Heading"));
    m_heading->setWordWrap(true);
    QFont f = m_heading->font();
    f.setBold(true);
    // Scaled from the widget's own font, so a 10 point font gives a 12.5 point heading.
    f.setPointSizeF(f.pointSizeF() * 1.25);
    m_heading->setFont(f);
    lay->addWidget(m_heading);
    lay->addSpacing(8);
    m_body = new QVBoxLayout;
    // The stretch factor gives the body the height that the heading leaves.
    lay->addLayout(m_body, 1);
}

void TMaintPage::SetHeading(const QString &text) { m_heading->setText(text); }

QString TMaintPage::Heading() const { return m_heading->text(); }
