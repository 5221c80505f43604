/*
 * Shows and edits what happens to destination files whose source is gone. The plain fields are
 * bound to their controls in the constructor, while Load and Store handle the version count
 * themselves, because two radio buttons and a spin box share that one number. ApplyState greys out
 * whatever the chosen kind does not use.
 */
#include "backup/shell/taskprop/gui/ObsoletePage.h"

#include "backup/shell/taskprop/gui/FolderField.h"
#include "common/Language.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

TObsoletePage::TObsoletePage(QWidget *parent)
    : TTaskPropPage(LangStr(QStringLiteral("Obsolete Files"), QStringLiteral("strTaskPropObsoleteFiles")),
                    parent)
{
    // One container holds all the controls, so ApplyState can switch off the whole page with a
    // single call.
    m_all = Named(new QWidget(this), "obsoletePage");
    auto *layout = new QVBoxLayout(m_all);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(tr("Files in the Destination whose source files were deleted:"), m_all));
    const QString captions[] = {tr("Leave in the backup"), tr("Delete"), tr("Move to the Recycle Bin"),
                                tr("Save deleted files to the same destination folder"),
                                tr("Save deleted files to a separate archive folder:")};
    const char *names[] = {"deleteLeave", "deleteDelete", "deleteRecycle", "deleteSame", "deleteArc"};
    // The position in these arrays is the TDeleteKind value, since Kind casts the index. A new or
    // moved entry must keep captions, names and the enum in the same order.
    for (int i = 0; i < 5; ++i) {
        m_kinds[i] = new QRadioButton(captions[i], m_all);
        m_kinds[i]->setObjectName(QLatin1String(names[i]));
        layout->addWidget(m_kinds[i]);
        Governs(m_kinds[i]);
    }
    auto *indent = new QGridLayout;
    indent->setColumnMinimumWidth(0, 20);
    m_folder =
        Named(new TFolderField(tr("Specify archive folder for obsolete files"), m_all), "deletedFolder");
    m_keepStruct = Named(new QCheckBox(tr("Keep folder structure"), m_all), "deletedKeepStruct");
    indent->addWidget(m_folder, 0, 1);
    indent->addWidget(m_keepStruct, 1, 1);
    layout->addLayout(indent);
    m_deleteEmpty = Named(new QCheckBox(tr("Delete remaining empty folders"), m_all), "deleteEmptyFolders");
    layout->addWidget(m_deleteEmpty);
    m_number =
        Named(new QGroupBox(tr("Number of deleted file versions to be saved:"), m_all), "deletedNumber");
    auto *num = new QHBoxLayout(m_number);
    // Radio buttons exclude each other per parent widget. This pair sits in m_number and the five
    // kinds in m_all, so the two choices stay independent.
    m_allVersions = Named(new QRadioButton(tr("Save all deleted versions"), m_number), "deletedAll");
    m_last = Named(new QRadioButton(tr("Keep the last"), m_number), "deletedLast");
    m_count = Named(new QSpinBox(m_number), "deletedCount");
    // Starts at 1 because a stored 0 means that all versions are saved.
    m_count->setRange(1, 9999);
    num->addWidget(m_allVersions);
    num->addSpacing(16);
    num->addWidget(m_last);
    num->addWidget(m_count);
    num->addWidget(new QLabel(tr("version(s) of deleted files"), m_number));
    num->addStretch(1);
    layout->addWidget(m_number);
    Body()->addWidget(m_all);
    Body()->addStretch(1);
    // ApplyState reads m_last to enable the count. Watching one button of the pair is enough, as
    // both change together.
    Governs(m_last);
    BindRadios({m_kinds[0], m_kinds[1], m_kinds[2], m_kinds[3], m_kinds[4]}, TASK_FIELD(DeleteKind));
    BindText(m_folder->Edit(), TASK_FIELD(ArchiveFolder));
    BindCheck(m_keepStruct, TASK_FIELD(ArchiveFolderKeepStruct));
    BindCheck(m_deleteEmpty, TASK_FIELD(DeleteEmptyFolders));
}

void TObsoletePage::Load(const TTask &task)
{
    TTaskPropPage::Load(task);
    (task.KeepDeletedFilesNum == 0 ? m_allVersions : m_last)->setChecked(true);
    // A stored 5 ticks "Keep the last" and shows 5; a stored 0 ticks "Save all deleted versions"
    // and shows 1, the lowest value the box accepts.
    m_count->setValue(task.KeepDeletedFilesNum == 0 ? 1 : task.KeepDeletedFilesNum);
}

void TObsoletePage::Store(TTask &task) const
{
    TTaskPropPage::Store(task);
    task.KeepDeletedFilesNum = m_allVersions->isChecked() ? 0 : m_count->value();
}

TDeleteKind TObsoletePage::Kind() const
{
    for (int i = 0; i < 5; ++i)
        if (m_kinds[i]->isChecked())
            return TDeleteKind(i);
    // Reached when no button is ticked.
    return adkLeave;
}

void TObsoletePage::ApplyState(const TPropState &state)
{
    const bool page = state.KeepPages();
    m_all->setEnabled(page);
    // adkDelete and adkDeleteRecycle leave only the empty-folder box usable, adkMoveSameFolder
    // only the version count, and adkMoveArcFolder the folder, its structure box and the count.
    const TDeleteKind kind = Kind();
    m_folder->setEnabled(page && kind == adkMoveArcFolder);
    m_keepStruct->setEnabled(page && kind == adkMoveArcFolder);
    m_deleteEmpty->setEnabled(page && (kind == adkDelete || kind == adkDeleteRecycle));
    const bool number = page && (kind == adkMoveSameFolder || kind == adkMoveArcFolder);
    m_number->setEnabled(number);
    m_count->setEnabled(number && m_last->isChecked());
}
