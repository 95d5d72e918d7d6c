/*
 * Keeps the tree of named nodes that the item model shows, with listed children that have rows and
 * hidden ones that have none. Changes to the lists are made under a hold on the root device, and
 * those to listed children are framed by begin and end signals that climb to the root. Destruction
 * runs through prepare_deleting(), which empties the node before it leaves its parent and
 * announces its end. Saving and loading walk the listed children as nested XML elements, with
 * create_node asked for nodes that do not exist yet.
 */
#include "kvr_core/data_model_node.h"

#include "kvr_core/analog_data.h"
#include "kvr_core/device.h"
#include "kvr_core/device_hold.h"
#include "kvr_core/setting_entry.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>

namespace kvr {

namespace {

void register_node_types()
{
    qRegisterMetaType<kvr::data_model_node*>("kvr::data_model_node*");
    qRegisterMetaType<kvr::analog_data*>("kvr::analog_data*");
    qRegisterMetaType<kvr::device*>("kvr::device*");
}
Q_CONSTRUCTOR_FUNCTION(register_node_types)

} // namespace

data_model_node::data_model_node(types type, data_model_node* parent, bool hidden)
    : QObject(parent), m_parent(parent), m_type(type)
{
    if (!parent)
        return;
    // A hidden node returns before the connections below, so its signals do not climb and no row
    // is announced for it.
    if (hidden) {
        parent->add_hidden_child(this);
        return;
    }
    // Listeners hear of the new row while only the base part of this object is built, so virtual
    // calls made from there end in this class.
    parent->add_child(this);
    // Structural changes of the subtree travel up to the root, where one item
    // model follows them. Direct: the emitters expect answers (create_node)
    // and run under the device lock.
    const auto direct = Qt::DirectConnection;
    connect(this, &data_model_node::create_node, parent, &data_model_node::create_node, direct);
    connect(this, &data_model_node::node_name_changed, parent, &data_model_node::node_name_changed, direct);
    connect(this, &data_model_node::node_icon_changed, parent, &data_model_node::node_icon_changed, direct);
    connect(this, &data_model_node::begin_insert_children, parent, &data_model_node::begin_insert_children,
            direct);
    connect(this, &data_model_node::end_insert_children, parent, &data_model_node::end_insert_children,
            direct);
    connect(this, &data_model_node::begin_remove_children, parent, &data_model_node::begin_remove_children,
            direct);
    connect(this, &data_model_node::end_remove_children, parent, &data_model_node::end_remove_children,
            direct);
}

data_model_node::~data_model_node()
{
    prepare_deleting();
}

data_model_node* data_model_node::parent_node() const
{
    return qobject_cast<data_model_node*>(parent());
}

QString data_model_node::name() const
{
    return m_name;
}

void data_model_node::set_name(QString name)
{
    if (name == m_name)
        return;
    // Stored before the signals, so that listeners already read the new name. Only
    // node_name_changed climbs to the root.
    m_name = std::move(name);
    emit name_changed();
    emit node_name_changed(this);
}

const QByteArray& data_model_node::icon() const
{
    return m_icon;
}

void data_model_node::set_icon(const QByteArray& icon)
{
    m_icon = icon;
    emit node_icon_changed(this);
}

int data_model_node::count() const
{
    return int(m_children.size());
}

int data_model_node::index_of(const data_model_node* child) const
{
    return int(m_children.indexOf(const_cast<data_model_node*>(child)));
}

int data_model_node::index_of() const
{
    // Also -1 for a hidden node and for one that was removed but is still owned by its parent.
    return m_parent ? m_parent->index_of(this) : -1;
}

data_model_node* data_model_node::child(int index) const
{
    if (index < 0 || index >= m_children.size())
        return nullptr;
    return m_children.at(index);
}

data_model_node* data_model_node::child(const QString& name) const
{
    for (data_model_node* c : m_children)
        if (c->name() == name)
            return c;
    return nullptr;
}

data_model_node::types data_model_node::type() const
{
    return m_type;
}

bool data_model_node::is_child_name_exist(const QString& name, data_model_node* except) const
{
    return std::any_of(m_children.begin(), m_children.end(),
                       [&](const data_model_node* c) { return c != except && c->name() == name; });
}

void data_model_node::set_enabled(bool enabled)
{
    m_enabled = enabled;
}

bool data_model_node::is_enabled() const
{
    return m_enabled;
}

data_model_node* data_model_node::root() const
{
    // Follows the QObject parents, so objects that are not nodes are passed over on the way. A
    // tree whose top is not a device has no root.
    const QObject* top = this;
    while (top->parent())
        top = top->parent();
    auto* node = qobject_cast<data_model_node*>(const_cast<QObject*>(top));
    return node && node->type() == device_node ? node : nullptr;
}

device* data_model_node::root_device() const
{
    return qobject_cast<device*>(root());
}

void data_model_node::add_child(data_model_node* child)
{
    // A node listed twice would be deleted twice.
    if (!child || m_children.contains(child) || m_hidden.contains(child))
        return;
    const device_hold lock(root_device());
    const int n = count();
    emit begin_insert_children(this, n, n);
    m_children.append(child);
    emit end_insert_children();
}

void data_model_node::add_hidden_child(data_model_node* child)
{
    if (!child || m_children.contains(child) || m_hidden.contains(child))
        return;
    const device_hold lock(root_device());
    m_hidden.append(child);
}

bool data_model_node::remove(data_model_node* child)
{
    if (!child)
        return false;
    // Only the list entry goes: the node is not deleted and keeps its parent, which destroys it
    // later in prepare_deleting(). Hidden nodes have no rows, so their branch sends no signals.
    if (const qsizetype i = m_children.indexOf(child); i >= 0) {
        const device_hold lock(root_device());
        erase_child_at(i);
        return true;
    }
    if (const qsizetype i = m_hidden.indexOf(child); i >= 0) {
        const device_hold lock(root_device());
        m_hidden.removeAt(i);
        return true;
    }
    return false;
}

void data_model_node::erase_child_at(qsizetype index)
{
    emit begin_remove_children(this, int(index), int(index));
    m_children.removeAt(index);
    emit end_remove_children();
}

bool data_model_node::remove_from_parent()
{
    return m_parent ? m_parent->remove(this) : false;
}

void data_model_node::remove_children()
{
    if (m_children.isEmpty())
        return;
    const device_hold lock(root_device());
    // One range covers all rows: three children are announced as 0 to 2. Hidden children stay.
    emit begin_remove_children(this, 0, count() - 1);
    m_children.clear();
    emit end_remove_children();
}

void data_model_node::prepare_deleting()
{
    // A call ahead of the destructor does the work while the derived parts still exist; the
    // destructor's own call then returns here.
    if (m_prepared)
        return;
    // Children take a hold on the same device while this one lasts, so holds must nest.
    const device_hold lock(root_device());
    // Deleting a child runs its own prepare_deleting, which takes it out of
    // this list. One that does not (it was listed here but belongs to another
    // parent) is taken out by position, so the loop always ends.
    while (!m_children.isEmpty()) {
        data_model_node* c = m_children.first();
        delete c;
        // After the delete, c serves only as a value to compare and must not be dereferenced.
        if (const qsizetype i = m_children.indexOf(c); i >= 0)
            erase_child_at(i);
    }
    while (!m_hidden.isEmpty()) {
        data_model_node* c = m_hidden.first();
        delete c;
        m_hidden.removeAll(c);
    }
    // What is still owned here: nodes dropped by remove() or remove_children()
    // and analysis objects. They go now, while this node is whole; left to
    // ~QObject they would call back into a half-destroyed parent. Dropped
    // nodes are detached first, so their deletion does not come back here.
    QList<QPointer<QObject>> rest;
    // Copied into guarded pointers because deleting one object may delete others; those entries
    // become null and are skipped.
    for (QObject* o : QObject::children())
        rest.append(o);
    for (const QPointer<QObject>& o : rest) {
        if (!o)
            continue;
        if (auto* n = qobject_cast<data_model_node*>(o.data()); n && n->m_parent == this) {
            n->m_parent = nullptr;
            // Without this, the rows the dropped node removes while it dies would climb to the
            // model, although the node itself has no row any more.
            disconnect(n, nullptr, this, nullptr);
        }
        delete o.data();
    }
    // Leaving the parent comes before the announcement, so whoever receives deleting() finds the
    // node already unlisted.
    remove_from_parent();
    emit_deleting();
    m_prepared = true;
}

void data_model_node::emit_deleting()
{
    if (m_deleting_announced)
        return;
    // Set before the signal. As m_prepared is still false at that moment, this flag is what keeps
    // a nested prepare_deleting() from announcing twice.
    m_deleting_announced = true;
    emit deleting();
}

QString data_model_node::path() const
{
    QStringList parts;
    const data_model_node* n = this;
    const QObject* top = this;
    // Each step up prepends the row of the node just left. For child 0 of child 1 of device Amp,
    // parts grows from "0" to "1", "0" and the result is "Amp/1/0", the form data_model::node()
    // reads. An ancestor that is no node gives -1.
    for (const QObject* p = parent(); p; p = p->parent()) {
        top = p;
        parts.prepend(QString::number(n ? n->index_of() : -1));
        n = qobject_cast<const data_model_node*>(p);
    }
    const auto* top_node = qobject_cast<const data_model_node*>(top);
    QString result = top_node ? top_node->name() : QString();
    for (const QString& s : parts)
        result += QLatin1Char('/') + s;
    return result;
}

QString data_model_node::full_name() const
{
    QString result = m_name;
    for (const QObject* p = parent(); p; p = p->parent()) {
        const auto* n = qobject_cast<const data_model_node*>(p);
        result = (n ? n->name() : QString()) + QLatin1Char('/') + result;
    }
    return result;
}

QString data_model_node::parameter_name(const QString& key)
{
    QStringList parts = key.split(QLatin1Char('/'));
    for (QString& part : parts) {
        qsizetype digits = 0;
        while (digits < part.size() && part.at(digits) >= QLatin1Char('0') &&
               part.at(digits) <= QLatin1Char('9'))
            ++digits;
        // Strips an ordering prefix of digits and underscore from each part: "00_name" has digits
        // = 2 and loses 3 characters, giving "name". "50hz" has no underscore after its digits and
        // stays whole.
        if (digits > 0 && digits < part.size() && part.at(digits) == QLatin1Char('_'))
            part.remove(0, digits + 1);
    }
    return parts.join(QLatin1Char('/'));
}

void data_model_node::save(QDomElement& element)
{
    element.setAttribute(QStringLiteral("node"), QString::fromLatin1(metaObject()->className()));
    element.setAttribute(QStringLiteral("name"), m_name);
    save_childs(element);
}

void data_model_node::save_childs(QDomElement& element)
{
    QDomDocument doc = element.ownerDocument();
    // Hidden children are left out. The order matters, since load_childs() matches elements to
    // children by position.
    for (data_model_node* c : std::as_const(m_children)) {
        QDomElement e = doc.createElement(QStringLiteral("child"));
        element.appendChild(e);
        c->save(e);
    }
}

void data_model_node::load(const QDomElement& element)
{
    // Without the attribute the present name is kept.
    set_name(element.attribute(QStringLiteral("name"), m_name));
    load_childs(element);
}

void data_model_node::load_childs(const QDomElement& element)
{
    int i = 0;
    for (QDomElement e = element.firstChildElement(QStringLiteral("child")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("child")), ++i) {
        // Existing children are loaded in place and only the surplus is created: with two children
        // and three elements, the third goes to create_node. Children beyond the last element stay
        // as they are.
        if (i < count()) {
            m_children.at(i)->load(e);
            continue;
        }
        if (data_model_node* created = create_node(this, e))
            created->load(e);
    }
}

void data_model_node::get_state(QJsonObject& state)
{
    state.insert(QStringLiteral("name"), m_name);
    state.insert(QStringLiteral("node"), QString::fromLatin1(metaObject()->className()));
}

QJsonObject data_model_node::settings() const
{
    QJsonObject s;
    // QJsonObject sorts its keys, so the number sets the entry's place; parameter_name() turns the
    // key into the "name" that set_parameter() accepts.
    s.insert(QStringLiteral("00_name"),
             setting_entry::text(m_name, QCoreApplication::translate("kvr::data_model_node", "Name")));
    return s;
}

bool data_model_node::set_parameter(const QString& name, const QVariant& value)
{
    if (name != QLatin1String("name"))
        return false;
    set_name(value.toString());
    // Sent even if the name was the same already, unlike the signals of set_name().
    emit parameter_changed(name);
    return true;
}

void data_model_node::deleting_child()
{
    // A sender that is no node casts to null, and remove() answers that, like an unlisted node,
    // with false.
    remove(qobject_cast<data_model_node*>(sender()));
}

} // namespace kvr
