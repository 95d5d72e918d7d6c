// The crash test's child: opens a project from its files and runs one batch
// over one point, until the batch ends or the parent kills the process.
// Arguments: project folder, project name, hardware folder, point UUID,
// script name. Prints "started" once the batch runs.

#include "vovezero/diagnostics/diagnostic_runner.h"

#include <kvr_script/engine.h>
#include <kvrd/data/project.h>

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6)
        return 2;
    kvr::scr::engine::hw_path = args.at(3);
    kvrd::data::project project(args.at(1), args.at(2));
    if (!project.loadProject())
        return 3;
    DiagnosticRunner runner;
    runner.setProject(&project);
    QObject::connect(&runner, &DiagnosticRunner::batchFinished, &app, [&app] { app.exit(0); });
    const QString point = args.at(4);
    runner.startBatch(QStringLiteral("T1"), QVariantMap{{point, args.at(5)}}, QVariantList{point}, false);
    if (!runner.running())
        return 4;
    std::puts("started");
    std::fflush(stdout);
    const int code = app.exec();
    runner.setProject(nullptr);
    return code;
}
