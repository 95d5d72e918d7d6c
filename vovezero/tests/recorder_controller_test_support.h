#pragma once

// Projects with devices for the recorder controller's tests, and the drivers
// that a test puts into the "hw" folder beside its program (each controller
// test runs from a folder of its own). The loader of a controller scans that
// folder when the session is made, the project's plug-in host when the
// project opens.

#include "session_test_support.h"

#include "vovezero/recorder/recorder_controller.h"
#include "vovezero/session/project_session.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>

namespace recorder_test {

inline QString hwFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/hw");
}

// The expected driver file of a model.
inline QString driverPath(const QString& model)
{
    return hwFolder() + QStringLiteral("/lib") + model + QStringLiteral(".so");
}

// Copies a built plug-in into "hw" as the file of `model`.
inline bool installDriver(const QString& source, const QString& model)
{
    QDir().mkpath(hwFolder());
    QFile::remove(driverPath(model));
    return QFile::copy(source, driverPath(model));
}

inline void emptyHwFolder()
{
    QDir(hwFolder()).removeRecursively();
    QDir().mkpath(hwFolder());
}

inline QJsonObject channel(int port, const QString& name, const QString& units = QStringLiteral("g"))
{
    return {{"portNumber", port}, {"name", name},  {"units", units},  {"sensitivity", 1.0},
            {"gain", 1.0},        {"offset", 0.0}, {"reference", 1.0}};
}

inline QJsonObject device(const QString& model, const QString& identifier, const QJsonArray& channels = {},
                          const QString& alias = QStringLiteral("Прибор"), int rate = 1000)
{
    return {{"uuid", QUuid::createUuid().toString()},
            {"deviceName", model},
            {"deviceId", identifier},
            {"alias", alias},
            {"rate", rate},
            {"isMobile", false},
            {"signalsModel", channels}};
}

inline QString uuidOf(const QJsonObject& device)
{
    return QUuid::fromString(device.value("uuid").toString()).toString(QUuid::WithoutBraces);
}

// A project with those devices, opened by a new session.
struct Fixture
{
    QTemporaryDir folder;
    std::unique_ptr<ProjectSession> session;
    QString path;

    explicit Fixture(const QJsonArray& devices = {}, bool open = true)
    {
        session_test::makeProject(folder.path(), QStringLiteral("p"));
        session_test::writeFile(folder.filePath(QStringLiteral("p_devices_model.json")),
                                QJsonDocument(devices).toJson());
        path = folder.filePath(QStringLiteral("p.kvrd"));
        session = std::make_unique<ProjectSession>();
        if (open)
            openProject();
    }

    bool openProject() { return session->openPath(path); }
    RecorderController* recorder() const { return session->recorder(); }
};

} // namespace recorder_test
