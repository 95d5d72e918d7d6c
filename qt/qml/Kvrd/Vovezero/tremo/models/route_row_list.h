#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QJSValue>
#include <QList>
#include <QSet>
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
    // The elements of the array `elements` from `from` to `to` (its end when
    // negative), before index.
    Q_INVOKABLE void insertFrom(int index, const QJSValue& elements, int from, int to = -1);

    // Elements taken out of the list, kept by their `key` (the array
    // `elements` from `from` to `to`) until taken back once or forgotten:
    // a C++ map, as a script map of thousands of new keys costs a new
    // member layout per key.
    Q_INVOKABLE void keepRemoved(const QJSValue& elements, int from, int to);
    // The element kept under key, forgotten; undefined when none.
    Q_INVOKABLE QJSValue takeRemoved(const QString& key);
    // takeRemoved of the `key` of each row of the array `rows` from `from`
    // on, as an array in their order (its places before `from` empty).
    Q_INVOKABLE QJSValue takeRemovedOfRows(const QJSValue& rows, int from);
    Q_INVOKABLE void forgetRemoved();

    // State fields of elements were written in place: `changes` holds, in
    // its first `count` places, pairs of an index and a mask of the fields
    // (1 state, 2 stateColor, 4 statePriority, 8 hasExceedance, 16
    // exceedanceKnown); each changed field signals as setProperty does.
    Q_INVOKABLE void statesChanged(const QJSValue& changes, int count);

    // The keys of the list's elements as they stand now, for keyNoted().
    Q_INVOKABLE void noteKeys();
    Q_INVOKABLE bool keyNoted(const QString& key) const;

signals:
    void countChanged();

private:
    QList<QJSValue> elements_;
    QHash<QString, QJSValue> removed_;
    QSet<QString> noted_;
};

} // namespace vovezero
