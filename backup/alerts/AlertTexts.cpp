#include "backup/alerts/AlertTexts.h"

#include "common/Language.h"

QString AlertHeading(TAlertKind kind)
{
    switch (kind) {
    case akStartup:
        return LangStr(QStringLiteral("Task Startup"), QStringLiteral("strAlerterStartup"));
    case akFileOperation:
    case akFolderOperation:
        return LangStr(QStringLiteral("File/Folder Operation"), QStringLiteral("strAlerterFileOrFolder"));
    case akDiskSpan:
        return LangStr(QStringLiteral("Destination media is full. Please, insert new disk!"),
                       QStringLiteral("strAlerterDiskSpan"));
    case akFinish:
        return LangStr(QStringLiteral("Task Finished"), QStringLiteral("strAlerterFinish"));
    case akError:
        return LangStr(QStringLiteral("Error"), QStringLiteral("strAlerterError"));
    case akWarning:
        return LangStr(QStringLiteral("Warning"), QStringLiteral("strAlerterWarning"));
    }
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

bool ButtonFor(QChar letter, TAlertButton *b)
{
    // Captions are translated by the dialog from its language section, by component name.
    switch (letter.toUpper().unicode()) {
    case 'C': *b = {QLatin1Char('C'), QStringLiteral("&Continue"), QStringLiteral("btnContinue"), arContinue, false}; return true;
    case 'I': *b = {QLatin1Char('I'), QStringLiteral("&Ignore"), QStringLiteral("btnIgnore"), arIgnore, false}; return true;
    case 'K': *b = {QLatin1Char('K'), QStringLiteral("&Skip"), QStringLiteral("btnSkip"), arSkip, false}; return true;
    case 'O': *b = {QLatin1Char('O'), QStringLiteral("&OK"), QStringLiteral("btnOK"), arContinue, true}; return true;
    case 'R': *b = {QLatin1Char('R'), QStringLiteral("&Retry"), QStringLiteral("btnRetry"), arRetry, false}; return true;
    case 'S': *b = {QLatin1Char('S'), QStringLiteral("&Stop"), QStringLiteral("btnStop"), arStop, true}; return true;
    case 'Y': *b = {QLatin1Char('Y'), QStringLiteral("&Yes"), QStringLiteral("btnYes"), arContinue, false}; return true;
    }
    return false;
}

} // namespace

QList<TAlertButton> AlertButtons(const QString &letters)
{
    QList<TAlertButton> out;
    for (QChar c : letters) {
        TAlertButton b;
        if (ButtonFor(c, &b))
            out << b;
    }
    if (out.isEmpty()) {
        TAlertButton ok;
        ButtonFor(QLatin1Char('O'), &ok);
        out << ok;
    }
    return out;
}

int AlertEscResult(const QList<TAlertButton> &buttons)
{
    int result = arNone;
    for (const TAlertButton &b : buttons) {
        if (b.Letter == QLatin1Char('S'))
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
    case lkTaskAborted: return LangStr(QStringLiteral("Task Aborted"), QStringLiteral("strAlerterAbort"));
    case lkFile:
    case lkFolderOperation: return AlertHeading(akFileOperation);
    case lkWarning: return AlertHeading(akWarning);
    case lkError: return AlertHeading(akError);
    case lkDiskSpan: return AlertHeading(akDiskSpan);
    default: return QString();
    }
}
