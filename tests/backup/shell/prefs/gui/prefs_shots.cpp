// Saves a picture of every page of the Preferences dialog, with realistic values and a
// language file beside them: prefs_shots FOLDER (run under Xvfb or offscreen).

#include "backup/config/Settings.h"
#include "backup/shell/prefs/gui/AlertsPrefsPage.h"
#include "backup/shell/prefs/gui/PreferencesForm.h"
#include "backup/shell/prefs/gui/PrefsPage.h"
#include "common/Language.h"
#include "platform/RegistryStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Waits 150 ms with the event loop running, so a page just selected is laid out and painted before
// the grab. The name becomes the PNG's file name in the folder.
void Save(QWidget *w, const QString &folder, const QString &name)
{
    QTest::qWait(150);
    w->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Brackenhold"));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("prefs-shots");
    QDir().mkpath(folder);
    QTemporaryDir dir;
    // Configuration and registry are pointed into the temporary folder before the first Settings()
    // call below, so the run works on files that go away with dir.
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toUtf8());
    platform::RegistryStore::setDefaultPath(dir.filePath(QStringLiteral("registry.db")));
    QDir().mkpath(dir.filePath(QStringLiteral("lang")));
    // An empty section is enough to give the language folder three files. The names differ in
    // case, extension included.
    for (const char *name : {"Dutch.lng", "german.LNG", "Klingon.lng"}) {
        QFile f(dir.filePath(QStringLiteral("lang/")) + QLatin1String(name));
        f.open(QIODevice::WriteOnly);
        f.write("[Misc]\n");
    }
    SetLanguageFolder(dir.filePath(QStringLiteral("lang")));

    // These values are set in memory and not saved. They come before the form is constructed, so
    // its pages can start from them.
    TSettings &s = Settings();
    s.EmailSmtpServer = QStringLiteral("smtp.example.net");
    s.EmailSmtpServerPort = 587;
    s.EmailSmtpServerAuthUse = true;
    s.EmailSmtpServerAuthUser = QStringLiteral("backup-mailer");
    s.EmailSmtpServerAuthPassword = QStringLiteral("secret");
    s.EmailTo = QStringLiteral("me@example.net");
    s.EmailFrom = QStringLiteral("brackenhold@example.net");
    s.RunBefore = true;
    s.RunBeforeProgramName = QStringLiteral("/usr/local/bin/mount-backup-disk --wait");
    s.StartupHotKeyUse = true;
    s.StartupHotKey = 0xC042;
    s.EventsScheduled.ErrorEmailUse = true;
    s.EventsScheduled.ErrorEmail = QStringLiteral("ops@example.net");
    s.Language = QStringLiteral("Dutch.lng");

    TPreferencesForm form;
    form.show();
    int n = 0;
    for (TPrefsPage *page : form.Pages()) {
        form.SelectPage(page->objectName());
        // The counter is padded to two digits, so files sort in page order: the first page gets
        // page00-, the fifth page04-.
        Save(&form, folder,
             QStringLiteral("page%1-%2").arg(n++, 2, 10, QLatin1Char('0')).arg(page->objectName()));
    }
    // Shows the third tab of the alerts page, which the loop did not select. The page05 prefix is
    // fixed text, not taken from n.
    form.SelectPage(QStringLiteral("alertsPage"));
    form.Page<TAlertsPrefsPage>()->Tabs()->setCurrentIndex(2);
    Save(&form, folder, QStringLiteral("page05-alertsPage-silent"));
    // Shrinks the dialog as far as its layout allows, to show whether a page still fits.
    form.resize(form.minimumSizeHint());
    form.SelectPage(QStringLiteral("taskDefaultsPage"));
    Save(&form, folder, QStringLiteral("small-taskDefaultsPage"));
    return 0;
}
