// Child of the result sync restart tests: runs one result sync service of a
// project against the test's results server until it is killed or idle.
//
//   result_sync_child <project dir> <sync url> <project uuid> <point uuid> <mode> [arg]
//
// Modes:
//   hold             take the queue lock, print "ready" and wait to be killed;
//   upload <file>    enqueue an upload with "remove" of the local record in
//                    <file> unless the queue has jobs, then resume;
//   download <file>  the same with a download of the server record in <file>;
//   fsize <bytes>    limit written files to <bytes>, then enqueue a job.
// Every failure is printed as "failed: <text>", every chunk the store reads as
// "chunk" (with KVRD_CHILD_SLOW_CHUNK set, each one 150 ms apart); the child
// exits with 0 once idle with every job completed, else 1.
#include "../data/sync/result_local_store_seams.h"

#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/sync/result_sync_service.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>

using kvrd::data::sync::result_sync_service;

namespace {

void say(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QJsonObject readRecord(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6)
        return 2;
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    const QString mode = args.at(5);
    const QString arg = args.value(6);

    const bool slow = qEnvironmentVariableIsSet("KVRD_CHILD_SLOW_CHUNK");
    kvrd::data::sync::result_local_store_seams::beforeChunk = [slow](const QString&, qint64) {
        say(QStringLiteral("chunk"));
        if (slow)
            QThread::msleep(150);
    };

    kvrd::data::project project(args.at(1), QStringLiteral("pump"));
    project.syncURL = args.at(2);
    project.projectUUID = QUuid::fromString(args.at(3));
    project.pointsModel->addPoint(new kvrd::data::pointModels::points_item(
        project.projectDir, QJsonObject{{"label", "P1"}, {"uuid", args.at(4)}}, project.devicesModel,
        project.localStorage));

    result_sync_service service(&project, nullptr);
    QJsonArray queue;
    bool failedOnce = false;
    QObject::connect(&service, &result_sync_service::failed, [&](const QString& text) {
        failedOnce = true;
        say(QStringLiteral("failed: ") + text);
    });
    QObject::connect(&service, &result_sync_service::queueChanged,
                     [&](const QJsonArray& jobs) { queue = jobs; });
    QObject::connect(&service, &result_sync_service::localResultsChanged,
                     [] { say(QStringLiteral("local changed")); });

    if (mode == QLatin1String("hold")) {
        QTimer::singleShot(50,
                           [&] { say(failedOnce ? QStringLiteral("unusable") : QStringLiteral("ready")); });
        return app.exec();
    }
    if (mode == QLatin1String("fsize")) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{rlim_t(arg.toLongLong()), rlim_t(arg.toLongLong())};
        setrlimit(RLIMIT_FSIZE, &limit);
        service.enqueueDeleteRemote(QJsonObject{{"pad", QString(4096, QLatin1Char('x'))}});
        service.enqueueDeleteRemote(QJsonObject{{"pad", QStringLiteral("again")}});
        service.resume();
        say(QStringLiteral("running: %1").arg(service.isRunning()));
        return 0;
    }

    service.stop(); // announces the loaded queue
    if (queue.isEmpty()) {
        if (mode == QLatin1String("upload"))
            service.enqueueUpload(readRecord(arg), true);
        else
            service.enqueueDownload(readRecord(arg), true);
    }
    service.resume();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (service.isRunning())
            return;
        bool done = true;
        for (const auto& job : std::as_const(queue))
            done = done && job.toObject().value("state").toString() == QLatin1String("completed");
        say(done ? QStringLiteral("done") : QStringLiteral("stopped"));
        app.exit(done ? 0 : 1);
    });
    poll.start(20);
    return app.exec();
}
