#pragma once

#include "kvr_script_global.h"

#include <kvr_core/data_model.h>

#include <QObject>
#include <QPointer>
#include <QString>

class QJSEngine;

namespace kvr::scr::detail {

class project_device;

// The project's device model as seen by one script engine: finds devices by
// ID and driver type and hands out one proxy per device and script run. Holds
// the model weakly; every proxy is invalidated when the model changes.
class KVR_SCRIPT_EXPORT project_devices : public QObject
{
    Q_OBJECT

public:
    // The object name by which the engine finds this child.
    static constexpr char object_name[] = "_kvr_project_devices";

    explicit project_devices(QObject* parent = nullptr);

    void set_model(kvr::data_model* model);
    kvr::data_model* model() const;

    // True when the model is set, lives in this thread and shows the device.
    bool contains(kvr::device* device) const;

    // The proxy of the one device whose trimmed ID equals the trimmed id (and
    // whose driver type equals type unless it is empty), made as a child of
    // engine; null with a message in error otherwise.
    project_device* find(const QString& id, const QString& type, QJSEngine* engine, QString& error);

signals:
    void model_changed();

private:
    QPointer<kvr::data_model> m_model;
};

} // namespace kvr::scr::detail
