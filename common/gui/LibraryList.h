#pragma once
// The "Libraries" part of an About window: each library a program links, with the version in
// use (asked of the library at run time where it can say) and its licence, and the licence of
// the program's own code.

#include <QList>
#include <QString>
#include <QWidget>

struct TLibraryInfo
{
    QString name;
    QString version;
    QString licence;
};

class TLibraryList : public QWidget
{
    Q_OBJECT
public:
    explicit TLibraryList(const QList<TLibraryInfo> &libraries, QWidget *parent = nullptr);

    // The libraries every program of the package links: Qt, SQLite and libsodium.
    static QList<TLibraryInfo> Common();
    // The licence of the package's own code.
    static QString OwnLicence();
};
