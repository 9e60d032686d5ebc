// What a drop or a paste names: URLs and the clipboard forms of file managers
// turned into raw local paths.

#include "PlatformMimeData.h"
#include "core/FileCopy.h"
#include "core/RawPath.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QMimeData>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// A name that is not UTF-8 (GBK, from a Chinese Windows archive) where names
// are bytes; where names are UTF-16 (Windows), bytes that are not UTF-8 name no
// file, and the same name comes as UTF-8.
#ifdef Q_OS_WIN
#define ODD_NAME "\xe4\xbd\xa0"
// ODD_ENCODED is the percent-encoded form of ODD_NAME, so the same name can be given encoded in a
// URI and raw in the expected path.
#define ODD_ENCODED "%E4%BD%A0"
#else
#define ODD_NAME "\xc4\xe3"
#define ODD_ENCODED "%C4%E3"
#endif
#ifdef Q_OS_WIN
// HOME is both the home passed to fromTypedFolder and the prefix of the expected results; ROOT_URL
// and ROOT are the same root as a URL and as a path.
#define HOME "C:/Users/u"
#define ROOT "C:/"
#define ROOT_URL "file:///C:/"
#else
#define HOME "/home/u"
#define ROOT "/"
#define ROOT_URL "file:///"
#endif

using TestDrops::PlatformMimeData;

// Each test feeds RawPath one form of input, a URL, a mime payload, a clipboard or a typed folder,
// and compares the raw byte paths it returns.
class UrisTest : public QObject
{
    Q_OBJECT

private slots:
    void fileUrlsToLocalPaths_data()
    {
        QTest::addColumn<QByteArray>("uri");
        QTest::addColumn<QByteArray>("path"); // empty: not a local file

#ifdef Q_OS_WIN
        QTest::newRow("drive") << QByteArray("file:///C:/a.txt") << QByteArray("C:/a.txt");
        QTest::newRow("Chinese") << QByteArray("file:///D:/%E5%A4%87%E4%BB%BD/a%20b.txt")
                                 << QByteArray("D:/备份/a b.txt");
        // A host is a share the system reaches itself.
        QTest::newRow("share") << QByteArray("file://server/share/a.txt")
                               << QByteArray("//server/share/a.txt");
        // A file URL with no absolute path is refused rather than read against some current
        // folder.
        QTest::newRow("relative") << QByteArray("file:a.txt") << QByteArray();
        QTest::newRow("relative with folder") << QByteArray("file:sub/a.txt") << QByteArray();
        QTest::newRow("encoded percent and hash")
            << QByteArray("file:///C:/100%25%20%23") << QByteArray("C:/100% #");
        // An encoded NUL cannot be part of a path name, so the whole URL gives nothing.
        QTest::newRow("NUL") << QByteArray("file:///C:/a%00b") << QByteArray();
#else
        // The host part is compared with this machine's own name, so these rows are built at run
        // time.
        const QByteArray host = QSysInfo::machineHostName().toUtf8();
        QTest::newRow("no host") << QByteArray("file:///tmp/a.txt") << QByteArray("/tmp/a.txt");
        QTest::newRow("short form") << QByteArray("file:/tmp/a.txt") << QByteArray("/tmp/a.txt");
        // The host is matched without regard to case: "LocalHost" and the upper-cased machine name
        // are both local.
        QTest::newRow("localhost") << QByteArray("file://LocalHost/tmp/a") << QByteArray("/tmp/a");
        QTest::newRow("this host") << "file://" + host + "/tmp/a b" << QByteArray("/tmp/a b");
        QTest::newRow("this host, other case")
            << "file://" + host.toUpper() + "/tmp/x" << QByteArray("/tmp/x");
        // Unlike on Windows, another host is not reached as a share: the URL gives nothing.
        QTest::newRow("another host")
            << QByteArray("file://elsewhere.example/tmp/a") << QByteArray();
        QTest::newRow("relative") << QByteArray("file:a.txt") << QByteArray();
        QTest::newRow("relative with folder") << QByteArray("file:sub/a.txt") << QByteArray();
        // Percent escapes become the bytes they encode, kept as they are even when they are not
        // UTF-8.
        QTest::newRow("encoded GBK bytes") << QByteArray("file:///tmp/%C4%E3%BA%C3.txt")
                                           << QByteArray("/tmp/\xc4\xe3\xba\xc3.txt");
        // Only after decoding do the characters mean themselves: %25 gives "%", %20 a space and
        // %23 "#", so "100%25%20%23" reads "100% #".
        QTest::newRow("encoded percent and hash")
            << QByteArray("file:///tmp/100%25%20%23") << QByteArray("/tmp/100% #");
        QTest::newRow("NUL") << QByteArray("file:///tmp/a%00b") << QByteArray();
        // What file managers write is read without QUrl; these must read the same.
        QTest::newRow("query and fragment")
            << QByteArray("file:///tmp/a?b=1#c") << QByteArray("/tmp/a");
        // An escape that is not two hex digits, such as "%zz" or a trailing "%4", stays as written
        // instead of making the URL fail.
        QTest::newRow("bad escapes") << QByteArray("file:///tmp/%zz%4") << QByteArray("/tmp/%zz%4");
        // Lower-case hex is accepted, and %2f decodes to a slash that ends up inside the raw path.
        QTest::newRow("lower-case escapes")
            << QByteArray("file:///tmp/%e4%b8%ad%2f") << QByteArray("/tmp/\xe4\xb8\xad/");
        QTest::newRow("unencoded specials") << QByteArray("file:///tmp/[a]{b}|c^`'\"<>\\d")
                                            << QByteArray("/tmp/[a]{b}|c^`'\"<>\\d");
        // No normalisation: dot segments and doubled slashes reach the path as written.
        QTest::newRow("dot segments and doubled slashes")
            << QByteArray("file:///tmp//a/./b/../c") << QByteArray("/tmp//a/./b/../c");
        QTest::newRow("root") << QByteArray("file:///") << QByteArray("/");
#endif
        // Any scheme other than file gives nothing on every platform.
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
        // The same bytes with CRLF appended go through the list reader, which must agree with
        // fromUrl; a refused URI makes an empty list, not a list holding an empty path.
        QCOMPARE(RawPath::fromUriList(uri + "\r\n"), expected);
    }

