// The session UI services of ProjectSession: the project interaction lock's
// event filter, stopping and quitting, clipboard, the project folder, JSON
// documents, the window-geometry forwarders, the title, the object tree and
// its selection, and the route-node drag.

#include "vovezero/session/project_session.h"

#include "vovezero/bridge/kvrd_bridge.h"
#include "vovezero/diagnostics/diagnostic_runner.h"
#include "vovezero/startup/project_interaction_lock_filter.h"
#include "vovezero/startup/route_node_drag.h"
#include "vovezero/startup/window_geometry_service.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/signalModels/devices_model.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDrag>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QUuid>

bool ProjectSession::eventFilter(QObject* watched, QEvent* event)
{
    // Every event of the process passes here: the lock is tested first.
    if (!projectInteractionLocked()) {
        // Qt's quit asks every window that was ever shown to close, and a
        // single refusal cancels it: the tool windows refuse (they only hide),
        // so the quit of quitApplication ends the event loop itself.
        if (m_quitting && event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
            QCoreApplication::exit(0);
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
    return vovezero::ProjectInteractionLockFilter::filterLocked(watched, event);
}

void ProjectSession::cancelProjectExecution()
{
    if (classifierBuildRunning())
        cancelClassifierModelBuild();
    if (classifierTestInteractiveRunning())
        cancelClassifierTest(m_classifier.testRequestId);
    if (m_runner && m_runner->running())
        m_runner->stop();
}

void ProjectSession::quitApplication()
{
    if (projectInteractionLocked() || classifierTestRunning())
        return;
    // Qt sends the quit event at once, and only while the application's own
    // event loop runs.
    m_quitting = true;
    QCoreApplication::quit();
    m_quitting = false;
}

bool ProjectSession::copyNotificationText(const QString& text)
{
    QClipboard* clipboard =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard)
        return false;
    clipboard->setText(text, QClipboard::Clipboard);
    return true;
}

QString ProjectSession::clipboardText() const
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QString();
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text(QClipboard::Clipboard) : QString();
}

bool ProjectSession::showProjectDirectory()
{
    if (m_filePath.isEmpty())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(m_filePath).absolutePath()));
}

QVariantMap ProjectSession::saveJsonDocument(const QUrl& file, const QVariant& value)
{
    const auto failure = [](const QString& text) {
        return QVariantMap{{QStringLiteral("success"), false}, {QStringLiteral("error"), text}};
    };
    if (!file.isLocalFile())
        return failure(QStringLiteral("Выберите локальный файл JSON."));
    QString path = file.toLocalFile();
    if (!path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive))
        path += QLatin1String(".json");

    // QML hands JS objects and arrays over as script values.
    const QVariant plain =
        value.metaType() == QMetaType::fromType<QJSValue>() ? value.value<QJSValue>().toVariant() : value;
    const QJsonValue json = QJsonValue::fromVariant(plain);
    QByteArray bytes;
    if (json.isObject()) {
        bytes = QJsonDocument(json.toObject()).toJson(QJsonDocument::Indented);
    } else if (json.isArray()) {
        bytes = QJsonDocument(json.toArray()).toJson(QJsonDocument::Indented);
    } else {
        // A scalar alone: its JSON literal, taken out of a one-element array.
        const QByteArray wrapped = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Indented);
        const qsizetype first = wrapped.indexOf('[');
        const qsizetype last = wrapped.lastIndexOf(']');
        bytes = wrapped.mid(first + 1, last - first - 1).trimmed() + '\n';
    }

    // Unbuffered, so that a short write shows in the count: Qt 6.4's buffered
    // save file commits a cut file when its last flush fails.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return failure(QStringLiteral("Не удалось открыть файл для записи: %1").arg(path));
    if (out.write(bytes) != bytes.size() || !out.commit())
        return failure(QStringLiteral("Не удалось сохранить JSON: %1").arg(path));
    return {{QStringLiteral("success"), true}, {QStringLiteral("path"), path}};
}

QVariantMap ProjectSession::availableWindowGeometry(QObject* object, bool preferOwner,
                                                    const QString& screenName)
{
    return vovezero::WindowGeometryService::available(object, preferOwner, screenName);
}

void ProjectSession::ensurePanelWindowVisible(QObject* object)
{
    vovezero::WindowGeometryService::ensureVisible(object);
}

QString ProjectSession::title() const
{
    return m_project ? recentTitle() : QString();
}

