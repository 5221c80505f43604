#pragma once
// "Log": the default log settings of tasks (file name, size limit, which kinds of lines).

#include "backup/shell/prefs/gui/PrefsPage.h"

class QCheckBox;

class TLogPrefsPage : public TPrefsPage
{
    Q_OBJECT
public:
    explicit TLogPrefsPage(QWidget *parent = nullptr);
    void Load(const TSettings &settings) override;
    bool Check(QString *why, QWidget **focus) const override;

private:
    void ShowState();

    QCheckBox *m_enabled;
    QWidget *m_inner;
    QLineEdit *m_file;
};
