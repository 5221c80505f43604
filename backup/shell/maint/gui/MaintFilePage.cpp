/*
 * Builds the controls shared by the two options pages and keeps the file name in the line edit
 * alone. The browse button passes the current text to the derived page's Browse and puts the
 * answer back into the field.
 */
#include "backup/shell/maint/gui/MaintFilePage.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TMaintFilePage::TMaintFilePage(const QString &objectName, const QString &heading, const QString &fileLabel,
                               QWidget *parent)
    : TMaintPage(objectName, heading, parent)
{
    auto *scope = new QGroupBox(QStringLiteral("Included"));
    scope->setObjectName(objectName + QStringLiteral("Scope"));
    auto *scopeLay = new QVBoxLayout(scope);
    for (const char *part : {"Settings", "Tasks", "Window Position"}) {
        auto *box = new QCheckBox(QString::fromLatin1(part));
        // The blank is taken out of the object name: on the page "BackupPage", "Window Position"
        // becomes "BackupPageWindowPosition".
        box->setObjectName(objectName + QString::fromLatin1(part).remove(QLatin1Char(' ')));
        box->setChecked(true);
        box->setEnabled(false); // everything is always saved and restored
        scopeLay->addWidget(box);
    }
    auto *label = new QLabel(fileLabel);
    m_file = new QLineEdit;
    m_file->setObjectName(objectName + QStringLiteral("File"));
    label->setBuddy(m_file);
    auto *browse = new QPushButton(QStringLiteral("Browse..."));
    browse->setObjectName(objectName + QStringLiteral("Browse"));
    // Browse is pure virtual here. It is called on a click, after construction, when the derived
    // page's version is in place.
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString chosen = Browse(FileName());
        if (!chosen.isEmpty())
            SetFileName(chosen);
    });
    auto *row = new QHBoxLayout;
    row->addWidget(m_file, 1);
    row->addWidget(browse);
    Body()->addWidget(scope);
    Body()->addSpacing(12);
    Body()->addWidget(label);
    Body()->addLayout(row);
    // This stretch must stay the last item: the restore page inserts its note just before it.
    Body()->addStretch(1);
}

QString TMaintFilePage::FileName() const { return m_file->text(); }

void TMaintFilePage::SetFileName(const QString &name) { m_file->setText(name); }

QString TMaintFilePage::FileFilter() { return QStringLiteral("Registration Files (*.reg);;All files (*)"); }
