// Reading a project's server state through the sync controller.
//   BM_getProjectInfo: sync_controller::getProjectInfo() of a project with 500
//                      points of 20 recordings each against an in-process
//                      HTTP server (its own thread) that answers every
//                      request from memory: the project, point, device, file
//                      and structure reads and one record list per point, 505
//                      requests, merged into records that are already BOTH.
//                      The time is the controller thread's CPU time (merges,
//                      comparisons, reconciliation of the lists, the requests'
//                      handling and log lines); the network layer's own thread
//                      and the server's are not in it. wall_ms is the elapsed
//                      time of one read.
// Floor, in the same binary: the same 505 answers parsed as JSON on the same
// thread, the reading that the work cannot avoid. ratio_to_floor is the
// controller's share over it.
#include "bench_floor.h"
#include "bench_sync_project.h"

#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/sync/r_project.h>
#include <kvrd/data/sync/r_record.h>
#include <kvrd/data/sync/sync_controller.h>
#include <kvrd/storage/local_storage.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>

namespace {

using kvrd::data::sync::sync_controller;

constexpr int pointCount = 500;
constexpr int recordingsPerPoint = 20;

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

using bench_project = bench_sync::sync_project;

// The answers of the server, keyed by request path, or by "/getRecordsMeta "
// and the point's UUID text: the server's copy equals the project's.
QHash<QString, QByteArray> answersFor(const bench_project& project)
{
    const auto ok = [](QJsonObject object) {
        object.insert("error", false);
        object.insert("success", true);
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    };
    kvrd::data::sync::r_project container(project.loaded.get(), nullptr);
    QHash<QString, QByteArray> answers;
    answers.insert("/getProjectInfo", ok({{"project_options_json", container.projectOptions->localJson}}));
    answers.insert("/getDevices", "[]");
    answers.insert("/getFiles", "[]");
    answers.insert("/getObjectStructure",
                   ok({{"object_structure_json", container.objectStructure->localJson}}));
    QJsonArray points;
    for (const auto* point : container.points) {
        points.append(QJsonObject{{"point_uuid", point->uuid}, {"point_options_json", point->localJson}});
        QJsonArray list;
        for (const auto* record : point->records)
            list.append(QJsonObject{{"record_uuid", record->uuid},
                                    {"record_date", record->localDate.toSecsSinceEpoch()},
                                    {"file_name", record->localFileName},
                                    {"size", record->localSize},
                                    {"link", record->localFileName},
                                    {"record_info_json", QJsonObject{{"hw", "Vib-4"}}},
                                    {"record_options_json", record->localJson}});
        answers.insert("/getRecordsMeta " + point->uuid, QJsonDocument(list).toJson(QJsonDocument::Compact));
    }
    answers.insert("/getPoints", QJsonDocument(points).toJson(QJsonDocument::Compact));
    return answers;
}

// A keep-alive HTTP/1.1 server on 127.0.0.1 that answers GET requests from a
// table; lives in its own thread.
class memory_server : public QObject
{
public:
    explicit memory_server(QHash<QString, QByteArray> table) : answers(std::move(table)) {}

