#pragma once
// Kinds of log lines and alert dialogs, and the results an alert can give. The numbers are
// shared by the logger, the alert dispatcher, the log view and the worker.

#include <QFlags>

#include <cstdint>

enum TLogKind : uint8_t {
    lkTaskStarted = 0,
    lkTaskFinished = 1,
    lkTaskAborted = 2,
    lkInfo = 3,
    lkFile = 4,
    lkSkipped = 5,
    lkWarning = 6,
    lkError = 7,
    lkFtp = 8,
    lkConsole = 9,
    lkFolderOperation = 10,
    lkDiskSpan = 11,
};

enum TAlertKind : uint8_t {
    akStartup = 0,
    akFileOperation = 1,
    akFolderOperation = 2,
    akDiskSpan = 3,
    akFinish = 4,
    akError = 5,
    akWarning = 6,
};

// Alert results. Continue, OK and Yes all give arContinue.
enum TAlertResult : int32_t {
    arNone = 0, // no dialog was shown
    arStop = 3,
    arRetry = 4,
    arIgnore = 5,
    arContinue = 6,
    arSkip = 7,
};

// The buttons an alert dialog offers. The dialog shows them in the order of these flags; an
// empty set shows a single OK button, so the dialog can always be answered.
enum TAlertButtonFlag : uint8_t {
    abYes = 0x01,
    abContinue = 0x02,
    abRetry = 0x04,
    abIgnore = 0x08,
    abSkip = 0x10,
    abOK = 0x20,
    abStop = 0x40,
};
Q_DECLARE_FLAGS(TAlertButtons, TAlertButtonFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TAlertButtons)
