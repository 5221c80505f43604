/*
 * Edits the dial-up part of a task: which connection to use and whether to drop it afterwards. The
 * two check states go through the base class bindings, while the connection list is filled,
 * selected and stored by hand in Load and Store. A change of the selected entry leads through
 * StateChanged, and ApplyState sets what is enabled.
 */
#include "backup/shell/taskprop/gui/AutoDialPage.h"

#include "common/Language.h"
#include "platform/NetworkDialer.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QStandardPaths>

namespace {
// Serves both as the first row's caption and as the text ApplyState compares with, so the two
// cannot drift apart.
QString NoneText() { return LangStr(QStringLiteral("[none]"), QStringLiteral("strRasNoneSelected")); }
} // namespace

TAutoDialPage::TAutoDialPage(QWidget *parent)
    : TTaskPropPage(LangStr(QStringLiteral("Auto Dial"), QStringLiteral("strTaskPropAdvancedAutoDial")),
                    parent)
{
    auto *custom = new QWidget(this);
    auto *form = new QFormLayout(custom);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setContentsMargins(0, 0, 0, 0);
    m_entry = Named(new QComboBox(custom), "dialEntry");
    m_disconnect = Named(new QCheckBox(tr("Disconnect after running the Task"), custom), "dialDisconnect");
    form->addRow(tr("Connect using:"), m_entry);
    form->addRow(QString(), m_disconnect);
    m_choice = AddDefaultChoice(tr("Use custom dialing settings for this Task:"), custom);
    // Looked up once, when the page is built; the note only informs and disables nothing.
    if (QStandardPaths::findExecutable(QStringLiteral("nmcli")).isEmpty())
        Body()->addWidget(
            Named(Note(tr("NetworkManager (nmcli) is not installed: no connections can be brought up, "
                          "and a Task that asks for one reports that it could not dial.")),
                  "dialNote"));
    Body()->addStretch(1);
    BindDefault(m_choice, TASK_FIELD(DialUseDefault));
    BindCheck(m_disconnect, TASK_FIELD(DisconnectAfter));
    connect(m_entry, &QComboBox::currentIndexChanged, this, &TAutoDialPage::StateChanged);
}

void TAutoDialPage::Load(const TTask &task)
{
    // Rebuilt on each Load, so rows of an earlier task do not pile up and the system's current
    // connections appear.
    m_entry->clear();
    m_entry->addItem(NoneText());
    m_entry->addItems(platform::dialEntries());
    // A stored entry the system does not list (now) stays choosable, so OK does not lose it.
    if (!task.DialEntry.isEmpty() && m_entry->findText(task.DialEntry, Qt::MatchExactly) < 0)
        m_entry->addItem(task.DialEntry);
    TTaskPropPage::Load(task);
    // An empty DialEntry selects no row at all, not the "[none]" row. The combo's text is then
    // empty, so an untouched page stores the empty value again.
    const int at = task.DialEntry.isEmpty() ? -1 : m_entry->findText(task.DialEntry, Qt::MatchExactly);
    m_entry->setCurrentIndex(at);
}

void TAutoDialPage::Store(TTask &task) const
{
    TTaskPropPage::Store(task);
    task.DialEntry = m_entry->currentText();
}

void TAutoDialPage::ApplyState(const TPropState &)
{
    m_choice->ApplyState();
    m_disconnect->setEnabled(m_entry->currentText() != NoneText());
}
