#pragma once

#include <QFont>
#include <QList>
#include <QStringList>

// The window's face: Song (宋体) at 14 px, as a Chinese Windows desktop draws
// its windows, from the black-and-white bitmaps the face carries for the size
// where it has them and they draw whole.
class SongFace
{
public:
    static constexpr int Pixels = 14;

    // In Chinese the Song face alone; otherwise the desktop's interface face
    // for Latin text, the Song face for Chinese (a file's name).
    explicit SongFace(bool chinese);

    // The font for a screen of `devicePixelRatio`.
    QFont fontFor(qreal devicePixelRatio) const;

private:
    QStringList m_families;
    // The sizes in device pixels at which the first face carries bitmaps.
    QList<int> m_strikes;
};
