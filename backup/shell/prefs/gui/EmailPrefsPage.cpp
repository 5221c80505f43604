/*
 * Lays out the mail server and message fields, binds them to their settings and sends a test
 * e-mail on request. The bindings leave loading and storing to the base page; Load here only adds
 * the refresh of enabled states. A test goes from SendTest to the runner and comes back through
 * its finished signal, which fills the result label.
 */
#include "backup/shell/prefs/gui/EmailPrefsPage.h"

#include "backup/alerts/MailTestRunner.h"
#include "backup/alerts/TestMail.h"
#include "backup/alerts/gui/MailServerRows.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TEmailPrefsPage::TEmailPrefsPage(QWidget *parent)
    : TPrefsPage(tr("E-mail"), "emailPage", parent)
{
    m_runner = new TMailTestRunner(this);
    auto *server = Named(new QGroupBox(tr("Outgoing mail server (SMTP)"), this), "smtpGroup");
    auto *form = new QFormLayout(server);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    m_rows = std::make_unique<TMailServerRows>(server, form, 1);
    Body()->addWidget(server);

    auto *message = Named(new QGroupBox(tr("Messages"), this), "messageGroup");
    auto *msgForm = new QFormLayout(message);
    msgForm->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    m_to = Named(new QLineEdit(message), "emailTo");
    m_to->setPlaceholderText(tr("you@example.com, another@example.com"));
    m_from = Named(new QLineEdit(message), "emailFrom");
    m_subject = Named(new QLineEdit(message), "emailSubject");
    msgForm->addRow(tr("To:"), m_to);
    msgForm->addRow(tr("From:"), m_from);
    msgForm->addRow(tr("Subject:"), m_subject);
    Body()->addWidget(message);

    auto *testRow = new QHBoxLayout;
    m_test = Named(new QPushButton(tr("Send &test e-mail"), this), "emailTest");
    m_result = Named(new QLabel(this), "emailTestResult");
    m_result->setWordWrap(true);
    m_result->setTextInteractionFlags(Qt::TextSelectableByMouse);
    testRow->addWidget(m_test, 0, Qt::AlignTop);
    testRow->addWidget(m_result, 1);
    Body()->addLayout(testRow);
    Body()->addStretch(1);

    // The server fields belong to m_rows, so it has to be created before they can be bound.
    BindText(m_rows->Server(), SETTING(EmailSmtpServer));
    BindSpin(m_rows->Port(), SETTING(EmailSmtpServerPort));
    BindCheck(m_rows->Auth(), SETTING(EmailSmtpServerAuthUse));
    BindText(m_rows->User(), SETTING(EmailSmtpServerAuthUser));
    BindText(m_rows->Password(), SETTING(EmailSmtpServerAuthPassword));
    BindText(m_to, SETTING(EmailTo));
    BindText(m_from, SETTING(EmailFrom));
    BindText(m_subject, SETTING(EmailSubject));
    connect(m_test, &QPushButton::clicked, this, &TEmailPrefsPage::SendTest);
    connect(m_runner, &TMailTestRunner::finished, this, [this](const TTestMailResult &result) {
        m_result->setText(TMailTestRunner::Describe(result));
        ShowState();
    });
}

// Defined here because the header only declares TMailServerRows, and unique_ptr needs the complete
// type to delete it.
TEmailPrefsPage::~TEmailPrefsPage() = default;

void TEmailPrefsPage::ShowState()
{
    m_rows->ShowState();
    m_test->setEnabled(!m_runner->Busy());
}

void TEmailPrefsPage::Load(const TSettings &settings)
{
    TPrefsPage::Load(settings);
    // Comes after the base class has filled the widgets, since the rows' state may depend on the
    // loaded values.
    ShowState();
}

// Collects what the page shows at this moment, so a server can be tried out before the settings
// are saved.
void TEmailPrefsPage::SendTest()
{
    TMailSettings page;
    m_rows->Fill(page);
    page.From = m_from->text();
    page.Subject = m_subject->text();
    page.To = m_to->text();
    if (page.Server.isEmpty() || page.To.trimmed().isEmpty()) {
        // Focus goes to the first field that is missing: the server if it is empty, otherwise the
        // recipient.
        m_result->setText(tr("Please enter the SMTP server and the \"To\" address first."));
        (page.Server.isEmpty() ? m_rows->Server() : m_to)->setFocus();
        return;
    }
    m_result->setText(
        tr("Sending a test e-mail to %1 through %2:%3...").arg(page.To, page.Server).arg(page.Port));
    // The lambda takes a copy of page, so later edits do not alter a test already started.
    m_runner->Start([page] { return SendTestEmail(page); });
    // Disables the button while the runner is busy; the finished handler calls ShowState again.
    ShowState();
}
