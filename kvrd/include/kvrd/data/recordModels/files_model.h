#pragma once

#include "kvrd/kvrd_global.h"

#include <QAbstractTableModel>
#include <QMap>
#include <QString>
#include <QStringList>

namespace kvrd::data {
class project;
}

namespace kvrd::data::recordModels {

class files_item;

// The distinct recording files of a whole project, newest first, each with
// the recordings of every point that name it: "Use", "Timestamp", "Links"
// (recordings used for diagnostics / all), "Channels", "Long", "File",
// "Comment". Rebuilt whenever the project's points change their recordings.
// The model owns its file items; the recordings they list are borrowed.
class KVRD_EXPORT files_model : public QAbstractTableModel
{
    Q_OBJECT

public:
    files_model(kvrd::data::project* project, QObject* parent = nullptr);
    ~files_model() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // dataChanged of one column from row 0 to lastRow, display role.
    void dataChangedColumnMethod(int column, int lastRow);

    // The file of a row, or null outside the table.
    files_item* itemAt(int row) const;

private:
    void _refreshModel();
    void _sortModel();

    kvrd::data::project* m_project;
    // Full path (folder and file name) to its file.
    QMap<QString, files_item*> filesByPath;
    // The paths in display order.
    QStringList orderedPaths;
};

} // namespace kvrd::data::recordModels
