/*
 * Builds a column of check boxes and binds each to one task field as it is created, so the page
 * needs no loading or storing code of its own. Three boxes are also kept as members, because
 * ApplyState enables them according to the task's action.
 */
#include "backup/shell/taskprop/gui/OptionsPage.h"

#include "common/Language.h"

#include <QCheckBox>
#include <QVBoxLayout>

TOptionsPage::TOptionsPage(QWidget *parent)
    : TTaskPropPage(LangStr(QStringLiteral("Options"), QStringLiteral("strTaskPropOptions")), parent)
{
    // Appends the box to the page and returns it, so that it can be bound in the same statement.
    // The order of the calls is therefore the order on screen.
    auto check = [this](const QString &caption, const char *name) {
        auto *box = Named(new QCheckBox(caption, this), name);
        Body()->addWidget(box);
        return box;
    };
    BindCheck(check(tr("Verify files after copying (CRC32 checksum comparison)"), "verify"),
              TASK_FIELD(BackupCompareAfterCopy));
    BindCheck(
        check(tr("Overwrite non-empty destination files by empty (zero length) source files"), "copyEmpty"),
        TASK_FIELD(CopyIfSourceLengthIsZero));
    BindCheck(check(tr("Overwrite if the modification dates are equal but the source file is bigger than in "
                       "Destination"),
                    "overwriteBigger"),
              TASK_FIELD(OptionsDontSkipIfDateEqButSrcBiggerDst));
    m_overwriteNewer =
        check(tr("Overwrite destination files even if they are newer than source files"), "overwriteNewer");
    BindCheck(m_overwriteNewer, TASK_FIELD(BackupOverwriteNeverDestination));
    m_clearArchive = check(tr("Clear the source archive bit after copying"), "clearArchiveBit");
    BindCheck(m_clearArchive, TASK_FIELD(ClearSourceArchiveBit));
    m_keepStructure = check(tr("Keep source files in a subfolder of Destination maintaining the source path"),
                            "keepStructure");
    BindCheck(m_keepStructure, TASK_FIELD(KeepStructureFromRoot));
    BindCheck(check(tr("Try to process \"in use\" files"), "copyInUse"), TASK_FIELD(BackupCopyInUseFiles));
    BindCheck(check(tr("Do not use the index file of the Destination (compare every file)"), "disableIndex"),
              TASK_FIELD(DisableIndexFiles));
    BindCheck(check(tr("Allow a run to delete or move away more than half of the Destination's files"),
                    "allowMassDeletion"),
              TASK_FIELD(AllowMassDeletion));
    // Takes up the spare height, which keeps the boxes together at the top.
    Body()->addStretch(1);
}

void TOptionsPage::ApplyState(const TPropState &state)
{
    // Usable for Backup (0) and Move (2), greyed for Synchronization (1). Disabling a box does not
    // change its tick, so the setting is back when the action changes again.
    for (QCheckBox *b : {m_overwriteNewer, m_clearArchive, m_keepStructure})
        b->setEnabled(state.BackupOrMove());
}
