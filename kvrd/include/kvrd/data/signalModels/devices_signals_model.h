#pragma once

#include "channel_table.h"
#include "devices_signals_item.h"
#include "kvrd/kvrd_global.h"

#include <QColor>

namespace kvrd::data::signalModels {

// The input channels of one device as a transposed table (channel_table):
// rows 0-9 are "Channel name", "Port number", "Sensitivity", "Units",
// "Offset", "Gain", "Reference", "Inverse", "MODE" and "Color", row 10 is
// empty. The port cell is red while another channel shares the port; the colour
// cell is painted in the channel's colour. A channel dropped onto its own
// column moves one place left (the first one stays).
class KVRD_EXPORT devices_signals_model : public channel_table<devices_signals_model, devices_signals_item>
{
    Q_OBJECT

public:
    explicit devices_signals_model(QObject* parent = nullptr);
    devices_signals_model(const QJsonArray& array, QObject* parent = nullptr);

    // One more than the largest of -1 and the ports (saturating at INT_MAX).
    int getNextChannel() const;
    // Palette entry getNextChannel() % 9 for a new channel.
    QColor getNextColor() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void colMoved(int row);
    void modelChanged();

private:
    QVariant display(const devices_signals_item* item, int row) const;
    bool sharesPort(const devices_signals_item* item) const;
};

} // namespace kvrd::data::signalModels
