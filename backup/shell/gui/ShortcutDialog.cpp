/*
 * Builds the form for a task's shortcut and writes the shortcut when the user presses OK. The
 * radio buttons carry the TShortcutFolder values as their ids, which ties the choice on screen to
 * the folder looked up in accept. The dialog closes with OK only after accept has passed without
 * an error.
 */
#include "backup/shell/gui/ShortcutDialog.h"

#include "backup/scheduling/TaskShortcut.h"
#include "backup/shell/gui/MessageBoxes.h"
#include "common/gui/TranslateForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// The task is kept by reference and read again in accept, so it must outlive the dialog.
TShortcutDialog::TShortcutDialog(const TTask &task, QWidget *parent)
    : QDialog(parent)
    , m_task(task)
{
    setObjectName(QStringLiteral("ShortcutForm"));
    setWindowTitle(QStringLiteral("Create Shortcut"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_name = new QLineEdit(DefaultShortcutName(task));
    m_name->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
    form->addRow(QStringLiteral("&Name:"), m_name);
    layout->addLayout(form);

    auto *box = new QGroupBox(QStringLiteral("Create in"));
    auto *boxLayout = new QVBoxLayout(box);
    m_folders = new QButtonGroup(this);
    const std::pair<TShortcutFolder, const char *> choices[] = {{TShortcutFolder::Desktop, "&Desktop"},
                                                                {TShortcutFolder::StartMenu, "&Start menu"},
                                                                {TShortcutFolder::Autorun, "&Autorun menu"},
                                                                {TShortcutFolder::Programs, "&Programs menu"},
                                                                {TShortcutFolder::Other, "&Other folder:"}};
    for (const auto &[folder, caption] : choices) {
        auto *button = new QRadioButton(QString::fromLatin1(caption));
        // The enum value becomes the button's id, so checkedId can be cast straight back to
        // TShortcutFolder. A new folder kind needs only another entry in the table above.
        m_folders->addButton(button, int(folder));
        boxLayout->addWidget(button);
    }
    // The group is exclusive, so with one button checked from the start there is always a valid
    // checkedId.
    m_folders->button(int(TShortcutFolder::Desktop))->setChecked(true);
    auto *otherRow = new QHBoxLayout;
    m_other = new QLineEdit;
    m_browse = new QPushButton(QStringLiteral("&Browse..."));
    otherRow->addWidget(m_other, 1);
    otherRow->addWidget(m_browse);
    boxLayout->addLayout(otherRow);
    layout->addWidget(box);

    m_exitWhenIdle = new QCheckBox(QStringLiteral("Shut down Brackenhold after the Task is finished"));
    layout->addWidget(m_exitWhenIdle);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    // accept is virtual, so this connection ends up in TShortcutDialog::accept, which writes the
    // file before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_folders, &QButtonGroup::idToggled, this, [this] { UpdateOtherFolder(); });
    connect(m_browse, &QPushButton::clicked, this, &TShortcutDialog::BrowseFolder);
    // Desktop was checked before idToggled was connected, so the first state of the folder field
    // has to be set by hand.
    UpdateOtherFolder();
    TranslateForm(this);
}

void TShortcutDialog::UpdateOtherFolder()
{
    // The state is worked out from the group as a whole, not from the button that sent the signal,
    // because a change of choice toggles two buttons and calls this twice.
    const bool other = m_folders->checkedId() == int(TShortcutFolder::Other);
    m_other->setEnabled(other);
    m_browse->setEnabled(other);
}

void TShortcutDialog::BrowseFolder()
{
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Browse for Folder"), m_other->text());
    // Cancelling the folder dialog returns an empty string, and the path typed so far then stays.
    if (!folder.isEmpty())
        m_other->setText(folder);
}

void TShortcutDialog::accept()
{
    const QString folder = ShortcutFolderPath(TShortcutFolder(m_folders->checkedId()), m_other->text());
    QString error;
    // Cleared on each attempt, so a failed retry does not leave the path of an earlier one behind.
    m_written.clear();
    // A shortcut that cannot be written is said so: the user asked for a file and has none.
    if (!folder.isEmpty()
        && !CreateTaskShortcut(m_task, m_name->text(), folder, m_exitWhenIdle->isChecked(), &m_written,
                               &error)) {
        // Returning without QDialog::accept keeps the form open with its entries, so the user can
        // change the name or folder and try again.
        MessageBoxes::Error(this, error);
        return;
    }
    QDialog::accept();
}
