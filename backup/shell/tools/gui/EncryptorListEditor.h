/*
 * Binds the generic definition editor to encryptors: the traits forward to the program's encryptor
 * list, its built-in rows and its field accessors, and the widget class adds only a constructor
 * that also loads the list.
 */
#pragma once
// The program's external encryptor definitions, for the archivers dialog and Preferences.

#include "backup/execution/SettingsEncryptors.h"
#include "backup/shell/tools/gui/DefinitionListEditorOf.h"

struct TEncryptorTraits
{
    using Commands = TExternalEncryptorCommands;
    static settings::TExternalEncryptors &Global() { return settings::ExternalEncryptors(); }
    static const QList<Commands> &BuiltIns() { return BuiltInEncryptors(); }
    static const QList<const char *> &FieldNames() { return EncryptorCommandFieldNames(); }
    // Returns a reference because the editor both reads fields and assigns them through this call.
    static QString &Field(Commands &c, int f) { return EncryptorCommandField(c, f); }
    static QStringList FieldLabels();
    static QStringList RowTexts(const Commands &c);
    static QString Preview(const Commands &c, const QString &folder);
    static QString AddTitle() { return QStringLiteral("Add Encryptor"); }
    static QString EditTitle() { return QStringLiteral("Edit Encryptor"); }
};

class TEncryptorListEditor : public TDefinitionListEditorOf<TEncryptorTraits>
{
    Q_OBJECT
public:
    explicit TEncryptorListEditor(QWidget *parent = nullptr);
};
