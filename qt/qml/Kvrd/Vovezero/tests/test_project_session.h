#pragma once

#include "vovezero/session/project_session.h"

#include <QString>
#include <QTemporaryDir>

// The program's own session for UI tests that need its real services (file
// writes, the input filter, background tasks, maintenance) in place of the
// fake. Registered as RealProjectSession of "Kvrd.Vovezero.Testing" 1.0. A
// test file that declares one with the id "projectSession" shadows the
// root-context fake for the components it creates.
class TestProjectSession : public ProjectSession
{
    Q_OBJECT
    Q_PROPERTY(QString fixtureFolder READ fixtureFolder CONSTANT)

public:
    explicit TestProjectSession(QObject* parent = nullptr);

    QString fixtureFolder() const { return m_dir.path(); }

    // Writes a small project ("Station" > "Pump" > "P0" with one device) into
    // the fixture folder and opens it synchronously.
    Q_INVOKABLE bool openFixtureProject();
    // Holds the diagnostic runner in its running state, which locks the
    // project, or lets it go.
    Q_INVOKABLE void setRunnerRunning(bool running);

private:
    QTemporaryDir m_dir;
};
