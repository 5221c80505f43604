#pragma once
// One found file: the front end's copy of the engine's found-file record, with its own copy of
// the name, a sequence number for generated names, and the drive it was found on.

#include "recovery/RecoveryDrive.h"
#include "recovery/engine/undelete.h"

#include <QString>

#include <string>

class TDataStorage;

class TBaseElement
{
public:
    // `formats` names nameless files and answers HasPreview; it must outlive the element.
    TBaseElement(const TFoundFileRecord &record, int64_t number, const TDataStorage *formats);
    TBaseElement(const TBaseElement &) = delete;
    TBaseElement &operator=(const TBaseElement &) = delete;

    // The record as handed to the engine: its Name points at the element's own copy.
    const TFoundFileRecord &Record() const { return m_record; }
    int64_t Number = 0;
    TRecoveryDrivePtr Drive;
    int32_t IconIndex = -1;
    int32_t PreviewIndex = -1;
    QString PathCache;

    QString EngineName() const { return m_name; }
    QString DisplayName() const;
    QString BaseName() const;
    QString Extension() const;
    QString TypeName() const;
    QString Condition() const;
    int64_t Size() const { return m_record.Size; }
    void SetSize(int64_t size) { m_record.Size = size; }
    int64_t Offset() const { return m_record.Offset; }
    uint16_t Flags() const { return m_record.Flags; }
    uint16_t SignatureId() const { return m_record.SignatureId; }
    bool IsDeleted() const { return m_record.Flags & FOUND_FLAG_DELETED; }
    bool IsFolder() const { return m_record.Flags & FOUND_FLAG_FOLDER; }
    // The creation time as a day count, as stored (no conversion to local time).
    double Created() const;
    // The path on the scanned drive ("/"-separated), asked of the engine once.
    QString Path();
    bool HasPreview() const;
    int32_t SignatureFromExtension() const;

private:
    TFoundFileRecord m_record;
    std::wstring m_wname;
    QString m_name;
    const TDataStorage *m_formats;
};

// The extension of a file name with its dot, from the last "." ("" when none).
QString FileNameExtension(const QString &name);
// A FILETIME (100 ns since 1601) as a day count since 1899-12-30.
double FileTimeToDateTime(uint64_t fileTime);
// The type name the desktop's MIME database gives a plain file name ("" when it knows none).
QString MimeTypeName(const QString &fileName);
