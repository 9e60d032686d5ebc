// The window's texts: names put in whole, whatever they hold; and the language
// the desktop's settings choose, as a user starting the program meets it.

#include "app/Texts.h"
#include "app/TolvaneApplication.h"
#include "app/UiLanguage.h"
#include "util/FolderChooser.h"

#include <QDialogButtonBox>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTranslator>

#include <cstdio>

namespace {

// What the child started by the language table prints: Tolvane's own texts
// (the window's, the folder chooser's) and one of Qt's, a line each.
QStringList textsAUserSees()
{
    // The four texts are read at the moment of the call, so they follow whatever translators are
    // installed then. Qt's Cancel comes from a button box built here for that reason. The order
    // matters: the language test compares line by line and checks the last line as Qt's own.
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    // Each text must stay on one line, because the parent splits the child's output on newlines
    // and drops empty lines; a text holding a newline would shift every later comparison.
    return {Texts::hint(), Texts::copiedCount(2), FolderChooser::createPrompt(nullptr)->text(),
            buttons.button(QDialogButtonBox::Cancel)->text()};
}

bool hasChinese(const QString &text)
{
    // The pattern matches any character of the Han script, so one such character anywhere makes
    // the result true; being static, it is built once per process.
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return text.contains(han);
}

} // namespace

