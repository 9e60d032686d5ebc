// The program as a user starts it from a terminal where something is missing:
// a display it cannot reach, no Chinese font. Each case runs the real
// executable and reads what it says.

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

struct Run
{
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QStringList lines; // standard error
};

Run runTolvane(const QProcessEnvironment &env, const QByteArray &untilLineWith = {})
{
    QProcess tolvane;
    tolvane.setProcessEnvironment(env);
    tolvane.start(QStringLiteral(TOLVANE_BINARY), {});
    Run run;
    if (!tolvane.waitForStarted())
        return run;
    QByteArray err;
    if (!untilLineWith.isEmpty()) {
        // A program that runs: stopped once it has said what is looked for
        // (how it ends does not matter here).
        QDeadlineTimer deadline(30000);
        while (!err.contains(untilLineWith) && !deadline.hasExpired()) {
            tolvane.waitForReadyRead(100);
            err += tolvane.readAllStandardError();
        }
        ::kill(pid_t(tolvane.processId()), SIGTERM);
    }
    tolvane.waitForFinished(30000);
    err += tolvane.readAllStandardError();
    run.exitCode = tolvane.exitCode();
    run.status = tolvane.exitStatus();
    for (const QByteArray &line : err.split('\n')) {
        // Qt's note on a root user's missing runtime folder says nothing about us.
        if (!line.isEmpty() && !line.startsWith("QStandardPaths:"))
            run.lines << QString::fromUtf8(line);
    }
    return run;
}

QProcessEnvironment baseEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name :
         {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "LANGUAGE"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8")); // the Chinese window
    return env;
}

} // namespace

class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void noReachableDisplayIsOneLineAndExitCodeOne_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("said");
        QTest::newRow("no DISPLAY") << QString() << QString() << "DISPLAY is not set";
        // No X server listens on display 99 (its socket is checked below).
        QTest::newRow("X display not answering") << "DISPLAY"
                                                 << ":99"
                                                 << "DISPLAY=:99";
        QTest::newRow("Wayland display not answering") << "WAYLAND_DISPLAY"
                                                       << "tolvane-test-nowhere"
                                                       << "WAYLAND_DISPLAY=tolvane-test-nowhere";
    }

    void noReachableDisplayIsOneLineAndExitCodeOne()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, said);
        if (QFile::exists(QStringLiteral("/tmp/.X11-unix/X99")))
            QSKIP("an X server listens on display 99");
        QProcessEnvironment env = baseEnvironment();
        QTemporaryDir runtime;
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        if (!variable.isEmpty())
            env.insert(variable, value);
        const Run run = runTolvane(env);
        QCOMPARE(run.status, QProcess::NormalExit);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.lines.size(), 1);
        QVERIFY2(run.lines.first().startsWith(QStringLiteral("tolvane: ")),
                 qPrintable(run.lines.first()));
        QVERIFY2(run.lines.first().contains(said), qPrintable(run.lines.first()));
        QVERIFY2(run.lines.first().contains(QStringLiteral("xvfb-run")),
                 qPrintable(run.lines.first()));
    }

    void noChineseFontIsSaidOnceWithThePackage()
    {
        // A font configuration with no font at all.
        QTemporaryDir tmp;
        QFile config(tmp.filePath(QStringLiteral("fonts.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("<?xml version=\"1.0\"?>\n<fontconfig><dir>" + tmp.path().toUtf8() +
                     "/none</dir><cachedir>" + tmp.path().toUtf8() +
                     "/cache</cachedir></fontconfig>\n");
        config.close();
        QProcessEnvironment env = baseEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("FONTCONFIG_FILE"), config.fileName());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), tmp.path());
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tolvane.app.info=true"));
        const Run run = runTolvane(env, "fonts-noto-cjk");
        const QStringList said = run.lines.filter(QStringLiteral("fonts-noto-cjk"));
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().startsWith(QStringLiteral("tolvane.app: no Chinese font")),
                 qPrintable(said.first()));

        // With the system's fonts (the build needs one Chinese font) nothing is said.
        env.remove(QStringLiteral("FONTCONFIG_FILE"));
        const Run usual = runTolvane(env, "running on");
        QVERIFY2(usual.lines.filter(QStringLiteral("Chinese font")).isEmpty(),
                 qPrintable(usual.lines.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(StartupTest)

#include "tst_startup.moc"
