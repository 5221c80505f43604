// Folder listings keep names as the system's bytes in one buffer and times without padding:
// what the scan gets back must be what a listing of QStrings and struct stat gave.
#include "backup/execution/FolderListing.h"

#include "platform/FileNameCodec.h"

#include <QtTest>

#include <algorithm>

class TestFolderListing : public QObject
{
    Q_OBJECT
private slots:
    void namesComeBackAsTheScanHandlesThem()
    {
        // Plain ASCII, UTF-8, bytes that are not UTF-8 (alone, after a valid character, a
        // sequence cut short), a stand-in character written as UTF-8 and the longest name.
        // U+1F600 sorts before U+FF21 as UTF-16 but after it as UTF-8 bytes.
        const QList<QByteArray> raw = {
            "zeta.txt",         "Alpha",    "\xc3\xa9t\xc3\xa9.txt", "\xff\xfe.bin",
            "a\xc3\xa9\xff",    "\xe2\x82", "\xef\xa3\xbf",          "\xf0\x9f\x98\x80.png",
            "\xef\xbc\xa1.png", "alpha",    QByteArray(255, 'n'),    "a",
        };
        TFolderListing listing;
        for (const QByteArray &name : raw) {
            TListedEntry e;
            e.size = name.size();
            listing.Add(e, name.constData(), size_t(name.size()));
        }
        listing.Sort();

        QStringList expected;
        for (const QByteArray &name : raw)
            expected << platform::decodeFileName(name);
        std::sort(expected.begin(), expected.end());
        QStringList names;
        for (const TListedEntry &e : listing.entries) {
            const QString name = listing.Name(e);
            names << name;
            const std::string_view bytes = listing.RawName(e);
            QCOMPARE(QByteArray(bytes.data(), qsizetype(bytes.size())), platform::encodeFileName(name));
            QCOMPARE(e.size, qint64(bytes.size())); // each entry kept its own name
        }
        QCOMPARE(names, expected);
    }

    void statusKeepsWhatTheScanCompares()
    {
        struct stat st = {};
        st.st_mode = S_IFREG | 0444;
        st.st_size = 5'000'000'000;
        st.st_mtim = {-86'400, 999'999'999}; // before 1970
        st.st_atim = {4'102'444'800, 1};     // after 2100
        TListedEntry e;
        e.SetStatus(st);
        e.SetTargetStatus(st);
        e.SetBirth({1'700'000'000, 500});
        for (const TListedStatus &got : {e.Status(), e.TargetStatus()}) {
            QCOMPARE(got.mode, st.st_mode);
            QCOMPARE(got.size, qint64(st.st_size));
            QCOMPARE(got.mtime.tv_sec, st.st_mtim.tv_sec);
            QCOMPARE(got.mtime.tv_nsec, st.st_mtim.tv_nsec);
        }
        QCOMPARE(e.Status().atime.tv_sec, st.st_atim.tv_sec);
        QCOMPARE(e.Status().atime.tv_nsec, st.st_atim.tv_nsec);
        QCOMPARE(e.Birth().tv_sec, time_t(1'700'000'000));
        QCOMPARE(e.Birth().tv_nsec, 500L);
    }
};

QTEST_GUILESS_MAIN(TestFolderListing)
#include "tst_folderlisting.moc"
