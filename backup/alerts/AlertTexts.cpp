/*
 * Maps alert kinds, button flags and log kinds to what the user sees, without keeping any state.
 * Headings go through LangStr with an English text and a language key, while button captions leave
 * here in English. One button table supplies order, result and Esc behaviour: AlertButtons filters
 * it, and AlertEscResult works on the filtered list. Mail titles reuse the dialog headings where a
 * log kind has a matching alert kind.
 */
#include "backup/alerts/AlertTexts.h"

#include "common/Language.h"

QString AlertHeading(TAlertKind kind)
{
    switch (kind) {
    case akStartup: return LangStr(QStringLiteral("Task Startup"), QStringLiteral("strAlerterStartup"));
    case akFileOperation:
    case akFolderOperation:
        return LangStr(QStringLiteral("File/Folder Operation"), QStringLiteral("strAlerterFileOrFolder"));
    case akDiskSpan:
        return LangStr(QStringLiteral("Destination media is full. Please, insert new disk!"),
                       QStringLiteral("strAlerterDiskSpan"));
    case akFinish: return LangStr(QStringLiteral("Task Finished"), QStringLiteral("strAlerterFinish"));
    case akError: return LangStr(QStringLiteral("Error"), QStringLiteral("strAlerterError"));
    case akWarning: return LangStr(QStringLiteral("Warning"), QStringLiteral("strAlerterWarning"));
    }
    // Reached only by a value outside the enumeration, as the switch has no default.
    return QString();
}

TAlertPicture AlertPicture(TAlertKind kind)
{
    switch (kind) {
    case akStartup: return TAlertPicture::Start;
    case akFileOperation: return TAlertPicture::File;
    case akFolderOperation: return TAlertPicture::Folder;
    case akDiskSpan: return TAlertPicture::DiskSpan;
    case akFinish: return TAlertPicture::Finish;
    case akError: return TAlertPicture::Error;
    case akWarning: return TAlertPicture::Warning;
    }
    return TAlertPicture::Warning;
}

namespace {

// Captions are translated by the dialog from its language section, by component name.
const TAlertButton buttonTable[] = {
    {abYes, QStringLiteral("&Yes"), QStringLiteral("btnYes"), arContinue, false},
    {abContinue, QStringLiteral("&Continue"), QStringLiteral("btnContinue"), arContinue, false},
    {abRetry, QStringLiteral("&Retry"), QStringLiteral("btnRetry"), arRetry, false},
    {abIgnore, QStringLiteral("&Ignore"), QStringLiteral("btnIgnore"), arIgnore, false},
    {abSkip, QStringLiteral("&Skip"), QStringLiteral("btnSkip"), arSkip, false},
    {abOK, QStringLiteral("&OK"), QStringLiteral("btnOK"), arContinue, true},
    {abStop, QStringLiteral("&Stop"), QStringLiteral("btnStop"), arStop, true},
};

} // namespace

QList<TAlertButton> AlertButtons(TAlertButtons buttons)
{
    if (!buttons)
        buttons = abOK;
    QList<TAlertButton> out;
    // Walking the table instead of the flags fixes the display order: abStop combined with abYes
    // gives Yes, then Stop.
    for (const TAlertButton &b : buttonTable) {
        if (buttons.testFlag(b.Id))
            out << b;
    }
    return out;
}

int AlertEscResult(const QList<TAlertButton> &buttons)
{
    // Stop ends the search wherever it stands, while OK only records its result and lets the
    // search go on. OK followed by Stop therefore gives arStop, OK alone gives arContinue, and
    // Retry with Ignore leaves arNone.
    int result = arNone;
    for (const TAlertButton &b : buttons) {
        if (b.Id == abStop)
            return arStop;
        if (b.ChosenByEsc)
            result = b.Result;
    }
    return result;
}

QString LogKindMailTitle(TLogKind kind)
{
    switch (kind) {
    case lkTaskStarted: return AlertHeading(akStartup);
    case lkTaskFinished: return AlertHeading(akFinish);
    // An aborted task has a title of its own, although no alert kind exists for it.
    case lkTaskAborted: return LangStr(QStringLiteral("Task Aborted"), QStringLiteral("strAlerterAbort"));
    case lkFile:
    case lkFolderOperation: return AlertHeading(akFileOperation);
    case lkWarning: return AlertHeading(akWarning);
    case lkError: return AlertHeading(akError);
    case lkDiskSpan: return AlertHeading(akDiskSpan);
    default: return QString();
    }
}
