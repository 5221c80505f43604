/*
 * Asks what to do about one file name that is already taken and keeps the answer for the caller to
 * read through Choice. Each button carries one TExistsChoice, and a click passes it to Answer,
 * which stores it and closes the dialog. Ticking the rename box swaps the four yes and no buttons
 * for OK, which answers Rename; Cancel stays in both states.
 */
#include "recovery/gui/FileExistsDialog.h"

#include "common/Language.h"
#include "recovery/MessageFormat.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TFileExistsDialog::TFileExistsDialog(const QString &fullName, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(
        FormatMessage(LangStr("[%s] File Exists", "strFileExistsCaption"), {QFileInfo(fullName).fileName()}));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto *text = new QLabel(FormatMessage(
        LangStr("File \"%s\" already exists. Do you want to overwrite it?", "strFileExistsText"),
        {fullName}));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    top->addWidget(text, 1);
    layout->addLayout(top);
    m_rename = new QCheckBox(LangStr("Auto-save with a new name (rename files)", "strFileExistsRename"));
    layout->addWidget(m_rename);
    m_note = new QLabel(
        LangStr("A number will be added to the original file name when such a name already exists in "
                "the destination folder. For example, \"filename.ext\" will be renamed to "
                "\"filename_1.ext\", \"filename_2.ext\", etc.",
                "strFileExistsRenameNote"));
    m_note->setWordWrap(true);
    // Shown by RenameToggled once the box is ticked, which is why the dialog may have to grow
    // then.
    m_note->hide();
    layout->addWidget(m_note);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    // Creates a button whose click gives a fixed answer. The click handler copies the choice,
    // because it runs long after this call has returned.
    auto add = [&](const QString &caption, TExistsChoice choice) {
        auto *b = new QPushButton(caption);
        connect(b, &QPushButton::clicked, this, [this, choice] { Answer(choice); });
        buttons->addWidget(b);
        return b;
    };
    m_yes = add(LangStr("&Yes", "strYesButton"), TExistsChoice::Yes);
    m_yesAll = add(LangStr("Yes to &all", "strYesToAllButton"), TExistsChoice::YesToAll);
    m_no = add(LangStr("&No", "strNoButton"), TExistsChoice::No);
    m_noAll = add(LangStr("No &to all", "strNoToAllButton"), TExistsChoice::NoToAll);
    m_ok = add(LangStr("&OK", "strOkButton"), TExistsChoice::Rename);
    // The box starts unticked, so the dialog opens with the yes and no buttons and Yes as default.
    m_ok->hide();
    m_cancel = add(LangStr("&Cancel", "strCancelButton"), TExistsChoice::Cancel);
    m_yes->setDefault(true);
    layout->addLayout(buttons);
    connect(m_rename, &QCheckBox::toggled, this, &TFileExistsDialog::RenameToggled);
    setMinimumWidth(520);
}

// Maps an answer to its button; a value without its own case, Cancel included, gives the Cancel
// button.
QPushButton *TFileExistsDialog::Button(TExistsChoice choice) const
{
    switch (choice) {
    case TExistsChoice::Yes: return m_yes;
    case TExistsChoice::YesToAll: return m_yesAll;
    case TExistsChoice::No: return m_no;
    case TExistsChoice::NoToAll: return m_noAll;
    case TExistsChoice::Rename: return m_ok;
    default: return m_cancel;
    }
}

void TFileExistsDialog::RenameToggled(bool on)
{
    for (QPushButton *b : {m_yes, m_yesAll, m_no, m_noAll})
        b->setVisible(!on);
    m_ok->setVisible(on);
    // The default moves with the visible buttons, so Enter does not trigger one that is hidden.
    m_ok->setDefault(on);
    m_yes->setDefault(!on);
    m_note->setVisible(on);
    // The layout must take in the changed visibility first, or the height asked for next would
    // still be the old one.
    layout()->activate();
    // The note wraps, so the height needed depends on the width. The dialog grows but does not
    // shrink: at 200 high and 260 needed it becomes 260, and it stays so when the box is cleared.
    resize(width(), qMax(height(), layout()->totalHeightForWidth(width())));
}

void TFileExistsDialog::Answer(TExistsChoice choice)
{
    // Stored before the dialog closes, so the caller finds it when exec returns. Closing by Escape
    // bypasses this method, and m_choice keeps its initial Cancel.
    m_choice = choice;
    if (choice == TExistsChoice::Cancel)
        reject();
    else
        accept();
}
