#pragma once
// Shows alerts in TAlertDialog. The first alert of the process opens centred on the
// desktop; every later one opens where the user left the previous one (kept in memory only).

#include "backup/alerts/AlertPresenter.h"

#include <QPoint>

#include <functional>
#include <optional>

class TAlertDialog;

class TAlertDialogPresenter : public TAlertPresenter
{
public:
    int Present(const QString &taskName, TAlertKind kind, TAlertButtons buttons,
                const QString &text) override;

    std::optional<QPoint> LastPosition() const { return m_lastPos; }

    // Called with each dialog once it is shown, before the user answers (window code that
    // needs the dialog, such as translation or a screenshot).
    void SetShownHook(std::function<void(TAlertDialog *)> hook) { m_hook = std::move(hook); }

private:
    std::optional<QPoint> m_lastPos;
    std::function<void(TAlertDialog *)> m_hook;
};
