/*
 * Qt Test suite for TSkinData, which installs its skin as the application-wide style sheet on qApp
 * when made active and clears that sheet when made inactive. Some tests read the sheet's text,
 * checking which control kinds appear and how its selectors are written. Others grab widgets
 * before and after activation and compare pixels exactly, for windows made before and after the
 * skin is on, for top-level dialogs, and for a list view. Each test makes its own TSkinData, and
 * cleanup empties the application sheet after every test.
 */
#include "components/SkinData.h"

#include <QApplication>
#include <QFileDialog>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A small window with a button.
struct ButtonWindow
{
    QWidget window;
    QPushButton *button = nullptr;

    ButtonWindow()
    {
        window.resize(220, 90);
        button = new QPushButton(u"Copy"_s, &window);
        // No focus indicator can be drawn on the button, so two grabs differ only through the
        // style sheet.
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(10, 10, 90, 28);
        window.show();
    }
    // Renders the widget offscreen; the tests compare the resulting images pixel for pixel.
    static QImage look(QWidget *w) { return w->grab().toImage(); }
};

// The skin's window background (its "window" section).
constexpr QRgb SkinWindowColor = 0xfff3f5f8;

} // namespace

class TestSkinData : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every test function, so a test that fails before deactivating its
    // skin cannot leave the sheet on for the next.
    void cleanup() { qApp->setStyleSheet(QString()); }

    void sheetHoldsEnabledKindsOnly_data();
    void sheetHoldsEnabledKindsOnly();
    void selectorsNameClassesOnly();
    void widgetsMadeLaterAreSkinned();
    void topLevelDialogsAreSkinned();
    void listViewIsUnaffected();
};

void TestSkinData::sheetHoldsEnabledKindsOnly_data()
{
    QTest::addColumn<TSkinData::SkinControls>("controls");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    // The absent "font-" and "font:" entries mean the full sheet never sets fonts.
    QTest::newRow("all") << TSkinData::SkinControls(TSkinData::xcAll)
                         << QStringList{u"QPushButton {"_s, u"QStatusBar QLabel {"_s,
                                        u"TAIFileDropPan {"_s, u"QScrollBar:vertical"_s,
                                        u"TForm_main {"_s}
                         << QStringList{u"QListView"_s, u"font-"_s, u"font:"_s};
    // Clearing only the button bit must drop QPushButton while other kinds such as QToolButton and
    // QLineEdit stay.
    QTest::newRow("no buttons") << (TSkinData::SkinControls(TSkinData::xcAll) &
                                    ~TSkinData::xcButton)
                                << QStringList{u"QToolButton {"_s, u"QLineEdit {"_s}
                                << QStringList{u"QPushButton"_s};
    QTest::newRow("edit only") << TSkinData::SkinControls(TSkinData::xcEdit)
                               << QStringList{u"QLineEdit {"_s}
                               << QStringList{u"QMenu"_s, u"QStatusBar"_s, u"QAbstractSpinBox"_s,
                                              u"TForm_main"_s};
}

void TestSkinData::sheetHoldsEnabledKindsOnly()
{
    QFETCH(TSkinData::SkinControls, controls);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    TSkinData skin;
    // The control kinds are chosen before activation, and the sheet is then read back from qApp
    // rather than from the skin.
    skin.setSkinControls(controls);
    skin.setActive(true);
    const QString sheet = qApp->styleSheet();
    for (const QString &s : present)
        QVERIFY2(sheet.contains(s), qPrintable(s));
    for (const QString &s : absent)
        QVERIFY2(!sheet.contains(s), qPrintable(s));

    skin.setActive(false);
    // Deactivating leaves the application sheet completely empty.
    QVERIFY(qApp->styleSheet().isEmpty());
}