    void clipboardAndDropForms_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QList<QByteArray>>("paths");

        // One plain path and one holding Chinese, a space and ODD_NAME; twoUris is the same pair
        // percent-encoded.
        const QList<QByteArray> two = {"/tmp/a.txt", "/tmp/中文 " ODD_NAME ".bin"};
        const QByteArray twoUris =
            "file:///tmp/a.txt\r\nfile:///tmp/%E4%B8%AD%E6%96%87%20" ODD_ENCODED ".bin";
        QTest::newRow("uri-list") << "text/uri-list" << twoUris + "\r\n" << two;
        QTest::newRow("uri-list, bare LF, comments, blanks, others")
            << "text/uri-list"
            << QByteArray("# copied\nhttp://x/y\n\nfile:///tmp/a.txt\n  trash:///z \n"
                          "file:///tmp/%E4%B8%AD%E6%96%87%20" ODD_ENCODED ".bin")
            << two;
        // The GNOME form starts with an action word on its own line, then one URI per line.
        QTest::newRow("gnome copy")
            << "x-special/gnome-copied-files"
            << QByteArray("copy\nfile:///tmp/a.txt\nfile:///tmp/%E4%B8%AD%E6%96%87%20" ODD_ENCODED
                          ".bin")
            << two;
        // A cut is read like a copy, and the trailing newline adds no empty entry.
        QTest::newRow("gnome cut, trailing newline")
            << "x-special/gnome-copied-files" << QByteArray("cut\nfile:///tmp/a.txt\n")
            << QList<QByteArray>{"/tmp/a.txt"};
        // The action word with no URIs after it gives an empty list.
        QTest::newRow("gnome, nothing")
            << "x-special/gnome-copied-files" << QByteArray("copy") << QList<QByteArray>{};
        QTest::newRow("empty list") << "text/uri-list" << QByteArray() << QList<QByteArray>{};
        // Plain text alone gives nothing from fromMimeData; only fromClipboard looks at text.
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
        // With n = 1 the result is the first path or nothing; mid(0, 1) of an empty list is empty,
        // so the empty rows are covered too.
        QCOMPARE(RawPath::firstPaths(&mime, 1), paths.mid(0, 1));
    }

    void unencodedBytesInAListSurvive()
    {
        // Some senders do not encode their lists.
        QCOMPARE(RawPath::fromUriList("file:///tmp/中文 " ODD_NAME ".bin\r\n"),
                 QList<QByteArray>{"/tmp/中文 " ODD_NAME ".bin"});
    }

    void anotherProgramsListIsReadAsBytes()
    {
        // Names that are not UTF-8, unencoded by their sender, keep their bytes.
        PlatformMimeData mime("# from a file manager\r\nfile:///tmp/" ODD_NAME ".bin\r\n"
                              "file:///tmp/%E4%B8%AD.txt\r\nhttp://x/y\r\nfile:///tmp/dir/\r\n");
        const QList<QByteArray> all = {"/tmp/" ODD_NAME ".bin", "/tmp/中.txt", "/tmp/dir/"};
        // The trailing slash of "/tmp/dir/" is kept, so the folder spelling survives for
        // isFolderSyntax.
        QCOMPARE(RawPath::fromMimeData(&mime), all);
        QCOMPARE(RawPath::firstPaths(&mime, 2), all.mid(0, 2));
    }

    void kdeCutSelectionIsCopiedLikeAnyList()
    {
        // KDE marks a cut with a second format beside the plain list; Tolvane
        // copies, so the user's file stays where it is in both cases.
        QMimeData mime;
        mime.setData(QStringLiteral("text/uri-list"), "file:///tmp/k.txt\r\n");
        mime.setData(QStringLiteral("application/x-kde-cutselection"), "1");
        mime.setData(QStringLiteral("x-special/gnome-copied-files"), "copy\nfile:///tmp/other");
        // When text/uri-list is present it is the list read; "/tmp/other" from the GNOME form does
        // not appear, and the cut marker changes nothing.
        QCOMPARE(RawPath::fromMimeData(&mime), QList<QByteArray>{"/tmp/k.txt"});
    }

    void firstPathsAreTheStartOfTheList()
    {
        QMimeData mime;
        mime.setData(QStringLiteral("text/uri-list"),
                     "file:///a/\r\nhttp://x/y\r\nfile:///b\r\nfile:///c\r\n");
        // Only accepted paths are counted: the http entry is skipped, so two gives "/a/" and "/b";
        // nine, more than there are, gives all three; zero gives none.
        QCOMPARE(RawPath::firstPaths(&mime, 2), (QList<QByteArray>{"/a/", "/b"}));
        QCOMPARE(RawPath::firstPaths(&mime, 9), (QList<QByteArray>{"/a/", "/b", "/c"}));
        QCOMPARE(RawPath::firstPaths(&mime, 0), QList<QByteArray>{});
    }

    void whatAPasteBrings_data()
    {
        QTest::addColumn<QByteArray>("uriList"); // empty: none on the clipboard
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<QByteArray>>("files");
        const QList<QByteArray> a = {"/tmp/a.txt"};
        const QList<QByteArray> two = {"/tmp/a.txt", "/tmp/中 b.txt"};
        QTest::newRow("files") << QByteArray("file:///tmp/a.txt\r\n") << "" << a;
        // File managers put the names beside the list; the list is what counts.
        QTest::newRow("files, their names as text")
            << QByteArray("file:///tmp/a.txt\r\n") << "/tmp/other.txt" << a;
        // With no list, text counts only when each non-blank line is a file URL; then each is read
        // like a list entry.
        QTest::newRow("file URLs as text")
            << QByteArray() << "file:///tmp/a.txt\nfile:///tmp/%E4%B8%AD%20b.txt" << two;
        // Spaces and tabs around a line are trimmed, blank lines skipped, CRLF accepted, the
        // scheme matched in any case, and unencoded characters kept.
        QTest::newRow("file URLs as text, CRLF, blanks, spaces, upper case")
            << QByteArray() << "  FILE:///tmp/a.txt \r\n\r\n\tfile:///tmp/中 b.txt\r\n"
            << two;
        // One line that is not a file URL makes the whole text give nothing, not just the file
        // URLs in it.
        QTest::newRow("a web address among them")
            << QByteArray() << "file:///tmp/a.txt\nhttps://example.com/" << QList<QByteArray>{};
        QTest::newRow("a path as text") << QByteArray() << "/tmp/a.txt" << QList<QByteArray>{};
        QTest::newRow("words about a file URL")
            << QByteArray() << "see file:///tmp/a.txt" << QList<QByteArray>{};
        QTest::newRow("blank text") << QByteArray() << " \n " << QList<QByteArray>{};
        QTest::newRow("nothing") << QByteArray() << "" << QList<QByteArray>{};
        // A list with no local file in it does not block the text: the file URL given as text is
        // still taken.
        QTest::newRow("no local file in the list, file URLs as text")
            << QByteArray("https://example.com/a\r\n") << "file:///tmp/a.txt" << a;
    }

    void whatAPasteBrings()
    {
        QFETCH(QByteArray, uriList);
        QFETCH(QString, text);
        QFETCH(QList<QByteArray>, files);
        QMimeData mime;
        if (!uriList.isEmpty())
            mime.setData(QStringLiteral("text/uri-list"), uriList);
        if (!text.isEmpty())
            mime.setText(text);
        QCOMPARE(RawPath::fromClipboard(&mime), files);
        // A null mime data gives an empty list rather than failing.
        QCOMPARE(RawPath::fromClipboard(nullptr), QList<QByteArray>{});
    }

    void folderSpelling_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("folder");
        // Only the spelling decides: a trailing separator, the root, or a last name of "." or
        // "..".
        QTest::newRow("trailing slash") << QByteArray("/tmp/dir/") << true;
        QTest::newRow("root") << QByteArray("/") << true;
        QTest::newRow("dot") << QByteArray("/tmp/.") << true;
        QTest::newRow("dot dot") << QByteArray("/tmp/..") << true;
        QTest::newRow("plain") << QByteArray("/tmp/dir") << false;
        // A leading dot or trailing dots in a longer name do not make a folder spelling:
        // ".profile" and "a.." are plain names.
        QTest::newRow("hidden file") << QByteArray("/tmp/.profile") << false;
        QTest::newRow("name ending in dots") << QByteArray("/tmp/a..") << false;
