/*
 * Settles an Abort request: once set, the flag stays, even if a later question is declined.
 */
#include "recovery/RecoveryQuestions.h"

#include "recovery/RecoverySettings.h"

bool TRecoveryProgress::RequestAbort(const TRecoverySettings &settings, TRecoveryQuestions &questions)
{
    if (!settings.ConfirmationsRecoveryAbort || questions.ConfirmStopRecovery())
        m_aborted = true;
    return m_aborted;
}
