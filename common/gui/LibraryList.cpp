/*
 * Builds a widget that shows the licence of the program's own code above a table of libraries. The
 * caller passes the rows, for which Common() supplies the shared ones; the widget reads them once
 * in its constructor and keeps no copy.
 */
#include "common/gui/LibraryList.h"

#include "common/Language.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sodium.h>
#include <sqlite3.h>

QList<TLibraryInfo> TLibraryList::Common()
{
    return {
        {QStringLiteral("Qt"), QString::fromLatin1(qVersion()), QStringLiteral("LGPL-3.0-only")},
        {QStringLiteral("SQLite"), QString::fromLatin1(sqlite3_libversion()),
         QStringLiteral("Public domain")},
        {QStringLiteral("libsodium"), QString::fromLatin1(sodium_version_string()), QStringLiteral("ISC")},
    };
}

QString TLibraryList::OwnLicence()
{
    // The one place that states the licence of the package's own code.
    return QStringLiteral("Copyright \u00a9 Zelvanto. All rights reserved.");
}

TLibraryList::TLibraryList(const QList<TLibraryInfo> &libraries, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("libraryList"));
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto *own = new QLabel(OwnLicence(), this);
    own->setObjectName(QStringLiteral("ownLicence"));
    own->setWordWrap(true);
    lay->addWidget(own);
    auto *caption = new QLabel(
        LangStr(QStringLiteral("This program uses these libraries:"), QStringLiteral("strAboutLibraries")),
        this);
    caption->setObjectName(QStringLiteral("librariesCaption"));
    lay->addWidget(caption);
    auto *table = new QTreeWidget(this);
    table->setObjectName(QStringLiteral("librariesTable"));
    table->setRootIsDecorated(false);
    table->setHeaderLabels({tr("Library"), tr("Version"), tr("Licence")});
    table->setAccessibleName(tr("Libraries"));
    // The item adds itself to the table, which then owns it.
    for (const TLibraryInfo &l : libraries)
        new QTreeWidgetItem(table, {l.name, l.version, l.licence});
    // Done after the rows exist, since the widths are measured from their contents.
    for (int c = 0; c < 3; ++c)
        table->resizeColumnToContents(c);
    table->header()->setStretchLastSection(true);
    // With no rows the size hint is negative, so the font height stands in for it.
    const int rowHeight =
        table->sizeHintForRow(0) > 0 ? table->sizeHintForRow(0) : fontMetrics().height() + 4;
    // Leaves room for one row more than there are libraries: 3 libraries, rows of 20 and a header
    // of 24 give 20 * 4 + 24 = 104.
    table->setMinimumHeight(rowHeight * (int(libraries.size()) + 1) + table->header()->sizeHint().height());
    lay->addWidget(table, 1);
}
