/*
 * Supplies the texts, list columns and command preview that turn the generic definition editor
 * into one for encryptors.
 */
#include "backup/shell/tools/gui/EncryptorListEditor.h"

#include "backup/shell/tools/CommandPreview.h"

QStringList TEncryptorTraits::FieldLabels()
{
    return {QStringLiteral("Name"), QStringLiteral("Description"), QStringLiteral("Encrypt command"),
            QStringLiteral("Decrypt command"), QStringLiteral("Extension of encrypted files")};
}

// The order follows the column headings given in the constructor, not the field order.
QStringList TEncryptorTraits::RowTexts(const Commands &c) { return {c.Name, c.Extension, c.Description}; }

QString TEncryptorTraits::Preview(const Commands &c, const QString &folder)
{
    return TCommandPreview::ForEncryptor(c, folder, true);
}

TEncryptorListEditor::TEncryptorListEditor(QWidget *parent)
    : TDefinitionListEditorOf(
        QStringLiteral("EncryptorListEditor"),
        {QStringLiteral("Name"), QStringLiteral("Extension"), QStringLiteral("Description")}, parent)
{
    // Called here because a virtual call in the base constructor would not reach the override.
    Load();
}
