#pragma once
// Fixtures of the point engine tests: a project folder with its database, a
// device description over a driver without a thread of its own, and a point.

#include "points_test_support.h"
#include "sync_driver.h"

#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/project.h>
#include <kvrd/engine/daemon_engine.h>
#include <kvrd/hardware/hardware_device.h>
#include <kvrd/storage/kvs_storage.h>
#include <kvrd/storage/local_storage.h>

#include <kvr_core/device.h>
#include <kvr_hw/adc.h>
#include <kvr_hw/analog_input.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSValue>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QVariant>

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace engine_test {

using kvrd_test::sync_driver;

constexpr double rate = 1000.0;

// A project (ordinary, or published from configDir) with a device of the
// described ports over a driver of `channels` inputs, and a point recording
// the device positions given.
struct fixture
{
    explicit fixture(const QList<int>& ports = {0, 1, 2, 3, 7}, const QList<int>& positions = {0, 2},
                     int channels = 4, const QString& label = QStringLiteral("P1"), bool published = false)
    {
        if (published) {
            QDir(dir.path()).mkpath(QStringLiteral("config/scripts"));
            QDir(dir.path()).mkpath(QStringLiteral("work/state"));
            project = std::make_unique<kvrd::data::project>(dir.path() + QStringLiteral("/config/"),
                                                            QStringLiteral("pump"), dir.path() + "/work/");
        } else {
            project =
                std::make_unique<kvrd::data::project>(dir.path() + QLatin1Char('/'), QStringLiteral("pump"));
            project->_checkDirectories();
        }
        QDir().mkpath(project->projectDir + QStringLiteral("records"));
        project->localStorage->init(project->projectDir, QStringLiteral("pump"), false);
        deviceItem = points_test::addDevice(*project->devicesModel, ports);
        device = std::make_unique<kvrd::hardware::hardware_device>(deviceItem, nullptr);
        auto* made = new sync_driver(channels);
        made->start(QStringLiteral("dev"), rate);
        device->setDevice(made);
        driver = made;
        QJsonObject json = points_test::pointJson(label, QUuid::createUuid(), deviceItem, positions);
        json.insert(QStringLiteral("daemonScriptName"), QStringLiteral("main.js"));
        point = std::make_unique<kvrd::data::pointModels::points_item>(
            project->projectDir, json, project->devicesModel, project->localStorage);
    }
    ~fixture()
    {
        point.reset();
        device.reset();
        project.reset();
        points_test::flushDeferred();
    }

    std::unique_ptr<kvrd::engine::daemon_engine> liveEngine()
    {
        return std::make_unique<kvrd::engine::daemon_engine>(point.get(), device.get(), project.get());
    }
    QString scripts() const { return dir.path() + QStringLiteral("/config/scripts/"); }
    QString storeFile() const
    {
        return kvrd::storage::kvs_storage::pointFilePath(project->projectDir, point->label, point->uuid,
                                                         !project->configDir.isEmpty());
    }

    QTemporaryDir dir;
    std::unique_ptr<kvrd::data::project> project;
    kvrd::data::signalModels::devices_item* deviceItem = nullptr;
    std::unique_ptr<kvrd::hardware::hardware_device> device;
    sync_driver* driver = nullptr;
    std::unique_ptr<kvrd::data::pointModels::points_item> point;
};

inline bool writeFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// A global of the engine's current script run; only while no thread of a
// recording delivers to the engine.
inline QJSValue global(const kvrd::engine::daemon_engine& engine, const QString& name)
{
    return engine.qml_engine() ? engine.qml_engine()->globalObject().property(name) : QJSValue();
}

// The engine of a recording, with its script lock in reach: the playback
// thread runs the script's callbacks, so the test reads script state under
// that lock, as the engine's own calls do.
struct playback_engine : kvrd::engine::daemon_engine
{
    using daemon_engine::daemon_engine;
    using kvr::scr::engine::script_lock;
};

// A global of the current run, read under the script lock while blocks may
// arrive. The script value is converted and dropped inside the lock too.
inline QVariant locked_global(const playback_engine& engine, const QString& name)
{
    const std::lock_guard locker(engine.script_lock());
    return global(engine, name).toVariant();
}

} // namespace engine_test