    void listen()
    {
        server = new QTcpServer(this);
        server->listen(QHostAddress::LocalHost, 0);
        port = server->serverPort();
        connect(server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server->nextPendingConnection()) {
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    *buffer += socket->readAll();
                    qsizetype end;
                    while ((end = buffer->indexOf("\r\n\r\n")) >= 0) {
                        const QByteArray head = buffer->left(end);
                        buffer->remove(0, end + 4);
                        socket->write(answer(head.left(head.indexOf("\r\n"))));
                    }
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    std::atomic<quint16> port{0};

private:
    QByteArray answer(const QByteArray& requestLine) const
    {
        // "GET <path>?<query> HTTP/1.1"
        const QByteArray target = requestLine.split(' ').value(1);
        const QByteArray path = target.left(target.indexOf('?'));
        QString key = QString::fromLatin1(path.mid(path.lastIndexOf('/')));
        if (key == QLatin1String("/getRecordsMeta")) {
            for (const QByteArray& item : target.mid(target.indexOf('?') + 1).split('&'))
                if (item.startsWith("point_uuid="))
                    key += u' ' + QString::fromUtf8(QByteArray::fromPercentEncoding(item.mid(11)));
        }
        const QByteArray body = answers.value(key, QByteArray("[]"));
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    QHash<QString, QByteArray> answers;
    QTcpServer* server = nullptr;
};

std::unique_ptr<bench_project> project;
QHash<QString, QByteArray> answers;

double parseFloor(qint64 rounds)
{
    qint64 found = 0;
    const double start = threadSeconds();
    for (qint64 round = 0; round < rounds; ++round)
        for (const QByteArray& body : std::as_const(answers)) {
            const QJsonDocument document = QJsonDocument::fromJson(body);
            found += document.isArray() ? document.array().size() : document.object().size();
        }
    benchmark::DoNotOptimize(found);
    return (threadSeconds() - start) / double(rounds);
}

void BM_parseFloor(benchmark::State& state)
{
    double timed = 0.0;
    for (auto _ : state) {
        const double t = parseFloor(1);
        timed += t;
        state.SetIterationTime(t);
    }
    g_floorNs["getProjectInfo"] = timed / double(state.iterations()) * 1e9;
}
BENCHMARK(BM_parseFloor)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseManualTime();

void BM_getProjectInfo(benchmark::State& state)
{
    QThread thread;
    memory_server server(answers);
    server.moveToThread(&thread);
    thread.start();
    QMetaObject::invokeMethod(
        &server, [&server] { server.listen(); }, Qt::BlockingQueuedConnection);
    project->loaded->syncURL = QStringLiteral("http://127.0.0.1:%1/api/sync").arg(server.port.load());

    sync_controller controller(project->loaded.get(), nullptr);
    QEventLoop loop;
    int failures = 0;
    QObject::connect(&controller, &sync_controller::workFinished, &loop, &QEventLoop::quit);
    QObject::connect(&controller, &sync_controller::serverFailed, &loop, [&] {
        ++failures;
        loop.quit();
    });
    // The first read turns every record BOTH; the measured ones merge again.
    controller.getProjectInfo();
    loop.exec();

    double cpu = 0.0;
    double wall = 0.0;
    for (auto _ : state) {
        const double start = threadSeconds();
        const auto startWall = std::chrono::steady_clock::now();
        controller.getProjectInfo();
        loop.exec();
        const double t = threadSeconds() - start;
        cpu += t;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - startWall).count();
        state.SetIterationTime(t);
    }
    const auto* container = controller.container();
    const bool ok =
        failures == 0 && container->points.size() == pointCount &&
        container->points.first()->getRecordsCountBySyncState(kvrd::data::sync::BOTH) == recordingsPerPoint;
    QMetaObject::invokeMethod(
        &server,
        [&server, &thread] {
            server.moveToThread(thread.thread());
            thread.quit();
        },
        Qt::BlockingQueuedConnection);
    thread.wait();
    if (!ok) {
        state.SkipWithError("the read did not merge every record");
        return;
    }
    state.SetItemsProcessed(state.iterations() * pointCount * recordingsPerPoint);
    state.counters["wall_ms"] = wall / double(state.iterations()) * 1e3;
    setRatio(state, "getProjectInfo", cpu / double(state.iterations()) * 1e9);
}
BENCHMARK(BM_getProjectInfo)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    // The sync classes' debug lines are built, then dropped.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    auto dir = std::make_unique<QTemporaryDir>();
    project = std::make_unique<bench_project>(dir->path() + QStringLiteral("/sync_controller/"), pointCount,
                                              recordingsPerPoint);
    answers = answersFor(*project);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    project.reset();
    return 0;
}
