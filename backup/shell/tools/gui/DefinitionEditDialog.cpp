/*
 * Edits one definition as a column of text fields, with hooks supplying everything specific to its
 * kind. Each text change sends all values through the preview hook. The Test button gets a trial
 * from its hook, listens to it and starts it, one at a time. OK asks the check hook first and
 * closes only if it has no objection.
 */
#include "backup/shell/tools/gui/DefinitionEditDialog.h"

#include "backup/shell/tools/DefinitionTrial.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

QPlainTextEdit *consoleBox(const QString &name, int lines)
{
    auto *box = new QPlainTextEdit;
    box->setObjectName(name);
    box->setReadOnly(true);
    box->setLineWrapMode(QPlainTextEdit::NoWrap);
    box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The font is set before this line because the height is measured from it. A line spacing of
    // 15 and 6 lines give 15 * 6 + 12 = 102 pixels.
    box->setFixedHeight(box->fontMetrics().lineSpacing() * lines + 12);
    return box;
}

} // namespace

TDefinitionEditDialog::TDefinitionEditDialog(const QString &title, const QList<TField> &fields, THooks hooks,
                                             QWidget *parent)
    : QDialog(parent)
    , m_hooks(std::move(hooks))
    , m_previewDir(new QTemporaryDir)
{
    setObjectName(QStringLiteral("TDefinitionEditDialog"));
    setWindowTitle(title);
    auto *form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    for (const TField &f : fields) {
        // The value goes in through the constructor, before textChanged is connected. No preview
        // update can therefore run while m_preview is still unset.
        auto *edit = new QLineEdit(f.value);
        edit->setObjectName(f.name);
        edit->setAccessibleName(f.label);
        edit->setMinimumWidth(520);
        edit->setCursorPosition(0); // long commands show from their start
        connect(edit, &QLineEdit::textChanged, this, &TDefinitionEditDialog::UpdatePreview);
        form->addRow(f.label + QLatin1Char(':'), edit);
        // The edits keep the order of the given fields; Values and the hooks rely on it.
        m_edits << edit;
    }
    m_preview = consoleBox(QStringLiteral("CommandPreview"), 6);
    m_preview->setLineWrapMode(QPlainTextEdit::WidgetWidth); // the whole command in view
    m_preview->setAccessibleName(QStringLiteral("Command preview"));
    m_output = consoleBox(QStringLiteral("TestOutput"), 7);
    m_output->setAccessibleName(QStringLiteral("Test output"));
    m_outcome = new QLabel;
    m_outcome->setObjectName(QStringLiteral("TestOutcome"));
    m_outcome->setWordWrap(true);
    m_test = new QPushButton(QStringLiteral("&Test"));
    m_test->setObjectName(QStringLiteral("TestButton"));
    m_test->setToolTip(QStringLiteral("Run the definition on a temporary sample file"));
    connect(m_test, &QPushButton::clicked, this, &TDefinitionEditDialog::RunTest);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *testRow = new QHBoxLayout;
    testRow->addWidget(m_test);
    testRow->addWidget(m_outcome, 1);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addSpacing(6);
    lay->addWidget(
        new QLabel(QStringLiteral("Commands for a sample file (password \"test\"; archivers at level 5):")));
    lay->addWidget(m_preview);
    lay->addLayout(testRow);
    lay->addWidget(m_output);
    lay->addWidget(buttons);
    UpdatePreview();
}

// A running trial is told to stop but not deleted, since its worker still uses it; it deletes
// itself later. The preview folder is no QObject, so Qt's parent ownership does not cover it, and
// deleting it also removes the folder from disk.
TDefinitionEditDialog::~TDefinitionEditDialog()
{
    if (m_trial)
        m_trial->Abandon();
    delete m_previewDir;
}

QStringList TDefinitionEditDialog::Values() const
{
    QStringList values;
    for (const QLineEdit *e : m_edits)
        values << e->text();
    return values;
}

QString TDefinitionEditDialog::PreviewText() const { return m_preview->toPlainText(); }

QString TDefinitionEditDialog::OutputText() const { return m_output->toPlainText(); }

void TDefinitionEditDialog::UpdatePreview()
{
    if (m_hooks.preview)
        m_preview->setPlainText(m_hooks.preview(Values(), m_previewDir->path()));
}

void TDefinitionEditDialog::RunTest()
{
    // One test at a time. m_trial is a QPointer, so it also turns null by itself if the trial is
    // destroyed.
    if (m_trial || !m_hooks.trial)
        return;
    m_output->clear();
    m_outcome->setText(QStringLiteral("Running..."));
    m_test->setEnabled(false);
    // The trial works on the values as they are at the click; later edits change the preview but
    // not this run.
    m_trial = m_hooks.trial(Values());
    // Both signals are connected before Start, so the first lines cannot be missed.
    connect(m_trial, &TDefinitionTrial::lineLogged, this, [this](TLogKind kind, const QString &text) {
        const char *mark = kind == lkError ? "Error: " : kind == lkWarning ? "Warning: " : "";
        AppendOutput(QString::fromLatin1(mark) + text);
    });
    connect(m_trial, &TDefinitionTrial::finished, this, [this](bool ok, const QString &summary) {
        m_outcome->setText(summary);
        m_outcome->setStyleSheet(ok ? QString() : QStringLiteral("color: #b00000;"));
        m_test->setEnabled(true);
        // Only forgets the trial, which deletes itself once its thread has ended. A new test may
        // start from here on.
        m_trial = nullptr;
    });
    m_trial->Start();
}

void TDefinitionEditDialog::AppendOutput(const QString &line) { m_output->appendPlainText(line); }

void TDefinitionEditDialog::accept()
{
    // Without a check hook any values are accepted. With one, its text is shown and the dialog
    // stays open for correction.
    const QString problem = m_hooks.check ? m_hooks.check(Values()) : QString();
    if (!problem.isEmpty()) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), problem, QMessageBox::Ok, this);
        box.exec();
        return;
    }
    QDialog::accept();
}
