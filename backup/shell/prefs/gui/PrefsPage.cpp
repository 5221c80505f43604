#include "backup/shell/prefs/gui/PrefsPage.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

TPrefsPage::TPrefsPage(const QString &heading, const char *name, QWidget *parent)
    : QWidget(parent), m_heading(heading)
{
    setObjectName(QLatin1String(name));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(heading, this);
    title->setObjectName(QLatin1String(name) + QLatin1String("Heading"));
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

void TPrefsPage::Load(const TSettings &settings)
{
    for (auto &b : m_bindings)
        b.first(const_cast<TSettings &>(settings)); // the load side only reads the setting
}

void TPrefsPage::Store(TSettings &settings) const
{
    for (const auto &b : m_bindings)
        b.second(settings);
}

bool TPrefsPage::Check(QString *, QWidget **) const { return true; }

bool TPrefsPage::Apply(QString *) { return true; }

QLabel *TPrefsPage::Note(const QString &text)
{
    auto *label = new QLabel(text, this);
    label->setWordWrap(true);
    return label;
}

void TPrefsPage::AddBinding(std::function<void(TSettings &)> load, std::function<void(TSettings &)> store)
{
    m_bindings.emplace_back(std::move(load), std::move(store));
}
