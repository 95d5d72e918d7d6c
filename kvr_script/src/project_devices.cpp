#include "project_devices.h"

#include <kvr_core/data_model.h>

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

QObject* project_devices::find(const QString& id, const QString& type, QJSEngine* engine, QString& error)
{
    Q_UNUSED(type);
    Q_UNUSED(engine);
    if (!m_model || m_model->thread() != thread()) {
        error = QStringLiteral("Модель проекта не задана");
        return nullptr;
    }
    if (id.trimmed().isEmpty()) {
        error = QStringLiteral("Укажите ID устройства проекта");
        return nullptr;
    }
    error = QStringLiteral("Устройство проекта с ID %1 не найдено").arg(id);
    return nullptr;
}

} // namespace kvr::scr::detail
