#pragma once

#include <kvr_core/data_model.h>

#include <QObject>
#include <QPointer>
#include <QString>

class QJSEngine;

namespace kvr::scr::detail {

// The engine's window on the device model of the open project: a child of the
// engine named "_kvr_project_devices" that finds project devices for scripts.
class project_devices : public QObject
{
    Q_OBJECT

public:
    static constexpr char object_name[] = "_kvr_project_devices";

    explicit project_devices(QObject* parent = nullptr);

    kvr::data_model* model() const { return m_model; }
    void set_model(kvr::data_model* model);

    // The script object of the device with that id (and driver type, when
    // given), or null with the reason in error.
    QObject* find(const QString& id, const QString& type, QJSEngine* engine, QString& error);

signals:
    void model_changed();

private:
    QPointer<kvr::data_model> m_model;
};

} // namespace kvr::scr::detail
