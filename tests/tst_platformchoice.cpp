/*
 * Checks how PlatformChoice::decide turns four environment values (a platform the user set, the
 * session type, the desktop name and the display) into a platform and a reason, and that describe
 * puts the outcome into words. decide_data lists the cases as table rows, decide runs each row
 * through one call and compares both fields of the decision, and describeNamesChoiceAndOverride
 * checks the text for one forced decision and one kept from the user.
 */
#include "core/PlatformChoice.h"

#include <QTest>

using namespace Qt::StringLiterals;
using PlatformChoice::Reason;

// QTest::addColumn and QFETCH need the enum known to the meta-type system; without this the Reason
// column would not compile.
Q_DECLARE_METATYPE(PlatformChoice::Reason)

class TestPlatformChoice : public QObject
{
    Q_OBJECT

private slots:
    void decide_data();
    void decide();
    void describeNamesChoiceAndOverride();
};

void TestPlatformChoice::decide_data()
{
    QTest::addColumn<QByteArray>("qpa");
    QTest::addColumn<QByteArray>("session");
    QTest::addColumn<QByteArray>("desktop");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<Reason>("reason");

    // The rows expect xcb only for GNOME or KDE on a Wayland session with a display set; the
    // desktop value is matched name by colon-separated name, so "ubuntu:GNOME" counts while
    // "GNOME-Flashback" below does not.
    QTest::newRow("GNOME Wayland") << ""_ba
                                   << "wayland"_ba
                                   << "GNOME"_ba
                                   << ":0"_ba
                                   << "xcb"_ba << Reason::GnomeOrKde;
    QTest::newRow("Ubuntu's GNOME") << ""_ba
                                    << "wayland"_ba
                                    << "ubuntu:GNOME"_ba
                                    << ":0"_ba
                                    << "xcb"_ba << Reason::GnomeOrKde;
    QTest::newRow("GNOME Classic") << ""_ba
                                   << "wayland"_ba
                                   << "GNOME-Classic:GNOME"_ba
                                   << ":1"_ba
                                   << "xcb"_ba << Reason::GnomeOrKde;
    QTest::newRow("KDE Plasma") << ""_ba
                                << "wayland"_ba
                                << "KDE"_ba
                                << ":1"_ba
                                << "xcb"_ba << Reason::GnomeOrKde;
    // A platform the user set wins over every other value, even where GNOME alone would force xcb;
    // the decision then names no platform of its own.
    QTest::newRow("user's wayland wins on GNOME") << "wayland"_ba
                                                  << "wayland"_ba
                                                  << "GNOME"_ba
                                                  << ":0"_ba
                                                  << ""_ba << Reason::UserChoice;
    QTest::newRow("user's xcb on sway") << "xcb"_ba
                                        << "wayland"_ba
                                        << "sway"_ba
                                        << ":0"_ba
                                        << ""_ba << Reason::UserChoice;
    QTest::newRow("sway stays native") << ""_ba
                                       << "wayland"_ba
                                       << "sway"_ba
                                       << ":0"_ba
                                       << ""_ba << Reason::OtherCompositor;
    // With no desktop named, a Wayland session is left native, the same as for sway.
    QTest::newRow("no desktop named") << ""_ba
                                      << "wayland"_ba
                                      << ""_ba
                                      << ":0"_ba
                                      << ""_ba << Reason::OtherCompositor;
    QTest::newRow("a name that only contains GNOME") << ""_ba
                                                     << "wayland"_ba
                                                     << "GNOME-Flashback"_ba
                                                     << ":0"_ba
                                                     << ""_ba << Reason::OtherCompositor;
    // A session type other than "wayland", the empty one included, gives NotWayland whatever the
    // desktop says.
    QTest::newRow("GNOME on X11") << ""_ba
                                  << "x11"_ba
                                  << "GNOME"_ba
                                  << ":0"_ba
                                  << ""_ba << Reason::NotWayland;
    QTest::newRow("no session type") << ""_ba
                                     << ""_ba
                                     << ""_ba
                                     << ":0"_ba
                                     << ""_ba << Reason::NotWayland;
    // GNOME on Wayland with an empty display gets no xcb: the rows treat a missing display as no
    // Xwayland to fall back to.
    QTest::newRow("GNOME without Xwayland") << ""_ba
                                            << "wayland"_ba
                                            << "GNOME"_ba
                                            << ""_ba
                                            << ""_ba << Reason::NoXwayland;
}

void TestPlatformChoice::decide()
{
    QFETCH(QByteArray, qpa);
    QFETCH(QByteArray, session);
    QFETCH(QByteArray, desktop);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, platform);
    QFETCH(Reason, reason);

    // The braces fill Environment in the column order: qpa, session, desktop, display.
    const PlatformChoice::Decision d = PlatformChoice::decide({qpa, session, desktop, display});
    QCOMPARE(d.platform, platform);
    QCOMPARE(d.reason, reason);
}

void TestPlatformChoice::describeNamesChoiceAndOverride()
{
    // Ubuntu's GNOME on Wayland with no platform set by the user is forced to xcb by the rows
    // above; its text must name the platform, the desktop value it matched and the variable that
    // overrides it.
    const PlatformChoice::Environment gnome{{}, "wayland", "ubuntu:GNOME", ":0"};
    const QString forced = PlatformChoice::describe(PlatformChoice::decide(gnome), gnome);
    QVERIFY2(forced.contains(u"xcb") && forced.contains(u"ubuntu:GNOME") &&
                 forced.contains(u"QT_QPA_PLATFORM"),
             qPrintable(forced));

    // Here the user's wayland is kept; the text still has to name both the platform and the
    // variable.
    const PlatformChoice::Environment user{"wayland", "wayland", "GNOME", ":0"};
    const QString kept = PlatformChoice::describe(PlatformChoice::decide(user), user);
    QVERIFY2(kept.contains(u"wayland") && kept.contains(u"QT_QPA_PLATFORM"), qPrintable(kept));
}

QTEST_GUILESS_MAIN(TestPlatformChoice)
#include "tst_platformchoice.moc"
