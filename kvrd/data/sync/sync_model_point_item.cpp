#include "kvrd/data/sync/sync_model_point_item.h"

#include "kvrd/data/sync/r_point.h"
#include "kvrd/data/sync/sync_model_record_options_item.h"
#include "kvrd/data/sync/sync_model_result_options_item.h"

#include <QIcon>
#include <QJsonObject>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kvrd::data::sync::tree {

namespace {

sync_model_base_item* group(const QString& text, syncNodeType kind, const char* icon)
{
    auto* item = new sync_model_base_item(text, kind);
    item->setIcon(QIcon(QLatin1String(icon)));
    return item;
}

QStandardItem* unavailable()
{
    return new QStandardItem(QObject::tr("Unavailable"));
}

// A JSON number as an int, truncated; out-of-range and non-finite values are
// clamped (0 for NaN) rather than converted with undefined behaviour.
int truncatedInt(const QJsonValue& value)
{
    const double number = value.toDouble(0);
    if (std::isnan(number))
        return 0;
    return int(std::clamp(std::trunc(number), double(std::numeric_limits<int>::min()),
                          double(std::numeric_limits<int>::max())));
}

// The second cell beside `item` in its parent's row.
QStandardItem* summaryOf(QStandardItem* item)
{
    QStandardItem* owner = item->parent();
    return owner ? owner->child(item->row(), 1) : nullptr;
}

} // namespace

sync_model_point_item::sync_model_point_item(r_point* bound)
    : sync_model_base_item(bound, NODE_POINT), point(bound)
{
    auto* records = group(QObject::tr("Records"), NODE_RECORDS, ":/icons/sync/records_manager");
    records->appendRow(
        {group(QObject::tr("Synchronized"), NODE_RECORDS_SYNCHRONIZED, ":/icons/sync/records_both"),
         new sync_model_record_options_item(point, NODE_RECORDS_SYNCHRONIZED)});
    records->appendRow(
        {group(QObject::tr("New on server"), NODE_RECORDS_NEW_REMOTE, ":/icons/sync/records_remote"),
         new sync_model_record_options_item(point, NODE_RECORDS_NEW_REMOTE)});
    records->appendRow({group(QObject::tr("New local"), NODE_RECORDS_NEW_LOCAL, ":/icons/sync/records_local"),
                        new sync_model_record_options_item(point, NODE_RECORDS_NEW_LOCAL)});
    appendRow({records, new sync_model_record_options_item(point, NODE_RECORDS)});

    const char* resultsIcon = ":/icons/sync/results_manager";
    struct results
    {
        const char* text;
        syncNodeType kind, synchronized, remote, local;
    };
    for (const results& r :
         {results{"Diagnostic results", NODE_DIAGNOSTIC_RESULTS, NODE_DIAGNOSTIC_SYNCHRONIZED,
                  NODE_DIAGNOSTIC_NEW_REMOTE, NODE_DIAGNOSTIC_NEW_LOCAL},
          results{"Vovezero results", NODE_VOVEZERO_RESULTS, NODE_VOVEZERO_SYNCHRONIZED,
                  NODE_VOVEZERO_NEW_REMOTE, NODE_VOVEZERO_NEW_LOCAL}}) {
        auto* node = group(QObject::tr(r.text), r.kind, resultsIcon);
        node->appendRow({group(QObject::tr("Synchronized"), r.synchronized, resultsIcon),
                         new sync_model_result_options_item(point, r.synchronized)});
        node->appendRow({group(QObject::tr("New on server"), r.remote, resultsIcon),
                         new sync_model_result_options_item(point, r.remote)});
        node->appendRow({group(QObject::tr("New local"), r.local, resultsIcon),
                         new sync_model_result_options_item(point, r.local)});
        appendRow({node, new sync_model_result_options_item(point, r.kind)});
    }

    debugOutput = group(QObject::tr("Debug output"), NODE_DEBUG_OUTPUT, ":/icons/sync/debug_console");
    connectedDaemons =
        group(QObject::tr("Connected daemons"), NODE_DEBUG_CONNECTED, ":/icons/sync/debug_online");
    disconnectedDaemons =
        group(QObject::tr("Disconnected daemons"), NODE_DEBUG_DISCONNECTED, ":/icons/sync/debug_offline");
    debugOutput->appendRow({connectedDaemons, unavailable()});
    debugOutput->appendRow({disconnectedDaemons, unavailable()});
    QStandardItem* summary = unavailable();
    summary->setToolTip(QObject::tr("Connected (including restarting) / Disconnected"));
    appendRow({debugOutput, summary});
}

