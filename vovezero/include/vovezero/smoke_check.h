#pragma once

// The self-check run of "--smoke-test", started on the first turn of the event
// loop. It writes its "[smoke]" steps to standard error and ends the event loop
// with a code that names the first failed step: 0 when the main window shows
// within 250 ms, 2 when the project cannot be opened, 3 when no visible main
// window appears.

#include <QString>

class QObject;

namespace vovezero::smoke {

void start(const QString& projectPath, QObject* mainWindow);

// Written by main after the event loop returned.
void reportEventLoopExit(int code);

} // namespace vovezero::smoke