#ifdef Q_OS_WIN
        QTest::newRow("backslash") << QByteArray("D:\\备份\\") << true;
        QTest::newRow("backslash dot") << QByteArray("D:\\备份\\.") << true;
        QTest::newRow("drive") << QByteArray("D:") << true;
        QTest::newRow("plain, backslashes") << QByteArray("D:\\备份") << false;
#endif
    }

    void folderSpelling()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, folder);
        QCOMPARE(RawPath::isFolderSyntax(path), folder);
    }

    // Typed text is trimmed, may lose one pair of quotes, may be a file URL, and is joined under
    // the given home when relative; empty input gives an empty result.
    void typedFoldersAreTakenBelowHome_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("folder");
        QTest::newRow("empty") << "" << QByteArray();
        QTest::newRow("~") << "~" << QByteArray(HOME);
        QTest::newRow("~/x") << "~/x" << QByteArray(HOME "/x");
        // Only "~" alone or followed by a slash stands for home; "~other" is a relative name
        // placed under home.
        QTest::newRow("~user is a name") << "~other" << QByteArray(HOME "/~other");
        QTest::newRow("relative") << "Documents/备份" << QByteArray(HOME "/Documents/备份");
        QTest::newRow("dot") << "." << QByteArray(HOME "/.");
#ifdef Q_OS_WIN
        QTest::newRow("absolute") << "E:\\usb" << QByteArray("E:\\usb");
        QTest::newRow("file URL") << "file:///E:/usb%20stick/%E5%A4%87"
                                  << QByteArray("E:/usb stick/备");
        QTest::newRow("file URL, unencoded") << "file:///E:/备 份" << QByteArray("E:/备 份");
        QTest::newRow("file URL of a share")
            << "file://far.example/x" << QByteArray("//far.example/x");
