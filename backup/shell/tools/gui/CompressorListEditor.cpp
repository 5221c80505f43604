/*
 * Supplies the archiver-specific texts for the shared list editor: field labels, list columns and
 * the two-part preview. The editor class itself only names its columns and loads the list.
 */
#include "backup/shell/tools/gui/CompressorListEditor.h"

#include "backup/shell/tools/CommandPreview.h"

// The labels carry no field names, so position alone ties them to fields; keep the order of
// CompressorCommandFieldNames.
QStringList TCompressorTraits::FieldLabels()
{
    return {QStringLiteral("Name"),
            QStringLiteral("Extract with paths"),
            QStringLiteral("Extract without paths"),
            QStringLiteral("Test archive"),
            QStringLiteral("Comment archive"),
            QStringLiteral("Add files (one archive per file)"),
            QStringLiteral("Add files and folders (one archive)"),
            QStringLiteral("All-files mask"),
            QStringLiteral("Archive extension"),
            QStringLiteral("Switch for levels 0 and 1"),
            QStringLiteral("Switch for levels 2 to 7"),
            QStringLiteral("Switch for levels 8 and 9")};
}

// One text for each column heading given in the constructor below, in the same order.
QStringList TCompressorTraits::RowTexts(const Commands &c)
{
    return {c.Name, c.ArchiveExtension, c.AddFilesAndFolders};
}

QString TCompressorTraits::Preview(const Commands &c, const QString &folder)
{
    // Finds a field's index by name, so the preview does not depend on fixed positions; -1 if the
    // name is absent.
    auto field = [](const char *name) {
        const QList<const char *> &names = FieldNames();
        for (int f = 0; f < names.size(); ++f)
            if (QLatin1String(names[f]) == QLatin1String(name))
                return f;
        return -1;
    };
    const int perFile = field("AddFiles");
    const int all = field("AddFilesAndFolders");
    // Both texts go into one arg call, which replaces in a single pass. With chained calls, a "%2"
    // inside the first command would be taken for a place to fill.
    return QStringLiteral("One archive per file:\n%1\nOne archive of all files:\n%2")
        .arg(TCommandPreview::ForCompressor(c, perFile, folder, true),
             TCommandPreview::ForCompressor(c, all, folder, true));
}

TCompressorListEditor::TCompressorListEditor(QWidget *parent)
    : TDefinitionListEditorOf(
        QStringLiteral("CompressorListEditor"),
        {QStringLiteral("Name"), QStringLiteral("Extension"), QStringLiteral("Command")}, parent)
{
    Load();
}
