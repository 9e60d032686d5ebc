/*
 * Checks that reasonForError turns an errno value, the site where it happened and a remote flag
 * into the expected CopyReason, and that reasonName gives an enum value's name with a fallback.
 * fromErrno_data builds one named row per case. QtTest then runs fromErrno once per row, fetching
 * each column by the name it was declared with. The same errno can give different reasons at
 * different sites; for example, ELOOP gives SourceLoop, DestinationUnavailable or Other.
 */
#include "core/CopyReason.h"

#include <QTest>

#include <cerrno>

class TestCopyReason : public QObject
{
    Q_OBJECT

private slots:
    void fromErrno_data();
    void fromErrno();
    void names();
};

void TestCopyReason::fromErrno_data()
{
    QTest::addColumn<ErrorSite>("site");
    QTest::addColumn<int>("err");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<CopyReason>("expected");

    // The lambda keeps each case on one line. operator<< fills the columns in the order addColumn
    // declared them, so the arguments must follow site, err, remote, expected.
    const auto row = [](const char *name, ErrorSite site, int err, bool remote,
                        CopyReason expected) {
        QTest::newRow(name) << site << err << remote << expected;
    };
    using S = ErrorSite;
    using R = CopyReason;
    row("source ENOENT", S::Source, ENOENT, false, R::SourceMissing);
    row("source ENOTDIR", S::Source, ENOTDIR, false, R::SourceMissing);
    row("source EACCES", S::Source, EACCES, false, R::SourceUnreadable);
    row("source EPERM", S::Source, EPERM, false, R::SourceUnreadable);
    row("source ELOOP", S::Source, ELOOP, false, R::SourceLoop);
    row("source ENAMETOOLONG", S::Source, ENAMETOOLONG, false, R::PathTooLong);
    // EIO and ENOTCONN at the source both end as a read error, not as a missing or unreadable
    // source.
    row("source EIO", S::Source, EIO, false, R::SourceReadError);
    row("source ENOTCONN", S::Source, ENOTCONN, false, R::SourceReadError);
    // An errno with no mapping at the source, here ENOMEM, falls back to Other.
    row("source ENOMEM", S::Source, ENOMEM, false, R::Other);

    // A folder that cannot be reached makes the files wait; a loop is not a missing folder.
    row("folder ENOENT", S::Folder, ENOENT, false, R::DestinationMissing);
    row("folder ENOTDIR", S::Folder, ENOTDIR, false, R::DestinationMissing);
    row("folder ELOOP", S::Folder, ELOOP, false, R::DestinationUnavailable);
    row("folder EACCES", S::Folder, EACCES, false, R::DestinationDenied);
    row("folder ENAMETOOLONG", S::Folder, ENAMETOOLONG, false, R::PathTooLong);
    row("folder EIO", S::Folder, EIO, false, R::DestinationUnavailable);
    // Remote folders that drop the connection or go stale count as unavailable, the same as a
    // local EIO.
    row("folder ENOTCONN", S::Folder, ENOTCONN, true, R::DestinationUnavailable);
    row("folder ESTALE", S::Folder, ESTALE, true, R::DestinationUnavailable);

    row("destination ENOSPC", S::Destination, ENOSPC, false, R::DestinationFull);
    row("destination EDQUOT", S::Destination, EDQUOT, false, R::DestinationFull);
    row("destination EFBIG", S::Destination, EFBIG, false, R::FileTooLarge);
    row("destination EROFS", S::Destination, EROFS, false, R::DestinationReadOnly);
    row("destination EACCES", S::Destination, EACCES, false, R::DestinationDenied);
    row("destination EPERM", S::Destination, EPERM, false, R::DestinationDenied);
    row("destination ENAMETOOLONG", S::Destination, ENAMETOOLONG, false, R::NameTooLong);
    row("destination ENOENT", S::Destination, ENOENT, false, R::DestinationMissing);
    row("destination EISDIR", S::Destination, EISDIR, false, R::TargetIsFolder);
    row("destination EILSEQ", S::Destination, EILSEQ, false, R::NameRefused);
    // Only the remote flag separates these two rows: EIO gives WriteError locally and
    // ConnectionLost remotely.
    row("destination EIO local", S::Destination, EIO, false, R::WriteError);
    row("destination EIO remote", S::Destination, EIO, true, R::ConnectionLost);
    // ECONNRESET gives ConnectionLost even with remote false, so that errno alone decides it.
    row("destination ECONNRESET", S::Destination, ECONNRESET, false, R::ConnectionLost);
    row("destination EHOSTDOWN", S::Destination, EHOSTDOWN, true, R::ConnectionLost);
    row("destination ETIMEDOUT", S::Destination, ETIMEDOUT, true, R::ConnectionLost);
    row("destination ELOOP", S::Destination, ELOOP, false, R::Other);
    row("destination EINVAL", S::Destination, EINVAL, false, R::Other);
}

void TestCopyReason::fromErrno()
{
    QFETCH(ErrorSite, site);
    QFETCH(int, err);
    QFETCH(bool, remote);
    QFETCH(CopyReason, expected);
    // reasonForError takes err first and site second, which is not the column order.
    QCOMPARE(reasonForError(err, site, remote), expected);
}

// Log lines carry the name; one the enum does not hold must not crash the line.
void TestCopyReason::names()
{
    QCOMPARE(reasonName(CopyReason::DestinationFull), "DestinationFull");
    QCOMPARE(reasonName(CopyReason::Other), "Other");
    // CopyReason(200) is an int cast that the enum has no name for, and the expected result is
    // "Unknown" rather than a crash.
    QCOMPARE(reasonName(CopyReason(200)), "Unknown");
}

// Builds main on a QCoreApplication, with no widgets, which this table test does not need.
QTEST_GUILESS_MAIN(TestCopyReason)
#include "tst_copyreason.moc"
