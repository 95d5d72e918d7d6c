#include "kvrd/data/sync/sync_model_base_item.h"

#include "kvrd/data/sync/r_base.h"

#include <QCoreApplication>
#include <QIcon>

namespace kvrd::data::sync::tree {

sync_model_base_item::sync_model_base_item(r_base* bound, syncNodeType kind) : record(bound), nodeType(kind)
{
    if (!record)
        return;
    changedConnection = QObject::connect(
        record, &r_base::changed, record, [this] { emitDataChanged(); }, Qt::DirectConnection);
    destroyedConnection = QObject::connect(
        record, &QObject::destroyed, record,
        [this] {
            // The record's own destructor has run: forget it before the row
            // goes, which may delete this item.
            record = nullptr;
            if (QStandardItem* owner = QStandardItem::parent())
                owner->removeRow(row());
        },
        Qt::DirectConnection);
}

sync_model_base_item::sync_model_base_item(const QString& text, syncNodeType kind)
    : QStandardItem(text), nodeType(kind)
{
}

sync_model_base_item::~sync_model_base_item()
{
    QObject::disconnect(changedConnection);
    QObject::disconnect(destroyedConnection);
}

QVariant sync_model_base_item::data(int role) const
{
    if (role == Qt::DecorationRole && record) {
        const QString path = stateIconPath(record->state);
        if (!path.isEmpty())
            return QIcon(path);
    }
    return QStandardItem::data(role);
}

QString sync_model_base_item::stateIconPath(int state)
{
    switch (state) {
    case LOCAL:
        return QStringLiteral(":/icons/sync/sync_local");
    case REMOTE:
        return QStringLiteral(":/icons/sync/sync_remote");
    case BOTH:
        return QStringLiteral(":/icons/sync/sync_both");
    case NOT_EQ:
        return QStringLiteral(":/icons/sync/sync_not_eq");
    default:
        return QString();
    }
}

QString sync_model_base_item::sideName(int state, const QString& local, const QString& remote)
{
    if (state == REMOTE)
        return remote;
    if (state == NOT_EQ && local != remote)
        return local + QStringLiteral(" (") + QObject::tr("on server: ") + remote + QLatin1Char(')');
    return local;
}

} // namespace kvrd::data::sync::tree