#else
        QTest::newRow("absolute") << "/mnt/usb" << QByteArray("/mnt/usb");
        QTest::newRow("file URL") << "file:///mnt/usb%20stick/%E5%A4%87"
                                  << QByteArray("/mnt/usb stick/备");
        QTest::newRow("file URL, upper case, not UTF-8")
            << "FILE:///mnt/%C4%E3" << QByteArray("/mnt/\xc4\xe3");
        QTest::newRow("file URL, unencoded") << "file:///mnt/备 份" << QByteArray("/mnt/备 份");
        // Spaces (an ideographic one too) and a line end around a path are not part of it.
        QTest::newRow("spaces around") << " /tmp/dest " << QByteArray("/tmp/dest");
        // The trimmed spaces include the ideographic U+3000, while the spaces inside the path are
        // kept.
        QTest::newRow("spaces around, inner kept") << "\t\u3000/tmp/照片 备份 \n"
                                                   << QByteArray("/tmp/照片 备份");
        QTest::newRow("spaces around a file URL")
            << "  file:///mnt/a%20b" << QByteArray("/mnt/a b");
        QTest::newRow("spaces only") << "   " << QByteArray();
        // Not a local file URL: only a name, below home like any relative path.
        QTest::newRow("file URL of another host")
            << "file://far.example/x" << QByteArray("/home/u/file://far.example/x");
