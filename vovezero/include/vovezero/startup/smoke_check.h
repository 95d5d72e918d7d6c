#pragma once

// The self-check run of "--smoke-test", started on the first turn of the event
// loop. It opens the project named on the command line in the calling thread,
// polls for the explorer workspace ("tremoscope"), drives the Escape road and
// the two tool windows through the main window's functions, writes its
// "[smoke]" steps to standard error and ends the event loop with a code that
// names the first failed step: 0 all passed, 2 the project did not open, 3 no
// workspace within 100 polls (without a project: no visible main window after
// 250 ms), 4 a tool window could not be asked to open.

#include <QString>

class ProjectSession;
class QObject;

namespace vovezero::smoke {

void start(const QString& projectPath, ProjectSession& session, QObject* mainWindow);

// Invokes the function `name` without arguments on `object` by name and reads
// its answer as bool (a QML function typed bool or untyped); false when the
// object has no such function.
bool invokeAnswer(QObject* object, const char* name, bool* answer);

// Written by main after the event loop returned.
void reportEventLoopExit(int code);

} // namespace vovezero::smoke
