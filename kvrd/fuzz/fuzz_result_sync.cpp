// Answers the result sync service of an open project with the input, the
// way the result browser drives it: a refresh (the local listing, the
// server's listing pages for the filter, then its pages of every result of
// the project, compared into the sync states and counts), then the download
// of the first two results the server listed (the second with the server
// copy removed after it), queued, run and imported into the project
// database. The transfers go through the result transfer client and its
// metadata, ranges and digests, the import through the local store's checks.
//
// Input: the answers in the order the requests come, in the form of
// fuzz_answer_peer.h.
//
// After the input, a service opened again on the project must take up the
// queue the first one saved: a queue that the service wrote from a server's
// answers and then cannot read would leave the project's result sync
// unusable.
//
// Set-up once per process: a peer on 127.0.0.1 and a private temporary
// folder. For every input the project folder in it is made anew (one device,
// one point, its tree) and loaded with its database, so no input sees
// another's results or queue.
//
// Bounds per input: the input's length (-max_len) bounds every answer and
// their number, and with them the rows listed, queued and imported; each of
// the two phases is stopped after 3 s (the requests' own timeouts run at
// 1/100 of their time), so an input costs at most about 6 s.

#include "fuzz_support.h"
#include "kvrd/data/project.h"
#include "kvrd/data/sync/result_sync_service.h"
#include "sync_time_scale.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using kvrd::data::sync::result_sync_service;

const char* const devices =
    R"([{"alias": "Stand", "deviceName": "Rivulet", "deviceId": "42", "isMobile": false,
    "uuid": "{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}",
    "signalsModel": [{"portNumber": 0, "name": "ch0", "units": "m/s2"}]}])";
const char* const points = R"([{"label": "P0", "uuid": "{1b4e28ba-2fa1-11d2-883f-0016d3cca427}",
    "isDeviceSelected": true, "deviceUuid": "{6f1c2a3b-4d5e-4f60-8a7b-9c0d1e2f3a4b}", "channelsToWrite": [0]}])";
const char* const tree =
    R"([{"name": "Pump", "nodeType": 1, "uuid": "{5d7e9f10-2a3b-4c4d-8e5f-60718293a4b5}",
    "items": [{"name": "P0", "nodeType": 2, "uuid": "{1b4e28ba-2fa1-11d2-883f-0016d3cca427}", "items": []}]}])";
const char* const projectFile = R"({"projectTitle": "Pump station", "version": 1,
    "projectUUID": "{7a8b9c0d-1e2f-4a3b-8c4d-5e6f7a8b9c0d}", "useSync": true})";

struct fixture : kvrd_fuzz::sync_project
{
    fixture() : sync_project("fuzz_result_sync", QStringLiteral("kvrd_fuzz_results"))
    {
        // The log lines of the service and the database say nothing a finding needs.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        kvrd::data::sync::sync_time_scale::factor = 0.01;
    }

    void makeProject() const { writeProject({projectFile, devices, points, tree}); }
};

// Runs the event loop until the service is idle or 3 s have passed.
void runWhile(const result_sync_service& service)
{
    QElapsedTimer clock;
    clock.start();
    do
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    while (service.isRunning() && clock.elapsed() < 3000);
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
    kvrd_fuzz::application("fuzz_result_sync");
    static fixture f;

    f.peer.setInput(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    f.makeProject();
    {
        kvrd::data::project project(f.projectFolder, QStringLiteral("pump"));
        if (!project.loadProject())
            std::abort();
        project.syncURL = f.syncUrl;
        bool queued = false;
        {
            result_sync_service service(&project, nullptr);
            QJsonArray remote;
            QObject::connect(&service, &result_sync_service::listingsReady,
                             [&](const QJsonArray&, const QJsonArray& rows) { remote = rows; });
            QObject::connect(&service, &result_sync_service::queueChanged,
                             [&](const QJsonArray& jobs) { queued = !jobs.isEmpty(); });
            kvrd_fuzz::settle();
            service.refresh(QJsonObject());
            runWhile(service);

            for (qsizetype i = 0; i < remote.size() && i < 2; ++i)
                service.enqueueDownload(remote.at(i).toObject(), i == 1);
            service.resume();
            runWhile(service);
            service.stop();
            runWhile(service);
        }
        kvrd_fuzz::settle();

        // The saved queue taken up again.
        bool unusable = false;
        {
            result_sync_service again(&project, nullptr);
            QObject::connect(&again, &result_sync_service::failed, [&](const QString&) { unusable = true; });
            kvrd_fuzz::settle();
        }
        kvrd_fuzz::settle();
        if (queued && unusable) {
            std::fprintf(stderr, "fuzz_result_sync: the saved queue cannot be taken up again\n");
            std::abort();
        }
    }
    kvrd_fuzz::settle();
    return 0;
}
