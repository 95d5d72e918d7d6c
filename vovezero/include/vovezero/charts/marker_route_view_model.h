#pragma once

// MarkerRouteViewModel: the rows one tab of the bulk marker window shows,
// read row by row by the tab's tree. Each element is a route row (held as
// the script value the route model gave) with `expanded` taken from the
// tab's expansion. MarkerRouteSelection fills it; QML reads it through the
// roles below, `count` and get().
//
// Roles: key, parentKey, name, depth, hasChildren, expanded, sourceNode.
// get(i) answers a new script object with every field of the row that is
// neither null nor undefined, and `expanded`.
//
// Threads. GUI thread only.

#include <QAbstractListModel>
#include <QJSValue>
#include <QList>
#include <QStringList>

class MarkerRouteViewModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    struct Element
    {
        int row = -1; // index into the route rows
        bool expanded = false;
    };

    explicit MarkerRouteViewModel(QObject* parent = nullptr);

    int count() const { return int(m_elements.size()); }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE QJSValue get(int index) const;

    // Replaces every element; `rows` is the script array they index, with
    // its rows' keys and flags (MarkerRouteSelection).
    void reset(const QJSValue& rows, const QStringList& keys, const QList<int>& flags,
               QList<Element> elements);
    // The route row index shown at a position; -1 outside.
    int rowAt(int index) const;
    // The key and the flags of the row shown at a valid position.
    QString keyAt(int index) const { return m_keys.value(rowAt(index)); }
    int flagsAt(int index) const { return m_flags.value(rowAt(index)); }

signals:
    void countChanged();

private:
    QJSValue m_rows;
    QStringList m_keys;
    QList<int> m_flags;
    QList<Element> m_elements;
};
