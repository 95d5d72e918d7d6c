#pragma once

#include <QAbstractListModel>
#include <QJSValue>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The route tree's shown rows as a list model: the element objects that
// RouteTreeModel writes (plain script objects with the fourteen row fields),
// held as they are and read role by role when a delegate asks, so that
// showing thousands of rows costs one reference each instead of a copy of
// every field. The members are those of ListModel that the route model uses
// (count, get, append, insert, remove, set, setProperty, clear), with its
// signals: a block inserted or removed is one signal, set() and
// setProperty() signal the changed row. GUI thread only.
namespace vovezero {

class RouteRowList : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit RouteRowList(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const;

    // The element at index (itself, not a copy); undefined outside the list.
    Q_INVOKABLE QJSValue get(int index) const;
    // One element or an array of elements, at the end or before index
    // (0..count); other values and indexes are ignored.
    Q_INVOKABLE void append(const QJSValue& elements);
    Q_INVOKABLE void insert(int index, const QJSValue& elements);
    // count rows from index; a range outside the list is ignored.
    Q_INVOKABLE void remove(int index, int count = 1);
    // Replaces the element at index.
    Q_INVOKABLE void set(int index, const QJSValue& element);
    // Writes one field of the element at index.
    Q_INVOKABLE void setProperty(int index, const QString& role, const QJSValue& value);
    Q_INVOKABLE void clear();

signals:
    void countChanged();

private:
    QList<QJSValue> elements_;
};

} // namespace vovezero
