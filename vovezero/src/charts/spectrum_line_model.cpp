/*
 * Keeps a list of row maps for a view and brings it in line with a new list by small steps, so
 * that rows which stay are not rebuilt. Rows are identified by their "key" member. sync() drops
 * the keys that are gone, then inserts, moves or updates position by position, announcing each
 * step through the matching QAbstractListModel call. sameRow() decides whether a row that stays
 * needs a dataChanged signal.
 */
#include "vovezero/charts/spectrum_line_model.h"

#include "vovezero/charts/prepared_spectrum_path.h"
#include "vovezero/log/performance_diagnostics.h"

#include <QJSValue>
#include <QSet>

namespace {

const QString keyMember = QStringLiteral("key");
const QString preparedMember = QStringLiteral("prepared");
const QString pathMember = QStringLiteral("path");

// An element that arrives wrapped in a QJSValue is unwrapped first, since the map sits inside the
// script value. An element that is no map gives an empty row.
QVariantMap toRow(const QVariant& element)
{
    if (element.metaType() == QMetaType::fromType<QJSValue>())
        return element.value<QJSValue>().toVariant().toMap();
    return element.toMap();
}

// The prepared path of a row; a missing or foreign value gives an empty path.
PreparedSpectrumPath pathOf(const QVariant& prepared)
{
    const QVariant path = prepared.toMap().value(pathMember);
    if (path.metaType() == QMetaType::fromType<PreparedSpectrumPath>())
        return path.value<PreparedSpectrumPath>();
    return PreparedSpectrumPath();
}

} // namespace

SpectrumLineModel::SpectrumLineModel(QObject* parent) : QAbstractListModel(parent) {}

SpectrumLineModel::~SpectrumLineModel() = default;

int SpectrumLineModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant SpectrumLineModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size() || role != lineDataRole)
        return QVariant();
    return m_rows.at(index.row());
}

QHash<int, QByteArray> SpectrumLineModel::roleNames() const
{
    return {{lineDataRole, QByteArrayLiteral("lineData")}};
}

QString SpectrumLineModel::keyOf(const QVariantMap& row)
{
    return row.value(keyMember).toString();
}

// Paths are compared by buffer address and size, not point by point, which keeps the test cheap
// for long paths. Equal points in a new buffer therefore count as a change.
bool SpectrumLineModel::sameRow(const QVariantMap& a, const QVariantMap& b)
{
    const PreparedSpectrumPath pa = pathOf(a.value(preparedMember));
    const PreparedSpectrumPath pb = pathOf(b.value(preparedMember));
    if (pa.points.constData() != pb.points.constData() || pa.points.size() != pb.points.size())
        return false;
    // Both maps without "prepared": compare member by member in key order.
    auto ia = a.constBegin();
    auto ib = b.constBegin();
    // One step is enough, because a map holds a key once.
    const auto skip = [](auto& it, const auto& end) {
        if (it != end && it.key() == preparedMember)
            ++it;
    };
    for (;;) {
        skip(ia, a.constEnd());
        skip(ib, b.constEnd());
        const bool endA = ia == a.constEnd();
        const bool endB = ib == b.constEnd();
        if (endA || endB)
            return endA && endB;
        if (ia.key() != ib.key() || ia.value() != ib.value())
            return false;
        ++ia;
        ++ib;
    }
}

void SpectrumLineModel::sync(const QVariantList& rows)
{
    PerformanceDiagnostics* const diagnostics = PerformanceDiagnostics::current();
    const double started = diagnostics ? diagnostics->begin() : -1.0;
    const int countBefore = count();

    QList<QVariantMap> incoming;
    QStringList incomingKeys;
    incoming.reserve(rows.size());
    incomingKeys.reserve(rows.size());
    QSet<QString> keys;
    keys.reserve(rows.size());
    // The first row with a key wins and later duplicates are dropped. Rows without a key share the
    // empty one, so one of them at most is kept.
    for (const QVariant& element : rows) {
        QVariantMap row = toRow(element);
        QString key = keyOf(row);
        if (keys.contains(key))
            continue;
        keys.insert(key);
        incoming.append(std::move(row));
        incomingKeys.append(std::move(key));
    }

    int inserted = 0;
    int removed = 0;
    int moved = 0;
    int changed = 0;

    // Current keys, kept in step with m_rows.
    QStringList currentKeys;
    currentKeys.reserve(m_rows.size());
    for (const QVariantMap& row : std::as_const(m_rows))
        currentKeys.append(keyOf(row));

    // Going from the back keeps the indices still to be visited valid after a removal.
    for (int i = count() - 1; i >= 0; --i) {
        if (keys.contains(currentKeys.at(i)))
            continue;
        beginRemoveRows(QModelIndex(), i, i);
        m_rows.removeAt(i);
        currentKeys.removeAt(i);
        endRemoveRows();
        ++removed;
    }

    // Before step i, rows 0 to i - 1 already match incoming, so the search starts at i and a move
    // goes towards the front. Example: A, B, C becoming C, A, D has lost B above; C moves to 0, A
    // stays at 1, D is inserted at 2.
    for (int i = 0; i < incoming.size(); ++i) {
        const QString& key = incomingKeys.at(i);
        int j = i;
        while (j < currentKeys.size() && currentKeys.at(j) != key)
            ++j;
        if (j == currentKeys.size()) {
            beginInsertRows(QModelIndex(), i, i);
            m_rows.insert(i, incoming.at(i));
            currentKeys.insert(i, key);
            endInsertRows();
            ++inserted;
            continue;
        }
        if (j > i) {
            beginMoveRows(QModelIndex(), j, j, QModelIndex(), i);
            m_rows.move(j, i);
            currentKeys.move(j, i);
            endMoveRows();
            ++moved;
        }
        // A moved row is compared too, since its content may have changed along with its place.
        if (!sameRow(m_rows.at(i), incoming.at(i))) {
            m_rows[i] = incoming.at(i);
            const QModelIndex changedIndex = index(i, 0);
            emit dataChanged(changedIndex, changedIndex, {lineDataRole});
            ++changed;
        }
    }

    // Replacing rows by an equal number of others emits no countChanged.
    if (count() != countBefore)
        emit countChanged();
    if (diagnostics)
        diagnostics->recordModel(m_profileStage, started, inserted, removed, moved, changed, count());
}
