/*
 * Lets the user choose whether a replaced destination file is kept, where it goes and how many old
 * versions stay. The constructor binds the kind, the archive folder and the folder structure check
 * to task fields. The number of versions has no binding, so Load and Store convert it by hand
 * after calling the base class. ApplyState greys out whatever the chosen kind makes meaningless,
 * reading the buttons themselves.
 */
#include "backup/shell/taskprop/gui/VersionsPage.h"

#include "backup/shell/taskprop/gui/FolderField.h"
#include "common/Language.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

TVersionsPage::TVersionsPage(QWidget *parent)
    : TTaskPropPage(LangStr(QStringLiteral("Old Versions"), QStringLiteral("strTaskPropOldVersions")), parent)
{
    m_all = Named(new QWidget(this), "versionsPage");
    auto *layout = new QVBoxLayout(m_all);
    layout->setContentsMargins(0, 0, 0, 0);
    // Radio buttons with the same parent exclude each other. These three belong to m_all and the
    // two number buttons to m_number, so the parents keep the two choices independent.
    m_none =
        Named(new QRadioButton(tr("Do not save older file versions (overwrite)"), m_all), "versionsNone");
    m_same = Named(new QRadioButton(tr("Save older file versions to the same destination folder"), m_all),
                   "versionsSame");
    m_arc = Named(new QRadioButton(tr("Save older file versions to a separate archive folder"), m_all),
                  "versionsArc");
    layout->addWidget(m_none);
    layout->addWidget(m_same);
    layout->addWidget(m_arc);
    auto *indent = new QGridLayout;
    indent->setColumnMinimumWidth(0, 20);
    m_folder =
        Named(new TFolderField(tr("Specify archive folder for old file versions"), m_all), "versionsFolder");
    m_keepStruct = Named(new QCheckBox(tr("Keep folder structure"), m_all), "versionsKeepStruct");
    indent->addWidget(m_folder, 0, 1);
    indent->addWidget(m_keepStruct, 1, 1);
    layout->addLayout(indent);
    m_number =
        Named(new QGroupBox(tr("Number of older file versions to be saved:"), m_all), "versionsNumber");
    auto *num = new QHBoxLayout(m_number);
    m_allVersions = Named(new QRadioButton(tr("Save all previous versions"), m_number), "versionsAll");
    m_last = Named(new QRadioButton(tr("Save the last"), m_number), "versionsLast");
    m_count = Named(new QSpinBox(m_number), "versionsCount");
    m_count->setRange(1, 9999);
    num->addWidget(m_allVersions);
    num->addSpacing(16);
    num->addWidget(m_last);
    num->addWidget(m_count);
    num->addWidget(new QLabel(tr("version(s) of modified files"), m_number));
    num->addStretch(1);
    layout->addWidget(m_number);
    layout->addWidget(Note(tr("Older versions are kept only without compression, and only for a local, "
                              "network or FTP destination.")));
    Body()->addWidget(m_all);
    Body()->addStretch(1);
    BindRadios({m_none, m_same, m_arc}, TASK_FIELD(VersionsKeepType));
    BindText(m_folder->Edit(), TASK_FIELD(VersionsKeepArcFolder));
    BindCheck(m_keepStruct, TASK_FIELD(VersionsKeepArcFolderKeepStruct));
    // ApplyState reads m_same, m_arc and m_last. m_allVersions can be left out because checking it
    // unchecks m_last, and the reverse.
    for (QAbstractButton *b : std::initializer_list<QAbstractButton *>{m_none, m_same, m_arc, m_last})
        Governs(b);
}

void TVersionsPage::Load(const TTask &task)
{
    TTaskPropPage::Load(task);
    (task.VersionsKeepFilesNum == 0 ? m_allVersions : m_last)->setChecked(true);
    // In the task 0 stands for all versions, which the spin box cannot show since it starts at 1.
    // A stored 5 gives "last" with 5, a stored 0 gives "all" with 1 waiting in the box.
    m_count->setValue(task.VersionsKeepFilesNum == 0 ? 1 : task.VersionsKeepFilesNum);
}

void TVersionsPage::Store(TTask &task) const
{
    TTaskPropPage::Store(task);
    // Written whatever kind is chosen, so the number is kept in the task even while its group is
    // disabled.
    task.VersionsKeepFilesNum = m_allVersions->isChecked() ? 0 : m_count->value();
}

TVersionsKeepType TVersionsPage::Kind() const
{
    return m_arc->isChecked() ? vkArcFolder : m_same->isChecked() ? vkSameFolder : vkNone;
}

void TVersionsPage::ApplyState(const TPropState &state)
{
    const bool page = state.KeepPages();
    m_all->setEnabled(page);
    m_folder->setEnabled(page && m_arc->isChecked());
    m_keepStruct->setEnabled(page && m_arc->isChecked());
    // With "same folder" and "last" chosen, the number group and the count are enabled while the
    // archive folder and its check box stay grey.
    const bool number = page && (m_same->isChecked() || m_arc->isChecked());
    m_number->setEnabled(number);
    m_count->setEnabled(number && m_last->isChecked());
}
