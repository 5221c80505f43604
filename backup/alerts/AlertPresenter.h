#pragma once
// The window side of alert dialogs. The GUI program installs its dialog through this
// interface; a program without windows (headless, brackenholdctl) installs none, and every
// alert then gives arNone.

#include "backup/execution/TaskEvents.h"

#include <QString>

class TAlertPresenter
{
public:
    virtual ~TAlertPresenter() = default;
    // Shows the modal alert dialog and returns the result of the button chosen (arClosed for
    // the close box). Runs on the GUI thread.
    virtual int Present(const QString &taskName, TAlertKind kind, TAlertButtons buttons,
                        const QString &text) = 0;
};
