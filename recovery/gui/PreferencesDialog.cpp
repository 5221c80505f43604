/*
 * Edits a settings object through four tab pages and writes the values back in one go. The
 * constructor calls one builder for each tab; a builder creates its widgets, fills them from the
 * settings and leaves pointers to them in members. accept() later reads those same members, so
 * every page has to be built before OK can be pressed. Cancel goes straight to QDialog::reject,
 * and the settings keep their old values. The language page also keeps its entry list and the row
 * it opened with, because accept() needs both to work out the new language.
 */
#include "recovery/gui/PreferencesDialog.h"

#include "recovery/RecoverySettings.h"
#include "recovery/gui/HelpLauncher.h"
#include "recovery/gui/WizardIcons.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Stays -1 until the first OK; the constructor turns that into tab 0. Cancel does not change it.
int g_lastPage = -1; // the page active at the last OK, for the rest of the run

// Makes a spin box whose start value is forced into the range: spin(1, 32767, 0) shows 1. A stored
// setting outside the range is therefore replaced by the nearest limit when the user presses OK,
// even if the box was not touched.
QSpinBox *spin(int low, int high, int value, const QString &suffix = QString())
{
    auto *s = new QSpinBox;
    // The range goes first: a new QSpinBox covers 0 to 99, and setValue() would cut a larger value
    // such as 500 down to 99.
    s->setRange(low, high);
    s->setValue(qBound(low, value, high));
    s->setSuffix(suffix);
    return s;
}

// Builds the italic, word-wrapped label used for hints below a field; wrapping keeps a long
// translation from widening the dialog.
QLabel *note(const QString &text)
{
    auto *l = new QLabel(text);
    l->setWordWrap(true);
    QFont f = l->font();
    f.setItalic(true);
    l->setFont(f);
    return l;
}

} // namespace

TPreferencesDialog::TPreferencesDialog(TRecoverySettings &settings, int page, QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
{
    setWindowTitle(LangStr("Preferences", "strPreferences"));
    auto *layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget;
    // The order of these four calls must match the Page enum, whose values are used as tab
    // indexes.
    m_tabs->addTab(CommonSettings(), LangStr("Common Settings", "strCommonSettings"));
    m_tabs->addTab(DriveAccess(), LangStr("&Drive Access", "strDriveAccess"));
    m_tabs->addTab(Confirmations(), LangStr("Confirmations", "strConfirmations"));
    m_tabs->addTab(InterfaceLanguage(), LangStr("Interface &Language", "strInterfaceLanguage"));
    // A page of 0 or more wins over the remembered one; a negative page means "where the user was
    // at the last OK". With page -1 and nothing remembered, qMax(0, -1) opens the first tab.
    m_tabs->setCurrentIndex(page >= 0 ? page : qMax(0, g_lastPage));
    layout->addWidget(m_tabs);
    auto *buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help);
    buttons->button(QDialogButtonBox::Help)->setIcon(WizardIcons::Themed("help-contents", "help"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TPreferencesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] {
        // The topic is picked at the click, not when the dialog is built, so it follows the tab
        // that is in front at that moment.
        ShowHelpTopic(this, m_tabs->currentIndex() == DriveAccessPage
                                ? QStringLiteral("params.driveaccess.html")
                                : QStringLiteral("params.html"));
    });
    layout->addWidget(buttons);
    // The width follows the translated tab captions: a tab bar of 500 pixels gives 540, while one
    // of 400 gives 440 and the floor of 460 applies.
    setMinimumSize(qMax(460, m_tabs->tabBar()->sizeHint().width() + 40), 340);
}

QWidget *TPreferencesDialog::CommonSettings()
{
    auto *w = new QWidget;
    auto *form = new QFormLayout(w);
    m_splash = new QCheckBox(LangStr("Show Splash screen", "strShowSplash"));
    m_splash->setChecked(m_settings.GlobalSplashShow);
    m_delay = spin(0, 20, m_settings.GlobalSplashDelay, LangStr(" s", "strSecondsSuffix"));
    form->addRow(m_splash);
    form->addRow(LangStr("Stay after last found drive:", "strSplashDelay"), m_delay);
    // toggled() is emitted on a change only, so the first state of the delay box has to be set by
    // hand; the connection below keeps it in step afterwards.
    m_delay->setEnabled(m_splash->isChecked());
    connect(m_splash, &QCheckBox::toggled, m_delay, &QWidget::setEnabled);
    return w;
}

