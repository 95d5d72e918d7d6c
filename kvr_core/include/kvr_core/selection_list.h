#pragma once

#include "kvr_core_global.h"

#include <QAbstractListModel>

#include <deque>

namespace kvr {

class analog_data;
class data_model_node;
class selection_data_model;

// The channels of a selection in the order they were selected, as a list
// model for a second view. The channels are not owned.
class KVR_CORE_EXPORT selection_list : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit selection_list(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The channel's name for the display role.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Appends a channel as the last row; other nodes are ignored.
    void add(kvr::data_model_node* node);
    void remove(kvr::data_model_node* node);
    void remove_all();

private:
    friend class selection_data_model;

    std::deque<kvr::analog_data*> m_selection;
};

} // namespace kvr
