/*
 * Turns one found-file record into what a result list shows: a name, type, condition, creation
 * time, path and preview flag. Most of these are worked out anew at each call from the record and
 * the format table. DisplayName() is the base of several others, so a generated name also decides
 * the extension and the type. Only the path and the MIME type names are cached.
 */
#include "recovery/BaseElement.h"

#include "recovery/FileFormats.h"

#include <QHash>
#include <QMimeDatabase>

static QString fromWide(const wchar_t *text) { return text ? QString::fromWCharArray(text) : QString(); }

TBaseElement::TBaseElement(const TFoundFileRecord &record, int64_t number, const TDataStorage *formats)
    : Number(number)
    , m_record(record)
    , m_formats(formats)
{
    // The record's Name must end up pointing into m_wname, so the wide copy is made first and must
    // not be changed afterwards. A null name becomes an empty one.
    m_name = fromWide(record.Name);
    m_wname = m_name.toStdWString();
    m_record.Name = m_wname.c_str();
}

QString FileNameExtension(const QString &name)
{
    // Only the last dot counts: "a.tar.gz" gives ".gz", ".profile" gives all of ".profile", and
    // "a." gives just the dot.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

double FileTimeToDateTime(uint64_t fileTime)
{
    // 109205 days lie between 1601-01-01 and 1899-12-30.
    return static_cast<double>(fileTime) / 864000000000.0 - 109205.0;
}

// Tries a stored name that is not blank, then the record's id, then the signature. Id 37 gives
// "noname_37", without an extension. With id 0, number 12 and the JPEG signature the name is
// "image_0012.JPG"; a signature missing from the table gives "unknown_0012.unknown", and signature
// 0 starts with "lost_file_".
QString TBaseElement::DisplayName() const
{
    if (!m_name.trimmed().isEmpty())
        return m_name;
    if (m_record.Id != 0)
        return QStringLiteral("noname_%1").arg(m_record.Id);
    const TFormat *f = m_formats ? m_formats->FindBySignatureId(m_record.SignatureId) : nullptr;
    const QString prefix = f ? f->FilePrefix : QStringLiteral("unknown");
    const QString ext = f ? f->DefaultExtension : QStringLiteral("unknown");
    const QString number = QStringLiteral("%1").arg(Number, 4, 10, QLatin1Char('0'));
    if (m_record.SignatureId != 0)
        return prefix + QLatin1Char('_') + number + QLatin1Char('.') + ext;
    return QStringLiteral("lost_file_") + number + QLatin1Char('.') + ext;
}

QString TBaseElement::Extension() const { return FileNameExtension(DisplayName()); }

QString TBaseElement::BaseName() const
{
    const QString name = DisplayName();
    const QString ext = FileNameExtension(name);
    if (ext.isEmpty())
        return name;
    const qsizetype at = name.indexOf(ext);
    return at < 0 ? name : name.left(at);
}

QString MimeTypeName(const QString &fileName)
{
    // The type comes from the extension, as the desktop's file managers name it. The database is
    // asked once per extension (the last two suffixes, so "a.tar.gz" is a compressed tar):
    // sorting a large list by type asks for every name many times.
    const qsizetype last = fileName.lastIndexOf(QLatin1Char('.'));
    if (last < 0 || last == fileName.size() - 1)
        return QString();
    const qsizetype before = fileName.lastIndexOf(QLatin1Char('.'), last - 1);
    // "a.tar.gz" gives the key "tar.gz" and "Photo.JPG" gives "jpg", so names that differ only in
    // case share an entry.
    const QString key = fileName.mid(before < 0 ? last + 1 : before + 1).toLower();
    static QHash<QString, QString> cache;
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    static const QMimeDatabase db;
    QMimeType type = db.mimeTypeForFile(QStringLiteral("x.") + key, QMimeDatabase::MatchExtension);
    if (type.isDefault() && before >= 0)
        type = db.mimeTypeForFile(QStringLiteral("x") + fileName.mid(last), QMimeDatabase::MatchExtension);
    // The database's default type means that it knows none. The empty text is cached too, so
    // unknown extensions are not looked up again.
    const QString text = type.isDefault() ? QString() : type.comment();
    // Bounds the memory that a scan with many odd extensions can take; dropped entries are simply
    // looked up again.
    if (cache.size() > 65536)
        cache.clear();
    cache.insert(key, text);
    return text;
}

QString TBaseElement::TypeName() const
{
    if (IsFolder())
        return QStringLiteral("Folder");
    return MimeTypeName(DisplayName());
}

QString TBaseElement::Condition() const
{
    // Deleted is tested first, so it wins when both flags are set.
    if (m_record.Flags & FOUND_FLAG_DELETED)
        return QStringLiteral("Deleted ");
    if (m_record.Flags & FOUND_FLAG_CONTAINS_DELETED)
        return QStringLiteral("Contain Deleted");
    return QStringLiteral("Live");
}

double TBaseElement::Created() const { return FileTimeToDateTime(m_record.Created); }

QString TBaseElement::Path()
{
    // An empty cache stands for "not asked yet", so an empty answer is asked for again at the next
    // call.
    if (PathCache.isEmpty())
        PathCache = fromWide(FileGetPath(&m_record));
    return PathCache;
}

bool TBaseElement::HasPreview() const
{
    if (!m_formats)
        return false;
    const QString ext = Extension();
    // An extension takes precedence over the signature; names such as "noname_37" have none and go
    // by the signature.
    const TFormat *f = ext.isEmpty() ? m_formats->FindBySignatureId(m_record.SignatureId)
                                     : m_formats->FindByExtension(ext.toUpper());
    return f && f->PreviewAvailable;
}

int32_t TBaseElement::SignatureFromExtension() const
{
    if (!m_formats)
        return -1;
    // Uses the engine's name, not the display name, whose generated extension would itself come
    // from the signature.
    QString ext = FileNameExtension(m_name);
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    const TFormat *f = m_formats->FindByExtension(ext);
    return f ? f->SignatureId : -1;
}
