// Reads the input as a project's ".kvrd" file the way the desktop program
// opens a project: a new project object on the file's folder and base name,
// then loadProject(), which reads the project file, opens the project
// database (compacting it when the file asks) and loads the three model
// files beside it. The identity check of a save then reads the file once
// more and repairs a missing or invalid "projectUUID". Last, the document
// the program saves is written and opened again, and must come back the
// same: an open and a save lose nothing of what the first open read.
//
// Set-up once per process: a private temporary folder holding the model
// files of one device, one point on it and a group > object > point tree.
// The project database stays in that folder from input to input, as a
// project's does from one open to the next; the project file is rewritten
// for every input.
//
// Bounds per input: the input's length (-max_len) bounds the project file;
// the model files and the database are the set-up's, so every open reads the
// same small project.

#include "fuzz_support.h"
#include "kvrd/data/project.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const char* const devices =
    R"([{"alias": "Stand", "deviceName": "Rivulet", "deviceId": "42", "isMobile": false,
    "uuid": "{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}",
    "signalsModel": [{"portNumber": 0, "name": "ch0", "units": "m/s2"}]}])";
const char* const points = R"([{"label": "P0", "uuid": "{1b4e28ba-2fa1-11d2-883f-0016d3cca427}",
    "isDeviceSelected": true, "deviceUuid": "{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}",
    "comment": "bearing housing, the drive end, vertical", "channelsToWrite": [0]}])";
const char* const tree =
    R"([{"name": "Station", "nodeType": 0, "uuid": "{0c6a1f32-8d1e-4c57-9a0b-3e2f4d5c6b7a}",
    "items": [{"name": "Pump", "nodeType": 1, "uuid": "{5d7e9f10-2a3b-4c4d-8e5f-60718293a4b5}",
    "items": [{"name": "P0", "nodeType": 2, "uuid": "{1b4e28ba-2fa1-11d2-883f-0016d3cca427}", "items": []}]}]}])";

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "fuzz_project_file: cannot write %s\n", qPrintable(path));
        std::abort();
    }
}

struct fixture
{
    QTemporaryDir folder{QDir(QStringLiteral("/dev/shm")).exists()
                             ? QStringLiteral("/dev/shm/kvrd_fuzz_project_XXXXXX")
                             : QDir::tempPath() + QStringLiteral("/kvrd_fuzz_project_XXXXXX")};
    QString base;

    fixture()
    {
        if (!folder.isValid()) {
            std::fprintf(stderr, "fuzz_project_file: no folder\n");
            std::abort();
        }
        // The program's log lines say nothing a finding needs.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        base = folder.path() + QLatin1Char('/');
        write(base + QStringLiteral("pump_devices_model.json"), devices);
        write(base + QStringLiteral("pump_points_model.json"), points);
        write(base + QStringLiteral("pump_model.json"), tree);
    }

    // The project file's document after an open of `bytes`; with `identity`
    // also the identity check of a save, which reads the file again.
    QJsonDocument open(const QByteArray& bytes, bool identity) const
    {
        write(base + QStringLiteral("pump.kvrd"), bytes);
        kvrd::data::project opened(base, QStringLiteral("pump"));
        // Every file opens, whatever the project file holds.
        if (!opened.loadProject())
            std::abort();
        const QJsonDocument document = opened.projectPropsToJson();
        if (identity) {
            QString error;
            int repaired = 0;
            if (opened.ensureLocalProjectIdentity(&error, &repaired) && opened.projectUUID.isNull()) {
                std::fprintf(stderr, "fuzz_project_file: the identity check left a null identity\n");
                std::abort();
            }
        }
        return document;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvrd_fuzz::application("fuzz_project_file");
    static fixture f;

    const QJsonDocument first =
        f.open(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), true);
    const QByteArray saved = first.toJson(QJsonDocument::Indented);
    if (f.open(saved, false) != first) {
        std::fprintf(stderr, "fuzz_project_file: the saved project file reads back otherwise\n%s\n",
                     saved.constData());
        std::abort();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
