#pragma once

// LazyRowModel ("LazyRowModel" in Kvrd.Charts 1.0): a list model of `count`
// rows that a script function makes one at a time, when a view or get() first
// asks for a row; a made row is kept until the next reset or clear. The rows
// are script objects whose members named in `roles` are the model's roles, so
// a delegate's required properties and ListModel-style get(i).member reads
// see the same values. A reset of a long list therefore costs what its check
// of the entries costs, not what making every row would.
//
// Threads. GUI thread only; the maker runs in the engine that made it.

#include <QAbstractListModel>
#include <QJSValue>
#include <QStringList>

#include <vector>

class LazyRowModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QStringList roles READ roles WRITE setRoles NOTIFY rolesChanged)

public:
    explicit LazyRowModel(QObject* parent = nullptr);
    ~LazyRowModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_rows.size()); }
    QStringList roles() const { return m_roles; }
    void setRoles(const QStringList& roles);

    // `count` rows, row i made by maker(i). A maker that is not a function
    // makes undefined rows.
    Q_INVOKABLE void reset(int count, const QJSValue& maker);
    Q_INVOKABLE void clear();
    // The row object (made now if not yet); undefined outside the list.
    Q_INVOKABLE QJSValue get(int row) const;

signals:
    void countChanged();
    void rolesChanged();

private:
    QJSValue m_maker;
    QStringList m_roles;
    mutable std::vector<QJSValue> m_rows;
    mutable std::vector<bool> m_made;
};
