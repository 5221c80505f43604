#pragma once
// One page of the task properties dialog. A page maps its own controls onto the task: simple
// controls through bindings (an accessor of the task field and the control), the rest in the
// page's own Load and Store. ApplyState enables the page's controls by the state rules.

#include "backup/shell/taskprop/gui/DefaultChoice.h"
#include "backup/shell/taskprop/gui/PropState.h"
#include "backup/tasks/Task.h"
#include "common/gui/FieldBindings.h"
#include "common/gui/PageFrame.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QSpinBox>

class QGroupBox;

// An accessor of one task field for the bindings: TASK_FIELD(DestFTP.Port).
#define TASK_FIELD(member) [](TTask &t) -> decltype(auto) { return (t.member); }

class TTaskPropPage : public TPageFrame
{
    Q_OBJECT
public:
    explicit TTaskPropPage(const QString &heading, QWidget *parent = nullptr);

    virtual void Load(const TTask &task);
    virtual void Store(TTask &task) const;
    virtual void ApplyState(const TPropState &state);
    // The page was selected in the navigator.
    virtual void Shown() {}

signals:
    // A control that governs other controls (or other pages) was clicked or changed.
    void StateChanged();

protected:
    // Clicks on `button` re-apply the state rules.
    void Governs(QAbstractButton *button);
    void Governs(QComboBox *list);

    template <typename Access>
    void BindCheck(QAbstractButton *box, Access access)
    {
        AddBinding([box, access](TTask &t) { box->setChecked(access(t)); },
                   [box, access](TTask &t) { access(t) = box->isChecked(); });
    }
    template <typename Access>
    void BindText(QLineEdit *edit, Access access)
    {
        AddBinding([edit, access](TTask &t) { edit->setText(access(t)); },
                   [edit, access](TTask &t) { access(t) = edit->text(); });
    }
    template <typename Access>
    void BindSpin(QSpinBox *spin, Access access)
    {
        AddBinding([spin, access](TTask &t) { spin->setValue(access(t)); },
                   [spin, access](TTask &t) { access(t) = spin->value(); });
    }
    // A list whose positions are the enumeration's ordinals; no selection leaves the field.
    template <typename Access>
    void BindIndex(QComboBox *list, Access access)
    {
        AddBinding([list, access](TTask &t) { list->setCurrentIndex(int(access(t))); },
                   [list, access](TTask &t) {
                       using E = std::remove_reference_t<decltype(access(t))>;
                       if (list->currentIndex() >= 0)
                           access(t) = E(list->currentIndex());
                   });
    }
    // Radio buttons in the enumeration's order.
    template <typename Access>
    void BindRadios(QList<QAbstractButton *> radios, Access access)
    {
        AddBinding(
            [radios, access](TTask &t) {
                const int i = int(access(t));
                if (i >= 0 && i < radios.size())
                    radios[i]->setChecked(true);
            },
            [radios, access](TTask &t) {
                using E = std::remove_reference_t<decltype(access(t))>;
                for (int i = 0; i < radios.size(); ++i)
                    if (radios[i]->isChecked())
                        access(t) = E(i);
            });
    }
    template <typename Access>
    void BindDefault(TDefaultChoice *choice, Access access);
    // The two radio buttons of a section with program-wide defaults, with the task's own
    // controls in `custom` enabled only for the task's own settings.
    TDefaultChoice *AddDefaultChoice(const QString &customCaption, QWidget *custom);

private:
    void AddBinding(TFieldBindings<TTask>::Step load, TFieldBindings<TTask>::Step store)
    {
        m_bindings.Add(std::move(load), std::move(store));
    }

    TFieldBindings<TTask> m_bindings;
};

template <typename Access>
void TTaskPropPage::BindDefault(TDefaultChoice *choice, Access access)
{
    AddBinding([choice, access](TTask &t) { choice->SetUseDefault(access(t)); },
               [choice, access](TTask &t) { access(t) = choice->UseDefault(); });
}
