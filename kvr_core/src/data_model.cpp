/*
 * Shows a list of devices, each the root of a tree of nodes, as a Qt item model with one column.
 * Each index carries its node's address as internal pointer, and rows are worked out from the
 * lists when asked for. Signals of a device's tree arrive through the device, and the slots turn
 * them into row changes while that device is in m_devices. New nodes come from whoever answers the
 * create_node signal, both in load() and after a drop. Devices are held by plain pointer and are
 * not deleted here.
 */
#include "kvr_core/data_model.h"

#include "kvr_core/data_model_node.h"
#include "kvr_core/device.h"

#include <QDataStream>
#include <QDomDocument>
#include <QGuiApplication>
#include <QIODevice>
#include <QMimeData>
#include <QPixmap>
#include <QRandomGenerator>
#include <QtDebug>

#include <functional>

namespace kvr {

namespace {

// By value too, so that QMetaType can make a model with its default
// constructor.
void register_model_type()
{
    qRegisterMetaType<kvr::data_model>("kvr::data_model");
    qRegisterMetaType<kvr::data_model*>("kvr::data_model*");
}
Q_CONSTRUCTOR_FUNCTION(register_model_type)

// Leads every drag payload of this process. A payload without it did not come
// from this process's models, so its numbers are never looked at.
quint64 drag_token()
{
    // Drawn once, at the first call, so mimeData() and dropMimeData() compare the same number for
    // the life of the process.
    static const quint64 token = QRandomGenerator::system()->generate64();
    return token;
}

// The first device of the list with that name, or null.
kvr::data_model_node* first_named(const QList<kvr::device*>& devices, const QString& name)
{
    for (kvr::device* d : devices) {
        if (d->name() == name)
            return d;
    }
    return nullptr;
}

} // namespace

data_model::data_model(QObject* parent) : QAbstractItemModel(parent) {}

data_model::~data_model() = default;

void data_model::add_device(kvr::device* device)
{
    // A second entry for one device would give it two rows, while index_of() finds only the first.
    if (!device || m_devices.contains(device))
        return;
    const int row = int(m_devices.size());
    // The new row is the old size: with two devices shown, the third becomes row 2. Views must be
    // told before the list grows.
    beginInsertRows(QModelIndex(), row, row);
    m_devices.append(device);
    endInsertRows();

    // Direct: the tree emits these under the device's input lock and expects
    // the model to be updated (and create_node answered) before it goes on.
    // Unique: a device shown again after remove() or clear() is still
    // connected from the first time.
    const auto how = Qt::ConnectionType(Qt::DirectConnection | Qt::UniqueConnection);
    using N = data_model_node;
    // Signal to signal: a node's request climbs to its device and leaves through the model's own
    // create_node, and the receiver's answer comes back as the return value.
    connect(device, &N::create_node, this, &data_model::create_node, how);
    connect(device, &N::deleting, this, &data_model::deleting_device, how);
    connect(device, &N::node_name_changed, this, &data_model::node_name_changed, how);
    connect(device, &N::node_icon_changed, this, &data_model::update_node_icon, how);
    connect(device, &N::begin_insert_children, this, &data_model::begin_add_children, how);
    connect(device, &N::end_insert_children, this, &data_model::end_add_children, how);
    connect(device, &N::begin_remove_children, this, &data_model::begin_remove_children, how);
    connect(device, &N::end_remove_children, this, &data_model::end_remove_children, how);
    connect(device, &kvr::device::status_changed, this, &data_model::device_status_changed, how);
}

void data_model::clear()
{
    beginResetModel();
    m_devices.clear();
    endResetModel();
}

void data_model::remove(kvr::data_model_node* node)
{
    if (!node)
        return;
    // A node inside a tree is taken off its parent's list, and the row signals come back through
    // its device to begin_remove_children() and end_remove_children(). Announcing the rows here
    // too would nest two removals.
    if (node->parent_node()) {
        node->remove_from_parent();
        return;
    }
    // Anything but a device casts to null, which add_device() keeps out of the list, so the row is
    // -1.
    const qsizetype row = m_devices.indexOf(qobject_cast<kvr::device*>(node));
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), int(row), int(row));
    m_devices.removeAt(row);
    endRemoveRows();
}

int data_model::index_of(kvr::data_model_node* node) const
{
    if (!node)
        return -1;
    // Devices take their row from this model's list, other nodes from their parent's. A node that
    // is not listed gets -1.
    if (node->type() == data_model_node::device_node)
        return int(m_devices.indexOf(qobject_cast<kvr::device*>(node)));
    return node->index_of();
}

QModelIndex data_model::parent(kvr::data_model_node* node) const
{
    if (!node)
        return QModelIndex();
    data_model_node* p = node->parent_node();
    if (!p)
        return QModelIndex();
    // A device without a parent node answers -1 here; its row is then looked up among the shown
    // devices.
    int row = p->index_of();
    if (row < 0)
        row = int(m_devices.indexOf(qobject_cast<kvr::device*>(p)));
    if (row < 0)
        return QModelIndex();
    return createIndex(row, 0, p);
}

