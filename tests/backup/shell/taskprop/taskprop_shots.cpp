// Saves a picture of every page of the task properties dialog and of every editor it opens,
// for a task with realistic values: taskprop_shots FOLDER (run under Xvfb or offscreen).

#include "TaskPropFixture.h"

#include "backup/shell/taskprop/gui/FilterForm.h"
#include "backup/shell/taskprop/gui/FiltersTestForm.h"
#include "backup/shell/taskprop/gui/FtpAdvancedForm.h"
#include "backup/shell/taskprop/gui/MultiFolderForm.h"
#include "backup/shell/taskprop/gui/PasswordForm.h"
#include "backup/shell/taskprop/gui/ScheduleItemForm.h"
#include "backup/shell/taskprop/gui/SmartDetectPage.h"
#include "backup/shell/taskprop/gui/TaskPropertiesForm.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>

namespace {

// Leaves the widget open after the picture is taken. The folder must exist already, which main()
// sees to. The wait runs the event loop, so that layout, painting and queued updates are done
// before grab() copies the widget.
void Save(QWidget *w, const QString &folder, const QString &name)
{
    w->show();
    QTest::qWait(150);
    w->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Brackenhold"));
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("taskprop-shots");
    QDir().mkpath(folder);
    // Created before the task and the dialogs, so that the default settings path already names the
    // temporary database when they are built.
    TaskPropStore store;
    TTask task;
    task.GenerateId();
    FillEveryField(task, QDir::homePath());
    // An error state gives the errors page a status text and an enabled reset button to show.
    task.ErrorFlag = true;
    task.ErrorFlagTime = NowDateTime();

    TTaskPropertiesForm form(task);
    form.show();
    for (int p = 0; p < TTaskPropertiesForm::PageCount; ++p) {
        form.SelectPage(p);
        if (p == TTaskPropertiesForm::pgSmartDetect)
            QTest::qWait(1500); // the drive list is read on a worker
        // Page numbers are padded to two digits, so page 3 becomes "page03.png" and the files sort
        // in page order.
        Save(&form, folder, QStringLiteral("page%1").arg(p, 2, 10, QLatin1Char('0')));
    }
    // The single-folder mode of the source page and the FTP panel.
    TTask single;
    FillEveryField(single, QDir::homePath());
    // Only the first of the three folders is left, since more than one puts the source page into
    // its list mode. The action changes from Move to Backup as well.
    single.SourceFolders.resize(1);
    single.DestType = dtFtp;
    single.TaskAction = taBackup;
    TTaskPropertiesForm singleForm(single);
    singleForm.show();
    singleForm.SelectPage(TTaskPropertiesForm::pgSource);
    Save(&singleForm, folder, QStringLiteral("page01-single"));
    singleForm.SelectPage(TTaskPropertiesForm::pgDestination);
    Save(&singleForm, folder, QStringLiteral("page02-ftp"));
    singleForm.close();
    form.close();

    TFilterForm filter(task.Filters[0]);
    Save(&filter, folder, QStringLiteral("editor-filter"));
    TTaskFilterItem dates = task.Filters[1];
    TFilterForm filterDates(dates);
    Save(&filterDates, folder, QStringLiteral("editor-filter-dates"));
    TScheduleItemForm schedule(task.Schedules[0], NowDateTime());
    Save(&schedule, folder, QStringLiteral("editor-schedule-weekly"));
    // The fixture has only a weekly and a startup schedule, so the monthly layout needs an item of
    // its own.
    TTaskScheduleItem monthly;
    monthly.Kind = skMonthly;
    monthly.MonthlyKind = mkWhichDay;
    TScheduleItemForm scheduleMonthly(monthly, NowDateTime());
    Save(&scheduleMonthly, folder, QStringLiteral("editor-schedule-monthly"));
    TFtpAdvancedForm ftp(task.DestFTP, QStringLiteral("/incoming/backup"));
    Save(&ftp, folder, QStringLiteral("editor-ftp"));
    QStringList sources;
    for (const TSourceFolder &s : task.SourceFolders)
        sources << s.Folder;
    TMultiFolderForm chooser(sources);
    Save(&chooser, folder, QStringLiteral("editor-folders"));
    TPasswordForm password(QStringLiteral("the usual one"));
    Save(&password, folder, QStringLiteral("editor-password"));
    // This task points at a real source folder, so the window has files to list. Its single
    // default filter lets them through.
    TTask scan;
    scan.ID = task.ID;
    scan.SourceFolders = {{QStringLiteral(BH_SOURCE_DIR) + QStringLiteral("/backup/shell"), true, {}}};
    scan.Filters = {TTaskFilterItem()};
    TFiltersTestForm test(scan);
    test.show();
    // Scan() has to come before the picture, or the list would still be empty.
    test.Scan();
    Save(&test, folder, QStringLiteral("editor-filtertest"));
    return 0;
}
