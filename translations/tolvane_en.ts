<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>FolderChooser</name>
    <message>
        <source>选择目录</source>
        <translation>Choose Folder</translation>
    </message>
    <message>
        <source>指定的目录不存在. 创建吗?</source>
        <translation>The specified folder does not exist. Create it?</translation>
    </message>
</context>
<context>
    <name>Texts</name>
    <message>
        <source>保存位置</source>
        <extracomment>Label before the destination field, 56 pixels wide.</extracomment>
        <translation>Save to</translation>
    </message>
    <message>
        <source>请先拖入或选择要保存的文件位置</source>
        <extracomment>Shown in the empty destination field and in the status bar&apos;s last panel.</extracomment>
        <translation>Drop or choose a folder to save to</translation>
    </message>
    <message>
        <source>联系作者</source>
        <extracomment>Tooltip of the status bar, which opens the maker&apos;s web page.</extracomment>
        <translation>Contact the author</translation>
    </message>
    <message>
        <source>未知错误</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>选择保存位置</source>
        <extracomment>Screen-reader name of the &quot;...&quot; button that opens the folder chooser.</extracomment>
        <translation>Choose destination folder</translation>
    </message>
    <message>
        <source>保存位置栏</source>
        <translation>Destination folder</translation>
    </message>
    <message>
        <source>文件拖放区</source>
        <translation>File drop area</translation>
    </message>
    <message>
        <source>待复制的文件</source>
        <translation>Files to copy</translation>
    </message>
    <message>
        <source>状态栏</source>
        <translation>Status bar</translation>
    </message>
    <message>
        <source>已复制文件数</source>
        <translation>Files copied</translation>
    </message>
    <message>
        <source>剩余文件数</source>
        <translation>Files remaining</translation>
    </message>
    <message>
        <source>复制状态</source>
        <translation>Copy status</translation>
    </message>
    <message>
        <source>粘贴</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>全部重试</source>
        <translation>Retry All</translation>
    </message>
    <message>
        <source>移除</source>
        <extracomment>Takes the selected entries off the list; no file is deleted.</extracomment>
        <translation>Remove</translation>
    </message>
    <message>
        <source>清除失败项</source>
        <translation>Clear Failed Items</translation>
    </message>
    <message>
        <source>将文件拖入中间框中自动开始复制</source>
        <extracomment>Status bar&apos;s last panel (about 224 pixels) before the first copy.</extracomment>
        <translation>Drop files in the box to copy them</translation>
    </message>
    <message>
        <source>专业定做软件－－%1</source>
        <extracomment>The maker&apos;s advert in the status bar&apos;s last panel (about 224 pixels); %1 is the studio&apos;s name.</extracomment>
        <translation>Custom software – %1</translation>
    </message>
    <message numerus="yes">
        <source>已复制%n个文件</source>
        <extracomment>Status bar panel, 100 pixels wide: files copied so far.</extracomment>
        <translation>
            <numerusform>%n copied</numerusform>
            <numerusform>%n copied</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>还有%n个文件</source>
        <extracomment>Status bar panel, 100 pixels wide: files still in the list.</extracomment>
        <translation>
            <numerusform>%n left</numerusform>
            <numerusform>%n left</numerusform>
        </translation>
    </message>
    <message>
        <source>正在复制%1... %2%</source>
        <extracomment>Status bar: %1 is the name of the file being copied, %2 the percentage done.</extracomment>
        <translation>Copying %1... %2%</translation>
    </message>
    <message>
        <source>正在复制%1...</source>
        <extracomment>Status bar: %1 is the name of the file being copied.</extracomment>
        <translation>Copying %1...</translation>
    </message>
    <message>
        <source>复制失败：%1</source>
        <extracomment>Status bar: %1 is the name of the file whose copy failed; also a failed entry&apos;s tooltip, with %1 saying why.</extracomment>
        <translation>Copy failed: %1</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>源文件不存在</source>
        <translation>Source file not found</translation>
    </message>
    <message>
        <source>不是普通文件</source>
        <extracomment>Why a dropped or pasted path was skipped: a device, FIFO or the like.</extracomment>
        <translation>Not a regular file</translation>
    </message>
    <message>
        <source>没有权限读取源文件</source>
        <translation>No permission to read the source</translation>
    </message>
    <message>
        <source>源文件是循环的符号链接</source>
        <translation>Source is a symbolic link loop</translation>
    </message>
    <message>
        <source>复制期间源文件被修改</source>
        <translation>Source changed while copying</translation>
    </message>
    <message>
        <source>读取源文件出错</source>
        <translation>Error reading the source</translation>
    </message>
    <message>
        <source>源文件正被其他程序使用</source>
        <translation>Source in use by another program</translation>
    </message>
    <message>
        <source>源文件与目标文件相同</source>
        <translation>Source and target are the same file</translation>
    </message>
    <message>
        <source>保存位置不存在</source>
        <translation>Destination folder not found</translation>
    </message>
    <message>
        <source>保存位置不是文件夹</source>
        <translation>Destination is not a folder</translation>
    </message>
    <message>
        <source>保存位置不可用</source>
        <translation>Destination unavailable</translation>
    </message>
    <message>
        <source>保存位置无响应</source>
        <translation>Destination not responding</translation>
    </message>
    <message>
        <source>保存位置只读</source>
        <translation>Destination is read-only</translation>
    </message>
    <message>
        <source>没有权限写入保存位置</source>
        <translation>Destination: permission denied</translation>
    </message>
    <message>
        <source>保存位置不能新建文件</source>
        <translation>Can’t create files in the destination</translation>
    </message>
    <message>
        <source>磁盘空间不足</source>
        <translation>Not enough disk space</translation>
    </message>
    <message>
        <source>文件太大，保存位置放不下</source>
        <translation>File too large for the destination</translation>
    </message>
    <message>
        <source>目标位置不接受这个文件名</source>
        <translation>Destination won’t take this name</translation>
    </message>
    <message>
        <source>文件名太长</source>
        <translation>File name too long</translation>
    </message>
    <message>
        <source>路径太长</source>
        <translation>Path too long</translation>
    </message>
    <message>
        <source>目标位置是一个文件夹</source>
        <translation>A folder of this name is in the way</translation>
    </message>
    <message>
        <source>目标位置已有同名的特殊文件</source>
        <translation>A special file is in the way</translation>
    </message>
    <message>
        <source>目标文件正被其他程序使用</source>
        <translation>Target in use by another program</translation>
    </message>
    <message>
        <source>与保存位置的连接已断开</source>
        <translation>Connection to the destination lost</translation>
    </message>
    <message>
        <source>写入出错</source>
        <translation>Write error</translation>
    </message>
    <message>
        <source>复制出错</source>
        <translation>Copy error</translation>
    </message>
    <message>
        <source>源文件在拖入后被换成了别的文件，请重新拖入</source>
        <translation>Source replaced; drop it again</translation>
    </message>
    <message>
        <source>保存位置已不是选定的文件夹，请重新确认</source>
        <translation>Folder replaced: press Enter</translation>
    </message>
    <message>
        <source>这个文件名是Windows的保留名</source>
        <translation>Name reserved by Windows</translation>
    </message>
    <message>
        <source>只能复制：请松开Shift键再放下</source>
        <extracomment>Status bar, while a drag whose source offers Move only (Shift held in a file manager) hovers over the window: Tolvane only copies; let go of Shift, then drop.</extracomment>
        <translation>Copy only: let go of Shift, then drop</translation>
    </message>
    <message>
        <source>只复制文件，不复制文件夹</source>
        <extracomment>Status bar, while a drag of folders hovers over the list, and after &quot;已跳过“%1”：&quot; for a skipped folder: only files are copied, not folders.</extracomment>
        <translation>Folders can’t be copied, only files</translation>
    </message>
    <message>
        <source>文件不存在</source>
        <extracomment>Why a dropped or pasted path was skipped: the file does not exist.</extracomment>
        <translation>File not found</translation>
    </message>
    <message>
        <source>不是可复制的文件</source>
        <extracomment>Why several dropped or pasted paths were skipped, for different reasons.</extracomment>
        <translation>Not files that can be copied</translation>
    </message>
    <message>
        <source>已跳过“%1”：%2</source>
        <extracomment>Status bar for a few seconds: %1 is the name of a dropped or pasted path that was not queued, %2 why.</extracomment>
        <translation>Skipped “%1”: %2</translation>
    </message>
    <message numerus="yes">
        <source>已跳过“%1”等%n项：%2</source>
        <extracomment>Status bar for a few seconds: %1 is the name of the first of %n dropped or pasted paths that were not queued, %2 why.</extracomment>
        <translation>
            <numerusform>Skipped %n item (“%1”): %2</numerusform>
            <numerusform>Skipped %n items (“%1”, …): %2</numerusform>
        </translation>
    </message>
    <message>
        <source>剪贴板上是文字，不是文件</source>
        <extracomment>Status bar after Ctrl+V on the list with only text on the clipboard.</extracomment>
        <translation>The clipboard holds text, not files</translation>
    </message>
    <message>
        <source>剪贴板上没有文件</source>
        <extracomment>Status bar after Ctrl+V on the list with nothing usable on the clipboard.</extracomment>
        <translation>No files on the clipboard</translation>
    </message>
    <message>
        <source>源文件无响应：%1</source>
        <extracomment>Status bar: %1 is the name of a file whose copy was set aside because its source (a share, a disk) stopped answering; it goes on when it answers.</extracomment>
        <translation>Source not responding: %1</translation>
    </message>
    <message>
        <source>源文件无响应</source>
        <translation>Source not responding</translation>
    </message>
    <message>
        <source>源文件无响应，仍在等待检查结果</source>
        <extracomment>Tooltip of a dropped file whose check does not answer (its share hangs).</extracomment>
        <translation>Source not responding; still checking it</translation>
    </message>
    <message>
        <source>正在检查这个文件</source>
        <extracomment>Tooltip of a dropped file not checked yet.</extracomment>
        <translation>Checking this file</translation>
    </message>
    <message numerus="yes">
        <source>%n个文件复制失败</source>
        <extracomment>The status bar&apos;s last panel (about 224 pixels), in place of the advert while entries whose copy failed are still in the list.</extracomment>
        <translation>
            <numerusform>%n file failed to copy</numerusform>
            <numerusform>%n files failed to copy</numerusform>
        </translation>
    </message>
    <message>
        <source>复制失败：%1（%2）</source>
        <extracomment>Spoken by screen readers when a copy fails: %1 is the file&apos;s name, %2 why.</extracomment>
        <translation>Copy failed: %1 (%2)</translation>
    </message>
    <message>
        <source>保存位置未确认：请按回车键</source>
        <extracomment>Status bar&apos;s last panel (about 224 pixels) while the destination field holds a typed path not confirmed yet: files wait until Enter is pressed.</extracomment>
        <translation>Press Enter to use the typed folder</translation>
    </message>
    <message>
        <source>拖入的不是本机上的文件</source>
        <extracomment>Status bar for a few seconds after a drop that brings no file of this computer (web addresses, files on another host).</extracomment>
        <translation>Not a file on this computer</translation>
    </message>
    <message>
        <source>保存位置“%1”不存在。要新建这个文件夹吗？</source>
        <extracomment>Question after a typed destination turns out not to exist; %1 is its whole path. Yes makes the folder (and the folders above it that are missing).</extracomment>
        <translation>The folder “%1” does not exist. Create it?</translation>
    </message>
    <message>
        <source>无法新建“%1”：%2</source>
        <extracomment>Status bar for a few seconds: the folder %1 the user agreed to make could not be made, %2 why.</extracomment>
        <translation>Could not create “%1”: %2</translation>
    </message>
    <message>
        <source>“%1”不是文件夹，保存位置未变</source>
        <extracomment>Status bar for a few seconds: %1, dropped on the destination row, is a file, not a folder; the destination stays as it was.</extracomment>
        <translation>“%1” is not a folder; destination unchanged</translation>
    </message>
    <message>
        <source>“%1”不存在，保存位置未变</source>
        <extracomment>Status bar for a few seconds: %1, dropped on the destination row, is no longer there; the destination stays as it was.</extracomment>
        <translation>“%1” was not found; destination unchanged</translation>
    </message>
    <message>
        <source>未采用“%1”（%2），保存位置未变</source>
        <extracomment>Status bar for a few seconds: %1 is the name of what was dropped on the destination row and not taken as the destination, %2 why; the destination stays as it was.</extracomment>
        <translation>Cannot use “%1” (%2); destination unchanged</translation>
    </message>
    <message>
        <source>源文件无响应，恢复后自动继续复制</source>
        <extracomment>Tooltip of a file whose copy was set aside because its source (a share, a disk) stopped answering; the copy goes on by itself when it answers.</extracomment>
        <translation>The source is not responding; copying resumes when it does</translation>
    </message>
</context>
</TS>
