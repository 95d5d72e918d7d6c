/*
 * Holds the recorder state and live channel list for one project at a time and signals when they
 * change. Switching projects resets both through shutDown, then stores the new pointer and
 * refreshes; passing the current pointer again only refreshes. The session given to the
 * constructor is the QObject parent, so it owns the controller, and it receives the
 * project-changed marks. The test setters put values straight into the same state and emit the
 * matching signal.
 */
#include "vovezero/recorder_controller.h"

#include "vovezero/project_session.h"

RecorderController::RecorderController(ProjectSession* session) : QObject(session), m_session(session) {}

RecorderController::~RecorderController()
{
    // Stops a recording and releases the device; nobody is told any more.
    m_state = State{};
    m_liveChannels.clear();
}

void RecorderController::setProject(kvrd::data::project* project)
{
    // The hook runs before the comparison, so it is called for a repeated pointer too, and
    // m_project still holds the previous project at that moment.
    if (setProjectHook)
        setProjectHook(project);
    if (project == m_project) {
        refresh();
        return;
    }
    shutDown();
    m_project = project;
    refresh();
}

QVariantMap RecorderController::mnemonicMetricNames()
{
    return {
        {QStringLiteral("mean"), QStringLiteral("Среднее")},
        {QStringLiteral("median"), QStringLiteral("Медиана")},
        {QStringLiteral("rms"), QStringLiteral("СКЗ")},
        {QStringLiteral("stddev"), QStringLiteral("СКО")},
        {QStringLiteral("variance"), QStringLiteral("Дисперсия")},
        {QStringLiteral("crest"), QStringLiteral("Пик-фактор")},
        {QStringLiteral("kurtosis"), QStringLiteral("Эксцесс")},
        {QStringLiteral("minimum"), QStringLiteral("Минимум")},
        {QStringLiteral("maximum"), QStringLiteral("Максимум")},
        {QStringLiteral("frequency"), QStringLiteral("Частота")},
        {QStringLiteral("period"), QStringLiteral("Период")},
        {QStringLiteral("offset"), QStringLiteral("Смещение")},
        {QStringLiteral("peak"), QStringLiteral("Пик")},
        {QStringLiteral("range"), QStringLiteral("Размах")},
    };
}

void RecorderController::refresh()
{
    ++m_refreshCount;
    emit routeChanged();
}

void RecorderController::markProjectChanged()
{
    m_session->markProjectChanged();
}

void RecorderController::setTestState(const State& state)
{
    m_state = state;
    emit stateChanged();
}

void RecorderController::setTestLive(const QVariantList& channels, bool receiving)
{
    m_liveChannels = channels;
    m_state.receiving = receiving;
    emit liveChanged();
}

void RecorderController::shutDown()
{
    // What belongs to the old project goes: the recording, the device, the route.
    const bool changed = m_state.recording || m_state.connected || m_state.connecting || m_state.deviceOpen;
    m_state = State{};
    m_liveChannels.clear();
    if (changed)
        emit stateChanged();
}
