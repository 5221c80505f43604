#pragma once
// Every question the recovery logic asks the user, and the progress display of a recovery run.
// The wizard's windows implement these; the headless run answers them without asking.

#include <QString>

class TBaseElement;
struct TFormat;
struct TRecoverySettings;

// The answer that decides name collisions during one recovery run. Yes and No hold for one
// file; YesToAll, NoToAll and Rename for the rest of the run.
enum class TExistsChoice { Ask, Yes, No, YesToAll, NoToAll, Rename, Cancel };

// The probable-size dialog's answer.
struct TProbableSizeAnswer
{
    enum Action { Recover, SkipFile, Cancel };
    enum Scope { ThisFile = 0, ThisSession = 1, FutureSessions = 2 };
    Action action = Cancel;
    QString sizeKbText;        // "The new probable file size is:" as typed
    Scope scope = ThisSession; // "Use the selected size for:"
    bool dontAskAgain = false; // "Don't ask me again, ..."
};

class TRecoveryQuestions
{
public:
    virtual ~TRecoveryQuestions() = default;

    // The Recover dialog: target folder and (for the file-system list) keep-structure, both
    // preset; false on Cancel.
    virtual bool AskRecoverTarget(QString &folder, bool &keepStructure, bool offerKeepStructure) = 0;
    // The probable-size dialog for a file whose size is not known; `format` gives the default.
    virtual TProbableSizeAnswer AskProbableSize(TBaseElement &element, const TFormat &format) = 0;
    // The file-exists dialog for the full name; returns Yes, YesToAll, No, NoToAll, Rename or Cancel.
    virtual TExistsChoice AskFileExists(const QString &fullName) = 0;
    // The save dialog (asks before overwriting) opened in `folder` with `name`; false on cancel.
    virtual bool AskSaveAs(const QString &folder, const QString &name, QString &chosen) = 0;
    // "Are you sure you want to stop scan?" / "... stop recovery?": true for Yes.
    virtual bool ConfirmStopScan() = 0;
    virtual bool ConfirmStopRecovery() = 0;
    // "Do you really want to remove the \"%s\" file format?": true for Yes.
    virtual bool ConfirmRemoveFormat(const QString &title) = 0;
    // A refusal or failure shown in an error box ("Can't initialize disk!").
    virtual void ShowError(const QString &text) = 0;
};

// The progress window of a recovery run ("Recovering files...").
class TRecoveryProgress
{
public:
    virtual ~TRecoveryProgress() = default;

    virtual void Start(int total) = 0; // total bar maximum; show the window
    virtual void SetTotalPosition(int done) = 0;
    virtual void SetCountText(const QString &text) = 0; // "%d of %d"
    virtual void SetFileText(const QString &text) = 0;  // "%s (%s bytes)"
    virtual void SetFilePercent(int percent) = 0;       // the file bar, 0..100
    // The run ended: OK shown, Abort hidden; `close` closes the window at once (auto-pilot).
    virtual void Finish(bool close) = 0;

    bool Aborted() const { return m_aborted; }
    // The Abort button: asks first when the settings say so; true when the run is now aborted.
    bool RequestAbort(const TRecoverySettings &settings, TRecoveryQuestions &questions);

protected:
    bool m_aborted = false;
};

// A progress display that shows nothing (headless runs).
class TSilentProgress : public TRecoveryProgress
{
public:
    void Start(int) override {}
    void SetTotalPosition(int) override {}
    void SetCountText(const QString &) override {}
    void SetFileText(const QString &) override {}
    void SetFilePercent(int) override {}
    void Finish(bool) override {}
    void Abort() { m_aborted = true; }
};
