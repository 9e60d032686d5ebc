// The window as a real X server shows it, at the scale factor and in the
// language the run sets (QT_SCALE_FACTOR, LANGUAGE): every text drawn whole
// inside its control, compared on a screenshot; and what a screen reader
// hears through the accessibility bus.
// Run by x11/run_x11_ui_tests.sh, which starts Xvfb and the bus.

#include "app/Texts.h"
#include "app/TolvaneApplication.h"
#include "app/Unit_main.h"
#include "components/IdleTimer.h"
#include "components/StatusPanels.h"
#include "core/CopyPump.h"
#include "core/CopyQueue.h"

#include "TestFiles.h"

#include <QAccessible>
#include <QDeadlineTimer>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <functional>
#include <optional>

using namespace TestFiles;

namespace {

// The colours on the edges of `area`, each with how often it occurs there:
// the shades of the control's background (a gradient has several).
QHash<QRgb, int> edgeColours(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    for (int x = area.left(); x <= area.right(); ++x) {
        ++counts[image.pixel(x, area.top()) & 0xffffff];
        ++counts[image.pixel(x, area.bottom()) & 0xffffff];
    }
    for (int y = area.top(); y <= area.bottom(); ++y) {
        ++counts[image.pixel(area.left(), y) & 0xffffff];
        ++counts[image.pixel(area.right(), y) & 0xffffff];
    }
    return counts;
}

// The most common colour on the edges of `area`: the control's background.
// Only the edges: inside, a large bold text can cover more pixels than any one
// shade of a background drawn as a gradient.
QRgb backgroundOf(const QImage &image, const QRect &area)
{
    const QHash<QRgb, int> counts = edgeColours(image, area);
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    return background;
}

// Pixels that differ clearly from the background: the ink of a text.
QRect inkIn(const QImage &image, const QRect &area)
{
    const QRgb background = backgroundOf(image, area);
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb c = image.pixel(x, y);
            const int diff =
                qMax(qAbs(qRed(c) - qRed(background)), qMax(qAbs(qGreen(c) - qGreen(background)),
                                                            qAbs(qBlue(c) - qBlue(background))));
            if (diff > 80)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

// The ink `text` needs in `font` and `colour` on `background`, drawn alone
// with room around it.
QSize inkNeeded(const QString &text, const QFont &font, const QColor &colour, QRgb background,
                qreal dpr)
{
    const QFontMetrics metrics(font);
    const QSize logical(metrics.horizontalAdvance(text) + 40, metrics.height() + 40);
    QImage image(logical * dpr, QImage::Format_RGB32);
    image.setDevicePixelRatio(dpr);
    image.fill(QColor(background));
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QPoint(20, 20 + metrics.ascent()), text);
    }
    return inkIn(image, image.rect()).size();
}

// A screen reader's view of this process: tests/x11/atspi_probe.py, reading
// the AT-SPI bus. Lines are what it printed.
class BusProbe
{
public:
    bool start()
    {
        const QString python = qEnvironmentVariable("TOLVANE_PYTHON");
        const QString script = qEnvironmentVariable("TOLVANE_ATSPI_PROBE");
        if (python.isEmpty() || script.isEmpty())
            return false;
        m_process.start(python, {script, QString::number(QCoreApplication::applicationPid())});
        return m_process.waitForStarted() && waitFor(QStringLiteral("ready"));
    }

