// Every icon the wizard falls back to is bundled and draws (the SVG plugin is present), so a
// desktop without an icon theme still shows them.
#include "recovery/gui/WizardIcons.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTest>

class TestWizardIcons : public QObject
{
    Q_OBJECT

private slots:
    // The names are taken from the wizard's sources, so a new icon cannot miss its file.
    void bundledIconsDraw()
    {
        const QString sources = QStringLiteral(BH_SOURCE_DIR "/recovery/gui");
        const QRegularExpression themed(QStringLiteral("WizardIcons::Themed\\(\"[^\"]+\", \"([^\"]+)\"\\)"));
        QStringList names{QStringLiteral("thimbleshorepro")};
        QDirIterator it(sources, {QStringLiteral("*.cpp")});
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            for (const auto &m : themed.globalMatch(QString::fromUtf8(f.readAll())))
                names << m.captured(1);
        }
        names.removeDuplicates();
        QVERIFY2(names.size() > 15, qPrintable(names.join(QLatin1Char(','))));
        for (const QString &name : names) {
            const QImage picture = WizardIcons::Bundled(name.toLatin1().constData()).pixmap(32, 32).toImage();
            QVERIFY2(!picture.isNull(), qPrintable(name));
            int inked = 0;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    inked += qAlpha(picture.pixel(x, y)) > 0;
            QVERIFY2(inked > 32 * 32 / 8, qPrintable(name + QStringLiteral(" draws (almost) nothing")));
        }
    }
};

QTEST_MAIN(TestWizardIcons)
#include "tst_wizardicons.moc"
