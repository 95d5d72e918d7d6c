// Child program of the project tests. "save-loop <folder> <name>" opens the
// project and saves it with a new title and device alias in a loop until it
// is killed, saying "ready" after the first save. "repair <folder> <name>" opens the project and
// repairs its identity, printing "ok <uuid>" or "failed <text>".
#include <kvrd/data/project.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>

#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    kvrd::data::project project(args.at(2) + QLatin1Char('/'), args.at(3));
    if (!project.loadProject())
        return 3;
    QTextStream out(stdout);

    if (args.at(1) == QLatin1String("save-loop")) {
        for (int i = 0;; ++i) {
            project.projectTitle = QStringLiteral("title %1").arg(i);
            for (auto* device : project.devicesModel->items())
                device->alias = QStringLiteral("alias %1").arg(i);
            QString error;
            if (!project.saveProjectChecked(&error)) {
                out << "failed " << error << Qt::endl;
                return 1;
            }
            if (i == 0)
                out << "ready" << Qt::endl;
        }
    }
    if (args.at(1) == QLatin1String("repair")) {
        QString error;
        int count = -1;
        if (!project.ensureLocalProjectIdentity(&error, &count)) {
            out << "failed " << error << Qt::endl;
            return 1;
        }
        out << "ok " << project.projectUUID.toString() << ' ' << count << Qt::endl;
        return 0;
    }
    return 2;
}
