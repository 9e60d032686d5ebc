#include "app/Texts.h"

#include "tolvane_version.h"

namespace Texts {

QString windowTitle()
{
    return QStringLiteral("Tolvane");
}

QString destinationLabel()
{
    return QStringLiteral("保存位置");
}

QString destinationPrompt()
{
    return QStringLiteral("请先拖入或选择要保存的文件位置");
}

QString folderButton()
{
    return QStringLiteral("...");
}

QString contactHint()
{
    return QStringLiteral("联系作者");
}

QString unknownError()
{
    return QStringLiteral("未知错误");
}

QString chooserTitle()
{
    return QStringLiteral("选择目录");
}

QString createFolderPrompt()
{
    return QStringLiteral("指定的目录不存在. 创建吗?");
}

QString folderButtonName()
{
    return QStringLiteral("选择保存位置");
}

QString destinationRowName()
{
    return QStringLiteral("保存位置栏");
}

QString queuePanelName()
{
    return QStringLiteral("文件拖放区");
}

QString queueListName()
{
    return QStringLiteral("待复制的文件");
}

QString statusBarName()
{
    return QStringLiteral("状态栏");
}

QString copiedPanelName()
{
    return QStringLiteral("已复制文件数");
}

QString remainingPanelName()
{
    return QStringLiteral("剩余文件数");
}

QString activityPanelName()
{
    return QStringLiteral("复制状态");
}

QString paste()
{
    return QStringLiteral("粘贴");
}

QString retry()
{
    return QStringLiteral("重试");
}

QString retryAll()
{
    return QStringLiteral("全部重试");
}

QString remove()
{
    return QStringLiteral("移除");
}

QString clearFailed()
{
    return QStringLiteral("清除失败项");
}

QString hint()
{
    return QStringLiteral("将文件拖入中间框中自动开始复制");
}

QString advert()
{
    return QStringLiteral("专业定做软件－－") + QStringLiteral(TOLVANE_COMPANY_NAME);
}

QString copiedCount(int count)
{
    return QStringLiteral("已复制%1个文件").arg(count);
}

QString remainingCount(int count)
{
    return QStringLiteral("还有%1个文件").arg(count);
}

QString activity(const PumpStatus &status)
{
    using Activity = PumpStatus::Activity;
    switch (status.activity) {
    case Activity::Hint:
        return hint();
    case Activity::Advert:
        return advert();
    case Activity::NoDestination:
        return destinationPrompt();
    case Activity::Copying:
        if (status.percent >= 0) {
            // One arg() call: a name holding "%2" is not read as a place marker.
            return QStringLiteral("正在复制%1... %2%")
                .arg(status.name, QString::number(status.percent));
        }
        return QStringLiteral("正在复制%1...").arg(status.name);
    case Activity::Failed:
        return QStringLiteral("复制失败：%1").arg(status.name);
    case Activity::Waiting:
        return reason(status.reason);
    }
    return {};
}

QString reason(CopyReason reason)
{
    switch (reason) {
    case CopyReason::None:
        return {};
    case CopyReason::Cancelled:
        return QStringLiteral("已取消");
    case CopyReason::SourceMissing:
        return QStringLiteral("源文件不存在");
    case CopyReason::SourceNotRegular:
        return QStringLiteral("不是普通文件");
    case CopyReason::SourceUnreadable:
        return QStringLiteral("没有权限读取源文件");
    case CopyReason::SourceLoop:
        return QStringLiteral("源文件是循环的符号链接");
    case CopyReason::SourceChanged:
        return QStringLiteral("复制期间源文件被修改");
    case CopyReason::SourceReadError:
        return QStringLiteral("读取源文件出错");
    case CopyReason::SameFile:
        return QStringLiteral("源文件与目标文件相同");
    case CopyReason::DestinationMissing:
        return QStringLiteral("保存位置不存在");
    case CopyReason::DestinationNotFolder:
        return QStringLiteral("保存位置不是文件夹");
    case CopyReason::DestinationUnavailable:
        return QStringLiteral("保存位置不可用");
    case CopyReason::DestinationNotResponding:
        return QStringLiteral("保存位置无响应");
    case CopyReason::DestinationReadOnly:
        return QStringLiteral("保存位置只读");
    case CopyReason::DestinationDenied:
        return QStringLiteral("没有权限写入保存位置");
    case CopyReason::DestinationCannotCreate:
        return QStringLiteral("保存位置不能新建文件");
    case CopyReason::DestinationFull:
        return QStringLiteral("磁盘空间不足");
    case CopyReason::FileTooLarge:
        return QStringLiteral("文件太大，保存位置放不下");
    case CopyReason::NameRefused:
        return QStringLiteral("目标位置不接受这个文件名");
    case CopyReason::NameTooLong:
        return QStringLiteral("文件名太长");
    case CopyReason::PathTooLong:
        return QStringLiteral("路径太长");
    case CopyReason::TargetIsFolder:
        return QStringLiteral("目标位置是一个文件夹");
    case CopyReason::TargetNotReplaceable:
        return QStringLiteral("目标位置已有同名的特殊文件");
    case CopyReason::ConnectionLost:
        return QStringLiteral("与保存位置的连接已断开");
    case CopyReason::WriteError:
        return QStringLiteral("写入出错");
    case CopyReason::Other:
        return QStringLiteral("复制出错");
    }
    return {};
}

QString failedEntry(CopyReason why)
{
    return QStringLiteral("复制失败：%1").arg(reason(why));
}

} // namespace Texts
