// Child program of the sync download kill test: opens a project and
// downloads one recording over the recording already in its place, then
// waits to be killed while the server holds the body halfway.
//
//   sync_download_child controller <folder> <name> <sync URL> <point> <record>
//     reads the server's state through a sync controller, then downloads
//     the recording with the controller's plain download
//   sync_download_child task <folder> <name> <sync URL> <point> <record> <size>
//     a verified download request of <size> bytes over the same file

#include <kvrd/data/project.h>
#include <kvrd/data/sync/r_project.h>
#include <kvrd/data/sync/sync_controller.h>
#include <kvrd/data/sync/sync_task.h>

#include <QCoreApplication>
#include <QNetworkProxy>
#include <QTextStream>

using namespace kvrd::data::sync;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 7)
        return 2;
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    const QString folder = args[2].endsWith('/') ? args[2] : args[2] + '/';
    kvrd::data::project project(folder, args[3]);
    if (!project.loadProject())
        return 3;
    project.syncURL = args[4];
    const QString pointKey = args[5];
    const QString recordKey = args[6];

    if (args[1] == QLatin1String("task") && args.size() >= 8) {
        r_project container(&project, nullptr);
        auto* task = new sync_task(sync_task::DOWNLOAD_RECORD, &container, nullptr);
        const r_record* record = container.points.value(pointKey)->records.value(recordKey);
        task->options = {{"point_uuid", pointKey},          {"record_uuid", recordKey},
                         {"target", record->localFileName}, {"source", QStringLiteral("dl-kill")},
                         {"verifiedDownload", true},        {"expectedSize", args[7].toLongLong()}};
        QObject::connect(task, &sync_task::taskFinished, &app, [] { QCoreApplication::exit(4); });
        QObject::connect(task, &sync_task::serverFailed, &app, [] { QCoreApplication::exit(5); });
        task->start();
        return app.exec();
    }

    sync_controller controller(&project, nullptr);
    bool read = false;
    QObject::connect(&controller, &sync_controller::serverFailed, &app, [] { QCoreApplication::exit(5); });
    QObject::connect(&controller, &sync_controller::workFinished, &app, [&] {
        if (read) {
            QCoreApplication::exit(4);
            return;
        }
        read = true;
        r_point* point = controller.container()->points.value(pointKey);
        r_record* record = point ? point->records.value(recordKey) : nullptr;
        if (!controller.downloadRecord(point, record))
            QCoreApplication::exit(6);
    });
    controller.getProjectInfo();
    return app.exec();
}
