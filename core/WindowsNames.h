#pragma once

#include <QByteArrayView>

// Rules of names on file systems that Windows reads (FAT, exFAT, NTFS, SMB
// shares), which hold for the name itself whatever driver writes it here.
namespace WindowsNames {

// A name Windows takes for a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9), on
// its own or before an extension ("aux.txt", "nul.tar.gz"), in any case. A
// file of that name on a stick cannot be opened there.
bool isReserved(QByteArrayView name);

// The name's length in UTF-16 code units, as these file systems count it
// (255 at most); -1 if the bytes are not UTF-8.
qsizetype utf16Length(QByteArrayView name);

} // namespace WindowsNames
