// The formats database: the built-in table, the look-ups and their rules, load and save.
#include "recovery/FileFormats.h"
#include "recovery/RecoveryRegistry.h"

#include "platform/RegistryStore.h"

#include <QTemporaryDir>
#include <QTest>

using platform::RegistryStore;

// Tests on the table itself need no store. Those on load and save share one pattern: a first
// database changes and saves, then a second one loads from the same store, so what is checked has
// really gone through the stored form.
class TestFileFormats : public QObject
{
    Q_OBJECT

private:
    // Declared before the store, so it is destroyed after it: the database file is released before
    // its directory is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<RegistryStore> m_store;

    // Valid only once init() has run, which Qt Test ensures for the test slots.
    RegistryStore &store() { return *m_store; }

private slots:
    // Qt Test calls this before each test function and each data row, so no test sees what another
    // one stored.
    void init()
    {
        static int n = 0;
        // The counter gives each store a file of its own. The new store is created before the
        // assignment destroys the old one, so for a moment both exist and must not share a file.
        m_store = std::make_unique<RegistryStore>(m_dir.filePath(QStringLiteral("r%1.db").arg(++n)));
        QVERIFY(m_store->isOpen());
    }

    // Samples of the table, numbered from 1. They pin values that other code relies on, such as
    // the order of the two RAF rows, 70 and 78, and the separate signatures of GZ and HA, 334 and
    // 344.
    void builtInRows_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("extensions");
        QTest::addColumn<QString>("defaultExt");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("signature");
        QTest::addColumn<int>("sizeKb");
        QTest::addColumn<bool>("search");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<int>("order");
        QTest::newRow("first") << 1 << "WRI"
                               << "Text Documents"
                               << "WRI"
                               << "WRI"
                               << "document" << 46 << 2048 << false << false << 50;
        QTest::newRow("html order 0") << 23 << "HTML"
                                      << "Misc. Documents"
                                      << "HTM,HTML"
                                      << "HTML"
                                      << "web_document" << 52 << 1024 << false << false << 0;
        QTest::newRow("gz shares 334") << 34 << "GZ"
                                       << "File Archives"
                                       << "GZ"
                                       << "GZ"
                                       << "archive" << 334 << 10240 << false << false << 50;
        QTest::newRow("ha has an id of its own") << 37 << "HA"
                                                 << "File Archives"
                                                 << "HA"
                                                 << "HA"
                                                 << "archive" << 344 << 10240 << false << false << 50;
        QTest::newRow("elf") << 55 << "EXE-ELF"
                             << "Executable Files"
                             << "UNIX"
                             << "UNIX"
                             << "unix_executable" << 420 << 10240 << false << false << 50;
        // The size is in KB: 3072 here means 3145728 bytes when it serves as the estimate for a
        // file of unknown length.
        QTest::newRow("jpeg preview") << 57 << "JPEG"
                                      << "Images"
                                      << "JPG,JPEG,JPE"
                                      << "JPG"
                                      << "image" << 83 << 3072 << false << true << 50;
        QTest::newRow("ico smallest") << 64 << "ICO"
                                      << "Images"
                                      << "ICO"
                                      << "ICO"
                                      << "image" << 90 << 512 << false << true << 50;
        QTest::newRow("raf 1") << 70 << "RAF (1)"
                               << "Images"
                               << "RAF"
                               << "RAF"
                               << "image" << 180 << 51200 << false << false << 50;
        QTest::newRow("dwg searched") << 71 << "DWG"
                                      << "Images"
                                      << "DWG"
                                      << "DWG"
                                      << "image" << 96 << 20480 << true << false << 50;
        QTest::newRow("raf 2 searched") << 78 << "RAF (2)"
                                        << "Images"
                                        << "RAF"
                                        << "RAF"
                                        << "image" << 117 << 20480 << true << false << 50;
        QTest::newRow("djvu") << 80 << "DjVu"
                              << "Misc. Documents"
                              << "DjVu"
                              << "DjVu"
                              << "image" << 60 << 2048 << false << false << 0;
        QTest::newRow("mov") << 82 << "MOV"
                             << "Video"
                             << "MOV,QT,PKG,M2S,MPGX,MPM,QTIF,QTI"
                             << "MOV"
                             << "quicktime" << 170 << 51200 << false << false << 50;
        QTest::newRow("riff 999") << 97 << "RIFF"
                                  << "Audio"
                                  << "RIFF,RIF"
                                  << "RIFF"
                                  << "audio" << 225 << 5120 << false << false << 999;
        QTest::newRow("last") << 100 << "SIS"
                              << "Audio"
                              << "SIS"
                              << "SIS"
                              << "symbian_installer" << 265 << 10240 << false << false << 50;
    }

    void builtInRows()
    {
        QFETCH(int, row);
        const auto &table = BuiltInFormats();
        QCOMPARE(table.size(), size_t(100));
        // Rows count from 1, the vector from 0.
        const TFormat &f = table[row - 1];
        QTEST(f.Title, "title");
        QTEST(f.Category, "category");
        QTEST(f.FileExtensions, "extensions");
        QTEST(f.DefaultExtension, "defaultExt");
        QTEST(f.FilePrefix, "prefix");
        // QTEST compares values of the same type, so the numeric fields are converted to the int
        // declared for the column.
        QTEST(int(f.SignatureId), "signature");
        QTEST(int(f.DefaultSizeKb), "sizeKb");
        QTEST(f.Search, "search");
        QTEST(f.PreviewAvailable, "preview");
        QTEST(int(f.RecoveryOrder), "order");
        QVERIFY(!f.Deleted);
    }

    // Totals over the whole table catch a changed flag in rows that are not sampled above. Adding
    // or altering a built-in format means updating these numbers as well.
    void builtInCounts()
    {
        int searched = 0, preview = 0, orderZero = 0;
        QSet<QString> titles;
        for (const TFormat &f : BuiltInFormats()) {
            searched += f.Search;
            preview += f.PreviewAvailable;
            orderZero += f.RecoveryOrder == 0;
            // Upper-casing makes the set ignore case. Its size of 100 shows that no two titles
            // differ in case alone, which matters because look-ups by title ignore case.
            titles.insert(f.Title.toUpper());
        }
        QCOMPARE(searched, 9);
        QCOMPARE(preview, 9);
        QCOMPARE(orderZero, 9);
        QCOMPARE(titles.size(), 100);
    }

    // The text is trimmed, loses one leading dot and is compared without case against whole pieces
    // of the comma-separated list. "  .jpe " thus becomes jpe and matches JPEG. When several
    // formats share an extension, the first in table order wins.
    void findByExtension_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title"); // empty: none found
        QTest::newRow("first exe row") << "EXE"
                                       << "EXE-DOS";
        QTest::newRow("first raf row") << "RAF"
                                       << "RAF (1)";
        QTest::newRow("jpe dotted blanks") << "  .jpe "
                                           << "JPEG";
        QTest::newRow("jpe upper") << "JPE"
                                   << "JPEG";
        QTest::newRow("jpe lower undotted") << "jpe"
                                            << "JPEG";
        QTest::newRow("second piece") << "htm"
                                      << "HTML";
        QTest::newRow("mixed-case value") << "djvu"
                                          << "DjVu";
        QTest::newRow("ost") << ".OST"
                             << "PST";
        // One dot is removed and .jpg remains, which is not a piece of any list.
        QTest::newRow("one dot only") << "..jpg"
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("lone dot") << "."
                                  << "";
        QTest::newRow("unknown") << "xyz"
                                 << "";
        // JP begins both JPG and JPEG, but the start of a piece is not a match.
        QTest::newRow("part of a piece") << "JP"
                                         << "";
    }

    void findByExtension()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        TDataStorage db;
        db.AddBuiltIns(true);
        const TFormat *f = db.FindByExtension(text);
        // No match is a null pointer, turned into a null string here; QString treats that as equal
        // to the empty title in the rows.
        QCOMPARE(f ? f->Title : QString(), title);
    }

    void findByExtensionPieceBlanks()
    {
        // A blank after a comma belongs to the piece; the whole value is trimmed only at its ends.
        TDataStorage db;
        TFormat f;
        f.Title = "Spaced";
        // Trimming the ends leaves "aaa, bbb", which splits into "aaa" and " bbb". The second
        // piece keeps its blank, so BBB does not match it.
        f.FileExtensions = " aaa, bbb ";
        db.Append(f);
        QVERIFY(db.FindByExtension("AAA"));
        QVERIFY(!db.FindByExtension("BBB"));
    }

    // Titles are matched after trimming and without case, so "  raf (2) " reaches the second RAF
    // row and its signature 117, which a look-up by extension would not.
    void findByTitleAndSignature()
    {
        TDataStorage db;
        db.AddBuiltIns(true);
        QCOMPARE(db.FindByTitle("  raf (2) ")->SignatureId, 117);
        QCOMPARE(db.FindBySignatureId(334)->Title, QString("GZ"));
        QCOMPARE(db.FindBySignatureId(344)->Title, QString("HA"));
        // A format without a signature carries -1, but among the built-in formats nothing is found
        // under that value.
        QVERIFY(!db.FindBySignatureId(-1));
        QVERIFY(!db.FindByTitle("nothing"));
    }

    // Goes by the search flag of the format, not by whether the extension is known: JPG is known
    // but not selected. Unknown and empty extensions count as not searched.
    void isExtensionSearched_data()
    {
        QTest::addColumn<QString>("ext");
        QTest::addColumn<bool>("searched");
        QTest::newRow("selected undotted") << "nef" << true;
        QTest::newRow("selected dotted") << ".NEF" << true;
        QTest::newRow("not selected") << "JPG" << false;
        QTest::newRow("unknown") << "QQQ" << false;
        QTest::newRow("empty") << "" << false;
    }

    void isExtensionSearched()
    {
        QFETCH(QString, ext);
        TDataStorage db;
        db.AddBuiltIns(true);
        QTEST(db.IsExtensionSearched(ext), "searched");
    }

    void noneSelected()
    {
        TDataStorage db;
        db.AddBuiltIns(true);
        QVERIFY(!db.NoneSelected());
        // The flags are changed directly in the formats, and the answer has to follow them without
        // any further call.
        for (auto &f : db.Formats)
            f->Search = false;
        QVERIFY(db.NoneSelected());
    }

    // Loading from an empty store gives the 100 built-in formats and does not count as a change.
    // Saving then reports success although it leaves the store without a single format key.
    void firstStartWritesNothing()
    {
        TDataStorage db;
        db.Load(store());
        QCOMPARE(db.Formats.size(), size_t(100));
        QVERIFY(!db.Modified);
        QVERIFY(db.Save(store()));
        QVERIFY(store().subKeys(TDataStorage::FormatsKey()).isEmpty());
        // Compares the formats by value and position, so the table order has to survive loading
        // too.
        for (size_t i = 0; i < 100; ++i)
            QVERIFY(*db.Formats[i] == BuiltInFormats()[i]);
    }

    // Removal only sets a flag. The format stays in the list, so the count remains 100, and the
    // flag is what has to come back from the store.
    void removedBuiltInStaysRemoved()
    {
        {
            TDataStorage db;
            db.Load(store());
            db.FindByTitle("JPEG")->Deleted = true;
            // The flag was set through a pointer into the list, so the test marks the database as
            // changed itself before saving.
            db.Modified = true;
            QVERIFY(db.Save(store()));
        }
        TDataStorage db;
        db.Load(store());
        QCOMPARE(db.Formats.size(), size_t(100));
        QVERIFY(db.FindByTitle("JPEG")->Deleted);
        // Removed formats are still found.
        QCOMPARE(db.FindByExtension("jpg")->Title, QString("JPEG"));
    }

    // Loading corrects the stored signature of HA from 334 to 344, while GZ keeps 334. With both
    // on 334, a look-up by signature could not tell the two apart.
    void storedHaUnderTheGzIdGetsItsOwn()
    {
        {
            TDataStorage db;
            db.Load(store());
            db.FindByTitle("HA")->SignatureId = 334; // as earlier versions saved it
            db.Modified = true;
            QVERIFY(db.Save(store()));
        }
        TDataStorage db;
        db.Load(store());
        QCOMPARE(db.FindByTitle("HA")->SignatureId, 344);
        QCOMPARE(db.FindBySignatureId(334)->Title, QString("GZ"));
    }

    // Stores three kinds of change: an added format, a cleared search flag and a new default size.
    // The first half checks that they are loaded, the second that a reset undoes them both in
    // memory and in the store.
    void userFormatAndResetToDefaults()
    {
        {
            TDataStorage db;
            db.Load(store());
            TFormat mine;
            mine.Title = "Mine";
            mine.FileExtensions = "MYX";
            mine.Search = true;
            db.Append(mine);
            db.FindByTitle("NEF")->Search = false;
            db.FindByTitle("PNG")->DefaultSizeKb = 7;
            db.Modified = true;
            QVERIFY(db.Save(store()));
        }
        TDataStorage db;
        db.Load(store());
        // The 100 built-in formats plus the one added above.
        QCOMPARE(db.Formats.size(), size_t(101));
        QCOMPARE(db.Formats.front()->Title, QString("WRI")); // stored order first
        const TFormat *mine = db.FindByExtension("myx");
        QVERIFY(mine);
        // No signature was set before saving, so the default of a new format has made the round
        // trip.
        QCOMPARE(mine->SignatureId, -1);
        QCOMPARE(db.FindByTitle("PNG")->DefaultSizeKb, 7);

        // The added format is dropped here, so the pointer in mine is not used beyond this call.
        db.ResetToDefaults(store());
        QCOMPARE(db.Formats.size(), size_t(100));
        QVERIFY(!db.FindByTitle("Mine"));
        QVERIFY(db.FindByTitle("NEF")->Search);
        // A fresh database sees only what the store holds. PNG being back at 1024 instead of 7
        // shows that the reset reached the store.
        TDataStorage again;
        again.Load(store());
        QCOMPARE(again.Formats.size(), size_t(100));
        QCOMPARE(again.FindByTitle("PNG")->DefaultSizeKb, 1024);
    }

    void incompleteSubKey()
    {
        // A sub-key with missing or mistyped values loads with the values of a new format.
        const QString key = TDataStorage::FormatsKey() + "\\Partial";
        // Written straight into the store, past Save(), to get a key that holds just these two
        // values. The title is not among them and is taken from the name of the key, Partial.
        recovery::WriteString(store(), key, "FileExtensions", "PRT");
        // A text where a number is expected is treated like a missing value, so the size becomes
        // 5120.
        recovery::WriteString(store(), key, "DefaultSizeKb", "not a number");
        TDataStorage db;
        db.Load(store());
        const TFormat *f = db.FindByExtension("prt");
        QVERIFY(f);
        QCOMPARE(f->Title, QString("Partial"));
        QCOMPARE(f->DefaultSizeKb, 5120);
        QCOMPARE(f->SignatureId, -1);
        QCOMPARE(f->FilePrefix, QString("unknown"));
    }

    // A backslash separates levels in a key path, so A\B used as it is would mean a key B inside a
    // key A. It is stored as A/B, and the title still has its backslash after loading.
    void titleWithSeparator()
    {
        TDataStorage db;
        TFormat f;
        f.Title = "A\\B";
        db.Append(f);
        db.Modified = true;
        QVERIFY(db.Save(store()));
        // Exactly one key is expected, because this database was never filled with the built-in
        // formats.
        QCOMPARE(store().subKeys(TDataStorage::FormatsKey()), QStringList{"A/B"});
        TDataStorage back;
        back.Load(store());
        QVERIFY(back.FindByTitle("A\\B"));
    }
};

// No GUI is needed for the formats or the store, so a plain core application is enough here.
QTEST_GUILESS_MAIN(TestFileFormats)
#include "tst_fileformats.moc"