// Two kinds of check: Texts functions must insert a file name verbatim, and a child run of this
// same binary must pick English or Chinese from its environment alone.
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
        // The activity travels through an int column and is cast back to PumpStatus::Activity in
        // the test.
        const auto copying = int(PumpStatus::Activity::Copying);
        const auto failed = int(PumpStatus::Activity::Failed);
        // Only the percent may follow the name. If the name were substituted first and the percent
        // after it, the %1 inside "100%1.txt" would become 42; the row expects the name untouched
        // and "42%" only at the end.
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
        // A percent of -1 means no percentage: the text ends at the dots, with no number or
        // percent sign after them.
        QTest::newRow("%1 without percent")
            << "%1%2.bin" << copying << -1 << QStringLiteral("正在复制%1%2.bin...");
        // A failed copy takes the failure wording, with a full-width colon, and shows no percent.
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

    // The same in every message that names a file or a folder.
    void namesArePutInWholeInEveryMessage_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("expected");
        // The name holds the markers %2, %1 and %L1, so any message that substitutes numbered
        // markers after inserting it would change it; every expected text keeps it verbatim.
        const QString name = QStringLiteral("%2 a%1b %L1");
        PumpStatus failure;
        failure.activity = PumpStatus::Activity::Failed;
        failure.name = name;
        failure.reason = CopyReason::SourceMissing;
        // These texts are built while the rows are made, before any translator is installed in
        // this process, so the expected strings are the Chinese ones.
        QTest::newRow("failure, as heard")
            << Texts::failureAnnouncement(failure) << "复制失败：%2 a%1b %L1（源文件不存在）";
        QTest::newRow("dropped file, not a folder")
            << Texts::notTakenAsDestination(name, CopyReason::DestinationNotFolder)
            << "“%2 a%1b %L1”不是文件夹，保存位置未变";
        QTest::newRow("dropped folder, denied")
            << Texts::notTakenAsDestination(name, CopyReason::DestinationDenied)
            << "未采用“%2 a%1b %L1”（没有权限写入保存位置），保存位置未变";
        QTest::newRow("folder to make") << Texts::makeFolderQuestion(name)
                                        << "保存位置“%2 a%1b %L1”不存在。要新建这个文件夹吗？";
        // The third argument is 0 here, and the expected text holds only the name and the
        // read-only reason.
        QTest::newRow("folder not made")
            << Texts::folderNotMade(name, CopyReason::DestinationReadOnly, 0)
            << "无法新建“%2 a%1b %L1”：保存位置只读";
    }

    void namesArePutInWholeInEveryMessage()
    {
        QFETCH(QString, shown);
        QFETCH(QString, expected);
        QCOMPARE(shown, expected);
    }

    // The program started with the environment of each row: English when the
    // languages asked for put English before Chinese, Chinese otherwise.
    void theDesktopsLanguageChoosesTheTexts_data()
    {
        // Each entry is a NAME=value line, appended after the child's own locale variables are
        // stripped.
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<bool>("english");
        QTest::newRow("LANGUAGE=en") << QStringList{"LANG=C.UTF-8", "LANGUAGE=en"} << true;
        QTest::newRow("LANGUAGE=en_GB") << QStringList{"LANGUAGE=en_GB"} << true;
        // LANGUAGE outranks LANG: English in LANG does not win against zh_CN in LANGUAGE.
        QTest::newRow("LANGUAGE=zh_CN, LANG English")
            << QStringList{"LANG=en_US.UTF-8", "LANGUAGE=zh_CN"} << false;
        QTest::newRow("LANG=en_US") << QStringList{"LANG=en_US.UTF-8"} << true;
        QTest::newRow("LANG=zh_CN") << QStringList{"LANG=zh_CN.UTF-8"} << false;
        QTest::newRow("LANG=zh_TW") << QStringList{"LANG=zh_TW.UTF-8"} << false;
        QTest::newRow("LANG=C") << QStringList{"LANG=C"} << false;
        QTest::newRow("LANG=C.UTF-8") << QStringList{"LANG=C.UTF-8"} << false;
        QTest::newRow("LANG=POSIX") << QStringList{"LANG=POSIX"} << false;
        QTest::newRow("nothing set") << QStringList{} << false;
        // LC_ALL outranks LANG, and the C locale gives Chinese.
        QTest::newRow("LC_ALL=C over English")
            << QStringList{"LANG=en_US.UTF-8", "LC_ALL=C"} << false;
        // LC_MESSAGES outranks LANG for the texts, so English wins here.
        QTest::newRow("LC_MESSAGES English, LANG Chinese")
            << QStringList{"LANG=zh_CN.UTF-8", "LC_MESSAGES=en_US.UTF-8"} << true;
        QTest::newRow("German only") << QStringList{"LANG=de_DE.UTF-8"} << false;
        // German has no texts, so the walk goes on to English; with German alone, Chinese is the
        // fallback.
        QTest::newRow("German, then English")
            << QStringList{"LANG=de_DE.UTF-8", "LANGUAGE=de:en"} << true;
        QTest::newRow("Chinese, then English")
            << QStringList{"LANG=en_US.UTF-8", "LANGUAGE=zh_CN:en"} << false;
        // The first of Chinese or English in the list decides; any language before it is skipped.
        QTest::newRow("German, Chinese, English") << QStringList{"LANGUAGE=de:zh_CN:en"} << false;
    }

    void theDesktopsLanguageChoosesTheTexts()
    {
#ifndef Q_OS_UNIX
        QSKIP("the languages come from the environment on Unix only");
#else
        QFETCH(QStringList, environment);
        QFETCH(bool, english);
        QStringList env = QProcess::systemEnvironment();
        static const QRegularExpression localeVariable(
            QStringLiteral("^(LANGUAGE|LANG|LC_[A-Z_]+|QT_QPA_PLATFORM)="));
        // The regular expression also matches LC_ALL and LC_MESSAGES, so no locale of the machine
        // running the tests can leak into the child. QT_QPA_PLATFORM is dropped and set to
        // offscreen, so no display is needed.
        env.removeIf([](const QString &entry) { return entry.contains(localeVariable); });
        env << QStringLiteral("QT_QPA_PLATFORM=offscreen") << environment;
        QProcess child;
        child.setEnvironment(env);
        // The child is this same binary; main sees --print-texts before QTest does.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--print-texts")});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QStringList shown =
            QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);

        // What this process (no translation installed: Chinese) shows, or
        // the same once English is installed the way the program does it.
        QStringList expected = textsAUserSees();
        if (english) {
            // Rows run one after another in this process, so the translators are deleted again
            // right after the English texts are read; the check below confirms Chinese is back for
            // the next row.
            UiLanguage::install(qApp, QLocale::English);
            expected = textsAUserSees();
            const QList<QTranslator *> installed =
                qApp->findChildren<QTranslator *>(Qt::FindDirectChildrenOnly);
            for (QTranslator *translator : installed)
                delete translator; // uninstalls it
            QVERIFY(hasChinese(Texts::hint()));
        }
        QCOMPARE(shown.size(), expected.size());
        // The loop stops before the last line, which is Qt's own text and is checked on its own
        // below.
        for (qsizetype i = 0; i + 1 < shown.size(); ++i) {
            QCOMPARE(shown.at(i), expected.at(i));
            QCOMPARE(hasChinese(shown.at(i)), !english);
        }
        // Qt's own texts follow (its Chinese ones from qt6-translations-l10n).
        QCOMPARE(shown.last(), english ? QStringLiteral("Cancel") : QStringLiteral("取消"));
#endif
    }
};

int main(int argc, char **argv)
{
    // Only an exact single argument selects the child mode; any other arguments go to QTest.
    if (argc == 2 && qstrcmp(argv[1], "--print-texts") == 0) {
        // The texts printed are those present once TolvaneApplication has been built with the
        // child's environment.
        TolvaneApplication app(argc, argv);
        // The texts go to standard output as UTF-8, one per line with a final newline, matching
        // the parent's fromUtf8 and split.
        std::fputs((textsAUserSees().join(u'\n') + u'\n').toUtf8().constData(), stdout);
        return 0;
    }
    // QApplication, not a core application, because the tests build widgets such as
    // QDialogButtonBox.
    QApplication app(argc, argv);
    TextsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_texts.moc"
