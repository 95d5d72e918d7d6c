#include "test_project_session.h"

#include "vovezero/diagnostics/diagnostic_runner.h"

#include <kvrd/storage/local_storage.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace {

bool write(const QString& path, const QJsonDocument& document)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(document.toJson()) >= 0;
}

} // namespace

TestProjectSession::TestProjectSession(QObject* parent) : ProjectSession(parent) {}

bool TestProjectSession::openFixtureProject()
{
    const QString device = QUuid::createUuid().toString();
    const QString point = QUuid::createUuid().toString();
    const QString base = m_dir.path() + QStringLiteral("/plant");
    const QJsonObject pointNode{{"name", "P0"}, {"nodeType", 2}, {"uuid", point}, {"items", QJsonArray{}}};
    const QJsonObject object{{"name", "Pump"},
                             {"nodeType", 1},
                             {"uuid", QUuid::createUuid().toString()},
                             {"items", QJsonArray{pointNode}}};
    const bool written =
        write(base + ".kvrd", QJsonDocument(QJsonObject{{"projectTitle", "Plant"}})) &&
        write(base + "_devices_model.json",
              QJsonDocument(
                  QJsonArray{QJsonObject{{"alias", "Stand"},
                                         {"uuid", device},
                                         {"signalsModel", QJsonArray{QJsonObject{{"portNumber", 0}}}}}})) &&
        write(base + "_points_model.json",
              QJsonDocument(QJsonArray{QJsonObject{{"label", "P0"},
                                                   {"uuid", point},
                                                   {"isDeviceSelected", true},
                                                   {"deviceUuid", device},
                                                   {"channelsToWrite", QJsonArray{0}}}})) &&
        write(base + "_model.json",
              QJsonDocument(QJsonArray{QJsonObject{{"name", "Station"},
                                                   {"nodeType", 0},
                                                   {"uuid", QUuid::createUuid().toString()},
                                                   {"items", QJsonArray{object}}}}));
    if (!written)
        return false;
    {
        kvrd::storage::local_storage storage;
        if (!storage.init(m_dir.path() + u'/', QStringLiteral("plant"), false))
            return false;
    }
    return openPath(base + QStringLiteral(".kvrd"));
}

void TestProjectSession::setRunnerRunning(bool running)
{
    diagnosticRunner()->setTestRunning(running);
}
