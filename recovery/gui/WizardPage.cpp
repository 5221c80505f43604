/*
 * Lays out the frame shared by the wizard's pages: caption, rule and an empty body for the derived
 * class.
 */
#include "recovery/gui/WizardPage.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

TWizardPage::TWizardPage(const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 4);
    auto *caption = new QLabel(title, this);
    caption->setObjectName(QStringLiteral("PageTitle"));
    QFont font(QStringLiteral("Arial"));
    // A quarter larger than the font's default: 10 points become 12.5.
    font.setPointSizeF(font.pointSizeF() * 1.25);
    font.setBold(true);
    caption->setFont(font);
    caption->setWordWrap(true);
    layout->addWidget(caption);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    m_body = new QVBoxLayout;
    // The stretch gives the body all height left over by the caption and rule.
    layout->addLayout(m_body, 1);
}
