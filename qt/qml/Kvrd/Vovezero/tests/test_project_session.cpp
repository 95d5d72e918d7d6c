#include "test_project_session.h"

#include "sine_recording_source.h"

#include "vovezero/bridge/kvrd_bridge.h"
#include "vovezero/diagnostics/diagnostic_runner.h"
#include "vovezero/editor/project_editor.h"

#include <kvr_script/engine.h>
#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/storage/local_storage.h>

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QUuid>

namespace {

using kvrd::data::mainModel::main_model_item;

const QString scriptName = QStringLiteral("fixture.js");

bool succeeded(const QVariantMap& reply)
{
    return reply.value(QStringLiteral("success")).toBool();
}

QVariantMap failure(const QString& step, const QString& error)
{
    return {{QStringLiteral("success"), false},
            {QStringLiteral("error"), step + QStringLiteral(": ") + error}};
}

// The tree node at a key of row numbers ("1/0").
main_model_item* nodeAt(kvrd::data::project* project, const QString& key)
{
    QStandardItem* item = project->mainModel->invisibleRootItem();
    for (const QString& row : key.split(u'/')) {
        item = item ? item->child(row.toInt()) : nullptr;
    }
    return dynamic_cast<main_model_item*>(item);
}

QString braced(const QString& uuid)
{
    return QUuid::fromString(uuid).toString();
}

} // namespace

// The chart and its series are made when the program loads, on the runner's
// thread; the interval only fills them.
const char TestProjectSession::fixtureScript[] =
    "var spectrum = [0.1, 0.4, 1.5, 0.4, 0.1];\n"
    "var chart = kvr.plots.add('Spectrum');\n"
    "chart.x_title = 'Hz';\n"
    "var line = chart.add({name: 'ch0', x: 10, y: []});\n"
    "kvr.diagnostic.interval = 1;\n"
    "function diagnose() {\n"
    "    line.data = {x: 10, y: spectrum};\n"
    "    var last = kvr.analog_inputs[0].back_value;\n"
    "    kvr.results = {rms: 1 + Math.abs(last), spectrum: spectrum};\n"
    "    kvr.diagnostic.stop();\n"
    "}\n";

TestProjectSession::TestProjectSession(QObject* parent) : ProjectSession(parent) {}

QObject* TestProjectSession::bridgeObject() const
{
    return qmlBridge();
}

QString TestProjectSession::runBatch(const QString& tag, const QStringList& points)
{
    QVariantMap scripts;
    QVariantList uuids;
    for (const QString& point : points) {
        scripts.insert(point, scriptName);
        uuids.append(point);
    }
    DiagnosticRunner* runner = diagnosticRunner();
    QEventLoop loop;
    int saved = -1;
    const QMetaObject::Connection connection =
        connect(runner, &DiagnosticRunner::batchFinished, &loop, [&](const QString&, int savedCount, int) {
            saved = savedCount;
            loop.quit();
        });
    const bool started = runner->startBatch(tag, scripts, uuids, false);
    if (started && runner->running())
        loop.exec();
    disconnect(connection);
    const int expected = 2 * int(points.size());
    if (!started || saved != expected)
        return QStringLiteral("%1 of %2 results saved (%3)")
            .arg(saved)
            .arg(expected)
            .arg(runner->errorMessage());
    return QString();
}