#endif
        // One pair of quotes around the whole path is not part of it: Explorer's
        // "Copy as path", a shell's quoting, a terminal's drop (a space after).
        QTest::newRow("quoted relative") << "\"照片 备份\"" << QByteArray(HOME "/照片 备份");
        QTest::newRow("single-quoted, space after")
            << "'照片 备份' " << QByteArray(HOME "/照片 备份");
        QTest::newRow("quoted ~/x") << " \"~/x\"" << QByteArray(HOME "/x");
        QTest::newRow("quoted file URL") << "\"" ROOT_URL "a%20b\"" << QByteArray(ROOT "a b");
        QTest::newRow("quotes keep inner spaces") << "\" x \"" << QByteArray(HOME "/ x ");
        // A single quote and a double quote do not pair, so both stay in the name.
        QTest::newRow("quotes that do not pair") << "'x\"" << QByteArray(HOME "/'x\"");
        // Quotes around nothing leave nothing, which gives the same empty result as empty input.
        QTest::newRow("quoted nothing") << "\"\"" << QByteArray();
#ifdef Q_OS_WIN
        QTest::newRow("Copy as path") << "\"C:\\dst2\"" << QByteArray("C:\\dst2");
        QTest::newRow("Copy as path, line end") << "\"C:\\dst2\"\r\n" << QByteArray("C:\\dst2");
        // A drive-relative path is the drive's root, never the current folder there.
        QTest::newRow("drive alone") << "C:" << QByteArray("C:\\");
        QTest::newRow("drive alone, lower case") << "d:" << QByteArray("d:\\");
        QTest::newRow("drive and name") << "D:备份" << QByteArray("D:\\备份");
        QTest::newRow("drive and names") << "D:备份/照片" << QByteArray("D:\\备份/照片");
        QTest::newRow("quoted drive") << "\"E:\"" << QByteArray("E:\\");
        QTest::newRow("drive root") << "C:\\" << QByteArray("C:\\");
        QTest::newRow("drive root, slash") << "C:/x" << QByteArray("C:/x");
        // The root of the current drive: the drive of the user's own folders.
        QTest::newRow("root of no drive") << "\\备份" << QByteArray("C:\\备份");
        QTest::newRow("root of no drive, slash") << "/x" << QByteArray("C:/x");
        QTest::newRow("share") << "\\\\server\\share" << QByteArray("\\\\server\\share");
