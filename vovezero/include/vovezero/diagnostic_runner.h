#pragma once

// Stand-in of the diagnostic script runner: only what the project session and
// the recovery service use of it (the borrowed project, the run state and
// stop()). The runner itself replaces this class and keeps the test seam.

#include <QObject>
#include <QString>

#include <functional>

namespace kvrd::data {
class project;
}

class DiagnosticRunner : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running READ running NOTIFY stateChanged)
    Q_PROPERTY(QString status READ status NOTIFY stateChanged)

public:
    explicit DiagnosticRunner(QObject* parent = nullptr);

    // Borrowed; the same pointer does nothing, another one stops a run first.
    void setProject(kvrd::data::project* project);
    kvrd::data::project* project() const { return m_project; }

    bool running() const { return m_running; }
    QString status() const { return m_status; }

    // Stops a running diagnosis.
    void stop();

    // Test seam: the run state, and a hook called with every setProject() argument.
    void setTestRunning(bool running);
    std::function<void(kvrd::data::project*)> setProjectHook;

signals:
    void stateChanged();

private:
    kvrd::data::project* m_project = nullptr;
    bool m_running = false;
    QString m_status;
};
