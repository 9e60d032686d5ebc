/*
 * Chooses the Qt platform plugin from four environment variables and puts the choice into one log
 * line. decide() checks them in order: a non-empty QT_QPA_PLATFORM, a Wayland session, a GNOME or
 * KDE desktop, then a set DISPLAY. Only when all of these pass is "xcb" forced; otherwise the
 * platform stays empty and the choice is Qt's.
 */
#include "core/PlatformChoice.h"

#include <QByteArrayList>

namespace PlatformChoice {

namespace {

bool namesGnomeOrKde(const QByteArray &currentDesktop)
{
    // Entries such as "ubuntu:GNOME", "GNOME-Classic:GNOME" or "KDE".
    const QByteArrayList names = currentDesktop.split(':');
    for (const QByteArray &name : names) {
        // Each entry is trimmed and compared without case, so " gnome" matches, but
        // "GNOME-Classic" alone does not.
        const QByteArray upper = name.trimmed().toUpper();
        if (upper == "GNOME" || upper == "KDE")
            return true;
    }
    return false;
}

} // namespace

Environment Environment::fromProcess()
{
    return {qgetenv("QT_QPA_PLATFORM"), qgetenv("XDG_SESSION_TYPE"), qgetenv("XDG_CURRENT_DESKTOP"),
            qgetenv("DISPLAY")};
}

Decision decide(const Environment &env)
{
    // Qt itself ignores an empty QT_QPA_PLATFORM.
    if (!env.qpaPlatform.isEmpty())
        return {{}, Reason::UserChoice};
    // Compared trimmed and lowercased, so "Wayland" counts; this check comes after
    // QT_QPA_PLATFORM, so the user's choice always wins.
    if (env.sessionType.trimmed().toLower() != "wayland")
        return {{}, Reason::NotWayland};
    if (!namesGnomeOrKde(env.currentDesktop))
        return {{}, Reason::OtherCompositor};
    // xcb finds its X server through DISPLAY; without it, Xwayland cannot be reached.
    if (env.display.isEmpty())
        return {{}, Reason::NoXwayland};
    return {QByteArrayLiteral("xcb"), Reason::GnomeOrKde};
}

QString describe(const Decision &decision, const Environment &env)
{
    const QString desktop = QString::fromLocal8Bit(env.currentDesktop);
    switch (decision.reason) {
    case Reason::UserChoice:
        return QStringLiteral("platform %1: set by QT_QPA_PLATFORM")
            .arg(QString::fromLocal8Bit(env.qpaPlatform));
    case Reason::NotWayland:
        return QStringLiteral("platform left to Qt: not a Wayland session");
    case Reason::OtherCompositor:
        return QStringLiteral("platform left to Qt: Wayland session on \"%1\", which is neither "
                              "GNOME nor KDE; native drops work there")
            .arg(desktop);
    case Reason::NoXwayland:
        return QStringLiteral("platform left to Qt: %1 on Wayland without Xwayland (DISPLAY is "
                              "not set); the window cannot stay on top")
            .arg(desktop);
    case Reason::GnomeOrKde:
        return QStringLiteral("platform xcb (Xwayland): %1 on Wayland keeps only X11 windows on "
                              "top and bridges drops to them; QT_QPA_PLATFORM=wayland overrides")
            .arg(desktop);
    }
    // Reached only for a value outside the enum's five reasons.
    return {};
}

} // namespace PlatformChoice
