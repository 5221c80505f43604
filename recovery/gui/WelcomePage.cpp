/*
 * Fills the welcome page from top to bottom with introductory texts, then the program's version
 * and two links, all through one label helper.
 */
#include "recovery/gui/WelcomePage.h"

#include "Version.h"
#include "common/Language.h"
#include "recovery/MessageFormat.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

TWelcomePage::TWelcomePage(QWidget *parent)
    : TWizardPage(LangStr("Welcome", "strWelcomeTitle"), parent)
{
    // Each text becomes a wrapped label whose ownership passes to the page with the layout.
    // External links open in the browser without a slot.
    auto add = [this](const QString &text) {
        auto *l = new QLabel(text);
        l->setWordWrap(true);
        l->setOpenExternalLinks(true);
        Body()->addWidget(l);
        return l;
    };
    add(LangStr(
        "This wizard helps you to recover deleted files and files from damaged or formatted memory cards, "
        "USB sticks, digital cameras and hard drives.",
        "strWelcomeText1"));
    add(LangStr(
        "It scans the file system for deleted entries first, then searches the drive sectors for files by "
        "their contents. You choose what to recover and where the recovered files are saved.",
        "strWelcomeText2"));
    add(LangStr("Click \"Next\" to select the drive or disk image to scan.", "strWelcomeText3"));
    // Takes up the spare height, which keeps the introduction at the top and pushes the version
    // and links to the bottom.
    Body()->addStretch();
    const QString version = QStringLiteral(BH_VERSION);
    const QString build = version.section(QLatin1Char('.'), 3);
    // The release date is the modification date of the running executable.
    const QDate date = QFileInfo(QCoreApplication::applicationFilePath()).lastModified().date();
    add(LangStr("Version:", "strVersion") + QLatin1Char(' ')
        + FormatMessage(LangStr("%s (build %s), released on %s", "strMainWelcomeVersion"),
                        {version, build.isEmpty() ? QStringLiteral("0") : build,
                         QLocale(QLocale::English).toString(date, QStringLiteral("MMMM d, yyyy"))}));
    add(QStringLiteral("<a href=\"https://www.zelvanto.example/support\">%1</a> &nbsp; "
                       "<a href=\"https://www.zelvanto.example/\">%2</a>")
            .arg(LangStr("Support", "strSupportLink"), LangStr("Home page", "strHomePageLink")));
}
