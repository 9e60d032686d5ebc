#pragma once

#include <QByteArray>
#include <QString>

// Which Qt platform plugin Tolvane starts on, decided from the environment
// before the application object exists.
//
// GNOME and KDE keep an X11 window above others and bridge drops from their
// native file managers to Xwayland windows, but their Wayland (xdg-shell)
// windows cannot ask to stay on top; on those sessions Tolvane runs through
// Xwayland. Elsewhere (sway and other wlroots compositors, X11 sessions) it
// stays on Qt's own choice, where drops from native programs work.
namespace PlatformChoice {

// The environment variables the choice reads, as the process sees them.
struct Environment
{
    QByteArray qpaPlatform;    // QT_QPA_PLATFORM
    QByteArray sessionType;    // XDG_SESSION_TYPE
    QByteArray currentDesktop; // XDG_CURRENT_DESKTOP, colon-separated
    QByteArray display;        // DISPLAY

    static Environment fromProcess();
};

enum class Reason
{
    UserChoice,      // QT_QPA_PLATFORM names a platform
    NotWayland,      // no Wayland session: Qt's default is right
    OtherCompositor, // a Wayland session other than GNOME or KDE
    NoXwayland,      // GNOME or KDE on Wayland, but no DISPLAY to reach Xwayland
    GnomeOrKde,      // GNOME or KDE on Wayland, with Xwayland
};

struct Decision
{
    // The platform to force, or empty to leave the choice to Qt.
    QByteArray platform;
    Reason reason;
};

Decision decide(const Environment &env);

// One line for the log: what was chosen and why.
QString describe(const Decision &decision, const Environment &env);

} // namespace PlatformChoice
