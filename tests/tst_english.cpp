// The window in English, at the scale factor the run sets (QT_SCALE_FACTOR;
// ctest runs it at 1 and 2): every text translated, and every text fits the
// control that shows it, in that control's font, without being drawn smaller
// or cut. English words are longer than the Chinese ones the layout was made
// for.

#include "app/Texts.h"
#include "app/UiLanguage.h"
#include "app/Unit_main.h"
#include "components/IdleTimer.h"
#include "components/StatusPanels.h"
#include "tolvane_version.h"
#include "util/FolderChooser.h"

#include <QApplication>
#include <QFontInfo>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTextLayout>

#include <cerrno>

namespace {

bool hasChinese(const QString &text)
{
    // Built once and shared by every call; a single Han character anywhere in the text is enough
    // to fail the check.
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return text.contains(han);
}

// Every reason's text (the values without one end the table).
QList<CopyReason> reasonsWithText()
{
    QList<CopyReason> reasons;
    // Every value from 1 to 255 is tried rather than stopping at the first empty text, so gaps in
    // the numbering do no harm; value 0 and anything above 255 are never checked.
    for (int value = 1; value <= 255; ++value) {
        if (!Texts::reason(CopyReason(value)).isEmpty())
            reasons << CopyReason(value);
    }
    return reasons;
}

// Only activity, name and percent are set. The default percent of -1 is shown as no percent at
// all, as the second case in namesAndNumbersArePutInWhole shows.
PumpStatus activity(PumpStatus::Activity kind, const QString &name = {}, int percent = -1)
{
    PumpStatus status;
    status.activity = kind;
    status.name = name;
    status.percent = percent;
    return status;
}

// The room a line edit gives its text: its contents less the two pixels
// QLineEdit keeps free on either side.
int lineEditRoom(const QLineEdit *edit)
{
    // The option is filled the way a line edit fills its own before painting, so the style returns
    // the same contents rectangle the text is drawn into.
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame()
                           ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                           : 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents =
        edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins margins = edit->textMargins();
    // For example, contents 200 pixels wide with no text margins leave 200 - 4 = 196 pixels.
    return contents.width() - margins.left() - margins.right() - 2 * 2;
}

} // namespace

class EnglishTest : public QObject
{
    Q_OBJECT

