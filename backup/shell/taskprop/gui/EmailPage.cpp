/*
 * Edits a task's own mail server and message addresses, and sends a test message from the values
 * on screen. Most fields travel through bindings made in the constructor, so the page needs no
 * Load or Store of its own. Choosing the custom settings runs FillDefaults, which copies
 * program-wide values into blank fields. A test goes from SendTest to the runner, and its finished
 * signal enables the button again and shows the result.
 */
#include "backup/shell/taskprop/gui/EmailPage.h"

#include "backup/alerts/MailTestRunner.h"
#include "backup/alerts/TestMail.h"
#include "backup/alerts/gui/MailServerRows.h"
#include "backup/alerts/gui/TestMailBox.h"
#include "backup/config/Settings.h"
#include "common/Language.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QPushButton>
#include <QRadioButton>

TEmailPage::TEmailPage(QWidget *parent)
    : TTaskPropPage(
        LangStr(QStringLiteral("Email Settings"), QStringLiteral("strTaskPropAdvancedEmailSettings")), parent)
{
    auto *custom = new QWidget(this);
    auto *form = new QFormLayout(custom);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setContentsMargins(0, 0, 0, 0);
    m_rows = std::make_unique<TMailServerRows>(custom, form, 0);
    m_to = Named(new QLineEdit(custom), "emailTo");
    m_from = Named(new QLineEdit(custom), "emailFrom");
    m_subject = Named(new QLineEdit(custom), "emailSubject");
    m_test = Named(new QPushButton(tr("Send Test &Email"), custom), "emailTest");
    form->addRow(tr("To:"), m_to);
    form->addRow(tr("From:"), m_from);
    form->addRow(tr("Subject:"), m_subject);
    form->addRow(QString(), m_test);
    m_choice = AddDefaultChoice(tr("Use custom Emailing settings for this Task:"), custom);
    Body()->addStretch(1);
    BindDefault(m_choice, TASK_FIELD(EmailSettingsUseDefault));
    BindText(m_rows->Server(), TASK_FIELD(SmtpServer));
    BindSpin(m_rows->Port(), TASK_FIELD(SmtpServerPort));
    BindCheck(m_rows->Auth(), TASK_FIELD(SmtpServerAuthUse));
    BindText(m_rows->User(), TASK_FIELD(SmtpServerAuthUser));
    BindText(m_rows->Password(), TASK_FIELD(SmtpServerAuthPassword));
    BindText(m_to, TASK_FIELD(EmailTo));
    BindText(m_from, TASK_FIELD(EmailFrom));
    BindText(m_subject, TASK_FIELD(EmailSubject));
    Governs(m_rows->Auth());
    // Uses clicked and not toggled, so that checking the button from code, as SetUseDefault does,
    // does not fill in defaults.
    connect(m_choice->CustomButton(), &QRadioButton::clicked, this, &TEmailPage::FillDefaults);
    m_runner = new TMailTestRunner(this);
    connect(m_test, &QPushButton::clicked, this, &TEmailPage::SendTest);
    // The server is contacted on a worker: the dialog stays responsive meanwhile.
    connect(m_runner, &TMailTestRunner::finished, this, [this](const TTestMailResult &result) {
        m_test->setEnabled(true);
        ShowTestMailResult(this, result);
    });
}

// Defined here because the unique_ptr needs the complete TMailServerRows to delete it, and the
// header only declares that class.
TEmailPage::~TEmailPage() = default;

QLineEdit *TEmailPage::Server() const { return m_rows->Server(); }

// Gathers the fields into a plain record first and gives the job its own copy, since widgets may
// be used only on the GUI thread. The button stays disabled until the runner reports back, which
// prevents a second start from it.
void TEmailPage::SendTest()
{
    TMailSettings page;
    m_rows->Fill(page);
    page.From = m_from->text();
    page.Subject = m_subject->text();
    page.To = m_to->text();
    m_test->setEnabled(false);
    m_runner->Start([page] { return SendTestEmail(page); });
}

void TEmailPage::FillDefaults()
{
    const TSettings &s = Settings();
    // Has to be read before the server is filled in below, or it would always see the new text
    // when a default server exists.
    const bool serverWasBlank = m_rows->Server()->text().trimmed().isEmpty();
    // Text made only of spaces counts as blank and is replaced; anything else the user typed
    // stays.
    auto fill = [](QLineEdit *edit, const QString &value) {
        if (edit->text().trimmed().isEmpty())
            edit->setText(value);
    };
    fill(m_rows->Server(), s.EmailSmtpServer.get());
    fill(m_rows->User(), s.EmailSmtpServerAuthUser.get());
    fill(m_rows->Password(), s.EmailSmtpServerAuthPassword.get());
    fill(m_to, s.EmailTo.get());
    fill(m_from, s.EmailFrom.get());
    fill(m_subject, s.EmailSubject.get());
    if (m_rows->Port()->value() == 0)
        m_rows->Port()->setValue(s.EmailSmtpServerPort.load());
    // A check box has no blank state, so the authentication default is taken only together with
    // the default server.
    if (serverWasBlank)
        m_rows->Auth()->setChecked(s.EmailSmtpServerAuthUse.load());
    ApplyState(TPropState());
}

void TEmailPage::ApplyState(const TPropState &)
{
    m_choice->ApplyState();
    m_rows->ShowState();
}
