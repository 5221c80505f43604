/*
 * Shows the totals of a finished run and offers the next steps: opening the target folder,
 * starting on another drive, or sending feedback. The numbers are a snapshot that Fill takes from
 * TRecoveryMain; the page does not follow later changes by itself. Choosing another drive is
 * passed on as a signal, and whoever listens does the work.
 */
#include "recovery/gui/FinishPage.h"

#include "recovery/MessageFormat.h"
#include "recovery/RecoveryMain.h"
#include "recovery/RecoverySettings.h"
#include "recovery/gui/WizardIcons.h"

#include "common/Language.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TFinishPage::TFinishPage(TRecoveryMain &main, QWidget *parent)
    : TWizardPage(LangStr("Step 9 of 9: Recovery finished", "strFinishTitle"), parent)
    , m_main(main)
{
    auto *form = new QFormLayout;
    m_found = new QLabel(QStringLiteral("0"));
    m_recovered = new QLabel(QStringLiteral("0"));
    form->addRow(LangStr("Files found:", "strFilesFound"), m_found);
    form->addRow(LangStr("Files recovered:", "strFilesRecovered"), m_recovered);
    Body()->addLayout(form);
    Body()->addSpacing(12);
    m_explore = new QPushButton(WizardIcons::Themed("folder-open", "open"),
                                LangStr("Explore Recovered Files", "strExploreRecovered"));
    auto *another = new QPushButton(WizardIcons::Themed("drive-harddisk", "drive-harddisk"),
                                    LangStr("Recover Another Drive", "strRecoverAnother"));
    // Each button gets its own row with a stretch behind it, so it keeps its natural width.
    for (QPushButton *b : {m_explore, another}) {
        auto *row = new QHBoxLayout;
        row->addWidget(b);
        row->addStretch();
        Body()->addLayout(row);
    }
    auto *feedback = new QLabel(QStringLiteral("<a href=\"https://www.zelvanto.example/feedback\">%1</a>")
                                    .arg(LangStr("Send your feedback to us!", "strSendFeedback")));
    // Without this a click on the link would merely emit a signal and open nothing.
    feedback->setOpenExternalLinks(true);
    Body()->addSpacing(12);
    Body()->addWidget(feedback);
    Body()->addStretch();
    connect(m_explore, &QPushButton::clicked, this, &TFinishPage::Explore);
    connect(another, &QPushButton::clicked, this, &TFinishPage::RecoverAnother);
}

// Adds up both kinds of scan, file system and clusters: 120 and 30 entries show as 150 found. Call
// it again whenever the lists or counters have changed.
void TFinishPage::Fill()
{
    const int found = m_main.FileSystemList.Count() + m_main.ClusterList.Count();
    const int recovered =
        m_main.State[scanFileSystem].RecoveredCount + m_main.State[scanClusters].RecoveredCount;
    m_found->setText(QString::number(found));
    m_recovered->setText(QString::number(recovered));
    // With nothing recovered there is nothing to look at in the target folder.
    m_explore->setEnabled(recovered > 0);
}

void TFinishPage::Explore()
{
    const QString program = QStringLiteral("xdg-open");
    // Started detached, so the file manager can outlive this program. The result tells whether
    // xdg-open could be started, not whether it managed to open the folder.
    if (!QProcess::startDetached(program, {m_main.Settings().RecoveryTargetFolder}))
        QMessageBox::critical(
            this, LangStr("Error", "strError"),
            FormatMessage(LangStr("Unable to execute external program %s.", "strUtilsExecuteProgramError"),
                          {program}));
}
