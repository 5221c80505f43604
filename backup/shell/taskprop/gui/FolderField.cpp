/*
 * A line edit, a browse button and a hidden label below them work together through the line edit's
 * text. Typing, SetText and a chosen folder all change that text, and its textChanged signal
 * passes each change on as TextChanged. The label is filled by ShowExpansion alone, which the
 * field never calls itself. The last chosen folder is shared by all fields of the process.
 */
#include "backup/shell/taskprop/gui/FolderField.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
QString g_lastChosen;
}

TFolderField::TFolderField(const QString &chooserTitle, QWidget *parent)
    : QWidget(parent)
    , m_title(chooserTitle)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("folderEdit"));
    m_edit->setClearButtonEnabled(true);
    m_browse = new QPushButton(tr("Browse..."), this);
    m_browse->setObjectName(QStringLiteral("browse"));
    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_preview->setWordWrap(true);
    QPalette pal = m_preview->palette();
    pal.setColor(QPalette::WindowText, QColor(0, 0, 160));
    m_preview->setPalette(pal);
    grid->addWidget(m_edit, 0, 0);
    grid->addWidget(m_browse, 0, 1);
    grid->addWidget(m_preview, 1, 0, 1, 2);
    m_preview->hide();
    connect(m_browse, &QPushButton::clicked, this, &TFolderField::Browse);
    connect(m_edit, &QLineEdit::textChanged, this, &TFolderField::TextChanged);
}

QString TFolderField::Text() const { return m_edit->text(); }

void TFolderField::SetText(const QString &text) { m_edit->setText(text); }

void TFolderField::ShowExpansion(const QString &expanded)
{
    // An expansion equal to the typed text would only repeat it. The label is cleared as well as
    // hidden, so ShownExpansion returns an empty string while nothing is shown.
    const bool show = !expanded.isEmpty() && expanded != m_edit->text();
    if (show)
        m_preview->setText(expanded);
    else
        m_preview->clear();
    m_preview->setVisible(show);
}

QString TFolderField::ShownExpansion() const { return m_preview->text(); }

QString TFolderField::LastChosen() { return g_lastChosen; }

void TFolderField::Browse()
{
    // Blanks alone count as empty: the dialog then opens at the folder last chosen in any field,
    // which is itself empty until the first choice.
    const QString start = m_edit->text().trimmed().isEmpty() ? g_lastChosen : m_edit->text().trimmed();
    // Cancelling gives an empty string, and then both the field and the remembered folder stay as
    // they were.
    const QString chosen = QFileDialog::getExistingDirectory(this, m_title, start);
    if (chosen.isEmpty())
        return;
    g_lastChosen = chosen;
    m_edit->setText(QDir::cleanPath(chosen));
}
