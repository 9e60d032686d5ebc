#pragma once

#include "core/CopyQueue.h"
#include "core/CopyReason.h"
#include "core/PumpStatus.h"

#include <QString>

// Every text the window shows, in one place. The Chinese texts are the
// source texts; translations come from translations/*.ts.
namespace Texts {

// The window shows the Chinese source texts (no translation is in use).
bool shownInChinese();

QString windowTitle();
QString destinationLabel();
QString destinationPrompt();
QString folderButton();
QString contactHint();
// The error box for a failure that carries no message of its own.
QString unknownError();

// Names read out by screen readers.
QString folderButtonName();
QString destinationRowName();
QString queuePanelName();
QString queueListName();
QString statusBarName();
QString copiedPanelName();
QString remainingPanelName();
QString activityPanelName();

QString paste();
QString retry();
QString retryAll();
QString remove();
QString clearFailed();

QString hint();
QString advert();
QString copiedCount(int count);
QString remainingCount(int count);
// Panel 2 while idle with failed entries in the list, in place of the advert.
QString failedCount(int count);
// Panel 2 of the status bar.
QString activity(const PumpStatus &status);
// What screen readers hear when a copy fails: the name and why.
QString failureAnnouncement(const PumpStatus &status);
// Panel 2 while the destination field holds an edit not confirmed yet.
QString destinationEditPending();
// Why a copy failed, in a few words.
QString reason(CopyReason reason);
// The tooltip of an entry still being checked (late: SourceNotResponding).
QString checkingEntry(CopyReason reason);
// Tooltip of an entry whose copy waits for its source to answer again.
QString waitingForSource();
// The tooltip of a failed entry; for a reason without words of its own, what
// the system said about `errorCode`.
QString failedEntry(CopyReason reason, int errorCode = 0);

// Brief messages in panel 2 about something the user did that was not taken.
// A drag whose source offers Move only (Shift held), while it hovers.
QString onlyCopies();
// A drag of folders onto the list, while it hovers.
QString onlyFiles();
// A drop that brings nothing on this computer (web addresses, another host).
QString notLocal();
// Dropped or pasted paths that are not files: `count` of them, the first
// named `firstName`.
QString skipped(qsizetype count, const QString &firstName, CopyQueue::Skip why);
// Ctrl+V on the list with no file on the clipboard, with text or without.
QString clipboardHasText();
QString clipboardHasNoFiles();
// Asks whether to make the typed destination `folder`, which does not exist.
QString makeFolderQuestion(const QString &folder);
// The folder the user agreed to make could not be made.
QString folderNotMade(const QString &name, CopyReason reason, int errorCode);
// A folder dropped on the destination row that cannot be the destination.
QString notTakenAsDestination(const QString &name, CopyReason reason);

} // namespace Texts
