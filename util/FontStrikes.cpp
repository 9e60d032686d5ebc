#include "util/FontStrikes.h"

#include "core/Log.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QtEndian>
#include <QtMath>

QList<int> bitmapStrikes(const QFont &font)
{
    // Qt says nothing of a face's strikes: read them from its EBLC table.
    // Header: version (4 bytes), number of sizes (4); then one 48-byte
    // bitmapSizeTable per strike, ppemY at byte 45 and bitDepth at 46.
    const QByteArray table =
        QRawFont::fromFont(font, QFontDatabase::SimplifiedChinese).fontTable("EBLC");
    constexpr qsizetype HeaderSize = 8;
    constexpr qsizetype RecordSize = 48;
    QList<int> sizes;
    if (table.size() < HeaderSize)
        return sizes;
    const auto *data = reinterpret_cast<const uchar *>(table.constData());
    const quint32 count = qFromBigEndian<quint32>(data + 4);
    for (quint32 i = 0; i < count; ++i) {
        const qsizetype at = HeaderSize + qsizetype(i) * RecordSize;
        if (at + RecordSize > table.size())
            break;
        const int ppemY = data[at + 45];
        const int bitDepth = data[at + 46];
        if (bitDepth == 1 && !sizes.contains(ppemY))
            sizes.append(ppemY);
    }
    return sizes;
}

namespace {

// The box of the inked pixels (smoothed edges too) of `cell` in a white
// image, empty when there are none.
QRect inkBox(const QImage &image, const QRect &cell)
{
    QRect box;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = cell.left(); x <= cell.right(); ++x) {
            if (qGray(line[x]) < 250)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

} // namespace

QChar firstGlyphDrawnIncompletely(const QFont &font, QStringView sample, qreal devicePixelRatio)
{
    // Each character drawn as the window draws text, and its outline filled
    // as a path without smoothing (thin strokes may lose pixels: the outline
    // can only ask for less), black on white, in the screen's pixels; one
    // cell a character, all in one image of each.
    const QFontMetrics metrics(font);
    const int cell = 3 * qMax(1, metrics.height());
    const int cellPixels = qCeil(cell * devicePixelRatio);
    QImage drawn(cellPixels * int(sample.size()), cellPixels, QImage::Format_RGB32);
    drawn.setDevicePixelRatio(devicePixelRatio);
    drawn.fill(Qt::white);
    QImage outline = drawn;
    QPainterPath outlines;
    {
        QPainter painter(&drawn);
        painter.setFont(font);
        painter.setPen(Qt::black);
        for (qsizetype i = 0; i < sample.size(); ++i) {
            const QPointF origin(cellPixels * qreal(i) / devicePixelRatio + cell / 3.0,
                                 cell / 3.0 + metrics.ascent());
            painter.drawText(origin, QString(sample.at(i)));
            outlines.addText(origin, font, QString(sample.at(i)));
        }
    }
    {
        QPainter painter(&outline);
        painter.fillPath(outlines, Qt::black);
    }
    for (qsizetype i = 0; i < sample.size(); ++i) {
        const QRect area(int(cellPixels * i), 0, cellPixels, cellPixels);
        const QRect got = inkBox(drawn, area);
        const QRect wanted = inkBox(outline, area);
        if (wanted.isEmpty())
            continue;
        if (got.isEmpty() || got.width() + 1 < wanted.width() || got.height() + 1 < wanted.height())
            return sample.at(i);
    }
    return {};
}

QFont drawnWhole(QFont font, qreal devicePixelRatio)
{
#ifdef Q_OS_WIN
    // Qt draws each glyph the system renders into a box of the glyph's own
    // measure; where the system draws a bitmap outside it, part or all of the
    // glyph is lost. FreeType elsewhere draws the very bitmap Qt measured.
    // Smoothed glyphs are drawn from the outlines Qt measures; only bitmaps
    // are asked about (a pass costs 10 to 35 ms under Wine on a busy machine).
    if (!(font.styleStrategy() & QFont::NoAntialias))
        return font;
    static const QString sample = QStringLiteral(".:\\/0123456789ACXabcxyz");
    QChar lost = firstGlyphDrawnIncompletely(font, sample, devicePixelRatio);
    if (lost.isNull())
        return font;
    qCInfo(lcApp).noquote() << "the face" << QFontInfo(font).family() << "at"
                            << QFontInfo(font).pixelSize() << "px draws" << QString(lost)
                            << "incompletely here; it is drawn smoothed";
    font.setStyleStrategy(QFont::PreferAntialias);
    lost = firstGlyphDrawnIncompletely(font, sample, devicePixelRatio);
    if (lost.isNull())
        return font;
    // Latin from the desktop's interface face, Chinese still from this one.
    const QString latin = QFontInfo(QGuiApplication::font()).family();
    qCWarning(lcApp).noquote() << "the face" << QFontInfo(font).family() << "draws" << QString(lost)
                               << "incompletely even smoothed; Latin is drawn in" << latin;
    QStringList families = font.families();
    families.prepend(latin);
    font.setFamilies(families);
#else
    Q_UNUSED(devicePixelRatio);
#endif
    return font;
}
