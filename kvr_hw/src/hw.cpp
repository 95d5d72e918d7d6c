/*
 * Scans a directory for hardware plugins once, at construction, and then creates devices from them
 * by id. A library enters the registry only if it loads, its metadata carries the expected IID and
 * its root object casts to the driver interface. create_adc() looks the id up and leaves the
 * construction to that plugin.
 */
#include "kvr_hw/hw.h"

#include "kvr_hw/hardware_interface.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>

namespace kvr::hw {

hw::hw(QString path, QObject* parent) : QObject(parent)
{
    const QDir dir(path);
    qDebug().noquote() << "loading hardware plugins. path:" << dir.absolutePath();
    // Sorting by name makes the same set of files load in the same order each time.
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.dll"), QStringLiteral("*.so")},
                                                  QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& file : files) {
        QPluginLoader loader(file.absoluteFilePath());
        QObject* root = loader.instance();
        if (!root)
            continue;
        const QJsonObject meta = loader.metaData();
        if (meta.value(QStringLiteral("IID")).toString() != QLatin1String("kavrel.hardware")) {
            // Unloading can delete the root object as well, so root must not be used after this.
            loader.unload();
            continue;
        }
        // The keys are part of the metadata; nothing depends on them.
        const QJsonArray keys =
            meta.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("Keys")).toArray();
        Q_UNUSED(keys);
        auto* plugin = qobject_cast<kvr::hardware_interface*>(root);
        if (!plugin) {
            qWarning().noquote() << "hardware plugin without the driver interface skipped:"
                                 << file.absoluteFilePath();
            loader.unload();
            continue;
        }
        // The loader object goes; the library stays loaded with its root object.
        m_registry.insert(plugin->id(), root);
    }
}

hw::~hw() = default;

kvr::hw::adc* hw::create_adc(const QString& id, QObject* parent)
{
    const auto it = m_registry.constFind(id);
    if (it == m_registry.constEnd())
        return nullptr;
    auto* plugin = qobject_cast<kvr::hardware_interface*>(it.value());
    // Null can also come from the plugin itself, as the interface's default create_adc() returns
    // it.
    return plugin ? plugin->create_adc(parent) : nullptr;
}

QList<QString> hw::adcs() const
{
    return m_registry.keys();
}

} // namespace kvr::hw
