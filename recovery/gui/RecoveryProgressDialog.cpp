/*
 * Displays the progress of a recovery that is driven from outside through the TRecoveryProgress
 * calls. Start() sets up the total bar and shows the window, the setters update it, and Finish()
 * swaps Abort for OK. Until Finish() is called, Abort and attempts to close the window only pass a
 * request to RequestAbort(), using the settings and questions given to the constructor, which must
 * both outlive the dialog.
 */
#include "recovery/gui/RecoveryProgressDialog.h"

#include "common/Language.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TRecoveryProgressDialog::TRecoveryProgressDialog(const TRecoverySettings &settings,
                                                 TRecoveryQuestions &questions, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_questions(questions)
{
    setWindowTitle(LangStr("Recovering files...", "strRecoveringFilesCaption"));
    // Changing a window flag hides a window that is already visible, so this is done before
    // Start() shows it.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *layout = new QVBoxLayout(this);
    m_count = new QLabel;
    m_file = new QLabel;
    // A file name may contain characters that look like markup; as plain text it is shown exactly
    // as it is.
    m_file->setTextFormat(Qt::PlainText);
    m_total = new QProgressBar;
    m_fileBar = new QProgressBar;
    m_fileBar->setRange(0, 100);
    layout->addWidget(m_file);
    layout->addWidget(m_fileBar);
    layout->addWidget(m_count);
    layout->addWidget(m_total);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_abort = new QPushButton(LangStr("&Abort", "strAbortButton"));
    m_ok = new QPushButton(LangStr("OK", "strOk"));
    m_ok->hide();
    buttons->addWidget(m_abort);
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    connect(m_abort, &QPushButton::clicked, this, [this] { RequestAbort(m_settings, m_questions); });
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(460);
}

void TRecoveryProgressDialog::Start(int total)
{
    // A range of 0 to 0 would turn the bar into an endless busy display, so an empty run gets 0 to
    // 1.
    m_total->setRange(0, qMax(1, total));
    m_total->setValue(0);
    show();
    raise();
}

void TRecoveryProgressDialog::SetTotalPosition(int done) { m_total->setValue(done); }

void TRecoveryProgressDialog::SetCountText(const QString &text) { m_count->setText(text); }

void TRecoveryProgressDialog::SetFileText(const QString &text) { m_file->setText(text); }

// QProgressBar ignores a value outside its range; without the limit, 103 would leave the bar at
// its previous position instead of at 100.
void TRecoveryProgressDialog::SetFilePercent(int percent) { m_fileBar->setValue(qBound(0, percent, 100)); }

// From here on reject() really closes the dialog. With close set the window disappears at once;
// otherwise it stays until the user confirms the result with OK.
void TRecoveryProgressDialog::Finish(bool close)
{
    m_finished = true;
    m_abort->hide();
    m_ok->show();
    m_ok->setDefault(true);
    m_ok->setFocus();
    if (close)
        hide();
}

// While the run is going, the base method is not called, so the window stays open even if the user
// agrees to abort; it is Finish() that ends this state.
void TRecoveryProgressDialog::reject()
{
    if (m_finished)
        QDialog::reject();
    else
        RequestAbort(m_settings, m_questions);
}
