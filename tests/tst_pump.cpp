// The queue and the pump, tick by tick, on real files; no display needed.

#include "TestFiles.h"
#include "core/CopyPump.h"
#include "core/CopyQueue.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

using namespace TestFiles;

class PumpTest : public QObject
{
    Q_OBJECT

private:
    static QStringList describe(const PumpStatus &s)
    {
        using A = PumpStatus::Activity;
        QString activity;
        switch (s.activity) {
        case A::Hint:
            activity = "hint";
            break;
        case A::Advert:
            activity = "advert";
            break;
        case A::NoDestination:
            activity = "no destination";
            break;
        case A::Copying:
            activity = "copying " + s.name;
            break;
        case A::Failed:
            activity = "failed " + s.name;
            break;
        case A::Waiting:
            activity = "waiting " + QString::number(int(s.reason));
            break;
        }
        if (!s.counted)
            return {{}, {}, activity};
        return {QString::number(s.copied), QString::number(s.remaining), activity};
    }
    static QString waitingFor(CopyReason reason)
    {
        return "waiting " + QString::number(int(reason));
    }

    struct Fixture
    {
        Sandbox box;
        QByteArray src = box.path("src");
        QByteArray dst = box.path("dst");
        CopyQueue queue;
        // Checks every change the queue reports (copies, failures, retries,
        // removals) against the model rules views rely on.
        QAbstractItemModelTester modelTester{
            &queue, QAbstractItemModelTester::FailureReportingMode::QtTest};
        CopyPump pump{&queue};

        Fixture()
        {
            ::mkdir(src.constData(), 0755);
            ::mkdir(dst.constData(), 0755);
        }
        QByteArray file(const QByteArray &name, const QByteArray &content)
        {
            const QByteArray path = join(src, name);
            if (!write(path, content))
                qFatal("cannot write fixture file");
            return path;
        }
        // The status in a short form: count, remaining, what panel 2 is about.
        QStringList texts() const { return describe(pump.status()); }
        QString activity() const { return texts().at(2); }
        // One tick, then let a copy it started finish.
        QStringList tickAndFinish()
        {
            pump.tick();
            const QStringList shown = texts();
            pump.waitForCopy();
            return shown;
        }
    };

private slots:
    void copiesOneFilePerTickWithTheTextsOfEachPass()
    {
        Fixture f;
        f.queue.appendFiles(
            {f.file("a.txt", "alpha"), f.file("b.txt", "bravo"), f.file("c.txt", "charlie")});
        f.pump.setDestination(f.dst);
        QCOMPARE(f.texts(), (QStringList{{}, {}, "hint"}));

        QCOMPARE(f.tickAndFinish(), (QStringList{"0", "3", "copying a.txt"}));
        QCOMPARE(f.queue.count(), 2);
        QCOMPARE(f.tickAndFinish(), (QStringList{"1", "2", "copying b.txt"}));
        QCOMPARE(f.tickAndFinish(), (QStringList{"2", "1", "copying c.txt"}));
        // The copying text stays until a later pass replaces it.
        QCOMPARE(f.activity(), QStringLiteral("copying c.txt"));
        QCOMPARE(f.tickAndFinish(), (QStringList{"3", "0", "advert"}));

        QCOMPARE(f.pump.copiedCount(), 3);
        QCOMPARE(listing(f.dst), (QList<QByteArray>{"a.txt", "b.txt", "c.txt"}));
        QCOMPARE(read(join(f.dst, "c.txt")), QByteArray("charlie"));
    }

    void idleTextsDependOnWhetherAnythingWasCopied()
    {
        Fixture f;
        f.queue.appendFiles({f.file("a", "1")});
        // No destination: nothing moves, the hint stays.
        f.pump.tick();
        f.pump.tick();
        QCOMPARE(f.texts(), (QStringList{"0", "1", "hint"}));
        QVERIFY(!f.pump.isCopying());

        f.pump.setDestination(f.dst);
        f.tickAndFinish();
        f.queue.appendFiles({f.file("b", "2")});
        f.pump.setDestination({});
        f.pump.tick();
        QCOMPARE(f.texts(), (QStringList{"1", "1", "advert"}));
    }

