// Command-line tokenising, the hand-over text and the switch table.
#include "backup/shell/CommandLine.h"

#include <QTest>

using A = TCommandLineAction;
// Makes the list usable inside a QVariant, which is how QTest keeps table columns: switches_data()
// stores the expected actions and QTEST reads them back for comparison.
Q_DECLARE_METATYPE(QList<TCommandLineAction>)

class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void tokenize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tokens");
        QTest::newRow("blanks and tabs separate") << "prog  /a\t/b" << QStringList{"prog", "/a", "/b"};
        QTest::newRow("quotes group and vanish")
            << "prog \"/RUNTASK=My Task\" x" << QStringList{"prog", "/RUNTASK=My Task", "x"};
        // Quotes only switch grouping on and off, wherever they stand, so this gives the same
        // token as the row above.
        QTest::newRow("quotes inside a token")
            << "prog /RUNTASK=\"My Task\"" << QStringList{"prog", "/RUNTASK=My Task"};
        QTest::newRow("leading quote pair skipped") << "prog \"\"/EXIT" << QStringList{"prog", "/EXIT"};
        // No empty token comes out of a lone pair, unlike in the hand-over text, where an empty
        // argument survives.
        QTest::newRow("lone quote pair is nothing") << "prog \"\" /EXIT" << QStringList{"prog", "/EXIT"};
        QTest::newRow("control characters separate")
            << QString("prog\n/a\r/b") << QStringList{"prog", "/a", "/b"};
        QTest::newRow("unclosed quote runs to the end") << "prog \"a b" << QStringList{"prog", "a b"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void tokenize()
    {
        QFETCH(QString, text);
        QTEST(TokenizeCommandLine(text), "tokens");
    }

    // BuildHandOverText and SplitCommandLine have to be inverses. The list therefore holds an
    // empty argument and one with a single quote inside, which plain tokenising would drop or
    // alter.
    void handOverGivesBackTheParameters()
    {
        // Each argument stays one token: blanks, quotes inside, one level of enclosing quotes.
        const QStringList args{"/RUNTASK=Weekly photos", "/SILENT=on", "/RUNTASK=\"Hand Over\"", "",
                               "a\"b c"};
        const QString text = BuildHandOverText("/opt/bh/brackenhold", args);
        QCOMPARE(SplitCommandLine(text), QStringList{"/opt/bh/brackenhold"} + args);
        QCOMPARE(SplitCommandLine(BuildHandOverText("/my progs/bh", {})), QStringList{"/my progs/bh"});
        // A command-line string (a shortcut's, say) is tokenised.
        QCOMPARE(SplitCommandLine("prog \"/RUNTASK=My Task\""), (QStringList{"prog", "/RUNTASK=My Task"}));
        // Index 0 is the program, so mid(3, 1) picks the third argument. Its enclosing quotes
        // survived the hand-over and are removed by the parser, leaving Hand Over.
        QCOMPARE(ParseCommandLineParameters(SplitCommandLine(text).mid(3, 1)),
                 (QList<A>{{A::RunTask, "Hand Over"}}));
    }

    void switches_data()
    {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QList<TCommandLineAction>>("actions");
        QTest::newRow("plain switches, any case")
            << QStringList{"/exit", "/ExitNow",      "/EXITWHENIDLE", "/?",
                           "/help", "/ShowAboutBox", "/runall",       "/SystemStartup"}
            << QList<A>{{A::Exit, {}}, {A::ExitNow, {}},      {A::ExitWhenIdle, {}}, {A::Help, {}},
                        {A::Help, {}}, {A::ShowAboutBox, {}}, {A::RunAll, {}},       {A::SystemStartup, {}}};
        QTest::newRow("on/off values are upper-cased")
            << QStringList{"/icon=off", "/Suspend=On", "/SILENT=maybe"}
            << QList<A>{{A::Icon, "OFF"}, {A::Suspend, "ON"}, {A::Silent, "MAYBE"}};
        QTest::newRow("names keep their case")
            << QStringList{"/runtask=My Task", "/RUNGROUP=Daily", "/RunTaskById=AbC123"}
            << QList<A>{{A::RunTask, "My Task"}, {A::RunGroup, "Daily"}, {A::RunTaskById, "AbC123"}};
        QTest::newRow("value split at the first =")
            << QStringList{"/RUNTASK=a=b"} << QList<A>{{A::RunTask, "a=b"}};
        // The outer pair goes and each doubled quote inside becomes one, giving say "hi". The
        // second value has no closing quote, so its opening one stays.
        QTest::newRow("one level of quotes removed")
            << QStringList{"/RUNTASK=\"say \"\"hi\"\"\"", "/RUNGROUP=\"x"}
            << QList<A>{{A::RunTask, "say \"hi\""}, {A::RunGroup, "\"x"}};
        // In turn: a required value missing, two unknown names, no leading slash, and a value on a
        // switch that takes none. Each is skipped without an error, leaving an empty list.
        QTest::newRow("unknown and malformed ignored")
            << QStringList{"/RUNTASKBYID", "/BOGUS", "/BOGUS=1", "RUNALL", "/EXIT=1"} << QList<A>{};
    }
    void switches()
    {
        QFETCH(QStringList, params);
        QTEST(ParseCommandLineParameters(params), "actions");
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
