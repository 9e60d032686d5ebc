#pragma once

#include <QLoggingCategory>

// What happened, for a user in a terminal and for tests; the window shows
// texts, these show causes. Warnings reach stderr by default; info needs
// QT_LOGGING_RULES="tolvane.*.info=true".
Q_DECLARE_LOGGING_CATEGORY(lcCopy)    // tolvane.copy: one line per finished copy
Q_DECLARE_LOGGING_CATEGORY(lcQueue)   // tolvane.queue: what a drop added or skipped
Q_DECLARE_LOGGING_CATEGORY(lcPump)    // tolvane.pump: destination checks, stalls
Q_DECLARE_LOGGING_CATEGORY(lcApp)     // tolvane.app: start, platform, shutdown
Q_DECLARE_LOGGING_CATEGORY(lcWorkers) // tolvane.workers: threads stuck in file-system calls
Q_DECLARE_LOGGING_CATEGORY(lcSkin)    // tolvane.skin: skins that do not load
