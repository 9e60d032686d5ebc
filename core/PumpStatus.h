#pragma once

#include "core/CopyReason.h"

#include <QMetaType>
#include <QString>

// What the status bar should say after a pass of the pump, as facts; the
// window puts them into words.
struct PumpStatus
{
    enum class Activity : quint8
    {
        Hint,          // nothing attempted yet: how to start
        Advert,        // idle after at least one copy
        NoDestination, // files wait, no destination chosen
        Copying,       // `name`, with `percent` once it is worth showing
        Failed,        // the copy of `name` failed
        Waiting,       // files wait because of the destination: `reason`
    };

    bool counted = false; // the counts are shown from the first pass on
    int copied = 0;
    int remaining = 0;
    int failed = 0; // entries whose copy failed, still in the list
    Activity activity = Activity::Hint;
    QString name;
    int percent = -1;
    CopyReason reason = CopyReason::None;

    bool operator==(const PumpStatus &) const = default;
};
Q_DECLARE_METATYPE(PumpStatus)
