// Route navigation. Until routes land no route can be configured; the route
// stays empty and the helpers below keep their meaning for the other parts.

#include "vovezero/recorder_controller.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>

#include <QStandardItem>

using kvrd::data::mainModel::main_model_item;

QVariantMap RecorderController::currentPoint() const
{
    // An index of -1, which clearRoute() sets, or one past the end gives an empty map instead of
    // an out-of-range read.
    if (m_currentIndex < 0 || m_currentIndex >= m_routePoints.size())
        return {};
    return m_routePoints.at(m_currentIndex).toMap();
}

QVariantList RecorderController::routeChoices(const QString& mode, const QString& deviceUuid) const
{
    Q_UNUSED(mode);
    Q_UNUSED(deviceUuid);
    return {};
}

bool RecorderController::configureRoute(const QString& mode, const QString& deviceUuid,
                                        const QString& choiceKey)
{
    Q_UNUSED(mode);
    Q_UNUSED(deviceUuid);
    Q_UNUSED(choiceKey);
    return false;
}

bool RecorderController::setCurrentIndex(int index)
{
    Q_UNUSED(index);
    return false;
}

bool RecorderController::previousPoint()
{
    return setCurrentIndex(m_currentIndex - 1);
}

bool RecorderController::nextPoint()
{
    return setCurrentIndex(m_currentIndex + 1);
}

void RecorderController::rebuildRoutePoints()
{
    // Keeps one map per route entry, so that an index valid in m_route is valid in m_routePoints
    // too. The maps are empty, which makes currentPoint() answer an empty map for a valid index as
    // well.
    m_routePoints.clear();
    for (qsizetype i = 0; i < m_route.size(); ++i)
        m_routePoints.append(QVariantMap());
    emit routeChanged();
}

void RecorderController::clearRoute()
{
    m_route.clear();
    m_routePoints.clear();
    // The index is reset before updateChannels() and the signal, so that whoever reads
    // currentPoint() from either sees no point.
    m_currentIndex = -1;
    m_selectedDeviceUuid.clear();
    updateChannels();
    emit routeChanged();
}

void RecorderController::rememberRoute() {}

void RecorderController::restoreRoute() {}

main_model_item* RecorderController::nodeByUuid(const QString& text) const
{
    if (!m_project || !m_project->mainModel)
        return nullptr;
    // Text that is no UUID parses to the null one, which findNode() refuses, so the answer is
    // nullptr.
    return findNode(m_project->mainModel->invisibleRootItem(), QUuid::fromString(text));
}

kvrd::data::pointModels::points_item* RecorderController::pointByUuid(const QString& text) const
{
    if (!m_project || !m_project->pointsModel)
        return nullptr;
    return m_project->pointsModel->getPointByUuid(text);
}

main_model_item* RecorderController::findNode(QStandardItem* item, const QUuid& uuid)
{
    // A null uuid is refused up front, since it would otherwise match the first node whose own
    // uuid is null.
    if (!item || uuid.isNull())
        return nullptr;
    for (int row = 0; row < item->rowCount(); ++row) {
        // The search is depth-first over column 0. A child of another item type is skipped
        // together with everything below it.
        auto* child = dynamic_cast<main_model_item*>(item->child(row, 0));
        if (!child)
            continue;
        if (child->uuid == uuid)
            return child;
        if (main_model_item* found = findNode(child, uuid))
            return found;
    }
    return nullptr;
}

QString RecorderController::nodePath(main_model_item* node)
{
    QStringList parts;
    // parent() is null for a top-level item, so the model's invisible root adds no empty first
    // part. A null node gives an empty path.
    for (QStandardItem* item = node; item; item = item->parent())
        parts.prepend(item->data(Qt::DisplayRole).toString());
    return parts.join(QStringLiteral(" / "));
}
