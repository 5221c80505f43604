/*
 * Edits how the program starts and shuts down, and the hot key of its main window. Most boxes are
 * bound to settings, but two controls are handled by hand. The login box reflects the autostart
 * entry, read in Load and changed in Apply after the settings are saved. The hot key is converted
 * between a key sequence and a 16-bit code, and Load records both the stored code and the code the
 * field shows so that Store can tell whether the user changed it.
 */
#include "backup/shell/prefs/gui/StartupPrefsPage.h"

#include "backup/shell/taskprop/HotKeyCode.h"
#include "common/Language.h"
#include "platform/Autostart.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Shared by all instances of the page; while empty, Apply uses the path of the running executable.
QString g_programPath;
} // namespace

void TStartupPrefsPage::SetProgramPath(const QString &path) { g_programPath = path; }

TStartupPrefsPage::TStartupPrefsPage(QWidget *parent)
    : TPrefsPage(
        LangStr(QStringLiteral("Startup and Shutdown"), QStringLiteral("strPrefsStartupAndShutdown")),
        "startupPage", parent)
{
    auto *start = Named(new QGroupBox(tr("Startup"), this), "startupGroup");
    auto *startLay = new QVBoxLayout(start);
    // Has no binding below, because its state lives in the autostart entry and not in the
    // settings.
    m_runAtLogin = Named(new QCheckBox(tr("&Start Brackenhold when I log in"), start), "runAtLogin");
    auto *minimized = Named(new QCheckBox(tr("Run &minimized"), start), "runMinimized");
    auto *splash = Named(new QCheckBox(tr("Show splash scr&een at startup"), start), "showSplash");
    auto *hideTray = Named(new QCheckBox(tr("&Hide icon from system tray"), start), "hideTrayIcon");
    for (QWidget *w : {static_cast<QWidget *>(m_runAtLogin), static_cast<QWidget *>(minimized),
                       static_cast<QWidget *>(splash), static_cast<QWidget *>(hideTray)})
        startLay->addWidget(w);
    Body()->addWidget(start);

    auto *shut = Named(new QGroupBox(tr("Shutdown"), this), "shutdownGroup");
    auto *shutLay = new QVBoxLayout(shut);
    auto *atClose =
        Named(new QCheckBox(tr("Sh&ut down when main window is closed"), shut), "shutDownAtClose");
    auto *confirm = Named(new QCheckBox(tr("Show shutdown confirmation dialog"), shut), "confirmShutdown");
    shutLay->addWidget(atClose);
    shutLay->addWidget(confirm);
    Body()->addWidget(shut);

    auto *keys = Named(new QGroupBox(tr("Hot key"), this), "hotKeyGroup");
    auto *keysLay = new QVBoxLayout(keys);
    m_hotKeyUse = Named(new QCheckBox(tr("Show main window on Hot Key:"), keys), "hotKeyUse");
    auto *row = new QHBoxLayout;
    m_hotKey = Named(new QKeySequenceEdit(keys), "hotKey");
    m_hotKey->setAccessibleName(tr("Hot key of the main window"));
    auto *reset = Named(new QPushButton(tr("Reset to 'None'"), keys), "hotKeyReset");
    row->addWidget(m_hotKey, 1);
    row->addWidget(reset);
    m_hotKeyValidity = Named(new QLabel(keys), "hotKeyValidity");
    keysLay->addWidget(m_hotKeyUse);
    keysLay->addLayout(row);
    keysLay->addWidget(m_hotKeyValidity);
    Body()->addWidget(keys);
    Body()->addStretch(1);

    BindCheck(minimized, SETTING(StartupRunMinimized));
    BindCheck(splash, SETTING(StartupShowSplash));
    BindCheck(hideTray, SETTING(StartupHideTrayIcon));
    BindCheck(atClose, SETTING(StartupShutDownAtClose));
    BindCheck(confirm, SETTING(StartupConfirmShutdown));
    BindCheck(m_hotKeyUse, SETTING(StartupHotKeyUse));
    connect(m_hotKeyUse, &QCheckBox::toggled, this, &TStartupPrefsPage::ShowState);
    // Each change of the keys refreshes the validity text. ShowState never sets the sequence
    // itself, so the signal cannot loop.
    connect(m_hotKey, &QKeySequenceEdit::keySequenceChanged, this, &TStartupPrefsPage::ShowState);
    // Code 0 stands for no hot key, and SetHotKeyCode turns it into an empty field.
    connect(reset, &QPushButton::clicked, this, [this] { SetHotKeyCode(0); });
}

