/*
 * Lays out a settings page as a bold, enlarged heading, a sunken line and an empty body layout
 * that derived pages fill.
 */
#include "common/gui/PageFrame.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

TPageFrame::TPageFrame(const QString &heading, const QString &headingName, QWidget *parent)
    : QWidget(parent)
    , m_heading(heading)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(heading, this);
    title->setObjectName(headingName);
    QFont f = title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    title->setFont(f);
    outer->addWidget(title);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line);
    // Created without a parent because addLayout hands it to the outer layout; stretch 1 gives it
    // the height left over.
    m_body = new QVBoxLayout;
    outer->addLayout(m_body, 1);
}

QLabel *TPageFrame::Note(const QString &text)
{
    auto *label = new QLabel(text, this);
    label->setWordWrap(true);
    return label;
}
