/*
 * Shows a local help page in a small text browser, with one button that opens the help contents
 * and one that closes the window.
 */
#include "recovery/gui/QuickStartDialog.h"

#include "recovery/gui/HelpLauncher.h"

#include "common/Language.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

TQuickStartDialog::TQuickStartDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(LangStr("Quick start", "strQuickStart"));
    auto *layout = new QVBoxLayout(this);
    m_browser = new QTextBrowser;
    // Links to outside addresses are not handed to the desktop's browser.
    m_browser->setOpenExternalLinks(false);
    const QString file = HelpTopicFile(QStringLiteral("quickstart.html"));
    // Without a topic file the browser stays blank, but the window and its help button still work.
    if (!file.isEmpty())
        m_browser->setSource(QUrl::fromLocalFile(file));
    layout->addWidget(m_browser, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // A button with the help role does not close the dialog.
    auto *more = buttons->addButton(LangStr("Open the &help", "strOpenHelp"), QDialogButtonBox::HelpRole);
    connect(more, &QPushButton::clicked, this,
            [this] { ShowHelpTopic(this, QStringLiteral("contents.html")); });
    // Close has the reject role, so the box reports it as rejected().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(460, 420);
}
