// Answers a whole synchronisation of a project with the input, through the
// sync controller, in the order a synchronisation takes: the read of the
// server's project (project options, points, devices, files, object
// structure and each point's recording list), the record inventory, the
// server versions saved into the project, the download of the first two
// recordings the server lists (session-managed, the second also verified)
// and the drop of the first, the upload of everything local and the
// publication of the point configurations that follows it. Each reply goes
// through the request's envelope and failure rules and then the parser of
// its record kind, the way a real server's answers do.
//
// Input: the answers in the order the requests come, in the form of
// fuzz_answer_peer.h.
//
// After the input, nothing may have been written outside the project's
// folder (the server names files, recordings and folders).
//
// Set-up once per process: a peer on 127.0.0.1 and a private temporary
// folder. For every input the project folder in it is made anew (one
// device, two points, a group > object > point tree, two scripts and a point
// configuration) and loaded with its database, so no input sees another's
// records.
//
// Bounds per input: the input's length (-max_len) bounds every answer and
// their number, and with them the records and files made; each of the two
// phases is stopped after 3 s (the requests' own timeouts run at 1/100 of
// their time), so an input costs at most about 6 s.

#include "fuzz_support.h"
#include "kvrd/data/project.h"
#include "kvrd/data/sync/r_project.h"
#include "kvrd/data/sync/sync_controller.h"
#include "sync_time_scale.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

using kvrd::data::sync::r_point;
using kvrd::data::sync::r_record;
using kvrd::data::sync::sync_controller;
using kvrd::data::sync::sync_process;

const char* const devices =
    R"([{"alias": "Stand", "deviceName": "Rivulet", "deviceId": "42", "isMobile": false,
    "uuid": "{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}",
    "signalsModel": [{"portNumber": 0, "name": "ch0", "units": "m/s2"}]}])";
const char* const points = R"([{"label": "P0", "uuid": "{1b4e28ba-2fa1-11d2-883f-0016d3cca427}",
    "isDeviceSelected": true, "deviceUuid": "{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}", "channelsToWrite": [0]},
    {"label": "P1", "uuid": "{2c5f39cb-3ab2-42e3-994f-1127e4ddb538}",
    "isDeviceSelected": true, "deviceUuid": "{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}", "channelsToWrite": [0]}])";
const char* const tree =
    R"([{"name": "Station", "nodeType": 0, "uuid": "{0c6a1f32-8d1e-4c57-9a0b-3e2f4d5c6b7a}",
    "items": [{"name": "Pump", "nodeType": 1, "uuid": "{5d7e9f10-2a3b-4c4d-8e5f-60718293a4b5}",
    "items": [{"name": "P0", "nodeType": 2, "uuid": "{1b4e28ba-2fa1-11d2-883f-0016d3cca427}", "items": []}]}]}])";
const char* const projectFile = R"({"projectTitle": "Pump station", "version": 1,
    "projectUUID": "{7a8b9c0d-1e2f-4a3b-8c4d-5e6f7a8b9c0d}", "useSync": true})";

struct fixture : kvrd_fuzz::sync_project
{
    fixture() : sync_project("fuzz_sync_answers", QStringLiteral("kvrd_fuzz_sync"))
    {
        // The log lines of every record and request say nothing a finding needs.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        kvrd::data::sync::sync_time_scale::factor = 0.01;
    }

    // The project folder made anew.
    void makeProject() const
    {
        writeProject({projectFile, devices, points, tree});
        write(QStringLiteral("scripts/main.js"), "kvr.log('main');\n");
        write(QStringLiteral("scripts/libs/tools.KVRLIB"), QByteArray("\x01\x02\xff\x00kvr", 7));
        write(QStringLiteral("daemonConfigs/p0.json"), "{\"point\": 0}\n");
    }

    // Only the project folder in the private folder.
    bool nothingOutside() const
    {
        return QDir(folder.path())
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) ==
               QStringList{QStringLiteral("project")};
    }
};

// Runs the event loop until `done` or 3 s have passed.
template <typename Done>
void runUntil(Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The network objects are freed in later turns of the event loop, so
    // libFuzzer's leak check per input would scan after every input.
    return kvrd_fuzz::noLeakCheck(argc, argv);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kvrd_fuzz::application("fuzz_sync_answers");
    static fixture f;

    f.peer.setInput(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));

    f.makeProject();
    {
        kvrd::data::project project(f.projectFolder, QStringLiteral("pump"));
        if (!project.loadProject())
            std::abort();
        project.syncURL = f.syncUrl;
        sync_controller controller(&project, nullptr);
        controller.publishAfterSync = true;
        bool ended = false;
        QObject::connect(&controller, &sync_controller::recordInventoryFinished, [&] { ended = true; });

        // The server's project, its recording lists, and the versions saved.
        controller.getProjectInfo();
        controller.refreshRecordInventory();
        runUntil([&] { return ended; });
        controller.saveAll();

        // Two recordings down, everything local up, then the publication.
        ended = false;
        QObject::connect(&controller, &sync_controller::workFinished, [&] { ended = true; });
        QObject::connect(&controller, &sync_controller::serverFailed, [&] { ended = true; });
        QList<std::pair<r_point*, r_record*>> remote;
        for (r_point* point : controller.container()->points) {
            for (r_record* record : point->records) {
                if (remote.size() < 2 && record->state != kvrd::data::sync::LOCAL)
                    remote.append({point, record});
            }
        }
        // A caller's session flags: the first download session-managed (its
        // failures classified for a retry), the second also verified against
        // the listed size, then the first recording dropped from the server.
        for (qsizetype i = 0; i < remote.size(); ++i) {
            if (QPointer<sync_process> process =
                    controller.downloadRecord(remote[i].first, remote[i].second)) {
                process->options.insert(QStringLiteral("sessionManaged"), true);
                if (i == 1) {
                    process->options.insert(QStringLiteral("verifiedDownload"), true);
                    process->options.insert(QStringLiteral("expectedSize"),
                                            double(remote[i].second->remoteSize));
                }
            }
        }
        if (!remote.isEmpty()) {
            if (QPointer<sync_process> process = controller.dropRecord(remote[0].first, remote[0].second))
                process->options.insert(QStringLiteral("sessionManaged"), true);
        }
        controller.uploadAll();
        runUntil([&] { return ended && controller.isIdle(); });
        kvrd_fuzz::settle();
    }
    kvrd_fuzz::settle();

    if (!f.nothingOutside()) {
        std::fprintf(stderr, "fuzz_sync_answers: a file was written outside the project folder\n");
        std::abort();
    }
    return 0;
}
