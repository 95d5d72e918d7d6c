/*
 * Links scripts to the device model of the open project. The model is set from outside and may be
 * null, so lookups begin by checking that it exists and lives in this object's thread. A lookup
 * scans the top-level rows for a matching device and hands back a script proxy, reusing a live one
 * found among the engine's children.
 */
#include "kvr_script/project_devices.h"

#include "kvr_script/project_device.h"

#include <kvr_core/data_model.h>
#include <kvr_core/device.h>

#include <QJSEngine>
#include <QThread>

namespace kvr::scr::detail {

project_devices::project_devices(QObject* parent) : QObject(parent)
{
    setObjectName(QString::fromLatin1(object_name));
}

void project_devices::set_model(kvr::data_model* model)
{
    if (m_model == model)
        return;
    m_model = model;
    emit model_changed();
}

kvr::data_model* project_devices::model() const
{
    return m_model;
}

bool project_devices::contains(kvr::device* device) const
{
    // A null model, a model of another thread or a null device gives false before the model is
    // asked for an index.
    return m_model && m_model->thread() == thread() && device && m_model->index_of(device) >= 0;
}

project_device* project_devices::find(const QString& id, const QString& type, QJSEngine* engine,
                                      QString& error)
{
    if (!m_model || m_model->thread() != thread()) {
        error = tr("Модель проекта не задана");
        return nullptr;
    }
    const QString wanted = id.trimmed();
    if (wanted.isEmpty()) {
        error = tr("Укажите ID устройства проекта");
        return nullptr;
    }
    kvr::device* found = nullptr;
    const int rows = m_model->rowCount(QModelIndex());
    for (int row = 0; row < rows; ++row) {
        auto* dev = qobject_cast<kvr::device*>(m_model->node(m_model->index(row, 0, QModelIndex())));
        if (!dev || dev->id().trimmed() != wanted)
            continue;
        if (!type.isEmpty() && dev->device_type() != type)
            continue;
        // The scan goes on after the first match so that duplicates are noticed. Two devices with
        // ID 26001 are an error unless the type filter leaves one of them.
        if (found) {
            error =
                tr("Несколько устройств проекта имеют ID %1; уточните тип или исправьте дубликаты").arg(id);
            return nullptr;
        }
        found = dev;
    }
    if (!found) {
        error = tr("Устройство проекта с ID %1 не найдено").arg(id);
        return nullptr;
    }
    if (found->thread() != thread()) {
        error = tr("Устройство проекта находится в другом потоке");
        return nullptr;
    }
    // Reusing the proxy gives repeated lookups in one engine the same script object. Proxies that
    // are no longer available are passed over.
    if (engine) {
        for (QObject* child : engine->children()) {
            auto* proxy = qobject_cast<project_device*>(child);
            if (proxy && proxy->device() == found && proxy->available())
                return proxy;
        }
    }
    auto* proxy = new project_device(this, found, engine);
    // C++ ownership keeps the script garbage collector from deleting the proxy.
    QJSEngine::setObjectOwnership(proxy, QJSEngine::CppOwnership);
    return proxy;
}

} // namespace kvr::scr::detail
