/*
 * Adapts the external archiver settings to the generic definition list editor. The traits struct
 * gives the template its data, texts and preview, and the widget class is that template applied to
 * it.
 */
#pragma once
// The program's external archiver definitions, for the archivers dialog and Preferences.

#include "backup/execution/SettingsCompressors.h"
#include "backup/shell/tools/gui/DefinitionListEditorOf.h"

struct TCompressorTraits
{
    using Commands = TExternalCompressorCommands;
    static settings::TExternalCompressors &Global() { return settings::ExternalCompressors(); }
    static const QList<Commands> &BuiltIns() { return BuiltInCompressors(); }
    static const QList<const char *> &FieldNames() { return CompressorCommandFieldNames(); }
    // Returns a reference into the definition, so assigning to the result changes that field; the
    // definition must outlive it.
    static QString &Field(Commands &c, int f) { return CompressorCommandField(c, f); }
    static QStringList FieldLabels();
    static QStringList RowTexts(const Commands &c);
    static QString Preview(const Commands &c, const QString &folder);
    static QString AddTitle() { return QStringLiteral("Add Archiver"); }
    static QString EditTitle() { return QStringLiteral("Edit Archiver"); }
};

class TCompressorListEditor : public TDefinitionListEditorOf<TCompressorTraits>
{
    Q_OBJECT
public:
    explicit TCompressorListEditor(QWidget *parent = nullptr);
};
