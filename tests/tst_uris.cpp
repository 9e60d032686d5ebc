// What a drop or a paste names: URLs and the clipboard forms of file managers
// turned into raw local paths.

#include "core/RawPath.h"

#include <QMimeData>
#include <QSysInfo>
#include <QTest>
#include <QUrl>

class UrisTest : public QObject
{
    Q_OBJECT

private slots:
    void fileUrlsToLocalPaths_data()
    {
        QTest::addColumn<QByteArray>("uri");
        QTest::addColumn<QByteArray>("path"); // empty: not a local file

        const QByteArray host = QSysInfo::machineHostName().toUtf8();
        QTest::newRow("no host") << QByteArray("file:///tmp/a.txt") << QByteArray("/tmp/a.txt");
        QTest::newRow("short form") << QByteArray("file:/tmp/a.txt") << QByteArray("/tmp/a.txt");
        QTest::newRow("localhost") << QByteArray("file://LocalHost/tmp/a") << QByteArray("/tmp/a");
        QTest::newRow("this host") << "file://" + host + "/tmp/a b" << QByteArray("/tmp/a b");
        QTest::newRow("this host, other case")
            << "file://" + host.toUpper() + "/tmp/x" << QByteArray("/tmp/x");
        QTest::newRow("another host")
            << QByteArray("file://elsewhere.example/tmp/a") << QByteArray();
        QTest::newRow("relative") << QByteArray("file:a.txt") << QByteArray();
        QTest::newRow("relative with folder") << QByteArray("file:sub/a.txt") << QByteArray();
        QTest::newRow("encoded GBK bytes") << QByteArray("file:///tmp/%C4%E3%BA%C3.txt")
                                           << QByteArray("/tmp/\xc4\xe3\xba\xc3.txt");
        QTest::newRow("encoded percent and hash")
            << QByteArray("file:///tmp/100%25%20%23") << QByteArray("/tmp/100% #");
        QTest::newRow("NUL") << QByteArray("file:///tmp/a%00b") << QByteArray();
        QTest::newRow("http") << QByteArray("http://example.com/a.txt") << QByteArray();
        QTest::newRow("smb") << QByteArray("smb://server/share/a.txt") << QByteArray();
        QTest::newRow("trash") << QByteArray("trash:///a.txt") << QByteArray();
    }

    void fileUrlsToLocalPaths()
    {
        QFETCH(QByteArray, uri);
        QFETCH(QByteArray, path);
        QCOMPARE(RawPath::fromUrl(QUrl::fromEncoded(uri)), path);
        // The same URI as one line of a list, as drops and pastes bring it.
        const QList<QByteArray> expected =
            path.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{path};
        QCOMPARE(RawPath::fromUriList(uri + "\r\n"), expected);
    }

    void clipboardAndDropForms_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QList<QByteArray>>("paths");

        const QList<QByteArray> two = {"/tmp/a.txt", "/tmp/中文 \xc4\xe3.bin"};
        const QByteArray twoUris =
            "file:///tmp/a.txt\r\nfile:///tmp/%E4%B8%AD%E6%96%87%20%C4%E3.bin";
        QTest::newRow("uri-list") << "text/uri-list" << twoUris + "\r\n" << two;
        QTest::newRow("uri-list, bare LF, comments, blanks, others")
            << "text/uri-list"
            << QByteArray("# copied\nhttp://x/y\n\nfile:///tmp/a.txt\n  trash:///z \n"
                          "file:///tmp/%E4%B8%AD%E6%96%87%20%C4%E3.bin")
            << two;
        QTest::newRow("gnome copy")
            << "x-special/gnome-copied-files"
            << QByteArray("copy\nfile:///tmp/a.txt\nfile:///tmp/%E4%B8%AD%E6%96%87%20%C4%E3.bin")
            << two;
        QTest::newRow("gnome cut, trailing newline")
            << "x-special/gnome-copied-files" << QByteArray("cut\nfile:///tmp/a.txt\n")
            << QList<QByteArray>{"/tmp/a.txt"};
        QTest::newRow("gnome, nothing")
            << "x-special/gnome-copied-files" << QByteArray("copy") << QList<QByteArray>{};
        QTest::newRow("empty list") << "text/uri-list" << QByteArray() << QList<QByteArray>{};
        QTest::newRow("text only")
            << "text/plain" << QByteArray("/tmp/a.txt") << QList<QByteArray>{};
    }

    void clipboardAndDropForms()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, data);
        QFETCH(QList<QByteArray>, paths);
        QMimeData mime;
        mime.setData(format, data);
        QCOMPARE(RawPath::fromMimeData(&mime), paths);
        QCOMPARE(RawPath::anyPath(&mime, [](const QByteArray &) { return true; }),
                 !paths.isEmpty());
    }

    void unencodedBytesInAListSurvive()
    {
        // Some senders do not encode their lists.
        QCOMPARE(RawPath::fromUriList("file:///tmp/中文 \xc4\xe3.bin\r\n"),
                 QList<QByteArray>{"/tmp/中文 \xc4\xe3.bin"});
    }

    void kdeCutSelectionIsCopiedLikeAnyList()
    {
        // KDE marks a cut with a second format beside the plain list; Tolvane
        // copies, so the user's file stays where it is in both cases.
        QMimeData mime;
        mime.setData(QStringLiteral("text/uri-list"), "file:///tmp/k.txt\r\n");
        mime.setData(QStringLiteral("application/x-kde-cutselection"), "1");
        mime.setData(QStringLiteral("x-special/gnome-copied-files"), "copy\nfile:///tmp/other");
        QCOMPARE(RawPath::fromMimeData(&mime), QList<QByteArray>{"/tmp/k.txt"});
    }

    void anyPathStopsAtTheFirstWanted()
    {
        QMimeData mime;
        mime.setData(QStringLiteral("text/uri-list"), "file:///a/\r\nfile:///b\r\nfile:///c\r\n");
        QList<QByteArray> asked;
        QVERIFY(RawPath::anyPath(&mime, [&asked](const QByteArray &path) {
            asked << path;
            return !RawPath::isFolderSyntax(path);
        }));
        QCOMPARE(asked, (QList<QByteArray>{"/a/", "/b"}));
    }

    void folderSpelling_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("folder");
        QTest::newRow("trailing slash") << QByteArray("/tmp/dir/") << true;
        QTest::newRow("root") << QByteArray("/") << true;
        QTest::newRow("dot") << QByteArray("/tmp/.") << true;
        QTest::newRow("dot dot") << QByteArray("/tmp/..") << true;
        QTest::newRow("plain") << QByteArray("/tmp/dir") << false;
        QTest::newRow("hidden file") << QByteArray("/tmp/.profile") << false;
    }

    void folderSpelling()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, folder);
        QCOMPARE(RawPath::isFolderSyntax(path), folder);
    }
};

QTEST_GUILESS_MAIN(UrisTest)
#include "tst_uris.moc"
