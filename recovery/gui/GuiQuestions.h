#pragma once
// The recovery logic's questions answered with windows: message boxes, the Recover dialog, the
// probable-size and file-exists dialogs and the save dialog.

#include "recovery/RecoveryQuestions.h"

class QWidget;

class TGuiQuestions : public TRecoveryQuestions
{
public:
    explicit TGuiQuestions(QWidget *parent)
        : m_parent(parent)
    {
    }

    bool AskRecoverTarget(QString &folder, bool &keepStructure, bool offerKeepStructure) override;
    TProbableSizeAnswer AskProbableSize(TBaseElement &element, const TFormat &format) override;
    TExistsChoice AskFileExists(const QString &fullName) override;
    bool AskSaveAs(const QString &folder, const QString &name, QString &chosen) override;
    bool ConfirmStopScan() override;
    bool ConfirmStopRecovery() override;
    bool ConfirmRemoveFormat(const QString &title) override;
    void ShowError(const QString &text) override;

private:
    bool YesNo(const QString &text);
    QWidget *m_parent;
};
