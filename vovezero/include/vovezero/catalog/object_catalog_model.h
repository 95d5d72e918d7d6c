#pragma once

// The catalogue of machine elements behind the catalogue dialog: rolling
// bearings (kind "rolling") and ball screws (kind "ballscrew"), a 7-column
// table (vendor, name, outer, inner and rolling-element diameters, number of
// rolling elements, contact angle).
//
// - Both catalogues ship as JSON arrays in the UI module's resources
//   (":/qt/qml/Kvrd/Vovezero/objectsDatabase/<kind>.json"). Each kind is read
//   and checked once per model; later loads reuse the parsed array.
// - Every entry has an id: "bundled:<SHA-256 of its compact JSON>:<n>" for a
//   shipped entry (n counts earlier identical entries), "user:<UUID>" for one
//   a user added.
// - The rolling catalogue can be changed per user: additions and removals live
//   in one change file (storagePath()) shared by all program instances of the
//   user, merged over the shipped entries on every load. A change file that
//   fails its checks is never used or rewritten: the shipped entries are
//   shown and editing stays blocked until a later load finds it acceptable.
// - Writes take the lock file beside the change file once without waiting,
//   refuse when the file no longer holds the bytes this model last saw, and
//   replace it atomically (QSaveFile).
// - Every change of the visible rows (load, filter, sort, saved change) is a
//   full model reset. Sorting by a column keeps equal entries in entry order;
//   the sort survives loads, filters do not.
//
// Replies of the invokables: {"success": false, "error": text} on failure,
// {"success": true, ...} otherwise. Nothing throws.
//
// Threads. GUI thread only; the file work is synchronous.

#include <QAbstractTableModel>
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <array>
#include <vector>

namespace vovezero::catalog {
struct CatalogRow;
}

class ObjectCatalogModel : public QAbstractTableModel
{
    Q_OBJECT
    Q_PROPERTY(QString kind READ kind NOTIFY catalogChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY catalogChanged)
    Q_PROPERTY(int filteredCount READ filteredCount NOTIFY catalogChanged)
    Q_PROPERTY(QString errorString READ errorString NOTIFY catalogChanged)
    Q_PROPERTY(int sortColumn READ sortColumn NOTIFY sortChanged)
    Q_PROPERTY(Qt::SortOrder sortOrder READ sortOrder NOTIFY sortChanged)
    Q_PROPERTY(bool editable READ editable NOTIFY catalogChanged)
    Q_PROPERTY(bool canRestoreRemoved READ canRestoreRemoved NOTIFY catalogChanged)
    Q_PROPERTY(QString lastRemovedName READ lastRemovedName NOTIFY catalogChanged)

public:
    // storageDirectory: the folder of the change file "rolling-changes.json";
    // empty for "catalogs/" in the application's writable local data folder.
    explicit ObjectCatalogModel(QObject* parent = nullptr, const QString& storageDirectory = QString());
    ~ObjectCatalogModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    QHash<int, QByteArray> roleNames() const override;

    QString kind() const { return kind_; }
    int totalCount() const { return int(entries_.size()); }
    int filteredCount() const { return int(visibleRows_.size()); }
    QString errorString() const { return errorString_; }
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    bool editable() const;
    bool canRestoreRemoved() const;
    QString lastRemovedName() const;

    Q_INVOKABLE void loadCatalog(const QString& kind);
    Q_INVOKABLE QVariantMap applyFilters(const QVariantMap& filters);
    Q_INVOKABLE void resetFilters();
    Q_INVOKABLE QVariantMap entry(int row) const;
    Q_INVOKABLE void toggleSort(int column);
    Q_INVOKABLE QVariantMap addEntry(const QVariantMap& values);
    Q_INVOKABLE QVariantMap removeEntry(const QVariantMap& entry, const QString& confirmation);
    Q_INVOKABLE QVariantMap restoreLastRemoved();

    // The folder of the shipped "<kind>.json" files, the module's resource
    // folder unless set. For tests: setting it forgets the parsed catalogues.
    QString catalogFolder() const { return catalogFolder_; }
    void setCatalogFolder(const QString& folder);

signals:
    void catalogChanged();
    void sortChanged();

private:
    struct ShippedCatalog
    {
        QJsonArray entries;
        QStringList ids;
        QByteArray compact; // compact JSON text of the whole array
    };

    QString storagePath() const;
    QString revision() const { return revision_; }
    QString loadShipped(const QString& kind);
    QString readShipped(const QString& kind, QJsonArray& array) const;
    void readChangeFile();
    void rebuildEntries();
    void showAllRows();
    void sortRows(QList<int>& rows) const;
    const std::vector<double>& sortKeys(int column) const;
    void updateRevision();
    int displayRowOf(const QString& id) const;
    QString persistChanges(const QJsonObject& newChanges);
    QVariantMap persistAnswer(const QJsonObject& newChanges, const QString& shownId);

    QString storageDirectory_;
    QString catalogFolder_;
    QHash<QString, ShippedCatalog> catalogCache_;

    QString kind_;
    QString errorString_;
    QJsonArray shippedEntries_;
    QStringList shippedIds_;
    QByteArray shippedCompact_;
    QJsonObject changes_;
    QByteArray changesBytes_;
    QString revision_;

    QList<QJsonObject> entries_;
    QStringList catalogIds_;
    std::vector<vovezero::catalog::CatalogRow> rows_;
    mutable std::array<std::vector<double>, 7> sortKeys_; // per column, built on demand
    QList<int> visibleRows_;

    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};