QModelIndex data_model::index(kvr::data_model_node* node) const
{
    // Row -1 of an unlisted node is refused by hasIndex() in the overload, which gives an invalid
    // index.
    return index(index_of(node), 0, parent(node));
}

kvr::data_model_node* data_model::node(const QModelIndex& index) const
{
    // An invalid index holds null, which setData() and flags() test for. The cast checks nothing,
    // so a valid index must come from this model.
    return static_cast<data_model_node*>(index.internalPointer());
}

kvr::data_model_node* data_model::node(const QString& path) const
{
    // Even an empty path splits into one part, so first() has an element. "Amp/1/0" means the
    // device Amp, its child 1, and that node's child 0; a row out of range yields null and ends
    // the walk.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    data_model_node* n = first_named(m_devices, parts.first());
    // A part that is no number selects the first child.
    for (qsizetype i = 1; n && i < parts.size(); ++i)
        n = n->child(parts.at(i).toInt());
    return n;
}

kvr::data_model_node* data_model::node_by_full_path(const QString& path) const
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    data_model_node* n = first_named(m_devices, parts.first());
    // Here the parts are names. Among siblings of the same name the first one wins.
    for (qsizetype i = 1; n && i < parts.size(); ++i)
        n = n->child(parts.at(i));
    return n;
}

void data_model::save(QDomElement& element)
{
    QDomDocument doc = element.ownerDocument();
    for (kvr::device* d : std::as_const(m_devices)) {
        QDomElement e = doc.createElement(QStringLiteral("device"));
        element.appendChild(e);
        d->save(e);
    }
}

void data_model::load(const QDomElement& element)
{
    for (QDomElement e = element.firstChildElement(QStringLiteral("device")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("device"))) {
        // Null when nobody is connected or the receiver makes nothing; the next elements are still
        // loaded.
        data_model_node* created = emit create_node(nullptr, e);
        if (!created)
            continue;
        auto* d = qobject_cast<kvr::device*>(created);
        if (!d) {
            qWarning("kvr::data_model: the factory answered a device element with a %s; not shown",
                     created->metaObject()->className());
            continue;
        }
        // Must come before load(): missing children are requested through the device's
        // create_node, and add_device() connects that signal to this model.
        add_device(d);
        d->load(e);
    }
}

QModelIndex data_model::index(int row, int column, const QModelIndex& parent) const
{
    // Checks the position against rowCount() and columnCount(), which keeps at(row) below within
    // the list.
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    if (!parent.isValid())
        return createIndex(row, column, m_devices.at(row));
    return createIndex(row, column, node(parent)->child(row));
}

QModelIndex data_model::parent(const QModelIndex& index) const
{
    if (!index.isValid())
        return QModelIndex();
    data_model_node* p = node(index)->parent_node();
    if (!p)
        return QModelIndex();
    // The parent's row comes from its own parent node or, at the top, from the device list. Its
    // column is 0 because only that column has children.
    int row = -1;
    if (p->parent_node())
        row = p->index_of();
    else
        row = int(m_devices.indexOf(qobject_cast<kvr::device*>(p)));
    if (row < 0)
        return QModelIndex();
    return createIndex(row, 0, p);
}

int data_model::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_devices.size());
    if (parent.column() != 0)
        return 0;
    return node(parent)->count();
}

int data_model::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant data_model::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const data_model_node* n = node(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return n->name();
    case Qt::DecorationRole: {
        // Pixmaps need a GUI application; a headless user gets no decoration.
        if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            return QVariant();
        QPixmap pixmap;
        if (!n->icon().isEmpty())
            pixmap.loadFromData(n->icon());
        return pixmap;
    }
    default:
        return QVariant();
    }
}

bool data_model::setData(const QModelIndex& index, const QVariant& value, int role)
{
    data_model_node* n = node(index);
    if (role != Qt::EditRole || !n)
        return false;
    const QString name = value.toString();
    if (name.isEmpty())
        return false;
    // The rename reaches the views through node_name_changed.
    n->set_name(name);
    return true;
}

Qt::ItemFlags data_model::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractItemModel::flags(index);
    const data_model_node* n = node(index);
    if (!n)
        return f;
    // A direct child of a device accepts drops but cannot be dragged, other channels can do both,
    // and a device row gets neither flag here.
    if (n->type() != data_model_node::device_node) {
        const data_model_node* p = n->parent_node();
        if (p && p->type() == data_model_node::device_node)
            f |= Qt::ItemIsDropEnabled; // an input channel
        else
            f |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled; // a derived channel
    }
    // A channel counts as enabled only if all channels above it are too: a derived channel under a
    // disabled input is disabled whatever its own switch says. The walk ends at the first node
    // that is no channel, such as the device.
    for (const data_model_node* c = n; c && c->type() == data_model_node::channel_node;
         c = c->parent_node()) {
        if (!c->is_enabled()) {
            f &= ~Qt::ItemIsEnabled;
            break;
        }
    }
    return f;
}

