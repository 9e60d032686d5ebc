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
#include "core/CopyQueue.h"

#include "TestFiles.h"

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace TestFiles;

namespace {

// The most common colour on the edges of `area`: the control's background.
// Only the edges: inside, a large bold text can cover more pixels than any one
// shade of a background drawn as a gradient.
QRgb backgroundOf(const QImage &image, const QRect &area)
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

QList<QPair<QObject *, QString>> g_heard; // object and name of each NameChanged
QList<QObject *> g_alerts;

void listen(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::NameChanged) {
        QAccessibleInterface *iface = event->accessibleInterface();
        g_heard.append({event->object(), iface ? iface->text(QAccessible::Name) : QString()});
    } else if (event->type() == QAccessible::Alert) {
        g_alerts.append(event->object());
    }
}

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
        QAccessible::installUpdateHandler(listen);
        m_form = new TForm_main;
        // Wholly on the screen at any scale.
        m_form->move(0, 0);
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

    void everyIdleStatusTextFitsItsPanel_data()
    {
        QTest::addColumn<int>("panel");
        QTest::addColumn<QString>("text");
        QTest::newRow("no files copied") << int(StatusPanels::Copied) << Texts::copiedCount(0);
        QTest::newRow("many copied") << int(StatusPanels::Copied) << Texts::copiedCount(12345);
        QTest::newRow("none left") << int(StatusPanels::Remaining) << Texts::remainingCount(0);
        QTest::newRow("many left") << int(StatusPanels::Remaining) << Texts::remainingCount(99999);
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

    void panelTwoIsHeardAndAFailureAlerts()
    {
        if (!QAccessible::isActive())
            QSKIP("no accessibility bus");
        QTemporaryDir tmp;
        const QByteArray gone = raw(tmp.path()) + "/gone.txt";
        write(gone, "x");
        m_form->IdleTimer1->start();
        m_form->queue()->appendFiles({gone});
        m_form->queue()->waitForIntake();
        ::unlink(gone.constData());
        g_heard.clear();
        g_alerts.clear();
        m_form->setDestination(raw(tmp.path()));
        QLabel *activity = m_form->StatusBar1->panel(StatusPanels::Activity);
        PumpStatus failure;
        failure.activity = PumpStatus::Activity::Failed;
        failure.name = QStringLiteral("gone.txt");
        const QString failed = Texts::activity(failure);
        QTRY_COMPARE(m_form->StatusBar1->panelText(StatusPanels::Activity), failed);
        QVERIFY(g_heard.contains(qMakePair(static_cast<QObject *>(activity), failed)));
        QCOMPARE(g_heard.count(qMakePair(static_cast<QObject *>(activity), failed)), 1);
        QVERIFY(g_alerts.contains(activity));
    }
};

int main(int argc, char **argv)
{
    TolvaneApplication app(argc, argv);
    X11UiTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_x11ui.moc"