QVariantMap TestProjectSession::openResultsFixture()
{
    if (loaded()) {
        closeProject();
        if (loaded())
            return failure(QStringLiteral("closeProject"), errorMessage());
    }
    const QString parent = m_dir.filePath(QStringLiteral("fixture-%1").arg(++m_fixtures));
    if (!QDir().mkpath(parent))
        return failure(QStringLiteral("folder"), parent);
    ProjectEditor* projectEditor = editor();
    QVariantMap reply =
        projectEditor->createProject(QUrl::fromLocalFile(parent), QStringLiteral("Plant"), true);
    if (!succeeded(reply))
        return failure(QStringLiteral("createProject"), reply.value(QStringLiteral("error")).toString());
    const QString path = reply.value(QStringLiteral("path")).toString();
    const QString folder = QFileInfo(path).absolutePath();
    // The script engines load plug-ins from an empty folder of the fixture.
    QDir(folder).mkpath(QStringLiteral("hw"));
    kvr::scr::engine::hw_path = folder + QStringLiteral("/hw");

    QVariantMap device = projectEditor->defaults(QStringLiteral("device"));
    QVariantList channels;
    for (int port : {0, 1}) {
        QVariantMap channel = projectEditor->defaults(QStringLiteral("channel"));
        channel.insert(QStringLiteral("portNumber"), port);
        channel.insert(QStringLiteral("name"), QStringLiteral("ch%1").arg(port));
        channels.append(channel);
    }
    device.insert(QStringLiteral("alias"), QStringLiteral("Stand"));
    // The stream driver at the recorder's default address: a stand that needs
    // no hardware.
    device.insert(QStringLiteral("deviceName"), QStringLiteral("Rivulet"));
    device.insert(QStringLiteral("deviceId"), QStringLiteral("127.0.0.1:7000::0"));
    device.insert(QStringLiteral("isMobile"), false);
    device.insert(QStringLiteral("signalsModel"), channels);
    reply = projectEditor->apply(QStringLiteral("device"), QString(), device);
    if (!succeeded(reply))
        return failure(QStringLiteral("device"), reply.value(QStringLiteral("error")).toString());
    const QString deviceUuid = reply.value(QStringLiteral("uuid")).toString();

    reply = projectEditor->apply(QStringLiteral("group"), QString(), {{QStringLiteral("name"), "Station"}});
    if (!succeeded(reply))
        return failure(QStringLiteral("group"), reply.value(QStringLiteral("error")).toString());
    const QString stationKey = reply.value(QStringLiteral("key")).toString();
    reply = projectEditor->apply(QStringLiteral("object"), QString(), {{QStringLiteral("name"), "Pump"}},
                                 stationKey);
    if (!succeeded(reply))
        return failure(QStringLiteral("object"), reply.value(QStringLiteral("error")).toString());
    const QString pumpKey = reply.value(QStringLiteral("key")).toString();

    const QStringList names{QStringLiteral("P0"), QStringLiteral("P1")};
    QStringList points;
    for (const QString& name : names) {
        reply = projectEditor->apply(QStringLiteral("point"), QString(),
                                     {{QStringLiteral("label"), name},
                                      {QStringLiteral("isDeviceSelected"), true},
                                      {QStringLiteral("deviceUuid"), deviceUuid},
                                      {QStringLiteral("channelsToWrite"), QVariantList{0, 1}}},
                                     pumpKey);
        if (!succeeded(reply))
            return failure(name, reply.value(QStringLiteral("error")).toString());
        points.append(reply.value(QStringLiteral("uuid")).toString());
    }

    const QString staging = m_dir.filePath(QStringLiteral("recordings-%1").arg(m_fixtures));
    for (int i = 0; i < points.size(); ++i) {
        QVariantList files;
        for (int take = 1; take <= 2; ++take) {
            const QString file = QStringLiteral("%1/%2-%3.wav").arg(staging, names[i]).arg(take);
            if (!SineRecordingSource::write(file, 2, 1000, 2, {50.0 * take, 120.0}))
                return failure(QStringLiteral("writeSineRecording"), file);
            files.append(QUrl::fromLocalFile(file));
        }
        reply = importRecordFiles(points[i], files, true, {{QStringLiteral("useForDiagn"), true}});
        if (!succeeded(reply) || reply.value(QStringLiteral("count")).toInt() != 2)
            return failure(QStringLiteral("importRecordFiles"),
                           reply.value(QStringLiteral("error")).toString());
    }

    QFile script(QDir(folder).filePath(QStringLiteral("scripts/") + scriptName));
    if (!QDir(folder).mkpath(QStringLiteral("scripts")) || !script.open(QIODevice::WriteOnly) ||
        script.write(fixtureScript) != qint64(qstrlen(fixtureScript)))
        return failure(QStringLiteral("script"), script.errorString());
    script.close();
    diagnosticRunner()->refreshScripts();
    const QStringList tags{QStringLiteral("T1"), QStringLiteral("T2")};
    for (const QString& tag : tags) {
        if (const QString error = runBatch(tag, points); !error.isEmpty())
            return failure(QStringLiteral("batch ") + tag, error);
    }

    if (!saveProject())
        return failure(QStringLiteral("saveProject"), errorMessage());
    main_model_item* station = nodeAt(project(), stationKey);
    main_model_item* pump = nodeAt(project(), pumpKey);
    if (!station || !pump)
        return failure(QStringLiteral("tree"), QStringLiteral("no Station > Pump"));
    const QString groupUuid = station->uuid.toString();
    const QString objectUuid = pump->uuid.toString();
    closeProject();
    if (!openPath(path))
        return failure(QStringLiteral("openPath"), errorMessage());

    QVariantMap pointMap;
    QVariantMap recordMap;
    for (int i = 0; i < points.size(); ++i) {
        pointMap.insert(names[i], braced(points[i]));
        QVariantList records;
        if (auto* point = project()->pointsModel->getPointByUuid(QUuid::fromString(points[i]))) {
            for (const auto* record : point->recordsModel->items())
                records.append(record->uuid.toString());
        }
        recordMap.insert(names[i], records);
    }
    return {{QStringLiteral("success"), true},
            {QStringLiteral("error"), QString()},
            {QStringLiteral("path"), filePath()},
            {QStringLiteral("groupUuid"), groupUuid},
            {QStringLiteral("objectUuid"), objectUuid},
            {QStringLiteral("deviceUuid"), braced(deviceUuid)},
            {QStringLiteral("points"), pointMap},
            {QStringLiteral("records"), recordMap},
            {QStringLiteral("tags"), tags}};
}

