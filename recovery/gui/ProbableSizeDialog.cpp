/*
 * Asks how large a found file should be taken to be and how far that answer applies. The
 * constructor fills the form from the element and the format, and does not keep either of them.
 * Recover, Skip and Cancel each store their action before closing the dialog; the other inputs
 * stay in their widgets. After the dialog has closed, the caller collects everything with
 * Answer(), which can still read the widgets because closing only hides them.
 */
#include "recovery/gui/ProbableSizeDialog.h"

#include "recovery/BaseElement.h"
#include "recovery/FileFormats.h"
#include "recovery/MessageFormat.h"
#include "recovery/RecoveryDrive.h"
#include "recovery/gui/HelpLauncher.h"

#include "common/Language.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TProbableSizeDialog::TProbableSizeDialog(TBaseElement &element, const TFormat &format, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(LangStr("Enter probable file size", "strProbableSizeCaption"));
    auto *layout = new QVBoxLayout(this);
    auto *text = new QLabel(FormatMessage(
        LangStr(
            "The file of the '%s' type is found, but its attributes such as name, parent folder, size, "
            "security "
            "settings, etc. are lost. We tried to determine its size by its content, but did not succeed. We "
            "don't know the exact size of this particular file.",
            "strProbableSizeText"),
        {element.TypeName()}));
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *form = new QFormLayout;
    form->addRow(LangStr("Cluser ID:", "strProbableSizeCluster"),
                 new QLabel(ThousandsText(element.Record().Cluster)));
    form->addRow(LangStr("Name:", "strName"), new QLabel(element.DisplayName()));
    form->addRow(LangStr("Type:", "strType"), new QLabel(element.TypeName()));
    form->addRow(LangStr("Condition:", "strCondition"), new QLabel(element.Condition()));
    form->addRow(LangStr("The default file size for this file type is:", "strProbableSizeDefault"),
                 new QLabel(QString::number(format.DefaultSizeKb) + QStringLiteral(" KB")));
    // The edit starts with the format's default, so pressing Recover at once answers with that
    // size.
    m_size = new QLineEdit(QString::number(format.DefaultSizeKb));
    // A validator does not keep the field from being empty or holding an unfinished number such as
    // 0; it makes hasAcceptableInput() false, and the handler below then disables Recover. The
    // edit is its parent and deletes it.
    m_size->setValidator(new QIntValidator(1, 2097151, m_size));
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(m_size);
    sizeRow->addWidget(new QLabel(QStringLiteral("KB")));
    form->addRow(LangStr("The new probable file size is:", "strProbableSizeNew"), sizeRow);
    layout->addLayout(form);
    auto *box = new QGroupBox(LangStr("Use the selected size for:", "strProbableSizeUseFor"));
    auto *boxLayout = new QVBoxLayout(box);
    // The group makes the three choices exclusive and gives each an id, which is how Answer()
    // finds the chosen one.
    m_scope = new QButtonGroup(this);
    const QString scopes[] = {
        LangStr("This file only", "strProbableSizeThisFile"),
        LangStr("All files of this type in the current recovery session", "strProbableSizeSession"),
        LangStr("All files of this type for the current and future recovery sessions",
                "strProbableSizeFuture")};
    // The loop index becomes the button id, and Answer() casts that id to
    // TProbableSizeAnswer::Scope. The texts must therefore stay in the order of that enum's
    // values.
    for (int i = 0; i < 3; ++i) {
        auto *r = new QRadioButton(scopes[i]);
        m_scope->addButton(r, i);
        boxLayout->addWidget(r);
    }
    // One button is checked from the start, and an exclusive group does not let the user clear it,
    // so checkedId() does not return -1.
    m_scope->button(TProbableSizeAnswer::ThisSession)->setChecked(true);
    layout->addWidget(box);
    m_dontAsk = new QCheckBox(
        LangStr("Don't ask me again, just use the default probable file size for all file types",
                "strProbableSizeDontAsk"));
    layout->addWidget(m_dontAsk);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_recover = new QPushButton(LangStr("&Recover", "strRecoverButton"));
    m_skip = new QPushButton(LangStr("&Skip File", "strSkipFileButton"));
    auto *cancel = new QPushButton(LangStr("&Cancel", "strCancelButton"));
    auto *help = new QPushButton(LangStr("&Help", "strHelpButton"));
    // Enter in the size field triggers Recover, unless the button is disabled because of an
    // unacceptable size.
    m_recover->setDefault(true);
    for (QPushButton *b : {m_recover, m_skip, cancel, help})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    // The action is stored before accept(), since accept() may end exec() and the caller then
    // reads Answer().
    connect(m_recover, &QPushButton::clicked, this, [this] {
        m_action = TProbableSizeAnswer::Recover;
        accept();
    });
    // Skip closes with accept() just like Recover, so the dialog's result code cannot tell them
    // apart; the caller has to look at the action.
    connect(m_skip, &QPushButton::clicked, this, [this] {
        m_action = TProbableSizeAnswer::SkipFile;
        accept();
    });
    connect(help, &QPushButton::clicked, this,
            [this] { ShowHelpTopic(this, QStringLiteral("results.html")); });
    // Gives the same answer as Escape or the window's close button, which leave m_action at its
    // starting value.
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_action = TProbableSizeAnswer::Cancel;
        reject();
    });
    // An empty or non-numeric size cannot be confirmed; the recovery checks the range again.
    connect(m_size, &QLineEdit::textChanged, this,
            [this] { m_recover->setEnabled(m_size->hasAcceptableInput()); });
    setMinimumWidth(540);
}

// Collects the state of the form, whichever button closed it. The size is passed on as typed:
// after Skip or Cancel it may be empty or out of range, so it has a meaning for Recover only.
TProbableSizeAnswer TProbableSizeDialog::Answer() const
{
    TProbableSizeAnswer a;
    a.action = m_action;
    a.sizeKbText = m_size->text();
    a.scope = TProbableSizeAnswer::Scope(m_scope->checkedId());
    a.dontAskAgain = m_dontAsk->isChecked();
    return a;
}
