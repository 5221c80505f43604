#pragma once
// "Advanced": how tasks share the computer (one at a time, a pause after the system starts)
// and where runs keep their temporary files.

#include "backup/shell/prefs/gui/PrefsPage.h"

class QCheckBox;
class QRadioButton;

class TAdvancedPrefsPage : public TPrefsPage
{
    Q_OBJECT
public:
    explicit TAdvancedPrefsPage(QWidget *parent = nullptr);
    void Load(const TSettings &settings) override;
    void Store(TSettings &settings) const override;
    bool Check(QString *why, QWidget **focus) const override;

private:
    void ShowState();

    QCheckBox *m_pauseUse;
    QSpinBox *m_pauseMin;
    QRadioButton *m_tempSystem, *m_tempCustom;
    QLineEdit *m_tempFolder;
    QWidget *m_browse;
    bool m_tempDefaultLoaded = true;
    QString m_tempFolderLoaded;
};
