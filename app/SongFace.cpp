#include "app/SongFace.h"

#include "util/FontStrikes.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

namespace {

// "宋体" (SimSun) on Windows; a Song (Ming) face elsewhere. Only the faces
// installed: Qt meets a family it lacks with a search of the localized names
// and a sort of every installed font (milliseconds at start-up each).
QStringList songFamilies()
{
    const QStringList wanted{QStringLiteral("宋体"), QStringLiteral("SimSun"),
                             QStringLiteral("AR PL UMing CN"), QStringLiteral("Noto Serif CJK SC")};
    QStringList installed = QFontDatabase::families();
    for (QString &family : installed) // "Name [Foundry]" where two foundries make it
        family = family.section(QLatin1String(" ["), 0, 0);
    QStringList found;
    for (const QString &family : wanted) {
        if (installed.contains(family, Qt::CaseInsensitive))
            found.append(family);
    }
    return found.isEmpty() ? wanted : found;
}

QFont songFont(const QStringList &families)
{
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(SongFace::Pixels);
    return font;
}

} // namespace

SongFace::SongFace(bool chinese) : m_families(songFamilies())
{
    if (chinese) {
        // Asked with the font as it is drawn where the face has bitmaps, so
        // the face is loaded once for the look and the window's text alike.
        QFont song = songFont(m_families);
        song.setStyleStrategy(QFont::NoAntialias);
        m_strikes = bitmapStrikes(song);
    } else {
        // Latin text in the desktop's interface face, smoothed as the desktop
        // draws it; Chinese (a file's name) still in the Song face.
        m_families.prepend(QFontInfo(QApplication::font()).family());
    }
}

QFont SongFace::fontFor(qreal devicePixelRatio) const
{
    // A Chinese Windows desktop draws SimSun at 14 px from the bitmaps the
    // face carries for that size, and AR PL UMing's own rules do the same
    // below 17 px: sharper than smoothed outlines of such thin strokes. Where
    // the face has a strike for the size on this screen, it is drawn from it.
    const bool fromBitmaps = m_strikes.contains(qRound(Pixels * devicePixelRatio));
    QFont song = songFont(m_families);
    song.setStyleStrategy(fromBitmaps ? QFont::NoAntialias : QFont::PreferDefault);
    return drawnWhole(song, devicePixelRatio);
}
