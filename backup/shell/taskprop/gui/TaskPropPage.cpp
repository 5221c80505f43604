#include "backup/shell/taskprop/gui/TaskPropPage.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

TTaskPropPage::TTaskPropPage(const QString &heading, QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(heading, this);
    title->setObjectName(QStringLiteral("pageHeading"));
    QFont f = title->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    title->setFont(f);
    outer->addWidget(title);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    outer->addWidget(line);
    m_body = new QVBoxLayout;
    outer->addLayout(m_body, 1);
}

void TTaskPropPage::Load(const TTask &task)
{
    for (auto &b : m_bindings)
        b.first(const_cast<TTask &>(task)); // the load side only reads the field
}

void TTaskPropPage::Store(TTask &task) const
{
    for (const auto &b : m_bindings)
        b.second(task);
}

void TTaskPropPage::ApplyState(const TPropState &) {}

QLabel *TTaskPropPage::Note(const QString &text)
{
    auto *label = new QLabel(text, this);
    label->setWordWrap(true);
    return label;
}

void TTaskPropPage::Governs(QAbstractButton *button)
{
    connect(button, &QAbstractButton::toggled, this, &TTaskPropPage::StateChanged);
}

void TTaskPropPage::Governs(QComboBox *list)
{
    connect(list, &QComboBox::currentIndexChanged, this, &TTaskPropPage::StateChanged);
}

void TTaskPropPage::AddBinding(std::function<void(TTask &)> load, std::function<void(TTask &)> store)
{
    m_bindings.emplace_back(std::move(load), std::move(store));
}

TDefaultChoice *TTaskPropPage::AddDefaultChoice(const QString &customCaption, QWidget *custom)
{
    auto *choice = new TDefaultChoice(customCaption, custom, this);
    Body()->addWidget(choice);
    Governs(choice->CustomButton());
    return choice;
}
