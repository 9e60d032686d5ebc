// The window's texts: names put in whole, whatever they hold.

#include "app/Texts.h"

#include <QTest>

class TextsTest : public QObject
{
    Q_OBJECT

private slots:
    // A file name is put into a text as it is: place markers and percent
    // signs in it are not read as the text's own.
    void namesArePutInWhole_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("activity");
        QTest::addColumn<int>("percent");
        QTest::addColumn<QString>("shown");
        const auto copying = int(PumpStatus::Activity::Copying);
        const auto failed = int(PumpStatus::Activity::Failed);
        QTest::newRow("%1 with percent")
            << "100%1.txt" << copying << 42 << QStringLiteral("正在复制100%1.txt... 42%");
        QTest::newRow("%2 with percent")
            << "a%2b.txt" << copying << 42 << QStringLiteral("正在复制a%2b.txt... 42%");
        QTest::newRow("%L1 with percent")
            << "x%L1y.txt" << copying << 7 << QStringLiteral("正在复制x%L1y.txt... 7%");
        QTest::newRow("%% with percent")
            << "100%%.txt" << copying << 100 << QStringLiteral("正在复制100%%.txt... 100%");
        QTest::newRow("%2%1 with percent")
            << "%2%1" << copying << 0 << QStringLiteral("正在复制%2%1... 0%");
        QTest::newRow("%1 without percent")
            << "%1%2.bin" << copying << -1 << QStringLiteral("正在复制%1%2.bin...");
        QTest::newRow("%1 failed")
            << "%1 %L2 %%.txt" << failed << -1 << QStringLiteral("复制失败：%1 %L2 %%.txt");
    }

    void namesArePutInWhole()
    {
        QFETCH(QString, name);
        QFETCH(int, activity);
        QFETCH(int, percent);
        QFETCH(QString, shown);
        PumpStatus status;
        status.activity = PumpStatus::Activity(activity);
        status.name = name;
        status.percent = percent;
        QCOMPARE(Texts::activity(status), shown);
    }
};

QTEST_GUILESS_MAIN(TextsTest)

#include "tst_texts.moc"
