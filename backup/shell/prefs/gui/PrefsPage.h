#pragma once
// One page of the Preferences dialog. A page maps its controls onto a working copy of the
// program-wide settings: simple controls through bindings (an accessor of the setting and the
// control), the rest in the page's own Load and Store. Check may refuse the values and keep
// the dialog open on the page; Apply carries out what lies outside the settings store (the
// autostart entry, the loaded language) once the settings are saved.

#include "backup/config/Settings.h"
#include "common/gui/FieldBindings.h"
#include "common/gui/PageFrame.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QSpinBox>

// An accessor of one setting for the bindings: SETTING(EmailSmtpServerPort).
#define SETTING(member) [](TSettings &s) -> decltype(auto) { return (s.member); }

class TPrefsPage : public TPageFrame
{
    Q_OBJECT
public:
    // `name` is the page's object name, by which the dialog and tests select it.
    TPrefsPage(const QString &heading, const char *name, QWidget *parent = nullptr);
    virtual void Load(const TSettings &settings);
    // Writes the page into `settings`. A page that edits program state outside the settings
    // object (the external archiver and encryptor lists, saved by SaveSettings too) puts it in
    // place here and takes it back in Revert.
    virtual void Store(TSettings &settings) const;
    // The save failed: undo what Store changed outside the settings object.
    virtual void Revert() {}
    // False when a value cannot be accepted: `why` says what to correct, `focus` where.
    virtual bool Check(QString *why, QWidget **focus) const;
    // Runs after the settings were saved; false with a reason when it failed.
    virtual bool Apply(QString *why);

protected:
    template <typename Access>
    void BindCheck(QAbstractButton *box, Access access)
    {
        AddBinding([box, access](TSettings &s) { box->setChecked(access(s).load()); },
                   [box, access](TSettings &s) { access(s).store(box->isChecked()); });
    }
    template <typename Access>
    void BindText(QLineEdit *edit, Access access)
    {
        AddBinding([edit, access](TSettings &s) { edit->setText(access(s).get()); },
                   [edit, access](TSettings &s) { access(s).set(edit->text()); });
    }
    // A stored value outside the control's range shows clamped but is written back only when
    // the user changed the control, so that OK alone never rewrites a setting.
    template <typename Access>
    void BindSpin(QSpinBox *spin, Access access)
    {
        AddBinding(
            [spin, access](TSettings &s) {
                const int v = int(access(s).load());
                spin->setValue(v);
                spin->setProperty("loadedValue", v);
                spin->setProperty("shownValue", spin->value());
            },
            [spin, access](TSettings &s) {
                if (spin->value() != spin->property("shownValue").toInt())
                    access(s).store(spin->value());
                else
                    access(s).store(spin->property("loadedValue").toInt());
            });
    }

private:
    void AddBinding(TFieldBindings<TSettings>::Step load, TFieldBindings<TSettings>::Step store)
    {
        m_bindings.Add(std::move(load), std::move(store));
    }

    TFieldBindings<TSettings> m_bindings;
};