    ~BusProbe()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }

    // Waits, running the event loop, for a line equal to `line`.
    bool waitFor(const QString &line, int ms = 20000)
    {
        QDeadlineTimer deadline(ms);
        while (!m_lines.contains(line) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            m_process.waitForReadyRead(50);
            readLines();
        }
        return m_lines.contains(line);
    }

    // The bus delivers one sender's signals in order: once a marker name set
    // now has arrived, every event sent before it has too.
    // Until the bridge has heard of the probe's listeners it sends nothing:
    // a new marker each second until one arrives.
    bool settle(QWidget *carrier)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            const QString marker = QStringLiteral("marker-%1").arg(++m_markers);
            carrier->setAccessibleName(marker);
            if (waitFor(QStringLiteral("event object:property-change:accessible-name %1 0 %2")
                            .arg(role(carrier), marker),
                        1000))
                return true;
        }
        return false;
    }

    QStringList rows()
    {
        m_process.write("rows\n");
        const qsizetype from = m_lines.size();
        waitFor(QStringLiteral("end"));
        return m_lines.mid(from).filter(QRegularExpression(QStringLiteral("^row ")));
    }

    // Objects of `role` in this process: "found ROLE NAME<TAB>ACTIONS" lines.
    QStringList find(const QString &role)
    {
        const qsizetype from = m_lines.size();
        ask("find " + role.toUtf8());
        return m_lines.mid(from).filter(QRegularExpression(QStringLiteral("^found ")));
    }
    // Runs the press action of the first object of `role`, as a screen reader does.
    void press(const QString &role) { ask("press " + role.toUtf8()); }

    int count(const QString &line) const { return int(m_lines.count(line)); }
    // The lines that begin with `start`.
    QStringList startingWith(const QString &start) const
    {
        QStringList found;
        for (const QString &line : m_lines) {
            if (line.startsWith(start))
                found << line;
        }
        return found;
    }
    QString all() const { return m_lines.join(u'\n'); }
    void clear() { m_lines.clear(); }

private:
    static QString role(QWidget *widget)
    {
        return qobject_cast<QLabel *>(widget) ? QStringLiteral("label") : QStringLiteral("filler");
    }

    // Sends a command and waits for its "end".
    void ask(const QByteArray &command)
    {
        const int ends = count(QStringLiteral("end"));
        m_process.write(command + '\n');
        QDeadlineTimer deadline(20000);
        while (count(QStringLiteral("end")) == ends && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            m_process.waitForReadyRead(50);
            readLines();
        }
    }

    void readLines()
    {
        while (m_process.canReadLine())
            m_lines << QString::fromUtf8(m_process.readLine()).chopped(1);
    }

    QProcess m_process;
    QStringList m_lines;
    int m_markers = 0;
};

} // namespace

class X11UiTest : public QObject
{
    Q_OBJECT

    TForm_main *m_form = nullptr;
    qreal m_dpr = 1;

    // The window as the X server shows it, once that is what the widgets last
    // painted (a paint reaches the server in its own time); empty if it never is.
    QImage shownOnScreen()
    {
        QImage screen;
        const auto caughtUp = [&] {
            QCoreApplication::processEvents();
            screen = m_form->screen()
                         ->grabWindow(m_form->winId())
                         .toImage()
                         .convertToFormat(QImage::Format_RGB32);
            const QImage painted = m_form->grab().toImage().convertToFormat(QImage::Format_RGB32);
            return screen.size() == painted.size() && screen == painted;
        };
        return QTest::qWaitFor(caughtUp, 10000) ? screen : QImage();
    }

