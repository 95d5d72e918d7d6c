/*
 * Decides whether the open project may be edited, brackets its changes, and turns its contents
 * into variant maps for the caller. An edit first asks editable(), where an empty text means yes,
 * then makes its changes between beginChange() and endChange(). Between these two the bridge holds
 * no project. The project is fetched from the session on each use rather than kept here, and the
 * state shared between calls is the exchange flags and the records kept for snapshot().
 */
#include "vovezero/editor/project_editor.h"

#include "editor/project_editor_nodes.h"
#include "editor/project_editor_recorder.h"
#include "editor/project_editor_views.h"
#include "editor/snapshot_records.h"

#include "vovezero/bridge/kvrd_bridge.h"
#include "vovezero/catalog/object_catalog_model.h"
#include "vovezero/common/background_tasks.h"
#include "vovezero/diagnostics/diagnostic_runner.h"
#include "vovezero/recorder/recorder_controller.h"
#include "vovezero/session/project_host.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>

#include <algorithm>

using namespace vovezero::editor;

namespace {

// These texts are the refusals of editable(). The apply methods pass them on unchanged as the
// error of their response, so they are worded for the user.
const QString exchangeRunningText =
    QStringLiteral("Дождитесь завершения получения данных или отмените операцию.");
const QString noProjectText = QStringLiteral("Нет открытого проекта.");
const QString openingText = QStringLiteral("Дождитесь завершения открытия проекта.");
const QString diagnosticText = QStringLiteral("Сначала завершите или остановите диагностику.");
const QString recorderText = QStringLiteral("Перед редактированием проекта отключите устройство рекордера.");

// Whether the recorder holds a device, connects, records or runs a live diagnostic.
bool recorderBusy(const RecorderController* recorder)
{
    // Without a recorder the answer is false, so an editor built with a null recorder is not
    // locked by this check.
    return recorder && (recorder->hasDevice() || recorder->connecting() || recorder->recording() ||
                        recorder->diagnosticRunning());
}

} // namespace

ProjectEditor::ProjectEditor(ProjectHost* session, KvrdBridge* bridge, DiagnosticRunner* runner,
                             RecorderController* recorder, BackgroundTasks* tasks,
                             ProjectMaintenance* maintenance, QObject* parent)
    : QObject(parent), m_session(session), m_bridge(bridge), m_runner(runner), m_recorder(recorder),
      m_tasks(tasks), m_maintenance(maintenance), m_catalog(new ObjectCatalogModel(this, QString())),
      m_snapshotRecords(std::make_unique<SnapshotRecords>())
{
    // A change in the task pool travels in two steps: tasksChanged raises exchangeProgressChanged,
    // which in turn raises editLockChanged. Code that changes m_exchange therefore needs to emit
    // only exchangeProgressChanged for both to be heard.
    if (tasks)
        connect(tasks, &BackgroundTasks::tasksChanged, this, &ProjectEditor::exchangeProgressChanged);
    connect(this, &ProjectEditor::exchangeProgressChanged, this, &ProjectEditor::editLockChanged);
    // The recorder and the runner are optional. Their state is read by editable(), so their
    // changes have to announce that its answer may differ.
    if (recorder)
        connect(recorder, &RecorderController::stateChanged, this, &ProjectEditor::editLockChanged);
    if (runner)
        connect(runner, &DiagnosticRunner::stateChanged, this, &ProjectEditor::editLockChanged);
}

// Defined here because destroying the unique_ptr needs the complete SnapshotRecords type, which
// this source file includes.
ProjectEditor::~ProjectEditor() = default;

QObject* ProjectEditor::catalogModel() const
{
    return m_catalog;
}

QString ProjectEditor::editable() const
{
    // The first matching reason wins, so a running exchange is reported even when no project is
    // loaded. The order decides which text the user sees, not whether editing is refused.
    if (m_exchange.busy)
        return exchangeRunningText;
    if (!m_session->loaded())
        return noProjectText;
    if (m_session->opening())
        return openingText;
    if (m_runner && m_runner->running())
        return diagnosticText;
    if (recorderBusy(m_recorder))
        return recorderText;
    return QString();
}

void ProjectEditor::beginChange()
{
    // Takes the project away from the bridge while its models are being altered. A path that gets
    // past this call must reach endChange(), or the bridge stays without a project; callers
    // therefore finish their checks first.
    if (KvrdBridge* bridge = m_bridge)
        bridge->setProject(nullptr);
}

// The device exchange: project_editor_exchange.cpp.

void ProjectEditor::endChange()
{
    kvrd::data::project* project = m_session->project();
    // The tree model is refreshed while the bridge is still detached, so the bridge receives the
    // project with its tree already up to date. The recorder refreshes after that, and the session
    // is told of the change last.
    if (project && project->mainModel)
        project->mainModel->refreshModel();
    if (KvrdBridge* bridge = m_bridge)
        bridge->setProject(project);
    if (RecorderController* recorder = m_recorder)
        recorder->refresh();
    m_session->markProjectChanged();
}

