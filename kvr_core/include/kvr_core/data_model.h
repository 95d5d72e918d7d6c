#pragma once

#include "kvr_core_global.h"

#include <QAbstractItemModel>
#include <QDomElement>
#include <QList>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace kvr {

class data_model_node;
class device;

// A set of devices and their channel trees as a one-column item model: the
// devices are the top-level rows, the ordinary children of a node its child
// rows. An index carries its node as the internal pointer. The model follows
// the trees through the signals every node forwards to its root device; it
// never owns or deletes a device. Nodes are created by the owner's factory,
// connected to create_node(): for loading devices and for dropping a copy of a
// dragged channel. GUI thread only.
class KVR_CORE_EXPORT data_model : public QAbstractItemModel
{
    Q_OBJECT

public:
    // MIME type of dragged nodes.
    static constexpr char mime_type[] = "application/x-datamodelnode";

    explicit data_model(QObject* parent = nullptr);
    ~data_model() override;

    using QObject::parent;

    // Appends a device as the last top-level row; a device already shown is
    // ignored.
    void add_device(kvr::device* device);
    // Empties the model; the devices are left as they are.
    void clear();

    // Row of a node: a device's position in the model, another node's position
    // among its parent's ordinary children; -1 when there is none.
    int index_of(kvr::data_model_node* node) const;
    QModelIndex parent(kvr::data_model_node* node) const;
    QModelIndex index(kvr::data_model_node* node) const;
    kvr::data_model_node* node(const QModelIndex& index) const;
    // Resolves "Device/3/0" (device name, then child positions), as made by
    // data_model_node::path().
    kvr::data_model_node* node(const QString& path) const;
    // Resolves "Device/Input/Channel" (names), as made by full_name().
    kvr::data_model_node* node_by_full_path(const QString& path) const;

    // One "device" element per device, in model order.
    void save(QDomElement& element);
    // Creates a device through create_node() for every "device" element,
    // shows it and lets it load the element; devices already shown are kept.
    void load(const QDomElement& element);

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

public slots:
    // Takes a node out of its parent, or a device out of the model. Nothing is
    // deleted.
    void remove(kvr::data_model_node* node);

signals:
    // Answered by the owner's factory: a device (with its driver) when parent
    // is null, else a child of parent of the class the element names.
    kvr::data_model_node* create_node(kvr::data_model_node* parent, QDomElement& node_element);

private slots:
    void begin_add_children(kvr::data_model_node* parent, int begin, int end);
    void end_add_children();
    void begin_remove_children(kvr::data_model_node* parent, int begin, int end);
    void end_remove_children();
    void deleting_device();
    void node_name_changed(kvr::data_model_node* node);
    void update_node_icon(kvr::data_model_node* node);
    void device_status_changed();

private:
    qsizetype sender_row() const;
    bool is_shown_sender() const;
    kvr::data_model_node* live_node(quint64 address) const;

    QList<kvr::device*> m_devices;
};

} // namespace kvr

Q_DECLARE_METATYPE(kvr::data_model*)
