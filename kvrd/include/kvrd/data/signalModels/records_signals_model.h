#pragma once

#include "channel_table.h"
#include "kvrd/kvrd_global.h"
#include "records_signals_item.h"

namespace kvrd::data::signalModels {

// The channels of a recording as a transposed table (channel_table): rows
// "Channel", "Port", "Scale factor" and "Units". The recorder and the point
// engine read the channels in list order. A channel other than the last one
// dropped onto its own column is refused: the list stays and nothing is
// emitted.
class KVRD_EXPORT records_signals_model : public channel_table<records_signals_model, records_signals_item>
{
    Q_OBJECT

public:
    explicit records_signals_model(QObject* parent = nullptr);
    records_signals_model(const QJsonArray& array, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // The argument is the channel's new column.
    void colMoved(int row);
    void modelChanged();
};

} // namespace kvrd::data::signalModels
