/*
 * Runs the platform engine, then writes one log line per copy: info for Copied (with bytes done)
 * and Cancelled, a warning for Failed naming the reason and, when there is one, the system error
 * text. A target the engine never learned is filled in from the folder and the source's name, so
 * each line names a path.
 */
#include "core/FileCopy.h"

#include "core/Log.h"
#include "core/RawPath.h"

#include <cstring>

namespace FileCopy {
namespace {

// errno, or on Windows the GetLastError() code the engine keeps.
QString errorText(int code)
{
#ifdef Q_OS_WIN
    return qt_error_string(code);
#else
    // strerror's text is in the locale's encoding, hence fromLocal8Bit.
    return QString::fromLocal8Bit(std::strerror(code));
#endif
}

} // namespace

Result copyIntoFolder(const QByteArray &source, const QByteArray &folder, Control &control,
                      const Options &options)
{
    Result result = copyIntoFolderQuietly(source, folder, control, options);
    // An early failure (a missing source) returns before the engine knows the target.
    if (result.target.isEmpty())
        result.target = RawPath::targetPath(folder, source);
    const QString from = RawPath::display(source);
    const QString to = RawPath::display(result.target);
    switch (result.status) {
    case Status::Copied:
        qCInfo(lcCopy).noquote().nospace()
            << "copied " << from << " → " << to << ", " << control.bytesDone.load() << " bytes";
        break;
    case Status::Cancelled:
        qCInfo(lcCopy).noquote().nospace() << "cancelled " << from << " → " << to;
        break;
    case Status::Failed:
        qCWarning(lcCopy).noquote().nospace()
            << "failed " << from << " → " << to << ": " << reasonName(result.reason)
            << (result.errorCode ? QStringLiteral(" (%1)").arg(errorText(result.errorCode))
                                 : QString());
        break;
    }
    return result;
}

} // namespace FileCopy
