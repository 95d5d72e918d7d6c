#pragma once

#include "kvr_core_global.h"

#include <QByteArray>
#include <QDomElement>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

namespace kvr {

class device;

// A named node of the channel model: a device or a channel. Besides Qt's own
// child list a node keeps two ordered lists: the ordinary children (shown by
// item models, saved to XML) and the hidden children (deleted with the node and
// fed with its data, but invisible and never saved). Structural changes of a
// tree whose root is a device are made under that device's input lock, because
// the data thread walks the same lists while it distributes sample blocks.
//
// Every derived class calls prepare_deleting() as the first statement of its
// destructor.
class KVR_CORE_EXPORT data_model_node : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE set_name NOTIFY name_changed)
    Q_PROPERTY(kvr::data_model_node* root READ root CONSTANT)

public:
    enum types
    {
        device_node = 1,
        channel_node = 2
    };
    Q_ENUM(types)

    // With a parent the node is appended to its hidden or ordinary children;
    // an ordinary child forwards its structural signals to the parent.
    data_model_node(types type, data_model_node* parent, bool hidden);
    ~data_model_node() override;

    data_model_node* parent_node() const;

    QString name() const;

    const QByteArray& icon() const;
    void set_icon(const QByteArray& icon);

    int count() const;
    int index_of(const data_model_node* child) const;
    int index_of() const;
    data_model_node* child(int index) const;
    data_model_node* child(const QString& name) const;
    types type() const;
    bool is_child_name_exist(const QString& name, data_model_node* except) const;

    void set_enabled(bool enabled);
    bool is_enabled() const;

    // The topmost ancestor when it is a device, else null.
    data_model_node* root() const;

    void add_child(data_model_node* child);
    void add_hidden_child(data_model_node* child);
    bool remove_from_parent();
    void remove_children();
    void prepare_deleting();
    void emit_deleting();

    // "Device/3/0": the top ancestor's name and the position at each level.
    QString path() const;
    // "Device/Input/Channel": the names from the top ancestor down.
    QString full_name() const;

    // A settings key with the order prefix ("00_", "0_") removed from each
    // "/"-separated component: "11_scale" -> "scale".
    static QString parameter_name(const QString& key);

    virtual bool is_checkable() const = 0;
    virtual void save(QDomElement& element);
    virtual void save_childs(QDomElement& element);
    virtual void load(const QDomElement& element);
    virtual void load_childs(const QDomElement& element);
    virtual void get_state(QJsonObject& state);
    virtual QJsonObject settings() const;
    virtual bool set_parameter(const QString& name, const QVariant& value);

public slots:
    void set_name(QString name);
    bool remove(kvr::data_model_node* child);

signals:
    void name_changed();
    void node_name_changed(kvr::data_model_node* node);
    void node_icon_changed(kvr::data_model_node* node);
    void deleting();
    // Answered by a factory: returns the node it created as a child of parent,
    // or null. Without a connected slot the result is null.
    kvr::data_model_node* create_node(kvr::data_model_node* parent, QDomElement& node_element);
    void begin_insert_children(kvr::data_model_node* parent, int begin, int end);
    void end_insert_children();
    void begin_remove_children(kvr::data_model_node* parent, int begin, int end);
    void end_remove_children();
    void parameter_changed(QString name);

protected:
    // The parent given at construction (the rate lookup of channels follows it).
    data_model_node* stored_parent() const { return m_parent; }
    const QList<data_model_node*>& children_list() const { return m_children; }
    const QList<data_model_node*>& hidden_children_list() const { return m_hidden; }
    // The device at the root of this node's tree, or null.
    device* root_device() const;

private slots:
    void deleting_child();

private:
    void erase_child_at(qsizetype index);

    QString m_name;
    QList<data_model_node*> m_children;
    QList<data_model_node*> m_hidden;
    bool m_enabled = true;
    data_model_node* m_parent = nullptr;
    const types m_type;
    bool m_deleting_announced = false;
    bool m_prepared = false;
    QByteArray m_icon;
};

} // namespace kvr

Q_DECLARE_METATYPE(kvr::data_model_node*)
