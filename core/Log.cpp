/*
 * Defines the six logging categories the header declares; each shows only warnings and worse until
 * logging rules enable more.
 */
#include "core/Log.h"

Q_LOGGING_CATEGORY(lcCopy, "tolvane.copy", QtWarningMsg)
Q_LOGGING_CATEGORY(lcQueue, "tolvane.queue", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPump, "tolvane.pump", QtWarningMsg)
Q_LOGGING_CATEGORY(lcApp, "tolvane.app", QtWarningMsg)
Q_LOGGING_CATEGORY(lcWorkers, "tolvane.workers", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSkin, "tolvane.skin", QtWarningMsg)
