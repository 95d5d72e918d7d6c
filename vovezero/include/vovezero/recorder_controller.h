#pragma once

// Stand-in of the live measurement and recording controller: only what the
// project session and the recovery service use of it (the borrowed project,
// the connection and recording state, the live values, the metric table and
// the unsaved-changes call). The controller itself replaces this class and
// keeps the test seam below.

#include <QObject>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

class ProjectSession;

namespace kvrd::data {
class project;
}

class RecorderController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool recording READ recording NOTIFY stateChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY stateChanged)
    Q_PROPERTY(bool connecting READ connecting NOTIFY stateChanged)
    Q_PROPERTY(bool diagnosticRunning READ diagnosticRunning NOTIFY stateChanged)
    Q_PROPERTY(QVariantList liveChannels READ liveChannels NOTIFY liveChanged)
    Q_PROPERTY(QVariantMap mnemonicMetricNames READ mnemonicMetricNames CONSTANT)

public:
    explicit RecorderController(ProjectSession* session);
    ~RecorderController() override;

    // Borrowed; the same pointer again only refreshes.
    void setProject(kvrd::data::project* project);
    kvrd::data::project* project() const { return m_project; }

    bool recording() const { return m_state.recording; }
    bool connected() const { return m_state.connected; }
    bool connecting() const { return m_state.connecting; }
    bool diagnosticRunning() const { return m_state.diagnosticRunning; }
    // An acquisition device is open.
    bool hasDevice() const { return m_state.deviceOpen; }
    bool receiving() const { return m_state.receiving; }
    QVariantList liveChannels() const { return m_liveChannels; }

    // The live metric keys with their display names; fixed at build time.
    static QVariantMap mnemonicMetricNames();

    // Rebuilds the device, channel and route lists from the open project.
    void refresh();
    // Sets the session's unsaved-changes flag and announces the change.
    void markProjectChanged();

    // Test seam: the state the session and the recovery service read, and a
    // hook called with every setProject() argument before it is taken.
    struct State
    {
        bool recording = false;
        bool connected = false;
        bool connecting = false;
        bool diagnosticRunning = false;
        bool deviceOpen = false;
        bool receiving = false;
    };
    void setTestState(const State& state);
    void setTestLive(const QVariantList& channels, bool receiving);
    std::function<void(kvrd::data::project*)> setProjectHook;
    int refreshCount() const { return m_refreshCount; }

signals:
    void liveChanged();
    void stateChanged();
    void routeChanged();

private:
    void shutDown();

    ProjectSession* m_session;
    kvrd::data::project* m_project = nullptr;
    State m_state;
    QVariantList m_liveChannels;
    int m_refreshCount = 0;
};
