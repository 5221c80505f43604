/*
 * Builds the About dialog: the program picture beside the product name, version line, description
 * and library list, with an OK button underneath. The constructor assembles it in one pass, taking
 * the version text from VersionLine() and the list entries from Libraries(), and afterwards the OK
 * button simply accepts the dialog. VersionLine() is static, so other windows can show the same
 * text without creating this one.
 */
#include "backup/shell/gui/AboutBox.h"

#include "Version.h"
#include "backup/execution/CurlLibrary.h"
#include "backup/execution/ZipLibrary.h"
#include "backup/shell/gui/Icons.h"
#include "common/Language.h"
#include "common/gui/LibraryList.h"
#include "common/gui/TranslateForm.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <zlib.h>

namespace {

// What this program links, with the versions the libraries report at run time.
QList<TLibraryInfo> Libraries()
{
    QList<TLibraryInfo> list = TLibraryList::Common();
    // libcurl and libzip are loaded when first needed; here to ask their versions.
    list.append({QStringLiteral("libcurl"), TCurlLibrary::Instance().Version(),
                 QStringLiteral("curl (MIT/X derivative)")});
    list.append(
        {QStringLiteral("libzip"), TZipLibrary::Instance().Version(), QStringLiteral("BSD-3-Clause")});
    // zlibVersion() asks the library in use, whereas the header's ZLIB_VERSION would give the
    // version compiled against.
    list.append({QStringLiteral("zlib"), QString::fromLatin1(zlibVersion()), QStringLiteral("Zlib")});
    return list;
}

} // namespace

QString TAboutBox::VersionLine()
{
    const QString version = QString::fromLatin1(BH_VERSION);
    // The build number is the text after the version's third ".", "0" when it has none.
    const QStringList parts = version.split(QLatin1Char('.'));
    const QString build = parts.size() > 3 ? parts.mid(3).join(QLatin1Char('.')) : QStringLiteral("0");
    return LangStr(QStringLiteral("Version"), QStringLiteral("strVersion")) + QLatin1String(": ") + version
           + QLatin1String(" (") + LangStr(QStringLiteral("Build"), QStringLiteral("strBuild"))
           + QLatin1String(": ") + build + QLatin1Char(')');
}

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About Brackenhold"));
    auto *picture = new QLabel;
    picture->setPixmap(Icons::Program().pixmap(96, 96));
    auto *name = new QLabel(QStringLiteral("<h2>Brackenhold Ultimate</h2>"));
    name->setObjectName(QStringLiteral("ProductName"));
    auto *version = new QLabel(VersionLine());
    version->setObjectName(QStringLiteral("VersionLabel"));
    auto *about =
        new QLabel(QStringLiteral("Backup, synchronisation and file transfer for one user: tasks copy "
                                  "your folders to local disks, network folders and FTP servers on "
                                  "their schedules."));
    about->setObjectName(QStringLiteral("AboutText"));
    about->setWordWrap(true);
    // A word-wrapped label can shrink to a narrow column, so its width is held at about 45 average
    // characters: 315 pixels when one averages 7.
    about->setMinimumWidth(fontMetrics().averageCharWidth() * 45);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto *text = new QVBoxLayout;
    text->addWidget(name);
    text->addWidget(version);
    text->addSpacing(8);
    text->addWidget(about);
    text->addSpacing(8);
    // The stretch of 1 gives the list any extra height when the dialog grows.
    text->addWidget(new TLibraryList(Libraries(), this), 1);
    auto *top = new QHBoxLayout;
    top->addWidget(picture, 0, Qt::AlignTop);
    top->addSpacing(12);
    top->addLayout(text, 1);
    // Installing this layout on the dialog makes the parentless labels, added through the nested
    // layouts, its children, so they are deleted with it.
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top);
    lay->addWidget(buttons);
    // Comes last because the labels are not children of the dialog until the layouts above are
    // attached.
    TranslateForm(this);
}
