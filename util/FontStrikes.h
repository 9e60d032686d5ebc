#pragma once

#include <QList>

class QFont;

// The pixel sizes at which the face `font` is drawn in carries black-and-white
// bitmaps of its own (OpenType EBLC strikes), as Chinese Song faces such as
// SimSun and AR PL UMing do for small sizes. Empty when it carries none.
QList<int> bitmapStrikes(const QFont &font);
