/*
 * Edits the properties of one file format on three tabs. The constructor copies the format into
 * m_values and fills the controls from it; the original is not changed. OK runs Check over the
 * controls and copies them into m_values only if nothing is wrong, so Cancel or a rejected entry
 * leaves the copy as it was.
 */
#include "recovery/gui/FormatDialog.h"

#include "recovery/MessageFormat.h"

#include "common/Language.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

int g_lastPage = 0; // the page of the last OK, for the rest of the run

// Reads a whole number that fits in 32 bits and leaves value alone on failure. The text is parsed
// in 64 bits first, so " 12 " gives 12, while "3000000000" parses but is refused by the range
// check.
bool wholeNumber(const QString &text, int32_t &value)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = int32_t(v);
    return true;
}

} // namespace

TFormatDialog::TFormatDialog(const TFormat &format, const TDataStorage &, QWidget *parent)
    : QDialog(parent)
    , m_values(format)
{
    setWindowTitle(LangStr("File Format Properties", "strFormatDialogCaption") + QStringLiteral(" - [")
                   + format.Title + QLatin1Char(']'));
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget;
    layout->addWidget(m_tabs);

    auto *options = new QWidget;
    auto *of = new QFormLayout(options);
    m_search = new QCheckBox(LangStr("Perform search files of this file format", "strFormatSearch"));
    m_search->setChecked(format.Search);
    of->addRow(m_search);
    m_size = new QLineEdit(QString::number(format.DefaultSizeKb));
    auto *sizeRow = new QHBoxLayout;
    sizeRow->addWidget(m_size, 1);
    sizeRow->addWidget(new QLabel(QStringLiteral("KB")));
    of->addRow(LangStr("Default file size:", "strFormatDefaultSize"), sizeRow);
    m_order = new QSpinBox;
    // The range has to come before the value: a spin box starts with 0 to 99 and would cut a
    // stored 100 down to 99.
    m_order->setRange(0, 100);
    m_order->setValue(format.RecoveryOrder);
    of->addRow(LangStr("Recovery Order:", "strFormatRecoveryOrder"), m_order);
    m_prefix = new QLineEdit(format.FilePrefix);
    of->addRow(LangStr("Recovered name prefix:", "strFormatPrefix"), m_prefix);
    m_tabs->addTab(options, LangStr("Options", "strFormatOptions"));

    auto *general = new QWidget;
    auto *gf = new QFormLayout(general);
    m_title = new QLineEdit(format.Title);
    // A title longer than 50 characters is cut here, when the dialog opens, and OK then stores the
    // short form.
    m_title->setMaxLength(50);
    gf->addRow(LangStr("Title:", "strFormatTitle"), m_title);
    m_category = new QLineEdit(format.Category);
    gf->addRow(LangStr("Category:", "strFormatCategory"), m_category);
    m_description = new QLineEdit(format.Description);
    gf->addRow(LangStr("Description:", "strFormatDescription"), m_description);
    m_extensions = new QLineEdit(format.FileExtensions);
    gf->addRow(LangStr("File extensions:", "strFormatExtensions"), m_extensions);
    gf->addRow(QString(),
               new QLabel(LangStr("Comma separated, for example 'TXT,INI,LOG'.", "strFormatExtensionsNote")));
    m_defaultExt = new QLineEdit(format.DefaultExtension);
    gf->addRow(LangStr("Default exension:", "strFormatDefaultExtension"), m_defaultExt);
    m_tabs->addTab(general, LangStr("General", "strGeneral"));

    auto *internal = new QWidget;
    auto *inf = new QFormLayout(internal);
    inf->addRow(new QLabel(LangStr("Internal information - don't change!", "strFormatInternal")));
    m_signature = new QSpinBox;
    // Set before the value for the same reason: with the default range -1 would turn into 0, and
    // accept would write that back.
    m_signature->setRange(-1, 32767);
    m_signature->setValue(format.SignatureId);
    // Disabled fields are for display; accept still reads them, and they return the values they
    // were given.
    m_signature->setEnabled(false);
    inf->addRow(LangStr("Script ID:", "strFormatScriptId"), m_signature);
    m_preview = new QCheckBox(LangStr("Preview available", "strFormatPreview"));
    m_preview->setChecked(format.PreviewAvailable);
    m_preview->setEnabled(false);
    inf->addRow(m_preview);
    m_tabs->addTab(internal, LangStr("Internal", "strFormatInternalPage"));
    // Possible only now that the tabs exist; an index without a page would be ignored.
    m_tabs->setCurrentIndex(g_lastPage);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // OK goes to this class's accept with its check, while Cancel goes straight to QDialog.
    connect(buttons, &QDialogButtonBox::accepted, this, &TFormatDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    setMinimumWidth(440);
}

// Returns the first problem found as text for the user, or an empty string when all is well. "abc"
// fails as a number, "0" is a number but below 1 KB, and a title of blanks counts as missing.
QString TFormatDialog::Check() const
{
    int32_t size = 0;
    if (!wholeNumber(m_size->text(), size))
        return FormatMessage(LangStr("'%s' is not a valid integer value", "strNotValidInteger"),
                             {m_size->text()});
    if (size < 1)
        return LangStr("The default file size must be at least 1 KB.", "strFormatSizeTooSmall");
    if (m_title->text().trimmed().isEmpty())
        return LangStr("The file format needs a title.", "strFormatNoTitle");
    return QString();
}

void TFormatDialog::accept()
{
    const QString problem = Check();
    if (!problem.isEmpty()) {
        QMessageBox::warning(this, LangStr("Error", "strError"), problem);
        // The dialog stays open with the user's entries, so they can be corrected.
        return; // nothing is taken over
    }
    m_values.Search = m_search->isChecked();
    // The result can be ignored because Check has just parsed the same text successfully.
    wholeNumber(m_size->text(), m_values.DefaultSizeKb);
    m_values.RecoveryOrder = m_order->value();
    m_values.FilePrefix = m_prefix->text();
    // Trimmed as in Check, so the title stored is the one that was found not to be empty.
    m_values.Title = m_title->text().trimmed();
    m_values.Category = m_category->text();
    m_values.Description = m_description->text();
    m_values.FileExtensions = m_extensions->text();
    m_values.DefaultExtension = m_defaultExt->text();
    m_values.SignatureId = m_signature->value();
    m_values.PreviewAvailable = m_preview->isChecked();
    // Remembered on a successful OK; after Cancel the next dialog opens on the page of the OK
    // before.
    g_lastPage = m_tabs->currentIndex();
    // The base class closes the dialog with the accepted result. The qualified name is needed, or
    // this method would call itself.
    QDialog::accept();
}
