#include "app/Texts.h"

#include "tolvane_version.h"

#include <QCoreApplication>
#include <QRegularExpression>

#ifdef __GLIBC__
#include <clocale>
#include <cstring>
#include <locale.h>
#endif

// Each text is looked up in the context "Texts" (the context lupdate files it
// under); with no translation loaded, the Chinese source text is shown.
namespace Texts {

namespace {

bool hasChinese(const QString &text)
{
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return text.contains(han);
}

// What the system says about `errorCode` in the window's language, or
// `fallback` where it has no words in that language (a Chinese window on a
// system without Chinese messages).
QString systemText(int errorCode, const QString &fallback)
{
    if (errorCode == 0)
        return fallback;
    const bool chinese = shownInChinese();
    // The process's own language first, where it is the window's.
    QString text = systemErrorText(errorCode);
#ifdef __GLIBC__
    // Else asked in the window's language: English is the C locale's.
    if (!chinese || !hasChinese(text)) {
        if (locale_t words =
                newlocale(LC_ALL_MASK, chinese ? "zh_CN.UTF-8" : "C", locale_t(nullptr))) {
            text = QString::fromUtf8(strerror_l(errorCode, words));
            freelocale(words);
        }
    }
#endif
    return text.isEmpty() || hasChinese(text) != chinese ? fallback : text;
}

} // namespace

bool shownInChinese()
{
    return QCoreApplication::translate("Texts", "保存位置") == QStringLiteral("保存位置");
}

QString windowTitle()
{
    // The program's name, the same in every language.
    return QStringLiteral("Tolvane");
}

QString destinationLabel()
{
    //: Label before the destination field, 56 pixels wide.
    return QCoreApplication::translate("Texts", "保存位置");
}

QString destinationPrompt()
{
    //: Shown in the empty destination field and in the status bar's last panel.
    return QCoreApplication::translate("Texts", "请先拖入或选择要保存的文件位置");
}

QString folderButton()
{
    return QStringLiteral("...");
}

QString contactHint()
{
    //: Tooltip of the status bar, which opens the maker's web page.
    return QCoreApplication::translate("Texts", "联系作者");
}

QString unknownError()
{
    return QCoreApplication::translate("Texts", "未知错误");
}

QString folderButtonName()
{
    //: Screen-reader name of the "..." button that opens the folder chooser.
    return QCoreApplication::translate("Texts", "选择保存位置");
}

QString destinationRowName()
{
    return QCoreApplication::translate("Texts", "保存位置栏");
}

QString queuePanelName()
{
    return QCoreApplication::translate("Texts", "文件拖放区");
}

QString queueListName()
{
    return QCoreApplication::translate("Texts", "待复制的文件");
}

QString statusBarName()
{
    return QCoreApplication::translate("Texts", "状态栏");
}

QString copiedPanelName()
{
    return QCoreApplication::translate("Texts", "已复制文件数");
}

QString remainingPanelName()
{
    return QCoreApplication::translate("Texts", "剩余文件数");
}

QString activityPanelName()
{
    return QCoreApplication::translate("Texts", "复制状态");
}

QString paste()
{
    return QCoreApplication::translate("Texts", "粘贴");
}

QString retry()
{
    return QCoreApplication::translate("Texts", "重试");
}

QString retryAll()
{
    return QCoreApplication::translate("Texts", "全部重试");
}

QString remove()
{
    //: Takes the selected entries off the list; no file is deleted.
    return QCoreApplication::translate("Texts", "移除");
}

QString clearFailed()
{
    return QCoreApplication::translate("Texts", "清除失败项");
}

QString hint()
{
    //: Status bar's last panel (about 224 pixels) before the first copy.
    return QCoreApplication::translate("Texts", "将文件拖入中间框中自动开始复制");
}

QString advert()
{
    //: The maker's advert in the status bar's last panel (about 224 pixels);
    //: %1 is the studio's name.
    // A translated window names the studio in Latin letters.
    return QCoreApplication::translate("Texts", "专业定做软件－－%1")
        .arg(QString::fromUtf8(shownInChinese() ? TOLVANE_COMPANY_NAME
                                                : TOLVANE_COMPANY_NAME_LATIN));
}

QString copiedCount(int count)
{
    //: Status bar panel, 100 pixels wide: files copied so far.
    return QCoreApplication::translate("Texts", "已复制%n个文件", nullptr, count);
}

QString remainingCount(int count)
{
    //: Status bar panel, 100 pixels wide: files still in the list.
    return QCoreApplication::translate("Texts", "还有%n个文件", nullptr, count);
}

QString failedCount(int count)
{
    //: The status bar's last panel (about 224 pixels), in place of the advert
    //: while entries whose copy failed are still in the list.
    return QCoreApplication::translate("Texts", "%n个文件复制失败", nullptr, count);
}

QString activity(const PumpStatus &status)
{
    using Activity = PumpStatus::Activity;
    switch (status.activity) {
    case Activity::Hint:
        return hint();
    case Activity::Advert:
        // Failed entries still in the list are not hidden behind the advert.
        return status.failed > 0 ? failedCount(status.failed) : advert();
    case Activity::NoDestination:
        return destinationPrompt();
    case Activity::Copying:
        if (status.percent >= 0) {
            // One arg() call: a name holding "%2" is not read as a place marker.
            //: Status bar: %1 is the name of the file being copied, %2 the percentage done.
            return QCoreApplication::translate("Texts", "正在复制%1... %2%")
                .arg(status.name, QString::number(status.percent));
        }
        //: Status bar: %1 is the name of the file being copied.
        return QCoreApplication::translate("Texts", "正在复制%1...").arg(status.name);
    case Activity::Failed:
        //: Status bar: %1 is the name of the file whose copy failed; also a failed
        //: entry's tooltip, with %1 saying why.
        return QCoreApplication::translate("Texts", "复制失败：%1").arg(status.name);
    case Activity::Waiting:
        if (status.reason == CopyReason::SourceNotResponding && !status.name.isEmpty()) {
            //: Status bar: %1 is the name of a file whose copy was set aside because its
            //: source (a share, a disk) stopped answering; it goes on when it answers.
            return QCoreApplication::translate("Texts", "源文件无响应：%1").arg(status.name);
        }
        return reason(status.reason);
    }
    return {};
}

QString failureAnnouncement(const PumpStatus &status)
{
    if (status.reason == CopyReason::SourceNotResponding || status.reason == CopyReason::None)
        return activity(status);
    //: Spoken by screen readers when a copy fails: %1 is the file's name, %2 why.
    return QCoreApplication::translate("Texts", "复制失败：%1（%2）")
        .arg(status.name, reason(status.reason));
}

QString destinationEditPending()
{
    //: Status bar's last panel (about 224 pixels) while the destination field
    //: holds a typed path not confirmed yet: files wait until Enter is pressed.
    return QCoreApplication::translate("Texts", "保存位置未确认：请按回车键");
}

QString reason(CopyReason reason)
{
    // Also shown in the status bar's last panel (about 224 pixels).
    switch (reason) {
    case CopyReason::None:
        return {};
    case CopyReason::Cancelled:
        return QCoreApplication::translate("Texts", "已取消");
    case CopyReason::SourceMissing:
        return QCoreApplication::translate("Texts", "源文件不存在");
    case CopyReason::SourceNotRegular:
        return QCoreApplication::translate("Texts", "不是普通文件");
    case CopyReason::SourceUnreadable:
        return QCoreApplication::translate("Texts", "没有权限读取源文件");
    case CopyReason::SourceLoop:
        return QCoreApplication::translate("Texts", "源文件是循环的符号链接");
    case CopyReason::SourceChanged:
        return QCoreApplication::translate("Texts", "复制期间源文件被修改");
    case CopyReason::SourceReplaced:
        return QCoreApplication::translate("Texts", "源文件在拖入后被换成了别的文件，请重新拖入");
    case CopyReason::SourceReadError:
        return QCoreApplication::translate("Texts", "读取源文件出错");
    case CopyReason::SourceInUse:
        return QCoreApplication::translate("Texts", "源文件正被其他程序使用");
    case CopyReason::SourceNotResponding:
        return QCoreApplication::translate("Texts", "源文件无响应");
    case CopyReason::SameFile:
        return QCoreApplication::translate("Texts", "源文件与目标文件相同");
    case CopyReason::DestinationMissing:
        return QCoreApplication::translate("Texts", "保存位置不存在");
    case CopyReason::DestinationNotFolder:
        return QCoreApplication::translate("Texts", "保存位置不是文件夹");
    case CopyReason::DestinationUnavailable:
        return QCoreApplication::translate("Texts", "保存位置不可用");
    case CopyReason::DestinationReplaced:
        return QCoreApplication::translate("Texts", "保存位置已不是选定的文件夹，请重新确认");
    case CopyReason::DestinationNotResponding:
        return QCoreApplication::translate("Texts", "保存位置无响应");
    case CopyReason::DestinationReadOnly:
        return QCoreApplication::translate("Texts", "保存位置只读");
    case CopyReason::DestinationDenied:
        return QCoreApplication::translate("Texts", "没有权限写入保存位置");
    case CopyReason::DestinationCannotCreate:
        return QCoreApplication::translate("Texts", "保存位置不能新建文件");
    case CopyReason::DestinationFull:
        return QCoreApplication::translate("Texts", "磁盘空间不足");
    case CopyReason::FileTooLarge:
        return QCoreApplication::translate("Texts", "文件太大，保存位置放不下");
    case CopyReason::NameRefused:
        return QCoreApplication::translate("Texts", "目标位置不接受这个文件名");
    case CopyReason::NameReserved:
        return QCoreApplication::translate("Texts", "这个文件名是Windows的保留名");
    case CopyReason::NameTooLong:
        return QCoreApplication::translate("Texts", "文件名太长");
    case CopyReason::PathTooLong:
        return QCoreApplication::translate("Texts", "路径太长");
    case CopyReason::TargetIsFolder:
        return QCoreApplication::translate("Texts", "目标位置是一个文件夹");
    case CopyReason::TargetNotReplaceable:
        return QCoreApplication::translate("Texts", "目标位置已有同名的特殊文件");
    case CopyReason::TargetInUse:
        return QCoreApplication::translate("Texts", "目标文件正被其他程序使用");
    case CopyReason::ConnectionLost:
        return QCoreApplication::translate("Texts", "与保存位置的连接已断开");
    case CopyReason::WriteError:
        return QCoreApplication::translate("Texts", "写入出错");
    case CopyReason::Other:
        return QCoreApplication::translate("Texts", "复制出错");
    }
    return {};
}

QString checkingEntry(CopyReason why)
{
    if (why == CopyReason::SourceNotResponding) {
        //: Tooltip of a dropped file whose check does not answer (its share hangs).
        return QCoreApplication::translate("Texts", "源文件无响应，仍在等待检查结果");
    }
    //: Tooltip of a dropped file not checked yet.
    return QCoreApplication::translate("Texts", "正在检查这个文件");
}

QString waitingForSource()
{
    //: Tooltip of a file whose copy was set aside because its source (a share, a
    //: disk) stopped answering; the copy goes on by itself when it answers.
    return QCoreApplication::translate("Texts", "源文件无响应，恢复后自动继续复制");
}

QString failedEntry(CopyReason why, int errorCode)
{
    const QString text =
        why == CopyReason::Other ? systemText(errorCode, reason(why)) : reason(why);
    return QCoreApplication::translate("Texts", "复制失败：%1").arg(text);
}

QString onlyCopies()
{
    //: Status bar, while a drag whose source offers Move only (Shift held in a
    //: file manager) hovers over the window: Tolvane only copies; let go of
    //: Shift, then drop.
    return QCoreApplication::translate("Texts", "只能复制：请松开Shift键再放下");
}

QString onlyFiles()
{
    //: Status bar, while a drag of folders hovers over the list, and after
    //: "已跳过“%1”：" for a skipped folder: only files are copied, not folders.
    return QCoreApplication::translate("Texts", "只复制文件，不复制文件夹");
}

QString notLocal()
{
    //: Status bar for a few seconds after a drop that brings no file of this
    //: computer (web addresses, files on another host).
    return QCoreApplication::translate("Texts", "拖入的不是本机上的文件");
}

static QString skipReason(CopyQueue::Skip why)
{
    switch (why) {
    case CopyQueue::Skip::Folder:
        return onlyFiles();
    case CopyQueue::Skip::Missing:
        //: Why a dropped or pasted path was skipped: the file does not exist.
        return QCoreApplication::translate("Texts", "文件不存在");
    case CopyQueue::Skip::NotRegular:
        //: Why a dropped or pasted path was skipped: a device, FIFO or the like.
        return QCoreApplication::translate("Texts", "不是普通文件");
    case CopyQueue::Skip::Mixed:
        //: Why several dropped or pasted paths were skipped, for different reasons.
        return QCoreApplication::translate("Texts", "不是可复制的文件");
    }
    return {};
}

QString skipped(qsizetype count, const QString &firstName, CopyQueue::Skip why)
{
    // One arg() call: a name holding "%2" is not read as a place marker.
    if (count == 1) {
        //: Status bar for a few seconds: %1 is the name of a dropped or pasted
        //: path that was not queued, %2 why.
        return QCoreApplication::translate("Texts", "已跳过“%1”：%2")
            .arg(firstName, skipReason(why));
    }
    //: Status bar for a few seconds: %1 is the name of the first of %n dropped or
    //: pasted paths that were not queued, %2 why.
    return QCoreApplication::translate("Texts", "已跳过“%1”等%n项：%2", nullptr, int(count))
        .arg(firstName, skipReason(why));
}

QString clipboardHasText()
{
    //: Status bar after Ctrl+V on the list with only text on the clipboard.
    return QCoreApplication::translate("Texts", "剪贴板上是文字，不是文件");
}

QString clipboardHasNoFiles()
{
    //: Status bar after Ctrl+V on the list with nothing usable on the clipboard.
    return QCoreApplication::translate("Texts", "剪贴板上没有文件");
}

QString makeFolderQuestion(const QString &folder)
{
    //: Question after a typed destination turns out not to exist; %1 is its
    //: whole path. Yes makes the folder (and the folders above it that are missing).
    return QCoreApplication::translate("Texts", "保存位置“%1”不存在。要新建这个文件夹吗？")
        .arg(folder);
}

QString folderNotMade(const QString &name, CopyReason why, int errorCode)
{
    //: Status bar for a few seconds: the folder %1 the user agreed to make
    //: could not be made, %2 why.
    return QCoreApplication::translate("Texts", "无法新建“%1”：%2")
        .arg(name, why == CopyReason::Other ? systemText(errorCode, reason(why)) : reason(why));
}

QString notTakenAsDestination(const QString &name, CopyReason why)
{
    // The reason is the dropped item's, not the destination's, which stays.
    switch (why) {
    case CopyReason::DestinationNotFolder:
        //: Status bar for a few seconds: %1, dropped on the destination row, is
        //: a file, not a folder; the destination stays as it was.
        return QCoreApplication::translate("Texts", "“%1”不是文件夹，保存位置未变").arg(name);
    case CopyReason::DestinationMissing:
        //: Status bar for a few seconds: %1, dropped on the destination row, is
        //: no longer there; the destination stays as it was.
        return QCoreApplication::translate("Texts", "“%1”不存在，保存位置未变").arg(name);
    default:
        break;
    }
    //: Status bar for a few seconds: %1 is the name of what was dropped on the
    //: destination row and not taken as the destination, %2 why; the
    //: destination stays as it was.
    return QCoreApplication::translate("Texts", "未采用“%1”（%2），保存位置未变")
        .arg(name, reason(why));
}

} // namespace Texts