QWidget *TPreferencesDialog::DriveAccess()
{
    auto *w = new QWidget;
    auto *form = new QFormLayout(w);
    m_retries = spin(1, 32767, m_settings.RecoveryRetryCount);
    form->addRow(LangStr("Retry attempts:", "strRetryAttempts"), m_retries);
    form->addRow(note(LangStr("Increase if your medium is physically damaged.", "strRetryAttemptsNote")));
    m_pause = spin(0, 32767, m_settings.RecoveryRetryPause, LangStr(" ms", "strMsSuffix"));
    form->addRow(LangStr("Pause between retry attempts:", "strRetryPause"), m_pause);
    m_buffer = spin(1, 10000, m_settings.RecoverySectorsToRead, QStringLiteral(" KB"));
    form->addRow(LangStr("Read/Write buffer size:", "strBufferSize"), m_buffer);
    form->addRow(note(LangStr("Increase this number for better performance (up to 10 MB per thread).",
                              "strBufferSizeNote")));
    m_threads = spin(1, 99, m_settings.RecoveryThreadsCount);
    form->addRow(LangStr("Threads for a cluster search:", "strThreads"), m_threads);
    return w;
}

// Both arrays and m_confirm share one order: shutdown, scan abort, recovery abort, overwrite.
// accept() reads the boxes by the fixed indexes 0 to 3, so a box that is moved or added here must
// be changed there too.
QWidget *TPreferencesDialog::Confirmations()
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    const QString texts[] = {LangStr("Confirm the application shutdown", "strConfirmShutdown"),
                             LangStr("Confirm the scan abort", "strConfirmScanAbort"),
                             LangStr("Confirm the recovery abort", "strConfirmRecoveryAbort"),
                             LangStr("Confirm the file overwrite", "strConfirmFileOverwrite")};
    const bool values[] = {m_settings.ConfirmationsShutdown, m_settings.ConfirmationsScanAbort,
                           m_settings.ConfirmationsRecoveryAbort, m_settings.ConfirmationsFileOverwrite};
    for (int i = 0; i < 4; ++i) {
        m_confirm[i] = new QCheckBox(texts[i]);
        m_confirm[i]->setChecked(values[i]);
        layout->addWidget(m_confirm[i]);
    }
    layout->addStretch();
    return w;
}

QWidget *TPreferencesDialog::InterfaceLanguage()
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    m_languages = new QListWidget;
    // Rows are added in the order of m_entries, so a row number in the list is also an index into
    // m_entries. Sorting the widget would break that link.
    m_entries = LanguageList();
    for (const TLanguageEntry &e : m_entries)
        m_languages->addItem(e.caption);
    // The opening row is kept so that accept() can pass both the old and the new row to
    // ApplyLanguageSelection.
    m_openedLanguage = LanguageListSelection(m_entries, m_settings.GlobalLanguage);
    m_languages->setCurrentRow(m_openedLanguage);
    layout->addWidget(m_languages, 1);
    layout->addWidget(
        note(LangStr("NOTE: After you have changed the interface language, the program must be restarted.",
                     "strLanguageNote")));
    return w;
}

// Copies each widget back into the caller's settings, then closes with the accepted result. The
// spin boxes have already limited their numbers, so no range is checked here.
void TPreferencesDialog::accept()
{
    TRecoverySettings &s = m_settings;
    s.GlobalSplashShow = m_splash->isChecked();
    s.GlobalSplashDelay = m_delay->value();
    s.RecoveryRetryCount = m_retries->value();
    s.RecoveryRetryPause = m_pause->value();
    s.RecoverySectorsToRead = m_buffer->value();
    s.RecoveryThreadsCount = m_threads->value();
    s.ConfirmationsShutdown = m_confirm[0]->isChecked();
    s.ConfirmationsScanAbort = m_confirm[1]->isChecked();
    s.ConfirmationsRecoveryAbort = m_confirm[2]->isChecked();
    s.ConfirmationsFileOverwrite = m_confirm[3]->isChecked();
    // currentRow() is -1 when no row is current; qMax turns that into row 0.
    s.GlobalLanguage = ApplyLanguageSelection(m_entries, m_openedLanguage, qMax(0, m_languages->currentRow()),
                                              s.GlobalLanguage);
    g_lastPage = m_tabs->currentIndex();
    QDialog::accept();
}
