/*
 * Keeps the editor's working copy in two vectors that run in step, the definitions and their
 * changed flags, and implements the base class's hooks on them. Load fills both from
 * Traits::Global(), the edit, remove and defaults hooks touch nothing but these vectors, and Store
 * rebuilds the global list from them. The edit dialog handles plain strings; FromValues turns them
 * back into a definition using the field order that filled the dialog. A row number indexes both
 * vectors, so a change to the length or order of one must be made to the other.
 */
#pragma once
// The part of a definition list editor that depends on the kind of definition, written once
// for archivers and encryptors alike. `Traits` names the commands type, the program's list,
// the built-in rows, the fields (names and labels), the preview and the trial run.

#include "backup/shell/tools/DefinitionTrial.h"
#include "backup/shell/tools/gui/DefinitionEditDialog.h"
#include "backup/shell/tools/gui/DefinitionListEditor.h"

#include <QSet>

#include <vector>

template <class Traits>
class TDefinitionListEditorOf : public TDefinitionListEditor
{
public:
    using Commands = typename Traits::Commands;

    TDefinitionListEditorOf(const QString &objectName, const QStringList &columns, QWidget *parent)
        : TDefinitionListEditor(objectName, columns, parent)
    {
    }

    void Load() override
    {
        m_rows.clear();
        m_changed.clear();
        auto &list = Traits::Global();
        for (int i = 0; i < list.Count(); ++i) {
            m_rows.push_back(list.Item(i).Commands);
            // A flag means changed since the last Load or Store, so freshly loaded rows start
            // clear.
            m_changed.push_back(false);
        }
        m_modified = false;
        Refill(0);
    }

    const std::vector<Commands> &Rows() const { return m_rows; }

protected:
    int RowCount() const override { return int(m_rows.size()); }
    QString RowName(int row) const override { return m_rows.at(size_t(row)).Name; }
    QStringList RowTexts(int row) const override { return Traits::RowTexts(m_rows.at(size_t(row))); }

    // Works on a copy, so a cancelled dialog leaves the row as it was. A negative row starts from
    // a blank definition and appends it; an edit that changes nothing also returns false.
    bool EditDefinition(int row) override
    {
        Commands c = row >= 0 ? m_rows.at(size_t(row)) : Commands{};
        QList<TDefinitionEditDialog::TField> fields;
        const QList<const char *> &names = Traits::FieldNames();
        const QStringList labels = Traits::FieldLabels();
        // Names and labels are paired by index; a missing label becomes an empty text instead of
        // failing.
        for (int f = 0; f < names.size(); ++f)
            fields.append({QString::fromLatin1(names[f]), labels.value(f), Traits::Field(c, f)});
        TDefinitionEditDialog::THooks hooks;
        hooks.preview = [](const QStringList &values, const QString &folder) {
            return Traits::Preview(FromValues(values), folder);
        };
        hooks.trial = [](const QStringList &values) { return new TDefinitionTrial(FromValues(values)); };
        // Field 0 must be the name, because the check reads only the first value.
        hooks.check = [this, row](const QStringList &values) { return CheckName(values.value(0), row); };
        TDefinitionEditDialog dialog(row >= 0 ? Traits::EditTitle() : Traits::AddTitle(), fields, hooks,
                                     this);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        const Commands edited = FromValues(dialog.Values());
        if (row >= 0) {
            // FromValues has trimmed the name already, so blanks typed around an otherwise equal
            // name do not count as a change.
            if (edited == m_rows.at(size_t(row)))
                return false;
            m_rows[size_t(row)] = edited;
            m_changed[size_t(row)] = true;
        } else {
            m_rows.push_back(edited);
            m_changed.push_back(true);
        }
        return true;
    }

    void RemoveDefinition(int row) override
    {
        m_rows.erase(m_rows.begin() + row);
        m_changed.erase(m_changed.begin() + row);
    }

    void UseDefaults() override
    {
        // BuiltIns() is called twice here, so it must return the same container both times for the
        // two iterators to form a range.
        m_rows.assign(Traits::BuiltIns().begin(), Traits::BuiltIns().end());
        m_changed.assign(m_rows.size(), true);
    }

    void Store() override
    {
        auto &list = Traits::Global();
        list.Clear();
        for (size_t i = 0; i < m_rows.size(); ++i)
            list.Add(m_rows[i]).Modified = m_changed[i];
        // A later Store then flags only rows edited after this one.
        m_changed.assign(m_rows.size(), false);
    }

private:
    static Commands FromValues(const QStringList &values)
    {
        Commands c;
        for (int f = 0; f < Traits::FieldNames().size(); ++f)
            Traits::Field(c, f) = values.value(f);
        c.Name = c.Name.trimmed();
        return c;
    }

    // A name is a key of the store: it must be unique (regardless of case) and hold no
    // key separator.
    QString CheckName(const QString &raw, int row) const
    {
        const QString name = raw.trimmed();
        if (name.isEmpty())
            return QStringLiteral("Please enter a name.");
        if (name.contains(QLatin1Char('\\')))
            return QStringLiteral("The name must not contain a backslash (\\).");
        if (name.compare(QLatin1String("BUILTIN"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("\"BUILTIN\" is the name of the built-in ZIP compression.");
        // The edited row is skipped so that it can keep its name or change only its case. For a
        // new definition row is -1, which skips nothing.
        for (size_t i = 0; i < m_rows.size(); ++i)
            if (int(i) != row && m_rows[i].Name.compare(name, Qt::CaseInsensitive) == 0)
                return QStringLiteral("A definition named \"%1\" already exists. Please choose another name.")
                    .arg(name);
        return {};
    }

    std::vector<Commands> m_rows;
    std::vector<bool> m_changed;
};
