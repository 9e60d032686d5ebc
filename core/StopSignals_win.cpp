#include "core/StopSignals.h"

// On Windows the window system ends a session by closing the window.
StopSignals::StopSignals(QObject *parent) : QObject(parent) {}
StopSignals::~StopSignals() = default;
void StopSignals::readPipe() {}