    TForm_main *m_form = nullptr;

private slots:
    void initTestCase()
    {
        // One form serves every case. everyTextFitsItsControl writes panel texts into it, and the
        // data function reads the texts it already shows.
        m_form = new TForm_main;
        m_form->IdleTimer1->stop(); // the pump must not write over the texts set here
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form));
        // The run is at the scale it was asked for.
        bool set = false;
        // An unset variable converts to nothing and leaves set false, so the ratio must be 1.0.
        // With QT_SCALE_FACTOR=2 it must be 2.
        const double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&set);
        QCOMPARE(m_form->devicePixelRatioF(), set ? factor : 1.0);
    }

    void cleanupTestCase() { delete m_form; }

    void everyTextIsTranslated()
    {
        // Texts that take arguments are built with sample ones, so each is checked with its
        // placeholders filled in.
        QStringList texts = {
            Texts::destinationLabel(),
            Texts::destinationPrompt(),
            Texts::contactHint(),
            Texts::unknownError(),
            Texts::folderButtonName(),
            Texts::destinationRowName(),
            Texts::queuePanelName(),
            Texts::queueListName(),
            Texts::statusBarName(),
            Texts::copiedPanelName(),
            Texts::remainingPanelName(),
            Texts::activityPanelName(),
            Texts::paste(),
            Texts::retry(),
            Texts::retryAll(),
            Texts::remove(),
            Texts::clearFailed(),
            Texts::hint(),
            Texts::copiedCount(3),
            Texts::remainingCount(1),
            Texts::failedCount(2),
            Texts::failedEntry(CopyReason::Other),
            Texts::destinationEditPending(),
            Texts::notLocal(),
            Texts::onlyFiles(),
            Texts::onlyCopies(),
            Texts::makeFolderQuestion(QStringLiteral("/tmp/x")),
            Texts::notTakenAsDestination(QStringLiteral("a.txt"), CopyReason::DestinationNotFolder),
            Texts::notTakenAsDestination(QStringLiteral("a.txt"), CopyReason::DestinationMissing),
            Texts::notTakenAsDestination(QStringLiteral("a"), CopyReason::DestinationDenied),
            Texts::skipped(3, QStringLiteral("a"), CopyQueue::Skip::Mixed),
        };
        for (CopyReason reason : reasonsWithText())
            texts << Texts::reason(reason);
        // Made without a parent and owned here, so it is freed when the test ends.
        const std::unique_ptr<QMessageBox> prompt = FolderChooser::createPrompt(nullptr);
        texts << prompt->windowTitle() << prompt->text();
        for (const QString &text : std::as_const(texts)) {
            QVERIFY2(!text.isEmpty(), "an empty translation");
            QVERIFY2(!hasChinese(text), qPrintable(text));
        }
        // The studio is named in Latin letters too.
        QVERIFY(Texts::advert().endsWith(QStringLiteral(TOLVANE_COMPANY_NAME_LATIN)));
        QVERIFY(!hasChinese(Texts::advert()));
        // The system's words about an error are English too, whatever the
        // process's own language.
        QCOMPARE(Texts::failedEntry(CopyReason::Other, EMLINK),
                 QStringLiteral("Copy failed: Too many links"));
    }

    // Latin text in the desktop's interface face, smoothed as the desktop
    // draws it; Chinese (a file's name) still in the window's Song face.
    void latinTextInTheDesktopsFace()
    {
        // QFontInfo gives the family actually resolved, not the one asked for, so a fallback face
        // is compared as it really is.
        const QString desktop = QFontInfo(QApplication::font()).family();
        QCOMPARE(QFontInfo(m_form->font()).family(), desktop);
        QCOMPARE(QFontInfo(m_form->Label1->font()).family(), desktop);
        QVERIFY(!(m_form->font().styleStrategy() & QFont::NoAntialias));
        const QStringList song{QStringLiteral("宋体"), QStringLiteral("SimSun"),
                               QStringLiteral("AR PL UMing CN"),
                               QStringLiteral("Noto Serif CJK SC")};
        // A mixed line lays out as one glyph run per face. The Latin run must use the desktop
        // face, and the Han run must use one of the Song names listed above.
        QTextLayout layout(QStringLiteral("ab 照片"), m_form->font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QStringList faces;
        const QList<QGlyphRun> runs = layout.glyphRuns();
        for (const QGlyphRun &run : runs)
            faces << run.rawFont().familyName();
        QVERIFY2(faces.contains(desktop), qPrintable(faces.join(u',')));
        QVERIFY2(std::any_of(faces.cbegin(), faces.cend(),
                             [&](const QString &face) { return song.contains(face); }),
                 qPrintable(faces.join(u',')));
    }

    void namesAndNumbersArePutInWhole()
    {
        using Activity = PumpStatus::Activity;
        // The name holds %1 and %2 of its own. If it were put in before the number, "%1" would
        // turn into 42, so it must come back unchanged.
        QCOMPARE(Texts::activity(activity(Activity::Copying, QStringLiteral("a%2%1.txt"), 42)),
                 QStringLiteral("Copying a%2%1.txt... 42%"));
        QCOMPARE(Texts::activity(activity(Activity::Copying, QStringLiteral("b%1"))),
                 QStringLiteral("Copying b%1..."));
        QCOMPARE(Texts::activity(activity(Activity::Failed, QStringLiteral("c %L1.txt"))),
                 QStringLiteral("Copy failed: c %L1.txt"));
        QCOMPARE(Texts::copiedCount(1), QStringLiteral("1 copied"));
        // Counts are written without group separators: 12345, not 12,345.
        QCOMPARE(Texts::remainingCount(12345), QStringLiteral("12345 left"));
    }

    void everyTextFitsItsControl_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("text");
        // These rows read texts the form has already set, so they test what a user actually sees.
        QTest::newRow("label") << "Label1" << m_form->Label1->text();
        QTest::newRow("field prompt") << "Edit1" << m_form->Edit1->placeholderText();
        QTest::newRow("button") << "Button1" << m_form->Button1->text();
        // Up to five digits: a list of tens of thousands of files.
        for (int count : {0, 1, 99999}) {
            // 0 and 1 cover the smallest counts, and 99999 is the widest of five digits.
            QTest::addRow("copied %d", count) << "Panel0" << Texts::copiedCount(count);
            QTest::addRow("remaining %d", count) << "Panel1" << Texts::remainingCount(count);
        }
        using Activity = PumpStatus::Activity;
        QTest::newRow("hint") << "Panel2" << Texts::hint();
        QTest::newRow("advert") << "Panel2" << Texts::advert();
        QTest::newRow("prompt") << "Panel2" << Texts::destinationPrompt();
        QTest::newRow("copying") << "Panel2"
                                 << Texts::activity(activity(Activity::Copying, "a.txt", 100));
        QTest::newRow("failed") << "Panel2" << Texts::activity(activity(Activity::Failed, "a.txt"));
        QTest::newRow("failed entries") << "Panel2" << Texts::failedCount(99999);
        QTest::newRow("edit pending") << "Panel2" << Texts::destinationEditPending();
        QTest::newRow("not local") << "Panel2" << Texts::notLocal();
        QTest::newRow("only files") << "Panel2" << Texts::onlyFiles();
        QTest::newRow("only copies") << "Panel2" << Texts::onlyCopies();
        QTest::newRow("clipboard text") << "Panel2" << Texts::clipboardHasText();
        QTest::newRow("clipboard empty") << "Panel2" << Texts::clipboardHasNoFiles();
        // Each row is named by its own text, so a failure names the reason's wording.
        for (CopyReason reason : reasonsWithText())
            QTest::addRow("%s", qPrintable(Texts::reason(reason)))
                << "Panel2" << Texts::reason(reason);
    }

    void everyTextFitsItsControl()
    {
        QFETCH(QString, control);
        QFETCH(QString, text);
        QWidget *widget = m_form->findChild<QWidget *>(control);
        QVERIFY(widget);
        int room = 0;
        int needs = 0;
        // Status panels are set through StatusPanels, and its own fit check must pass before the
        // pixel widths are compared.
        if (auto *panel = qobject_cast<QLabel *>(widget); panel && control.startsWith("Panel")) {
            StatusPanels *bar = m_form->StatusBar1;
            // The control's last digit is the panel's index: "Panel2" gives 2.
            const auto index = StatusPanels::Panel(control.back().digitValue());
            // Checks that the name and the index point at the same label.
            QCOMPARE(bar->panel(index), panel);
            bar->setPanelText(index, text);
            QVERIFY2(bar->panelTextFits(index), qPrintable(panel->text()));
            // The indent is taken from both sides of the contents.
            room = panel->contentsRect().width() - 2 * panel->indent();
            // Measured in the bar's font, which is the one the panel text is compared against.
            needs = QFontMetrics(bar->font()).horizontalAdvance(text);
        } else if (auto *label = qobject_cast<QLabel *>(widget)) {
            room = label->contentsRect().width();
            needs = label->fontMetrics().horizontalAdvance(text);
        } else if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            room = lineEditRoom(edit);
            needs = edit->fontMetrics().horizontalAdvance(text);
        } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.rect = button->rect();
            // The option carries the text that is being measured, not the button's current one.
            option.text = text;
            room = button->style()
                       ->subElementRect(QStyle::SE_PushButtonContents, &option, button)
                       .width();
            needs = button->fontMetrics().horizontalAdvance(text);
        }
        // A widget of no matched type leaves room at 0. An empty text would then need 0 and slip
        // through the next check, so this one catches it.
        QVERIFY(room > 0);
        QVERIFY2(needs <= room, qPrintable(QStringLiteral("\"%1\" needs %2 pixels, %3 has %4")
                                               .arg(text, QString::number(needs), control,
                                                    QString::number(room))));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The English translation is installed before the test runs, so the form built in initTestCase
    // reads English from the start.
    UiLanguage::install(&app, QLocale::English);
    EnglishTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_english.moc"