    void waitsWhileTheDestinationIsNotAFolder()
    {
        Fixture f;
        f.queue.appendFiles({f.file("a", "1")});
        const QByteArray later = join(f.dst, "later");
        f.pump.setDestination(later);
        f.pump.tick();
        QCOMPARE(f.texts(), (QStringList{"0", "1", waitingFor(CopyReason::DestinationMissing)}));
        QVERIFY(!f.pump.isCopying());

        // A file is not a folder either.
        f.pump.setDestination(f.file("plain", "x"));
        f.pump.tick();
        QCOMPARE(f.activity(), waitingFor(CopyReason::DestinationMissing));

        f.pump.setDestination(later);
        ::mkdir(later.constData(), 0755);
        f.tickAndFinish();
        QCOMPARE(read(join(later, "a")), QByteArray("1"));
        QCOMPARE(f.queue.count(), 0);
    }

    void aFailedCopyIsMarkedPassedOverAndCanBeRetried()
    {
        Fixture f;
        const QByteArray gone = f.file("gone", "will vanish");
        f.queue.appendFiles({gone, f.file("next", "second")});
        ::unlink(gone.constData());
        f.pump.setDestination(f.dst);
        QSignalSpy finished(&f.pump, &CopyPump::copyFinished);

        f.tickAndFinish();
        QCOMPARE(finished.takeFirst().at(0).toBool(), false);
        QCOMPARE(f.activity(), QStringLiteral("failed gone"));
        QCOMPARE(f.queue.count(), 2);
        QCOMPARE(f.queue.state(0), CopyQueue::State::Failed);
        QCOMPARE(f.queue.reason(0), CopyReason::SourceMissing);

        // The failure is not counted and the next entry goes on.
        QCOMPARE(f.tickAndFinish(), (QStringList{"0", "1", "copying next"}));
        f.pump.tick();
        QCOMPARE(f.texts(), (QStringList{"1", "0", "advert"}));
        QVERIFY(!f.pump.isCopying());

        write(gone, "is back");
        QVERIFY(f.queue.retry(0));
        QCOMPARE(f.tickAndFinish(), (QStringList{"1", "1", "copying gone"}));
        QCOMPARE(read(join(f.dst, "gone")), QByteArray("is back"));
        QCOMPARE(f.queue.count(), 0);
    }

    void aFailureStaysShownUntilTheNextCopy()
    {
        Fixture f;
        const QByteArray gone = f.file("gone", "x");
        f.queue.appendFiles({gone});
        ::unlink(gone.constData());
        f.pump.setDestination(f.dst);
        f.tickAndFinish();
        f.pump.tick();
        f.pump.tick();
        QCOMPARE(f.activity(), QStringLiteral("failed gone"));
        f.queue.appendFiles({f.file("b", "y")});
        f.pump.tick();
        QCOMPARE(f.activity(), QStringLiteral("copying b"));
    }

    void theSameFileIsRefusedAndLeftAlone()
    {
        Fixture f;
        const QByteArray inDestination = join(f.dst, "self.txt");
        write(inDestination, "original");
        const QByteArray hardLinkSameName = join(f.src, "self.txt");
        QCOMPARE(::link(inDestination.constData(), hardLinkSameName.constData()), 0);
        f.queue.appendFiles({inDestination, hardLinkSameName});
        f.pump.setDestination(f.dst);

        f.tickAndFinish();
        f.tickAndFinish();
        QCOMPARE(f.queue.failedCount(), 2);
        QCOMPARE(f.queue.reason(0), CopyReason::SameFile);
        QCOMPARE(f.queue.reason(1), CopyReason::SameFile);
        QCOMPARE(read(inDestination), QByteArray("original"));
        QCOMPARE(listing(f.dst), QList<QByteArray>{"self.txt"});
        QCOMPARE(f.pump.copiedCount(), 0);
    }

    void aFileDroppedTwiceIsCopiedTwiceAndReplacesTheTarget()
    {
        Fixture f;
        const QByteArray a = f.file("a", "new content");
        write(join(f.dst, "a"), "old content that is longer");
        f.queue.appendFiles({a, a});
        f.pump.setDestination(f.dst);
        f.tickAndFinish();
        QCOMPARE(read(join(f.dst, "a")), QByteArray("new content"));
        f.tickAndFinish();
        f.pump.tick();
        QCOMPARE(f.pump.copiedCount(), 2);
        QCOMPARE(f.texts(), (QStringList{"2", "0", "advert"}));
        QCOMPARE(listing(f.dst), QList<QByteArray>{"a"});
    }

