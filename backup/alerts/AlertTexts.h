#pragma once
// What the alert dialog shows for each alert kind and button letter, and which result each
// button gives. Shared by the dispatcher and the dialog so both read the same table.

#include "backup/execution/TaskEvents.h"

#include <QList>
#include <QString>

// The result of closing the dialog with its title-bar close box; callers treat it like any
// result other than the one they test for.
constexpr int arClosed = 2;

// The picture shown at the left of the dialog.
enum class TAlertPicture { Start, File, Folder, DiskSpan, Finish, Error, Warning };

struct TAlertButton
{
    TAlertButtonFlag Id = abOK;
    QString Caption; // with its "&" accelerator, translated
    QString Name;    // component name, e.g. "btnContinue"
    int Result = arNone;
    bool ChosenByEsc = false;
};

QString AlertHeading(TAlertKind kind);
TAlertPicture AlertPicture(TAlertKind kind);

// The buttons of a set in display order; an empty set gives a single OK button, so the dialog
// can always be answered.
QList<TAlertButton> AlertButtons(TAlertButtons buttons);

// The result Esc gives for these buttons: Stop when present, else OK; arNone when neither
// is present (Esc then does nothing).
int AlertEscResult(const QList<TAlertButton> &buttons);

// The e-mail title of a log kind ("Task Aborted" for lkTaskAborted ...); empty for kinds that
// raise no alert.
QString LogKindMailTitle(TLogKind kind);
