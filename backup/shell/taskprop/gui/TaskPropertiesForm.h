#pragma once
// The task properties dialog: a navigator tree of 27 pages, each mapping its own controls
// onto the task. The filter and schedule lists are edited in place; every other field is
// written when the dialog closes with OK, after the checks of OnOk.

#include "backup/tasks/Task.h"

#include <QDialog>

#include <vector>

class QStackedWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class TTaskPropPage;
class TGeneralPage;
class TSourcePage;
class TDestinationPage;
class TFiltersPage;
class TCompressionPage;
class TEncryptionPage;
class TVersionsPage;
class TObsoletePage;
class TEventAlertsPage;
class TTaskPasswordPage;
class TEmailPage;
struct TPropState;

class TTaskPropertiesForm : public QDialog
{
    Q_OBJECT
public:
    enum Page {
        pgGeneral,
        pgSource,
        pgDestination,
        pgFilters,
        pgCompression,
        pgEncryption,
        pgVersions,
        pgObsolete,
        pgOptions,
        pgErrors,
        pgAutorun,
        pgSchedule,
        pgSmartDetect,
        pgFolderMonitor,
        pgHotKey,
        pgMsScheduler,
        pgAdvanced,
        pgRunPrograms,
        pgAutoDial,
        pgHardwareProfile,
        pgBandwidth,
        pgTaskPassword,
        pgLogSettings,
        pgEventAlerts,
        pgCpu,
        pgPower,
        pgEmail,
        PageCount
    };

    TTaskPropertiesForm(TTask &task, QWidget *parent = nullptr);

    int CurrentPage() const;
    void SelectPage(int page);
    TTaskPropPage *PageWidget(int page) const { return m_pages.at(size_t(page)); }
    QTreeWidget *Navigator() const { return m_tree; }
    // The OK button's work: the checks, then the task is written and the dialog accepted.
    void OnOk();
    // Applies the state rules to every page.
    void ApplyStateRules();
    // One tick of the variable preview (normally every 300 ms).
    void RefreshPreview();

    // The page the dialog opens on (program-wide, not stored).
    static int RememberedPage();
    static void SetRememberedPage(int page);

private:
    void BuildPages();
    void AddPage(TTaskPropPage *page, QTreeWidgetItem *parentItem);
    TPropState State() const;
    void StoreAll();
    void ActionChosen(int index);
    void DestinationChosen(int index);
    void ExpandSources();
    void ChooseSources();
    void AdvancedFtp();
    void TestFilters();
    void PageChanged(int page);
    // A warning box with Yes, No and Cancel, and the user's answer.
    enum class Answer { Yes, No, Cancel };
    Answer Warn(const QString &text);
    // An error box after showing `page` and focusing `focus`; the dialog stays open.
    void Fail(int page, QWidget *focus, const QString &text);

    TTask &m_task;
    QTreeWidget *m_tree;
    QStackedWidget *m_stack;
    std::vector<TTaskPropPage *> m_pages;
    TGeneralPage *m_general = nullptr;
    TSourcePage *m_source = nullptr;
    TDestinationPage *m_destination = nullptr;
    TFiltersPage *m_filters = nullptr;
    TCompressionPage *m_compression = nullptr;
    TEncryptionPage *m_encryption = nullptr;
    TVersionsPage *m_versions = nullptr;
    TObsoletePage *m_obsolete = nullptr;
    TEventAlertsPage *m_alerts = nullptr;
    TTaskPasswordPage *m_password = nullptr;
    TEmailPage *m_email = nullptr;
    QTimer *m_preview;
    int m_lastPage = 0;
};