namespace {

using kvrd::data::mainModel::main_model_item;

QString nodeTypeText(const main_model_item* node)
{
    switch (node->nodeType) {
    case kvrd::customTypes::group:
        return QStringLiteral("Группа");
    case kvrd::customTypes::object:
        return QStringLiteral("Объект");
    case kvrd::customTypes::point:
        return QStringLiteral("Точка");
    }
    return QStringLiteral("Узел");
}

void appendHierarchy(main_model_item* node, int depth, QVariantList& out)
{
    const bool point = node->nodeType == kvrd::customTypes::point;
    out.append(QVariantMap{{QStringLiteral("name"), node->text()},
                           {QStringLiteral("uuid"), node->uuid.toString(QUuid::WithoutBraces)},
                           {QStringLiteral("depth"), depth},
                           {QStringLiteral("nodeType"), nodeTypeText(node)},
                           {QStringLiteral("scriptName"), point ? node->scriptName : QString()}});
    for (int row = 0; row < node->rowCount(); ++row) {
        if (main_model_item* child = node->childNode(row))
            appendHierarchy(child, depth + 1, out);
    }
}

main_model_item* findNode(main_model_item* node, const QUuid& uuid)
{
    if (node->uuid == uuid)
        return node;
    for (int row = 0; row < node->rowCount(); ++row) {
        if (main_model_item* child = node->childNode(row)) {
            if (main_model_item* found = findNode(child, uuid))
                return found;
        }
    }
    return nullptr;
}

main_model_item* topNode(const kvrd::data::mainModel::main_model* model, int row)
{
    return dynamic_cast<main_model_item*>(model->item(row, 0));
}

} // namespace

QVariantList ProjectSession::hierarchy() const
{
    QVariantList out;
    if (!m_project || !m_project->mainModel)
        return out;
    for (int row = 0; row < m_project->mainModel->rowCount(); ++row) {
        if (main_model_item* node = topNode(m_project->mainModel, row))
            appendHierarchy(node, 0, out);
    }
    return out;
}

int ProjectSession::rootCount() const
{
    return m_project && m_project->mainModel ? m_project->mainModel->rowCount() : 0;
}

int ProjectSession::pointCount() const
{
    return m_project && m_project->pointsModel ? m_project->pointsModel->rowCount() : 0;
}

int ProjectSession::deviceCount() const
{
    return m_project && m_project->devicesModel ? m_project->devicesModel->rowCount() : 0;
}

QString ProjectSession::selectedNodeUuid() const
{
    const main_model_item* node = m_bridge ? m_bridge->node() : nullptr;
    return node ? node->uuid.toString(QUuid::WithoutBraces) : QString();
}

QString ProjectSession::selectedNodeName() const
{
    const main_model_item* node = m_bridge ? m_bridge->node() : nullptr;
    return node ? node->text() : QString();
}

bool ProjectSession::selectNode(const QString& uuid)
{
    if (projectInteractionLocked() || classifierTestRunning() || !m_project || !m_project->mainModel)
        return false;
    const QUuid wanted = QUuid::fromString(uuid);
    if (wanted.isNull())
        return false;
    for (int row = 0; row < m_project->mainModel->rowCount(); ++row) {
        main_model_item* top = topNode(m_project->mainModel, row);
        if (main_model_item* found = top ? findNode(top, wanted) : nullptr)
            return m_bridge->activateNode(found);
    }
    return false;
}

bool ProjectSession::startRoutePointDrag(QObject* sourceItem, const QString& nodeKey)
{
    auto* item = qobject_cast<QQuickItem*>(sourceItem);
    QQuickWindow* window = item ? item->window() : nullptr;
    if (!window || !m_project || nodeKey.isEmpty())
        return false;
    QPointer<QDrag> drag = new QDrag(window);
    drag->setMimeData(vovezero::RouteNodeDrag::mimeData(m_filePath, nodeKey));
    const QPixmap cursor = vovezero::RouteNodeDrag::cursor();
    drag->setDragCursor(cursor, Qt::CopyAction);
    drag->setDragCursor(cursor, Qt::IgnoreAction);
    // The drag runs a nested event loop until the drop ends.
    const Qt::DropAction action = drag->exec(Qt::CopyAction, Qt::CopyAction);
    if (drag)
        drag->deleteLater();
    return action == Qt::CopyAction;
}
