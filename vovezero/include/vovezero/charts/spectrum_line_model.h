#pragma once

// SpectrumLineModel: the list of extra lines of a spectrum chart, one row map
// per line, keyed by the map's "key" member (as a string; missing is ""). A
// sync with the newly built list applies the fewest removals, insertions,
// moves and changes, so that delegates of unchanged lines survive. A row's
// "prepared" member takes part in change detection only through the identity
// of its "path" point list. Each sync is timed and counted in the performance
// report under profileStage.
//
// Threads. GUI thread only.

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

class SpectrumLineModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(QString profileStage MEMBER m_profileStage)

public:
    static constexpr int lineDataRole = Qt::UserRole + 1;

    explicit SpectrumLineModel(QObject* parent = nullptr);
    ~SpectrumLineModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_rows.size()); }
    const QList<QVariantMap>& rows() const { return m_rows; }
    QString profileStage() const { return m_profileStage; }
    void setProfileStage(const QString& stage) { m_profileStage = stage; }

    Q_INVOKABLE void sync(const QVariantList& rows);

    // The row's identity: its "key" member as a string.
    static QString keyOf(const QVariantMap& row);
    // Equal apart from "prepared", and the same prepared point list.
    static bool sameRow(const QVariantMap& a, const QVariantMap& b);

signals:
    void countChanged();

private:
    QList<QVariantMap> m_rows;
    QString m_profileStage = QStringLiteral("models.lines.sync");
};