// A selector that asks for a property would leave every widget that no one
// gave it plain: the sheet alone styles what is made later.
void TestSkinData::selectorsNameClassesOnly()
{
    TSkinData skin;
    QString sheet = skin.styleSheet();
    // Comments are removed non-greedily so that braces inside them are not taken as rules;
    // DotMatchesEverything lets a comment span lines.
    sheet.remove(
        QRegularExpression(u"/\\*.*?\\*/"_s, QRegularExpression::DotMatchesEverythingOption));
    // Captures the selector list in front of each brace block, so "QPushButton, QToolButton { … }"
    // yields two selectors after splitting on commas.
    static const QRegularExpression rule(u"([^{}]*)\\{[^{}]*\\}"_s);
    int rules = 0;
    for (const QRegularExpressionMatch &m : rule.globalMatch(sheet)) {
        ++rules;
        for (const QString &selector : m.captured(1).split(u',')) {
            const QString s = selector.simplified();
            // The "..." button's caption is what tells it apart.
            QVERIFY2(!s.contains(u'[') || s == uR"(QPushButton[text="..."])"_s, qPrintable(s));
            // Labels belong to the window, except the status bar panels.
            if (s.contains(u"QLabel"_s))
                QVERIFY2(s.startsWith(u"QStatusBar "_s), qPrintable(s));
            // The window greys the edit text itself.
            if (s.startsWith(u"QLineEdit"_s))
                QVERIFY2(!m.captured(0).contains(QRegularExpression(u"[{;\\s]color:"_s)),
                         qPrintable(s));
        }
    }
    // Guards against the pattern matching nothing, which would let every check above pass without
    // running.
    QVERIFY(rules > 20);
}

void TestSkinData::widgetsMadeLaterAreSkinned()
{
    ButtonWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    // Baseline taken before any skin exists.
    const QImage plainLook = ButtonWindow::look(w.button);

    TSkinData skin;
    skin.setActive(true);
    const QImage skinnedLook = ButtonWindow::look(w.button);
    QVERIFY(skinnedLook != plainLook);

    // A window made after the skin is on looks as the ones made before.
    ButtonWindow late;
    QVERIFY(QTest::qWaitForWindowExposed(&late.window));
    // The late window must match the skinned look exactly, not merely differ from the plain one.
    QCOMPARE(ButtonWindow::look(late.button), skinnedLook);

    skin.setActive(false);
    QCOMPARE(ButtonWindow::look(w.button), plainLook);
    QCOMPARE(ButtonWindow::look(late.button), plainLook);
}

void TestSkinData::topLevelDialogsAreSkinned()
{
    TSkinData skin;
    skin.setActive(true);

    QMessageBox box(QMessageBox::Question, u"Tolvane"_s, u"Copy?"_s,
                    QMessageBox::Yes | QMessageBox::No);
    box.show();
    QFileDialog chooser(nullptr, u"Folder"_s);
    // A Qt-drawn dialog, unlike a native one, is painted by the style sheet and has QPushButton
    // children to inspect.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.show();

    for (QWidget *dialog : {static_cast<QWidget *>(&box), static_cast<QWidget *>(&chooser)}) {
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // A pixel just inside the corner samples the dialog's window background.
        QCOMPARE(dialog->grab().toImage().pixel(1, 1), SkinWindowColor);
        const auto buttons = dialog->findChildren<QPushButton *>();
        QVERIFY(!buttons.isEmpty());
        QList<QImage> skinned;
        for (QPushButton *b : buttons)
            skinned.append(ButtonWindow::look(b));
        // The skin is switched off inside the loop and back on at the end, so the next dialog is
        // checked starting from the skinned state.
        skin.setActive(false);
        QVERIFY(dialog->grab().toImage().pixel(1, 1) != SkinWindowColor);
        for (qsizetype i = 0; i < buttons.size(); ++i)
            QVERIFY(ButtonWindow::look(buttons.at(i)) != skinned.at(i));
        skin.setActive(true);
    }
    box.hide();
    chooser.hide();
}

void TestSkinData::listViewIsUnaffected()
{
    QWidget window;
    window.resize(200, 150);
    auto *layout = new QVBoxLayout(&window);
    auto *model = new QStringListModel({u"a.txt"_s, u"b.txt"_s}, &window);
    auto *list = new QListView(&window);
    list->setModel(model);
    layout->addWidget(list);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage before = list->grab().toImage();

    TSkinData skin;
    skin.setActive(true);
    // With the skin on, the list view must look exactly as before, consistent with the full sheet
    // having no QListView rule.
    QCOMPARE(list->grab().toImage(), before);
}

QTEST_MAIN(TestSkinData)
#include "tst_skindata.moc"