int TestProjectSession::insertPointResults(const QVariantList& rows)
{
    if (!project() || !project()->localStorage)
        return 0;
    int written = 0;
    for (const QVariant& value : rows) {
        const QVariantMap row = value.toMap();
        const QDateTime date =
            QDateTime::fromString(row.value(QStringLiteral("recordDate")).toString(), Qt::ISODate);
        const QString result = row.value(QStringLiteral("resultJSON"), QStringLiteral("{}")).toString();
        const QString empty = QStringLiteral("{}");
        project()->localStorage->insertPointResult(row.value(QStringLiteral("objectUUID")).toString(),
                                                   row.value(QStringLiteral("pointUUID")).toString(),
                                                   row.value(QStringLiteral("recordUUID")).toString(),
                                                   row.value(QStringLiteral("tag")).toString(), result, empty,
                                                   empty, empty, empty, date, date);
        ++written;
    }
    return written;
}

QString TestProjectSession::writeRecording(const QString& path, double seconds, int channels)
{
    QString file = path;
    if (!file.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive))
        file += QStringLiteral(".wav");
    if (!SineRecordingSource::write(file, channels, 1000, seconds, {50.0, 120.0}))
        return QString();
    return QFileInfo(file + QStringLiteral(".info")).isFile() ? QFileInfo(file).absoluteFilePath()
                                                              : QString();
}

bool TestProjectSession::replaceFolderWithFile(const QString& folder)
{
    if (QFileInfo(folder).isDir() && !QDir(folder).removeRecursively())
        return false;
    QFile file(folder);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write("x") == 1;
}

bool TestProjectSession::openFixtureProject()
{
    return succeeded(openResultsFixture());
}

void TestProjectSession::setRunnerRunning(bool running)
{
    diagnosticRunner()->setTestRunning(running);
}
