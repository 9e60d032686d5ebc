#pragma once

#include <QList>

class QFont;

// The pixel sizes at which the face `font` is drawn in carries black-and-white
// bitmaps of its own (OpenType EBLC strikes), as Chinese Song faces such as
// SimSun and AR PL UMing do for small sizes. Empty when it carries none.
QList<int> bitmapStrikes(const QFont &font);

class QChar;
class QStringView;

// The first character of `sample` that `font` draws on a screen of
// `devicePixelRatio` with less than its outline's extent (a glyph the system
// renders outside the box Qt measured for it, and so cut or lost); a null
// QChar when every one is drawn whole.
QChar firstGlyphDrawnIncompletely(const QFont &font, QStringView sample, qreal devicePixelRatio);

// `font` itself, or smoothed where it is drawn from the face's bitmaps and
// the system draws the Latin the window writes (the "..." caption, paths,
// counts) incompletely from them: Wine's GDI draws AR PL UMing's 14 px
// bitmaps outside the boxes Qt measures from its outlines, and the "..."
// caption was lost. Checked on Windows only: elsewhere Qt's FreeType engine
// draws the very bitmap it measured, and the outlines the check reads would
// cost the auto-hinter's pass.
QFont drawnWhole(QFont font, qreal devicePixelRatio);
