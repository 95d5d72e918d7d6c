#pragma once

#include "kvr_core/analog_data.h"
#include "kvr_core/data_model_node.h"
#include "kvr_core/device.h"

#include <QDomElement>
#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

namespace test {

// A driver input: a channel under the device, listed as its input.
inline kvr::analog_data* input(kvr::device* d, const QString& name)
{
    auto* c = new kvr::analog_data(static_cast<kvr::data_model_node*>(d));
    c->set_name(name);
    d->add_ai(c);
    return c;
}

// A derived channel under a source channel.
inline kvr::analog_data* derived(kvr::analog_data* source, const QString& name)
{
    auto* c = new kvr::analog_data(source);
    c->set_name(name);
    return c;
}

// Answers create_node the way a model's owner does, but knows only plain
// devices (for a null parent) and kvr::analog_data channels. Every request is
// logged as "<parent name or -> <node attribute>". Connect it with
// connect(&model, &kvr::data_model::create_node, &factory, &node_factory::create).
class node_factory : public QObject
{
public:
    kvr::data_model_node* create(kvr::data_model_node* parent, QDomElement& element)
    {
        const QString cls = element.attribute(QStringLiteral("node"));
        log << (parent ? parent->name() : QStringLiteral("-")) + QLatin1Char(' ') + cls;
        if (!parent) {
            if (cls != QLatin1String("kvr::device"))
                return nullptr;
            devices.push_back(std::make_unique<kvr::device>());
            return devices.back().get();
        }
        if (cls != QLatin1String("kvr::analog_data"))
            return nullptr;
        if (auto* source = qobject_cast<kvr::analog_data*>(parent))
            return new kvr::analog_data(source);
        return new kvr::analog_data(parent);
    }

    QStringList log;
    // Devices made here live as long as the factory.
    std::vector<std::unique_ptr<kvr::device>> devices;
};

} // namespace test
