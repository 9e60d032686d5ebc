/*
 * Checks names against Windows rules. isReserved compares only the part before the first dot, in
 * any case, against the device words, and utf16Length decodes strictly to count UTF-16 units.
 */
#include "core/WindowsNames.h"

#include <QStringDecoder>

namespace WindowsNames {

bool isReserved(QByteArrayView name)
{
    const qsizetype dot = name.indexOf('.');
    const QByteArrayView stem = dot < 0 ? name : name.first(dot);
    const auto is = [&](const char *word) {
        return stem.size() >= 3 && qstrnicmp(stem.data(), word, 3) == 0;
    };
    // "com1.log" has the stem "com1" and matches; "console" has a stem of 7 and does not.
    if (stem.size() == 3)
        return is("CON") || is("PRN") || is("AUX") || is("NUL");
    // COM0 and LPT0 are not devices; ntfs-3g's windows_names agrees.
    if (stem.size() == 4 && stem.at(3) >= '1' && stem.at(3) <= '9')
        return is("COM") || is("LPT");
    return false;
}

qsizetype utf16Length(QByteArrayView name)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(name);
    return utf8.hasError() ? -1 : text.size();
}

} // namespace WindowsNames