uint16_t TStartupPrefsPage::HotKeyCode() const
{
    const QKeySequence seq = m_hotKey->keySequence();
    // A sequence can hold several key combinations, but only the first is turned into a code. The
    // empty case is tested first because seq[0] needs an entry.
    return seq.isEmpty() ? 0 : THotKeyCode::FromKeys(seq[0]);
}

void TStartupPrefsPage::SetHotKeyCode(uint16_t code)
{
    const QKeyCombination keys = THotKeyCode::ToKeys(code);
    // A code without a known key is shown as an empty field, the same as 0, so the field alone
    // cannot tell the two apart; Load keeps the code itself for that reason.
    m_hotKey->setKeySequence(code == 0 || keys.key() == Qt::Key_unknown ? QKeySequence()
                                                                        : QKeySequence(keys));
    // Called directly because setting the sequence the field already has sends no change signal.
    ShowState();
}

void TStartupPrefsPage::ShowState()
{
    m_hotKey->setEnabled(m_hotKeyUse->isChecked());
    // The text is empty while the hot key is off, so a disabled field shows no verdict on its
    // keys.
    m_hotKeyValidity->setText(m_hotKeyUse->isChecked() ? THotKeyCode::ValidityText(HotKeyCode()) : QString());
}

void TStartupPrefsPage::Load(const TSettings &settings)
{
    TPrefsPage::Load(settings);
    // The entry as found is the baseline for Apply, which acts only on a difference from it.
    m_runAtLoginWas = platform::RunValueExists();
    m_runAtLogin->setChecked(m_runAtLoginWas);
    const uint16_t code = settings.StartupHotKey.load();
    SetHotKeyCode(code);
    // A stored word that the field cannot show is kept unless the user types another key.
    m_hotKey->setProperty("loadedCode", int(code));
    // Read back from the field after SetHotKeyCode, since it can differ from the stored code. If
    // code 600 cannot be shown, loadedCode is 600 and shownCode is 0.
    m_hotKey->setProperty("shownCode", int(HotKeyCode()));
}

void TStartupPrefsPage::Store(TSettings &settings) const
{
    TPrefsPage::Store(settings);
    const uint16_t code = HotKeyCode();
    // An unchanged field writes the loaded code back. In the case of 600 shown as empty,
    // HotKeyCode gives 0, equal to shownCode, so 600 is stored again; a new key gives another
    // code, and that one is stored.
    settings.StartupHotKey = code == uint16_t(m_hotKey->property("shownCode").toInt())
                                 ? uint16_t(m_hotKey->property("loadedCode").toInt())
                                 : code;
}

bool TStartupPrefsPage::Check(QString *why, QWidget **focus) const
{
    // Code 0 with a non-empty field means the keys have no code. An empty field is accepted even
    // with the box ticked, and so is any combination when the box is off.
    if (m_hotKeyUse->isChecked() && !m_hotKey->keySequence().isEmpty() && HotKeyCode() == 0) {
        *why = tr("This key combination cannot be used as a hot key. Please choose another one.");
        *focus = m_hotKey;
        return false;
    }
    return true;
}

bool TStartupPrefsPage::Apply(QString *why)
{
    const bool wanted = m_runAtLogin->isChecked();
    // No change wanted means the entry is not touched, so an existing one is not rewritten at each
    // OK.
    if (wanted == m_runAtLoginWas)
        return true;
    const QString program = g_programPath.isEmpty() ? QCoreApplication::applicationFilePath() : g_programPath;
    const bool ok = wanted ? platform::AddRunValue(program) : platform::RemoveRunValue();
    if (!ok) {
        *why = wanted
                   ? tr("The autostart entry %1 could not be written.").arg(platform::AutostartEntryPath())
                   : tr("The autostart entry %1 could not be removed.").arg(platform::AutostartEntryPath());
        return false;
    }
    // Updated only on success, so after a failure a further Apply would see the difference and try
    // again.
    m_runAtLoginWas = wanted;
    return true;
}
