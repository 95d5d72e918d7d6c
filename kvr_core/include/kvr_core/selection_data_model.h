#pragma once

#include "kvr_core_global.h"

#include <QDomElement>
#include <QIdentityProxyModel>

#include <iterator>
#include <vector>

namespace kvr {

class analog_data;
class data_model;
class data_model_node;
class selection_list;

// A check box on every channel row of a data_model. The checked channels are
// kept in the order they were checked; with a limit the oldest is unchecked
// when a newer one would exceed it, and then a channel leaves only when it is
// pushed out, deleted, or the selection is cleared or loaded. The source model
// must be a kvr::data_model.
class KVR_CORE_EXPORT selection_data_model : public QIdentityProxyModel
{
    Q_OBJECT

public:
    // A limit of 0 (or less) means no limit.
    explicit selection_data_model(QObject* parent = nullptr, int limit = 0);

    kvr::selection_list* selection() const { return m_selection; }

    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // Appends a channel to the selection unless it is selected already, then
    // enforces the limit.
    void add_selection(kvr::data_model_node* node);
    void select(kvr::analog_data* channel);
    void deselect(kvr::analog_data* channel);
    // Deselects every channel.
    void clear();
    void get_selections(std::back_insert_iterator<std::vector<kvr::analog_data*>> out) const;

    // One "item" element with the channel's "path" per selected channel.
    virtual void save(QDomElement& element);
    // Replaces the selection by the channels the "item" paths resolve to.
    virtual void load(const QDomElement& element);

signals:
    void selected(kvr::analog_data* channel);
    void deselected(kvr::analog_data* channel);

private slots:
    void deleting_node();

private:
    kvr::data_model* source() const;
    kvr::data_model_node* node_at(const QModelIndex& index) const;
    bool is_selected(const kvr::data_model_node* node) const;
    void take(kvr::analog_data* channel);
    void notify_check_state(kvr::data_model_node* node);

    kvr::selection_list* m_selection;
    size_t m_limit;
};

} // namespace kvr