#else
        // Quotes at both ends of a name are reached by quoting it once more.
        QTest::newRow("quoted twice") << "\"\"x\"\"" << QByteArray(HOME "/\"x\"");
        QTest::newRow("single-quoted absolute") << "'/tmp/a b'" << QByteArray("/tmp/a b");
        // No drives here: "C:" is a name like any other.
        QTest::newRow("drive letter is a name") << "C:" << QByteArray(HOME "/C:");
#endif
    }

    void typedFoldersAreTakenBelowHome()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, folder);
        QCOMPARE(RawPath::fromTypedFolder(typed, HOME), folder);
    }

    // Paths are shown, and logged, as the system writes them: on Windows with
    // backslashes only, whichever separators Qt or the user gave.
    void pathsAreShownWithTheSystemsSeparators_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("shown");
#ifdef Q_OS_WIN
        // Forward slashes become backslashes on Windows, so "//server/share" shows as
        // "\\\\server\\share".
        QTest::newRow("from a drop") << QByteArray("C:/scan/same.txt") << "C:\\scan\\same.txt";
        QTest::newRow("mixed") << QByteArray("C:\\scan/same.txt") << "C:\\scan\\same.txt";
        QTest::newRow("share") << QByteArray("//server/share/照片.jpg")
                               << "\\\\server\\share\\照片.jpg";
        QTest::newRow("drive root") << QByteArray("D:/") << "D:\\";
#else
        // A backslash is a character of a name here.
        QTest::newRow("backslash in a name") << QByteArray("/tmp/a\\b") << "/tmp/a\\b";
        QTest::newRow("GBK name") << QByteArray("/tmp/\xc4\xe3\xba\xc3.txt") << "/tmp/你好.txt";
#endif
        QTest::newRow("name alone") << QByteArray("same.txt") << "same.txt";
    }

    void pathsAreShownWithTheSystemsSeparators()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, shown);
        QCOMPARE(RawPath::display(path), shown);
    }

    void theCopyLogShowsPathsAsTheSystemWritesThem()
    {
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        // Given as Qt's file classes and a drop give them: forward slashes.
        const QByteArray dir = RawPath::fromUser(tmp.path());
        QVERIFY(QDir().mkpath(tmp.path() + QStringLiteral("/dst")));
        QFile source(tmp.path() + QStringLiteral("/same.txt"));
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write("x");
        source.close();

        // The handler is a lambda without captures, converted to a plain function pointer, so the
        // lines it collects must live in static storage; clearing them keeps a repeated run from
        // seeing the lines of an earlier one.
        static QStringList lines;
        lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &context, const QString &message) {
                // Only messages of the tolvane.copy category are kept; all others are dropped
                // while this handler is installed.
                if (qstrcmp(context.category, "tolvane.copy") == 0)
                    lines.append(message);
            });
        QLoggingCategory::setFilterRules(QStringLiteral("tolvane.copy.info=true"));
        FileCopy::Control control;
        const FileCopy::Result result =
            FileCopy::copyIntoFolder(dir + "/same.txt", dir + "/dst", control);
        // Rules and handler are restored before any QCOMPARE, because a failing check returns from
        // the test at once and would leave them in place for later tests.
        QLoggingCategory::setFilterRules(QString());
        qInstallMessageHandler(previous);

        QCOMPARE(result.status, FileCopy::Status::Copied);
        const QString folder = QDir::toNativeSeparators(tmp.path());
        const QString sep = QDir::separator();
        const QString expected =
            QStringLiteral("copied %1%2same.txt → %1%2dst%2same.txt, 1 bytes").arg(folder, sep);
        QVERIFY2(lines.contains(expected), qPrintable(lines.join(QLatin1Char('\n'))));
    }
};

// No window is needed here, so the tests run under a core application.
QTEST_GUILESS_MAIN(UrisTest)
#include "tst_uris.moc"
