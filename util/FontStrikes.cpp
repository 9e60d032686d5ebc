#include "util/FontStrikes.h"

#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QtEndian>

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
