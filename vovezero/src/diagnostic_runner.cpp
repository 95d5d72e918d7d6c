/*
 * Holds the current project and a running flag, and stops a run when the project changes.
 */
#include "vovezero/diagnostic_runner.h"

DiagnosticRunner::DiagnosticRunner(QObject* parent) : QObject(parent) {}

void DiagnosticRunner::setProject(kvrd::data::project* project)
{
    if (setProjectHook)
        setProjectHook(project);
    // The hook has already been called here, even for the same project; only a real change stops
    // the run.
    if (project == m_project)
        return;
    stop();
    m_project = project;
}

void DiagnosticRunner::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_status = QStringLiteral("Диагностика остановлена");
    emit stateChanged();
}

void DiagnosticRunner::setTestRunning(bool running)
{
    if (running == m_running)
        return;
    m_running = running;
    emit stateChanged();
}