QVariantMap ProjectEditor::snapshot() const
{
    const kvrd::data::project* project = m_session->project();
    // The records outlive the call and are handed to the node and point walks below. A const
    // method may alter them because constness does not pass through the unique_ptr.
    SnapshotRecords& kept = *m_snapshotRecords;
    if (!project) {
        // Without a project the kept records are reset too, so nothing of a closed project is
        // carried into the snapshot of the next one.
        kept = SnapshotRecords();
        return {};
    }
    QVariantList nodes;
    if (project->mainModel)
        appendNodes(project->mainModel->invisibleRootItem(), QString(), 0, project->pointsModel, nodes,
                    kept.nodes);
    else
        kept.nodes.clear();

    const QVariantList points = pointMaps(project->pointsModel, kept.points);

    QVariantList devices;
    // Declared outside the branch because deviceModelNames() needs the list as well. With no
    // devices model it stays empty and the supported models are still listed.
    QList<kvrd::data::signalModels::devices_item*> deviceItems;
    if (project->devicesModel) {
        deviceItems = project->devicesModel->items();
        devices.reserve(deviceItems.size());
        for (const auto* device : std::as_const(deviceItems))
            devices.append(deviceMap(device));
    }

    const QVariantMap properties{{QStringLiteral("title"), project->projectTitle},
                                 {QStringLiteral("filePath"), m_session->filePath()},
                                 {QStringLiteral("expandTreeOnStart"), project->expendTreeOnStart},
                                 {QStringLiteral("vacuumOnStart"), project->vacuumOnStart},
                                 {QStringLiteral("useSync"), project->useSync},
                                 {QStringLiteral("syncUrl"), project->syncURL}};
    return QVariantMap{
        {QStringLiteral("nodes"), nodes},
        {QStringLiteral("points"), points},
        {QStringLiteral("devices"), devices},
        {QStringLiteral("deviceModels"), deviceModelNames(supportedDeviceModels(m_recorder), deviceItems)},
        {QStringLiteral("project"), properties},
    };
}

QVariantMap ProjectEditor::nodeAppearances() const
{
    // Walks the tree anew and leaves the kept snapshot records alone, so it can be called between
    // two snapshots without affecting them.
    const kvrd::data::project* project = m_session->project();
    QVariantMap map;
    if (project && project->mainModel)
        appendNodeAppearances(project->mainModel->invisibleRootItem(), project->pointsModel, map);
    return map;
}

// The keys match what apply() reads for the same kind, so a new element can be filled in from this
// map and sent back. "nodeType" is the exception for groups and objects: there apply() goes by its
// kind argument. An unknown kind gives an empty map.
QVariantMap ProjectEditor::defaults(const QString& kind) const
{
    if (kind == QLatin1String("group"))
        return {{QStringLiteral("name"), QStringLiteral("Новая группа")},
                {QStringLiteral("nodeType"), 0},
                {QStringLiteral("groupType"), 0},
                {QStringLiteral("isRouteStarter"), false}};
    if (kind == QLatin1String("object"))
        return {{QStringLiteral("name"), QStringLiteral("Новый объект")},
                {QStringLiteral("nodeType"), 1},
                {QStringLiteral("objectType"), 0},
                {QStringLiteral("isRouteStarter"), false},
                {QStringLiteral("tachoRatio"), 1.0}};
    if (kind == QLatin1String("point"))
        return {{QStringLiteral("label"), QStringLiteral("Новая точка")},
                {QStringLiteral("comment"), QString()},
                {QStringLiteral("defaultRecordTime"), 10},
                {QStringLiteral("isRRDEnabled"), false},
                {QStringLiteral("RRDSize"), 100},
                {QStringLiteral("isDeviceSelected"), false}};
    // "isMobile" is false here, so apply() checks the device name and id of a new device unless
    // the caller turns it on.
    if (kind == QLatin1String("device"))
        return {{QStringLiteral("alias"), QStringLiteral("Новое устройство")},
                {QStringLiteral("deviceName"), QString()},
                {QStringLiteral("deviceId"), QStringLiteral("0")},
                {QStringLiteral("rate"), 128000},
                {QStringLiteral("isMobile"), false},
                {QStringLiteral("signalsModel"), QVariantList()}};
    // A channel has no kind of its own in apply(); it travels inside a device's "signalsModel"
    // list. The color comes out as -16747265, which is 4278220031 - 4294967296.
    if (kind == QLatin1String("channel"))
        return {{QStringLiteral("name"), QStringLiteral("Канал")},
                {QStringLiteral("portNumber"), 0},
                {QStringLiteral("units"), QString()},
                {QStringLiteral("sensitivity"), 1.0},
                {QStringLiteral("gain"), 1.0},
                {QStringLiteral("offset"), 0.0},
                {QStringLiteral("reference"), 1.0},
                {QStringLiteral("inverse"), false},
                {QStringLiteral("iepe"), false},
                {QStringLiteral("coupling"), true},
                // Opaque #0074ff as the signed 32-bit ARGB value the channel records hold.
                {QStringLiteral("color"), qint32(0xff0074ffu)}};
    return {};
}

// createProject, exportBranch, importBranch and the scheme files: project_editor_files.cpp.

// remove, clone, pasteNode, moveNode, attachPoint(s) and assignDevice: project_editor_structure.cpp.

void ProjectEditor::setTestExchangeBusy(bool busy)
{
    // Sets the flag that editable() tests first, without starting a task. The signal then reaches
    // editLockChanged through the connection made in the constructor.
    m_exchange.busy = busy;
    m_exchange.cancelRequested = false;
    emit exchangeProgressChanged();
}