QVariant sync_model_point_item::data(int role) const
{
    if ((role == Qt::DisplayRole || role == Qt::EditRole) && record) {
        const QLatin1String key("label");
        return sideName(point->state, point->localJson.value(key).toString(),
                        point->remoteJson.value(key).toString());
    }
    return sync_model_base_item::data(role);
}

void sync_model_point_item::setDebugSessions(const QString& context, const QJsonArray& sessions,
                                             bool available)
{
    connectedDaemons->removeRows(0, connectedDaemons->rowCount());
    disconnectedDaemons->removeRows(0, disconnectedDaemons->rowCount());
    QStandardItem* outputCell = child(debugOutput->row(), 1);
    QStandardItem* connectedCell = summaryOf(connectedDaemons);
    QStandardItem* disconnectedCell = summaryOf(disconnectedDaemons);
    if (!available) {
        const QString text = QObject::tr("Unavailable");
        connectedCell->setData(text, Qt::DisplayRole);
        disconnectedCell->setData(text, Qt::DisplayRole);
        outputCell->setData(text, Qt::DisplayRole);
        return;
    }

    // Kept from before: a point record whose UUID is gone matches nothing.
    const QUuid own = record ? QUuid::fromString(point->uuid) : QUuid();
    const QString pointName = data(Qt::DisplayRole).toString();
    QList<QStandardItem*> connected;
    QList<QStandardItem*> disconnected;
    for (const QJsonValue& element : sessions) {
        const QJsonObject session = element.toObject();
        if (own.isNull() || QUuid::fromString(session.value(QLatin1String("pointUuid")).toString()) != own)
            continue;
        const QString state = session.value(QLatin1String("state")).toString();
        QString text = session.value(QLatin1String("remoteAddress")).toString();
        if (session.value(QLatin1String("addressCount")).toInt(0) > 1)
            text += QStringLiteral(" [%1]").arg(truncatedInt(session.value(QLatin1String("addressIndex"))));
        if (state == QLatin1String("restarting"))
            text += QLatin1Char(' ') + QObject::tr("(restarting)");
        auto* row = group(text, NODE_DEBUG_SESSION,
                          state == QLatin1String("offline")      ? ":/icons/sync/debug_offline"
                          : state == QLatin1String("restarting") ? ":/icons/sync/debug_console"
                                                                 : ":/icons/sync/debug_online");
        row->setData(QVariant::fromValue(session), SessionRole);
        row->setData(context, ContextRole);
        row->setData(pointName, PointNameRole);
        (state == QLatin1String("offline") ? disconnected : connected).append(row);
    }
    for (QStandardItem* row : std::as_const(connected))
        connectedDaemons->appendRow(row);
    for (QStandardItem* row : std::as_const(disconnected))
        disconnectedDaemons->appendRow(row);
    connectedCell->setData(connectedDaemons->rowCount(), Qt::DisplayRole);
    disconnectedCell->setData(disconnectedDaemons->rowCount(), Qt::DisplayRole);
    outputCell->setData(
        QStringLiteral("%1 / %2").arg(connectedDaemons->rowCount()).arg(disconnectedDaemons->rowCount()),
        Qt::DisplayRole);
}

} // namespace kvrd::data::sync::tree