    QImage grab() const
    {
        return m_form->screen()
            ->grabWindow(m_form->winId())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // The device pixels of `logical` (window coordinates), `inset` pixels in.
    QRect deviceBox(const QRect &logical, qreal inset = 0) const
    {
        const QRect box =
            QRectF(QPointF(logical.topLeft()) * m_dpr, QSizeF(logical.size()) * m_dpr).toRect();
        const int in = qCeil(inset * m_dpr);
        return box.adjusted(in, in, -in, -in);
    }

    // Grabs the window from the X server and checks that `shown` (drawn in
    // `font` and `colour`) appears whole inside `control`, within its frame.
    void checkDrawnWhole(QWidget *control, const QString &shown, const QFont &font,
                         const QColor &colour, int frame)
    {
        const QImage screen = shownOnScreen();
        QVERIFY2(!screen.isNull(), "the screen never showed what the window painted");
        const QRect logical(control->mapTo(m_form, QPoint(0, 0)), control->size());
        const QRect box =
            QRectF(QPointF(logical.topLeft()) * m_dpr, QSizeF(logical.size()) * m_dpr).toRect();
        const int inset = qCeil(frame * m_dpr);
        const QRect inside = box.adjusted(inset, inset, -inset, -inset);
        const QRect ink = inkIn(screen, inside);
        const QSize needed = inkNeeded(shown, font, colour, backgroundOf(screen, inside), m_dpr);
        QString what;
        QDebug(&what) << control->objectName() << shown << "at scale" << m_dpr << "ink" << ink
                      << "inside" << inside << "needs" << needed;
        const int slack = qCeil(2 * m_dpr);
        QVERIFY2(!ink.isEmpty(), qPrintable(what));
        QVERIFY2(qAbs(ink.width() - needed.width()) <= slack, qPrintable(what));
        QVERIFY2(qAbs(ink.height() - needed.height()) <= slack, qPrintable(what));
        QVERIFY2(inside.contains(ink), qPrintable(what));
    }

private slots:
    void initTestCase()
    {
        m_form = new TForm_main;
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form));
        m_dpr = m_form->devicePixelRatioF();
        QVERIFY(!shownOnScreen().isNull());
    }

    void cleanupTestCase() { delete m_form; }

    void theWindowIsTheLayoutTimesTheScale()
    {
        const QImage shot = shownOnScreen();
        QCOMPARE(shot.size(), QSize(qRound(432 * m_dpr), qRound(149 * m_dpr)));
        const QString out = qEnvironmentVariable("TOLVANE_SCREENSHOT");
        if (!out.isEmpty())
            QVERIFY(shot.save(out));
    }

    void theDestinationRowIsDrawnWhole()
    {
        QLabel *label = m_form->Label1;
        checkDrawnWhole(label, label->text(), label->font(),
                        label->palette().color(QPalette::WindowText), 0);
        QPushButton *button = m_form->Button1;
        checkDrawnWhole(button, button->text(), button->font(),
                        button->palette().color(QPalette::ButtonText), 2);
        QLineEdit *field = m_form->Edit1;
        field->clear(); // the prompt shows in the empty field
        checkDrawnWhole(field, Texts::destinationPrompt(), field->font(),
                        field->palette().color(QPalette::PlaceholderText), 2);
    }

    void theSongFaceIsDrawnFromItsBitmapsWhereItHasThem()
    {
        // AR PL UMing carries bitmaps for 11 to 16 px, as SimSun does: at
        // scale 1 the 14 px label is drawn from them, in the text's colour
        // on the background and no shade between. At scale 2, and in a face
        // without bitmaps (Noto CJK), it is smoothed.
        QLabel *label = m_form->Label1;
        const QString family = QFontInfo(label->font()).family();
        const bool bitmaps = family.startsWith(QLatin1String("AR PL UMing")) && m_dpr == 1.0;
        const QImage screen = shownOnScreen();
        QVERIFY2(!screen.isNull(), "the screen never showed what the window painted");
        const QRect box = QRectF(QPointF(label->mapTo(m_form, QPoint(0, 0))) * m_dpr,
                                 QSizeF(label->size()) * m_dpr)
                              .toRect();
        QHash<QRgb, int> plain = edgeColours(screen, box);
        plain.insert(label->palette().color(QPalette::WindowText).rgb() & 0xffffff, 0);
        int shaded = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x)
                shaded += plain.contains(screen.pixel(x, y) & 0xffffff) ? 0 : 1;
        }
        QVERIFY2(bitmaps ? shaded == 0 : shaded > 0,
                 qPrintable(QStringLiteral("%1 at scale %2: %3 pixels of shades between text and "
                                           "background")
                                .arg(family)
                                .arg(m_dpr)
                                .arg(shaded)));
    }

    void everyIdleStatusTextFitsItsPanel_data()
    {
        QTest::addColumn<int>("panel");
        QTest::addColumn<QString>("text");
        QTest::newRow("no files copied") << int(StatusPanels::Copied) << Texts::copiedCount(0);
        QTest::newRow("many copied") << int(StatusPanels::Copied) << Texts::copiedCount(12345);
        QTest::newRow("none left") << int(StatusPanels::Remaining) << Texts::remainingCount(0);
        QTest::newRow("many left") << int(StatusPanels::Remaining) << Texts::remainingCount(99999);
        QTest::newRow("failed ones") << int(StatusPanels::Activity) << Texts::failedCount(99999);
        QTest::newRow("hint") << int(StatusPanels::Activity) << Texts::hint();
        QTest::newRow("advert") << int(StatusPanels::Activity) << Texts::advert();
        QTest::newRow("prompt") << int(StatusPanels::Activity) << Texts::destinationPrompt();
    }

    void everyIdleStatusTextFitsItsPanel()
    {
        QFETCH(int, panel);
        QFETCH(QString, text);
        StatusPanels *bar = m_form->StatusBar1;
        m_form->IdleTimer1->stop(); // the pump must not write over the text
        bar->setPanelText(StatusPanels::Panel(panel), text);
        QLabel *label = bar->panel(StatusPanels::Panel(panel));
        // What is drawn is the whole text, or (a count too long even for the
        // smaller face) its start with the whole text in the tooltip.
        if (label->text() != text)
            QCOMPARE(label->toolTip(), text);
        checkDrawnWhole(label, label->text(), label->font(),
                        label->palette().color(QPalette::WindowText), 1);
    }

    void theWindowIsOnTheScreenWhereItWasLaidOut()
    {
        // 1280 x 1024: at scale 1 where it was laid out; at scale 2 (640 x 512
        // logical) moved onto the screen.
        const QRect available = m_form->screen()->availableGeometry();
        QVERIFY2(available.contains(m_form->frameGeometry()),
                 qPrintable(QStringLiteral("%1 not within %2")
                                .arg(QDebug::toString(m_form->frameGeometry()),
                                     QDebug::toString(available))));
        if (available.contains(QRect(QPoint(422, 241), m_form->frameGeometry().size())))
            QCOMPARE(m_form->pos(), QPoint(422, 241));
    }

    void rowsHoldTheirWholeText()
    {
        QTemporaryDir tmp;
        // Descenders (g, j, p, y) and CJK characters: their ink must stay
        // inside the row.
        const QByteArray file = raw(tmp.path()) + "/gjpqy文件.txt";
        write(file, "x");
        m_form->IdleTimer1->stop(); // no destination: the row stays
        m_form->queue()->appendFiles({file});
        m_form->queue()->waitForIntake();
        QListView *list = m_form->ListBox1;
        const QModelIndex row = list->model()->index(0, 0);
        const QRect rect = list->visualRect(row);
        QVERIFY(rect.height() >= QFontMetrics(list->font()).height());
        const QString shown = row.data().toString();
        const QRect box =
            deviceBox(QRect(list->viewport()->mapTo(m_form, rect.topLeft()), rect.size()));
        // The row's ink is as tall as the text drawn alone: nothing cut.
        QRect ink;
        QSize needed;
        const auto drawnWhole = [&] {
            QCoreApplication::processEvents();
            const QImage screen = grab();
            ink = inkIn(screen, box);
            needed = inkNeeded(shown, list->font(), list->palette().color(QPalette::Text),
                               backgroundOf(screen, box), m_dpr);
            return !ink.isEmpty() && needed.height() - ink.height() <= 1;
        };
        QDeadlineTimer deadline(30000);
        while (!drawnWhole() && !deadline.hasExpired())
            QTest::qWait(50);
        QString what;
        QDebug(&what) << "row ink" << ink << "in" << box << "needs" << needed << "font"
                      << QFontInfo(list->font()).family();
        QVERIFY2(!ink.isEmpty(), qPrintable(what));
        QVERIFY2(needed.height() - ink.height() <= 1, qPrintable(what));
        m_form->pump()->removeRows({0});
    }

    void eachActivityTextChangeIsOneNameChange()
    {
        if (!QAccessible::isActive())
            QSKIP("no accessibility bus");
        BusProbe bus;
        if (!bus.start())
            QSKIP("no AT-SPI probe (python3-pyatspi)");
        m_form->IdleTimer1->stop(); // only the steps below change the bar
        StatusPanels *bar = m_form->StatusBar1;
        const auto activity = StatusPanels::Activity;
        const auto copying = [](const QString &name) {
            PumpStatus status;
            status.activity = PumpStatus::Activity::Copying;
            status.name = name;
            return Texts::activity(status);
        };
        PumpStatus failure;
        failure.activity = PumpStatus::Activity::Failed;
        failure.name = QStringLiteral("gone.txt");
        const QString longName = copying(QString(80, u'长') + QStringLiteral(".txt"));
        // Each step, and the name panel 2 has on the bus after it: one event
        // for a change, none (nullopt) when what the panel shows stays.
        struct Step
        {
            const char *what;
            std::function<void()> act;
            std::optional<QString> name;
        };
        const Step steps[] = {
            {"a new text", [&] { bar->setPanelText(activity, copying(QStringLiteral("a.txt"))); },
             copying(QStringLiteral("a.txt"))},
            {"the same text again",
             [&] { bar->setPanelText(activity, copying(QStringLiteral("a.txt"))); },
             {}},
            {"a text cut to fit", [&] { bar->setPanelText(activity, longName); }, longName},
            {"a message over it", [&] { bar->showTransient(Texts::onlyCopies()); },
             Texts::onlyCopies()},
            {"its own text changes under the message",
             [&] { bar->setPanelText(activity, Texts::advert()); },
             {}},
            {"the message ends", [&] { bar->clearTransient(Texts::onlyCopies()); },
             Texts::advert()},
            {"a failure, announced",
             [&] {
                 bar->setPanelText(activity, Texts::activity(failure));
                 bar->announce(Texts::failureAnnouncement(failure), true);
             },
             Texts::activity(failure)},
            {"emptied", [&] { bar->setPanelText(activity, QString()); },
             Texts::activityPanelName()},
            // QLabel reports its own text while it has no name.
            {"without a caption", [&] { bar->setPanelCaption(activity, QString()); }, QString()},
            {"a new text without a caption",
             [&] { bar->setPanelText(activity, copying(QStringLiteral("b.txt"))); },
             copying(QStringLiteral("b.txt"))},
            {"emptied without a caption", [&] { bar->setPanelText(activity, QString()); },
             QString()},
            {"its caption back",
             [&] { bar->setPanelCaption(activity, Texts::activityPanelName()); },
             Texts::activityPanelName()},
        };
        // Label1 carries the markers: its name changes are not panel 2's.
        QVERIFY2(bus.settle(m_form->Label1), qPrintable(bus.all()));
        const QString renamed =
            QStringLiteral("event object:property-change:accessible-name label 0 ");
        for (const Step &step : steps) {
            bus.clear();
            step.act();
            QVERIFY2(bus.settle(m_form->Label1), qPrintable(bus.all()));
            QStringList panel2 = bus.startingWith(renamed);
            panel2.removeIf([](const QString &line) {
                return line.contains(QRegularExpression(QStringLiteral(" marker-\\d+$")));
            });
            const QStringList expected =
                step.name ? QStringList{renamed + *step.name} : QStringList();
            QVERIFY2(panel2 == expected, qPrintable(QStringLiteral("%1:\n%2").arg(
                                             QLatin1String(step.what), bus.all())));
        }
    }

    // A wait is spoken once as it begins, whatever has the focus, however
    // many passes of the pump go by; a new reason is spoken again.
    void aWaitIsAnnouncedOnceAsItBegins()
    {
        if (!QAccessible::isActive())
            QSKIP("no accessibility bus");
        BusProbe bus;
        if (!bus.start())
            QSKIP("no AT-SPI probe (python3-pyatspi)");
        QVERIFY2(bus.settle(m_form->Label1), qPrintable(bus.all()));
        QTemporaryDir tmp;
        const QByteArray file = raw(tmp.path()) + "/a.txt";
        write(file, "x");
        m_form->IdleTimer1->start();
        bus.clear();
        m_form->setDestination(raw(tmp.path()) + "/missing");
        m_form->queue()->appendFiles({file});
        const QString spoken = QStringLiteral("event object:state-changed:showing notification 1 ");
        const QString missing = spoken + Texts::reason(CopyReason::DestinationMissing);
        QVERIFY2(bus.waitFor(missing), qPrintable(bus.all()));
        // Many passes later (the pump looks again at each), still once.
        QSignalSpy passes(m_form->IdleTimer1, &QTimer::timeout);
        QTRY_VERIFY_WITH_TIMEOUT(passes.size() >= 15, 30000);
        QVERIFY2(bus.settle(m_form->Label1), qPrintable(bus.all()));
        QCOMPARE(bus.count(missing), 1);
        write(raw(tmp.path()) + "/missing", "a file now");
        const QString notFolder = spoken + Texts::reason(CopyReason::DestinationNotFolder);
        m_form->setDestination(raw(tmp.path()) + "/missing");
        QVERIFY2(bus.waitFor(notFolder), qPrintable(bus.all()));
        m_form->pump()->removeRows({0});
        QTRY_VERIFY(m_form->queue()->count() == 0);
    }

    // The window is a frame; the status bar's link is followed by a screen
    // reader's press, as by a click.
    void theWindowIsAFrameAndTheLinkCanBePressed()
    {
        if (!QAccessible::isActive())
            QSKIP("no accessibility bus");
        BusProbe bus;
        if (!bus.start())
            QSKIP("no AT-SPI probe (python3-pyatspi)");
        const QStringList frames = bus.find(QStringLiteral("frame"));
        QVERIFY2(std::any_of(frames.cbegin(), frames.cend(),
                             [](const QString &line) {
                                 return line.startsWith(QStringLiteral("found frame Tolvane\t"));
                             }),
                 qPrintable(bus.all()));
        const QStringList bars = bus.find(QStringLiteral("status-bar"));
        QVERIFY2(bars.size() == 1 && bars.first().section(u'\t', 1).split(u',').contains(
                                         QStringLiteral("Press"), Qt::CaseInsensitive),
                 qPrintable(bus.all()));
        QObject::disconnect(m_form->StatusBar1, &StatusPanels::clicked, m_form, nullptr);
        QSignalSpy followed(m_form->StatusBar1, &StatusPanels::clicked);
        bus.press(QStringLiteral("status-bar"));
        QTRY_COMPARE(followed.size(), 1);
    }

    void aFailureIsAnnouncedOnceAndItsRowSaysWhy()
    {
        if (!QAccessible::isActive())
            QSKIP("no accessibility bus");
        BusProbe bus;
        if (!bus.start())
            QSKIP("no AT-SPI probe (python3-pyatspi)");
        QLabel *activity = m_form->StatusBar1->panel(StatusPanels::Activity);
        // The bridge sends only what someone listens for, once it has heard of it.
        QVERIFY2(bus.settle(m_form->Label1), qPrintable(bus.all()));

        QTemporaryDir tmp;
        const QByteArray gone = raw(tmp.path()) + "/gone.txt";
        write(gone, "x");
        m_form->IdleTimer1->start();
        m_form->queue()->appendFiles({gone});
        m_form->queue()->waitForIntake();
        ::unlink(gone.constData());
        bus.clear();
        m_form->setDestination(raw(tmp.path()));
        PumpStatus failure;
        failure.activity = PumpStatus::Activity::Failed;
        failure.name = QStringLiteral("gone.txt");
        failure.reason = CopyReason::SourceMissing;
        const QString failed = Texts::activity(failure);
        QTRY_COMPARE(m_form->StatusBar1->panelText(StatusPanels::Activity), failed);
        // Heard with its reason, as the row says it.
        const QString announced =
            QStringLiteral("event object:state-changed:showing notification 1 ") +
            Texts::failureAnnouncement(failure);
        QVERIFY(Texts::failureAnnouncement(failure).contains(Texts::reason(failure.reason)));
        QVERIFY2(bus.waitFor(announced), qPrintable(bus.all()));
        QVERIFY2(bus.settle(activity), qPrintable(bus.all()));
        // Spoken once, and panel 2 is called by its new text. Panel 2 said
        // "copying" just before, and the probe reads a name late: that first
        // change may print the failure too (one change, one event: see
        // eachActivityTextChangeIsOneNameChange).
        QCOMPARE(bus.count(announced), 1);
        QVERIFY2(bus.count(QStringLiteral("event object:property-change:accessible-name label 0 ") +
                           failed) >= 1,
                 qPrintable(bus.all()));

        // The failed row: its whole path as name, why as description.
        const QStringList rows = bus.rows();
        QCOMPARE(rows, QStringList{QStringLiteral("row %1\t%2")
                                       .arg(QString::fromUtf8(gone),
                                            Texts::failedEntry(CopyReason::SourceMissing))});
        m_form->pump()->removeRows({0});
        m_form->StatusBar1->setPanelText(StatusPanels::Activity, QString());
    }
};

int main(int argc, char **argv)
{
    TolvaneApplication app(argc, argv);
    X11UiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_x11ui.moc"
