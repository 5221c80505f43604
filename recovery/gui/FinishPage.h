/*
 * Fill must run before the page is shown with new results, since the labels start at 0 and are not
 * updated elsewhere.
 */
#pragma once
// Page 9: what was found and recovered, and where to go next.

#include "recovery/gui/WizardPage.h"

class QLabel;
class QPushButton;
class TRecoveryMain;

class TFinishPage : public TWizardPage
{
    Q_OBJECT
public:
    TFinishPage(TRecoveryMain &main, QWidget *parent = nullptr);
    void Fill();
    QLabel *FoundLabel() const { return m_found; }
    QLabel *RecoveredLabel() const { return m_recovered; }
    QPushButton *ExploreButton() const { return m_explore; }

signals:
    // Passed on straight from the button's click.
    void RecoverAnother();

private:
    void Explore();
    TRecoveryMain &m_main;
    QLabel *m_found, *m_recovered;
    QPushButton *m_explore;
};