QMimeData* data_model::mimeData(const QModelIndexList& indexes) const
{
    if (indexes.isEmpty())
        return nullptr;
    QByteArray payload;
    QDataStream out(&payload, QIODevice::WriteOnly);
    // The layout is the token, then one 64-bit node address per index, so two indexes make 3 x 8 =
    // 24 bytes. dropMimeData() must read in the same order.
    out << drag_token();
    for (const QModelIndex& i : indexes)
        out << quint64(i.internalId());
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(mime_type), payload);
    return mime;
}

bool data_model::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex&) const
{
    return data && data->hasFormat(QString::fromLatin1(mime_type));
}

kvr::data_model_node* data_model::live_node(quint64 address) const
{
    // The number is only compared with the nodes this model shows; it is
    // never turned into a pointer itself.
    std::function<data_model_node*(data_model_node*)> find = [&](data_model_node* n) -> data_model_node* {
        if (quint64(quintptr(n)) == address)
            return n;
        // Depth first through the listed children. Hidden ones are not part of count() and so are
        // not found.
        for (int i = 0; i < n->count(); ++i)
            if (data_model_node* hit = find(n->child(i)))
                return hit;
        return nullptr;
    };
    for (kvr::device* d : m_devices)
        if (data_model_node* hit = find(d))
            return hit;
    return nullptr;
}

bool data_model::dropMimeData(const QMimeData* data, Qt::DropAction, int, int, const QModelIndex& parent)
{
    if (!canDropMimeData(data, Qt::CopyAction, -1, -1, parent))
        return false;
    // The target must be a drop target of this model; a drop beside the rows
    // (no target) would ask the factory for a device.
    if (parent.model() != this || !(flags(parent) & Qt::ItemIsDropEnabled))
        return false;

    const QByteArray payload = data->data(QString::fromLatin1(mime_type));
    QDataStream in(payload);
    quint64 token = 0;
    // Only the first address is read, so one node is copied per drop.
    quint64 address = 0;
    in >> token >> address;
    // A payload cut short leaves an error in the stream status, so half-read numbers go no
    // further.
    if (in.status() != QDataStream::Ok || token != drag_token())
        return false;
    data_model_node* dragged = live_node(address);
    // A node deleted since the drag began is no longer found; a device or an input channel is
    // found but lacks the drag flag.
    if (!dragged || !(flags(index(dragged)) & Qt::ItemIsDragEnabled))
        return false;

    QDomDocument doc;
    QDomElement item = doc.createElement(QStringLiteral("item"));
    doc.appendChild(item);
    // The copy goes through XML: the dragged node is written to an element, the receiver of
    // create_node gets the target and that element, and load() then fills the new node. The source
    // is not removed.
    dragged->save(item);
    data_model_node* copy = emit create_node(node(parent), item);
    if (!copy)
        return false;
    copy->load(item);
    return true;
}

qsizetype data_model::sender_row() const
{
    // Compared as objects: the sender may be a device in its destructor.
    const QObject* s = sender();
    // The sender is the device even for a change deep in its tree, because nodes pass their
    // signals on from parent to parent.
    for (qsizetype i = 0; i < m_devices.size(); ++i)
        if (static_cast<const QObject*>(m_devices.at(i)) == s)
            return i;
    return -1;
}

bool data_model::is_shown_sender() const
{
    // A device taken out of the model stays connected (clear() leaves it be);
    // its tree changes must not reach the rows of the devices still shown.
    return sender_row() >= 0;
}

void data_model::begin_add_children(kvr::data_model_node* parent, int begin, int end)
{
    // If the device in row 1 gains a third child, begin and end are 2 and the new row goes below
    // index (1, 0). The device list must not change before end_add_children(), or the two calls
    // would no longer pair up.
    if (is_shown_sender())
        beginInsertRows(index(parent), begin, end);
}

void data_model::end_add_children()
{
    if (is_shown_sender())
        endInsertRows();
}

void data_model::begin_remove_children(kvr::data_model_node* parent, int begin, int end)
{
    // Arrives while the nodes are still listed, so the range counts rows as they were before the
    // removal.
    if (is_shown_sender())
        beginRemoveRows(index(parent), begin, end);
}

void data_model::end_remove_children()
{
    if (is_shown_sender())
        endRemoveRows();
}

void data_model::deleting_device()
{
    // The device has already left a parent node of its own while deleting.
    const qsizetype row = sender_row();
    // A device already taken out by remove() or clear() has no row left to announce.
    if (row < 0)
        return;
    beginRemoveRows(QModelIndex(), int(row), int(row));
    m_devices.removeAt(row);
    endRemoveRows();
}

void data_model::node_name_changed(kvr::data_model_node* node)
{
    if (!is_shown_sender())
        return;
    const QModelIndex i = index(node);
    emit dataChanged(i, i, {Qt::DisplayRole});
}

void data_model::update_node_icon(kvr::data_model_node* node)
{
    if (!is_shown_sender())
        return;
    const QModelIndex i = index(node);
    emit dataChanged(i, i, {Qt::DecorationRole});
}

void data_model::device_status_changed() {}

} // namespace kvr
