/*
 * Builds the whole window in the constructor; afterwards only the Ok button acts, closing the
 * dialog through accept(). The library list starts from the shared common entries and grows by
 * three more before it is handed to the widget that shows it.
 */
#include "recovery/gui/AboutDialog.h"

#include "Version.h"
#include "common/Language.h"
#include "common/gui/LibraryList.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include <bzlib.h>
#include <tsk/libtsk.h>
#include <zlib.h>

TAboutDialog::TAboutDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutDialog"));
    setWindowTitle(LangStr(QStringLiteral("About"), QStringLiteral("strAbout")));
    auto *lay = new QVBoxLayout(this);
    auto *name = new QLabel(QStringLiteral("<h2>ThimbleshorePro</h2>"), this);
    auto *version = new QLabel(LangStr(QStringLiteral("Version"), QStringLiteral("strVersionWord"))
                                   + QLatin1Char(' ') + QStringLiteral(BH_VERSION),
                               this);
    version->setObjectName(QStringLiteral("versionLabel"));
    auto *about =
        new QLabel(LangStr(QStringLiteral("Recovers deleted files from memory cards, USB sticks and hard "
                                          "drives."),
                           QStringLiteral("strAboutText")),
                   this);
    about->setWordWrap(true);
    // The list must be complete before the TLibraryList widget below is built from it. The version
    // texts come from calls into the libraries, so they name what is loaded at run time, not what
    // the headers say.
    QList<TLibraryInfo> libraries = TLibraryList::Common();
    libraries.append({QStringLiteral("The Sleuth Kit"), QString::fromLatin1(tsk_version_get_str()),
                      QStringLiteral("IPL-1.0, CPL-1.0 and Apache-2.0")});
    libraries.append({QStringLiteral("zlib"), QString::fromLatin1(zlibVersion()), QStringLiteral("Zlib")});
    // bzip2 reports its version and a date separated by a comma; section 0 to 0 keeps just the
    // part before the first comma.
    libraries.append({QStringLiteral("bzip2"),
                      QString::fromLatin1(BZ2_bzlibVersion()).section(QLatin1Char(','), 0, 0),
                      QStringLiteral("bzip2-1.0.6")});
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    lay->addWidget(name);
    lay->addWidget(version);
    lay->addWidget(about);
    lay->addSpacing(8);
    // Stretch 1 gives this list the spare height when the window grows.
    lay->addWidget(new TLibraryList(libraries, this), 1);
    lay->addWidget(buttons);
    resize(520, 420);
}
