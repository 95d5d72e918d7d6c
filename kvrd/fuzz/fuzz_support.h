#pragma once
// Set-up the network fuzz targets share: libFuzzer's arguments, the Qt
// application, a message handler that keeps only fatal messages, and for the
// targets of the sync server's answers a private folder with the answer peer
// and a project folder made anew per input.

#include "fuzz_answer_peer.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kvrd_fuzz {

// Appends "-detect_leaks=0" to libFuzzer's arguments and, when one is given,
// installs `handler`. Called from LLVMFuzzerInitialize, once per process;
// returns 0, what LLVMFuzzerInitialize returns.
inline int noLeakCheck(int* argc, char*** argv, QtMessageHandler handler = nullptr)
{
    static std::vector<char*> arguments(*argv, *argv + *argc);
    static char noLeakCheck[] = "-detect_leaks=0";
    arguments.push_back(noLeakCheck);
    arguments.push_back(nullptr);
    *argc = int(arguments.size() - 1);
    *argv = arguments.data();
    if (handler)
        qInstallMessageHandler(handler);
    return 0;
}

// Drops every message but a fatal one, which is printed before the abort.
inline void quiet(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        std::abort();
    }
}

// Makes the process's application on the first call, `name` its program name.
inline void application(const char* name)
{
    static int argc = 1;
    static std::string program(name);
    static char* argv[] = {program.data(), nullptr};
    static QCoreApplication app(argc, argv);
}

// Some turns of the event loop, then the objects left for deletion freed.
inline void settle()
{
    for (int turn = 0; turn < 4; ++turn)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A private folder (in /dev/shm when there is one), the answer peer on
// 127.0.0.1 with the sync URL to it, and the folder of a project "pump" in
// the private folder. Aborts when the folder or the peer cannot be had.
class sync_project
{
public:
    // The project's four files.
    struct files
    {
        const char* project;
        const char* devices;
        const char* points;
        const char* tree;
    };

    // `target` names the target in its messages, `folderName` the private folder.
    sync_project(const char* name, const QString& folderName)
        : target(name),
          folder((QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath()) +
                 QLatin1Char('/') + folderName + QStringLiteral("_XXXXXX"))
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        if (!folder.isValid() || !peer.listen()) {
            std::fprintf(stderr, "%s: no folder or no peer\n", name);
            std::abort();
        }
        syncUrl = QStringLiteral("http://127.0.0.1:%1/api/sync").arg(peer.port());
        projectFolder = folder.filePath(QStringLiteral("project")) + QLatin1Char('/');
    }

    // Writes `bytes` to `path` in the project folder, making the folders it names.
    void write(const QString& path, const QByteArray& bytes) const
    {
        const QString full = projectFolder + path;
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "%s: cannot write %s\n", target, qPrintable(full));
            std::abort();
        }
    }

    // The project folder made anew with the project's four files.
    void writeProject(const files& project) const
    {
        QDir(projectFolder).removeRecursively();
        write(QStringLiteral("pump.kvrd"), project.project);
        write(QStringLiteral("pump_devices_model.json"), project.devices);
        write(QStringLiteral("pump_points_model.json"), project.points);
        write(QStringLiteral("pump_model.json"), project.tree);
    }

    const char* const target;
    QTemporaryDir folder;
    answer_peer peer;
    QString syncUrl;
    QString projectFolder;
};

} // namespace kvrd_fuzz