    void noSecondCopyStartsWhileOneRuns()
    {
        Fixture f;
        f.queue.appendFiles({f.file("a", pattern(1 << 20)), f.file("b", "b"), f.file("c", "c")});
        f.pump.setDestination(f.dst);
        QSignalSpy finished(&f.pump, &CopyPump::copyFinished);

        // No event is processed between these ticks, so the first copy is
        // still in progress for the pump whatever the worker is doing.
        for (int i = 0; i < 5; ++i)
            f.pump.tick();
        QCOMPARE(f.queue.state(0), CopyQueue::State::Copying);
        QCOMPARE(f.queue.state(1), CopyQueue::State::Waiting);
        QCOMPARE(f.queue.state(2), CopyQueue::State::Waiting);
        QCOMPARE(f.activity(), QStringLiteral("copying a"));
        QCOMPARE(f.texts().at(1), "3");

        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(f.queue.count(), 2);
        QCOMPARE(read(join(f.dst, "a")), pattern(1 << 20));
    }

    void removingAndClearingEntries()
    {
        Fixture f;
        const QByteArray gone = f.file("gone", "x");
        f.queue.appendFiles({f.file("a", "1"), gone, f.file("b", "2")});
        ::unlink(gone.constData());
        f.pump.setDestination(f.dst);
        f.pump.tick();
        QVERIFY2(!f.queue.remove(0), "the entry being copied cannot be removed");
        f.pump.waitForCopy();
        f.tickAndFinish(); // gone fails
        QCOMPARE(f.queue.failedCount(), 1);
        QVERIFY(f.queue.remove(1)); // "b", still waiting
        f.queue.removeFailed();
        QCOMPARE(f.queue.count(), 0);
        f.pump.tick();
        QCOMPARE(f.texts().at(1), "0");
    }

    void anInjectedWriteFailureLeavesTheOldTargetIntact()
    {
        Fixture f;
        const QByteArray big = f.file("big.bin", pattern(3 << 20, 7));
        const QByteArray oldTarget = pattern(1000, 3);
        write(join(f.dst, "big.bin"), oldTarget);
        f.queue.appendFiles({big});
        f.pump.setDestination(f.dst);

        {
            // Files may not grow past 1 MiB while the copy runs.
            const FileSizeLimit limit(1 << 20);
            QVERIFY(limit.active());
            f.tickAndFinish();
        }

        QCOMPARE(f.queue.state(0), CopyQueue::State::Failed);
        QCOMPARE(f.queue.reason(0), CopyReason::FileTooLarge);
        QCOMPARE(f.pump.copiedCount(), 0);
        QCOMPARE(read(join(f.dst, "big.bin")), oldTarget);
        QCOMPARE(listing(f.dst), QList<QByteArray>{"big.bin"});
        QCOMPARE(read(big), pattern(3 << 20, 7));
    }

    void timesModeAndExactNameAreKept()
    {
        Fixture f;
        const QByteArray gbkName("\xc4\xe3\xba\xc3.txt"); // "你好" in GBK: not UTF-8
        const QByteArray source = f.file(gbkName, "gbk");
        ::chmod(source.constData(), 0640);
        const timespec times[2] = {{1000, 1}, {86400 * 365 + 17, 123456789}};
        QCOMPARE(::utimensat(AT_FDCWD, source.constData(), times, 0), 0);
        QCOMPARE(f.queue.appendFiles({source}), 1);
        QCOMPARE(f.queue.data(f.queue.index(0), Qt::DisplayRole).toString().right(6),
                 QStringLiteral("你好.txt"));
        f.pump.setDestination(f.dst);
        QCOMPARE(f.tickAndFinish().at(2), QStringLiteral("copying 你好.txt"));

        QCOMPARE(listing(f.dst), QList<QByteArray>{gbkName});
        struct stat st
        {
        };
        QCOMPARE(::stat(join(f.dst, gbkName).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0640));
        QCOMPARE(st.st_mtim.tv_sec, times[1].tv_sec);
        QCOMPARE(st.st_mtim.tv_nsec, times[1].tv_nsec);
    }
};

QTEST_GUILESS_MAIN(PumpTest)
#include "tst_pump.moc"
