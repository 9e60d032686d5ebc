#include "util/ShellHelpers.h"

#include "util/FolderChooser.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

bool SelectFolder(bool AllowCreate, QString &Folder, QWidget *parent)
{
    const QString start = Folder.isEmpty() ? QDir::currentPath() : Folder;
    const QString chosen = FolderChooser::run(parent, AllowCreate, start);
    if (chosen.isEmpty())
        return false;
    Folder = chosen;
    return true;
}

bool OpenWithShell(const QString &Target, const QString &Params)
{
    // An address is the desktop's to open, without a look at the file system
    // (a working folder on a share that hangs would hold the window); a file
    // address too, such as Tolvane's own page. A drive letter is no scheme.
    const QUrl address(Target, QUrl::StrictMode);
    if (address.isValid() && address.scheme().size() > 1)
        return QDesktopServices::openUrl(address);
    const QFileInfo info(Target);
    if (info.isFile() && info.isExecutable()) {
        return QProcess::startDetached(info.absoluteFilePath(), QProcess::splitCommand(Params),
                                       info.absolutePath());
    }
    return QDesktopServices::openUrl(QUrl::fromUserInput(Target, QDir::currentPath()));
}
