/*
 * Offers default or own settings and greys the own controls while the default is chosen; the
 * custom button alone decides both the answer of UseDefault and the enabling.
 */
#include "backup/shell/taskprop/gui/DefaultChoice.h"

#include <QRadioButton>
#include <QVBoxLayout>

TDefaultChoice::TDefaultChoice(const QString &customCaption, QWidget *custom, QWidget *parent)
    : QWidget(parent)
    , m_content(custom)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_default = new QRadioButton(tr("Use default settings (see Preferences)"), this);
    m_default->setObjectName(QStringLiteral("useDefault"));
    m_custom = new QRadioButton(customCaption, this);
    m_custom->setObjectName(QStringLiteral("useCustom"));
    layout->addWidget(m_default);
    layout->addWidget(m_custom);
    auto *indent = new QHBoxLayout;
    indent->addSpacing(20);
    indent->addWidget(custom, 1);
    layout->addLayout(indent);
    m_default->setChecked(true);
    connect(m_custom, &QRadioButton::toggled, this, &TDefaultChoice::ApplyState);
    // The custom button has not been toggled yet, so no signal has disabled the content; this call
    // does.
    ApplyState();
}

bool TDefaultChoice::UseDefault() const { return !m_custom->isChecked(); }

void TDefaultChoice::SetUseDefault(bool useDefault)
{
    (useDefault ? m_default : m_custom)->setChecked(true);
    // Checking a button that is already checked emits no toggled signal, so the state is applied
    // directly.
    ApplyState();
}

void TDefaultChoice::ApplyState() { m_content->setEnabled(m_custom->isChecked()); }
