/*
 * Writes small language files into a temporary folder and checks how message texts are looked up
 * in them. One loaded file is shared by the whole process: loading replaces it, releasing clears
 * it, and LangStr returns the given English text whenever the file has nothing usable for a key.
 * The language list is tested on the same folder, from the captions to the file name that a
 * selection stores. The last test runs lookups on two threads while the file keeps changing.
 */
#include "common/Language.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

class TestLanguage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The file is closed, and so written out, when f goes out of scope. A failed QVERIFY leaves
    // only this helper, not the calling test.
    void write(const QString &name, const QByteArray &content)
    {
        QFile f(m_dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

private slots:
    void initTestCase()
    {
        SetLanguageFolder(m_dir.path());
        // Covers the parser's special cases in one file: a key ahead of any section, section and
        // key names in other case, blanks around key and value, a line without an equals sign, a
        // repeated key and a second section. Line ends are CR LF here and plain LF in the German
        // file.
        write(QStringLiteral("Dutch.lng"),
              "; a comment\r\nstrTaskFinish=before any section\r\n[misc]\r\n"
              "  STRTASKFINISH  =  Taak voltooid.  \r\n"
              "strEmpty=\r\nstrBlank=   \r\nno equals sign\r\n"
              "strTwo=een*|*twee\r\nstrGap=a*|**|*b\r\nstrEnd=a*|*\r\nstrFirst=one\r\nstrFirst=two\r\n"
              "[Other]\r\nstrOnlyHere=x\r\n");
        // The odd case of the name is needed by the tests that ask for "German.lng" and expect
        // this file to be found and listed.
        write(QStringLiteral("german.LNG"), "[Misc]\nstrTaskFinish=Aufgabe beendet.\n");
        write(QStringLiteral("notes.txt"), "not a language file");
    }
    // Runs after every data row as well as every test, so a row never sees the language loaded by
    // the one before. The "no file" and "file missing" rows count on that.
    void cleanup() { ReleaseLanguageFile(); }

    void lookup_data()
    {
        QTest::addColumn<QString>("file"); // empty: no file loaded
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        QTest::newRow("no file") << ""
                                 << "strTaskFinish"
                                 << "Task finished.";
        // Also proves that the entry above the first section is skipped: as the first of two keys
        // wins, it would otherwise be returned here.
        QTest::newRow("translated, case and blanks ignored") << "Dutch.lng"
                                                             << "strTaskFinish"
                                                             << "Taak voltooid.";
        QTest::newRow("missing key") << "Dutch.lng"
                                     << "strMissing"
                                     << "Task finished.";
        QTest::newRow("empty value") << "Dutch.lng"
                                     << "strEmpty"
                                     << "Task finished.";
        // A value of blanks counts as empty after trimming, so the English text is used.
        QTest::newRow("blank value") << "Dutch.lng"
                                     << "strBlank"
                                     << "Task finished.";
        QTest::newRow("other section") << "Dutch.lng"
                                       << "strOnlyHere"
                                       << "Task finished.";
        QTest::newRow("line break") << "Dutch.lng"
                                    << "strTwo"
                                    << "een\r\ntwee";
        // In a*|**|*b the mark *|* occurs twice without sharing a star, which gives two line
        // breaks in a row.
        QTest::newRow("two breaks in a row") << "Dutch.lng"
                                             << "strGap"
                                             << "a\r\n\r\nb";
        QTest::newRow("break at the end") << "Dutch.lng"
                                          << "strEnd"
                                          << "a\r\n";
        QTest::newRow("first of two keys") << "Dutch.lng"
                                           << "strFirst"
                                           << "one";
        QTest::newRow("file missing") << "Missing.lng"
                                      << "strTaskFinish"
                                      << "Task finished.";
        QTest::newRow("name outside the folder") << "../Dutch.lng"
                                                 << "strTaskFinish"
                                                 << "Task finished.";
        QTest::newRow("list spelling of german.LNG") << "German.lng"
                                                     << "strTaskFinish"
                                                     << "Aufgabe beendet.";
    }

    void lookup()
    {
        QFETCH(QString, file);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        if (!file.isEmpty())
            LoadLanguageFile(file);
        QCOMPARE(LangStr(QStringLiteral("Task finished."), key), expected);
    }

    void loadingAMissingFileReleasesTheOldOne()
    {
        QVERIFY(LoadLanguageFile(QStringLiteral("Dutch.lng")));
        QVERIFY(!LoadLanguageFile(QStringLiteral("Missing.lng")));
        // A failed load does not keep the previous language, so the lookup below must be back to
        // English.
        QVERIFY(!LoadedLanguageFile());
        QCOMPARE(LangStr(QStringLiteral("Task finished."), QStringLiteral("strTaskFinish")),
                 QStringLiteral("Task finished."));
    }

    void listRules()
    {
        const QList<TLanguageEntry> list = LanguageList();
        // The built-in English entry plus the two .lng files; notes.txt is left out and the case
        // of the extension does not matter.
        QCOMPARE(list.size(), 3);
        QCOMPARE(list.at(0).caption, QStringLiteral("English (Default)"));
        QStringList captions;
        for (const TLanguageEntry &e : list.mid(1)) {
            captions << e.caption;
            QVERIFY(e.hasFlag);
        }
        // Sorted because the order of the files in the list is not part of what is tested.
        captions.sort();
        QCOMPARE(captions, (QStringList{QStringLiteral("Dutch"), QStringLiteral("German")}));
        QCOMPARE(LanguageCaption(QStringLiteral("DUTCH.LNG")), QStringLiteral("Dutch"));
        QVERIFY(!LanguageHasFlag(QStringLiteral("Klingon")));

        QCOMPARE(LanguageListSelection(list, QString()), 0);
        // A stored file that is no longer in the folder selects entry 0, English, the same as no
        // stored name.
        QCOMPARE(LanguageListSelection(list, QStringLiteral("Missing.lng")), 0);
        const int german = LanguageListSelection(list, QStringLiteral("GERMAN.lng"));
        QVERIFY(german > 0);
        QCOMPARE(list.at(german).caption, QStringLiteral("German"));

        // Choosing german.LNG stores German.lng and loads it; choosing English clears it.
        QCOMPARE(ApplyLanguageSelection(list, 0, german, QString()), QStringLiteral("German.lng"));
        QCOMPARE(LangStr(QStringLiteral("x"), QStringLiteral("strTaskFinish")),
                 QStringLiteral("Aufgabe beendet."));
        // With the same index before and after, the stored name comes back unchanged.
        QCOMPARE(ApplyLanguageSelection(list, german, german, QStringLiteral("German.lng")),
                 QStringLiteral("German.lng"));
        QCOMPARE(ApplyLanguageSelection(list, german, 0, QStringLiteral("German.lng")), QString());
        QVERIFY(!LoadedLanguageFile());
        QCOMPARE(LanguageListSelection(list, QString()), 0);
    }

    // Worker threads look messages up while the main thread loads and releases files.
    void lookupsDuringReplacement()
    {
        std::atomic<bool> stop{false};
        // Workers only count bad results, and the check waits until they have ended: a QCOMPARE
        // inside the lambda would return from the lambda and not from the test.
        std::atomic<int> wrong{0};
        auto worker = [&] {
            while (!stop) {
                const QString v = LangStr(QStringLiteral("Task finished."), QStringLiteral("strTaskFinish"));
                // These are the only texts a lookup may give: nothing loaded, Dutch or German.
                // Anything else would mean that a lookup saw a file halfway through being
                // replaced.
                if (v != QLatin1String("Task finished.") && v != QLatin1String("Taak voltooid.")
                    && v != QLatin1String("Aufgabe beendet."))
                    ++wrong;
            }
        };
        std::thread a(worker), b(worker);
        for (int i = 0; i < 300; ++i) {
            // Odd rounds load Dutch and even ones German, with a release after every third round,
            // so workers meet both direct replacement and an empty state.
            LoadLanguageFile(i % 2 ? QStringLiteral("Dutch.lng") : QStringLiteral("german.LNG"));
            if (i % 3 == 0)
                ReleaseLanguageFile();
        }
        // Must come before the joins, since the workers loop until it is set. The joins in turn
        // must finish before the captured locals go away.
        stop = true;
        a.join();
        b.join();
        QCOMPARE(int(wrong), 0);
    }
};

QTEST_GUILESS_MAIN(TestLanguage)
#include "tst_language.moc"
