#pragma once
// A found file's "Properties": name and offset, ids (with its parent folder one click away),
// status, type, location, sizes and times.

#include <QDialog>

class TBaseElement;
class TDataStorage;
class QLabel;

class TFilePropertiesDialog : public QDialog
{
    Q_OBJECT
public:
    TFilePropertiesDialog(TBaseElement &element, const TDataStorage &formats, QWidget *parent = nullptr);

    // "Deleted", "Live, but contain deleted" or "Live" for record flags.
    static QString StatusText(uint16_t flags);

private:
    void OpenParent();
    TBaseElement &m_element;
    const TDataStorage &m_formats;
};
