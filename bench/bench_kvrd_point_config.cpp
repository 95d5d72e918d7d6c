// Validation and writing of a 16 MiB publication of 500 files (the size
// bound of a publication) next to its floor: SHA-256 of the bytes, one JSON
// parse and 500 plain QSaveFile writes (each committed, so each file is
// flushed). Reported as ratio_to_floor. The revision directory also flushes
// its folders; a second floor with those folder fsyncs added gives their
// share of the measured time (fsync_share).
#include "bench_floor.h"
#include <kvrd/data/sync/point_config_client.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

namespace kvrd::data::sync {

// The client's private steps, for this benchmark.
class point_config_client_test_access
{
public:
    // Takes the client as const: checking fills the file map and the error text but does not
    // change the client. The map is what the writing step takes as input.
    static bool validate(const point_config_client& c, const QJsonObject& head, const QByteArray& bytes,
                         QMap<QString, QByteArray>& files, QString& error)
    {
        return c._validate(head, bytes, files, error);
    }
    static bool materialize(point_config_client& c, const QJsonObject& head,
                            const QMap<QString, QByteArray>& files, QString& error)
    {
        return c._materialize(head, files, error);
    }
};

} // namespace kvrd::data::sync

namespace {

using kvrd::data::sync::point_config_client;
using access = kvrd::data::sync::point_config_client_test_access;

// Counts the daemon config as well: one run.json and 499 scripts.
constexpr int fileCount = 500;
constexpr int folderCount = 20;

struct fixture
{
    QTemporaryDir dir;
    QUuid project = QUuid::createUuid();
    QUuid point = QUuid::createUuid();
    QByteArray bytes;
    QString digest;
    point_config_client client;
    QMap<QString, QByteArray> files; // as validation yields them
    // Shared by the floors and the measured benchmark and raised before each use, so no round
    // writes into a folder name that an earlier round used.
    int revision = 0;

    // Builds the publication once, then validates it to obtain the files the floor writes. Any
    // failure aborts the program, since no timing would mean anything without this data.
    fixture()
    {
        const QUuid device = QUuid::createUuid();
        QJsonArray list{
            QJsonObject{{"location", "daemonConfigs"}, {"file_name", "run.json"}, {"file_content", "{}"}}};
        // Sized so that the document stays just under 16 MiB.
        const int each = (16 * 1024 * 1024 - 64 * 1024) / (fileCount - 1);
        // Each script holds 16711680 / 499 = 33490 characters, 16711510 in total, which leaves a
        // little over 64 KiB for the JSON around them.
        for (int i = 0; i < fileCount - 1; ++i) {
            // Plain letters need no escaping and take one byte each in UTF-8, so the character
            // count is also the size in the document and on disk.
            QString text(each, QChar(u'a' + i % 26));
            list.append(
                QJsonObject{{"location", "scripts"},
                            {"file_name", i == 0 ? QString("main.js")
                                                 : QString("lib%1/part%2.js").arg(i % folderCount).arg(i)},
                            {"file_content", text}});
        }
        // The options refer to entries built above: the same device uuid, and main.js and run.json
        // from the file list. Renaming one of them means changing both places.
        const QJsonObject snapshot{{"project_uuid", project.toString()},
                                   {"point_uuid", point.toString()},
                                   {"project_options_json", QJsonObject{{"projectTitle", "Pump"}}},
                                   {"point_options_json", QJsonObject{{"uuid", point.toString()},
                                                                      {"isDeviceSelected", true},
                                                                      {"deviceUuid", device.toString()},
                                                                      {"daemonScriptName", "main.js"},
                                                                      {"daemonConfigName", "run.json"}}},
                                   {"device_options_json", QJsonObject{{"uuid", device.toString()}}},
                                   {"files", list},
                                   {"missing", QJsonArray{}}};
        bytes =
            QJsonDocument(
                QJsonObject{{"state", "ACTIVE"}, {"snapshot_format_version", 1}, {"snapshot_json", snapshot}})
                .toJson(QJsonDocument::Compact);
        // Taken over the exact serialised bytes; any later change to them, even in spacing, would
        // no longer match the digest in the head.
        digest = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        QString error;
        if (!client.initialize(dir.path() + "/work", project, point, &error))
            qFatal("initialize: %s", qPrintable(error));
        // Floor and measured code thus write the same names and contents, because both take them
        // from validation.
        if (!access::validate(client, head(1), bytes, files, error))
            qFatal("validate: %s", qPrintable(error));
    }

    // Just the revision number varies between heads, and it is sent as a string. The digest can
    // stay the same because the bytes do.
    QJsonObject head(int number) const
    {
        return {{"project_uuid", project.toString()},
                {"point_uuid", point.toString()},
                {"revision", QString::number(number)},
                {"state", "ACTIVE"},
                {"digest", digest},
                {"snapshot_format_version", 1}};
    }
};

// Built on the first call, which both kinds of benchmark make before their measuring loop, so the
// setup cost stays out of the results and is paid once.
fixture& shared()
{
    static fixture instance;
    return instance;
}

// A file's own flush does not cover its name in the folder; for that the folder itself has to be
// opened and flushed. Returns false if either step fails.
bool syncFolder(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The floor: hash, parse, and the files saved one by one into a new folder.
void floorRound(fixture& f, const QString& root, bool syncFolders)
{
    benchmark::DoNotOptimize(QCryptographicHash::hash(f.bytes, QCryptographicHash::Sha256));
    benchmark::DoNotOptimize(QJsonDocument::fromJson(f.bytes).isObject());
    // A set, so a folder that holds many files is flushed once and not once per file.
    QSet<QString> folders;
    for (auto it = f.files.cbegin(); it != f.files.cend(); ++it) {
        const QString path = root + "/" + it.key();
        const QString parent = QFileInfo(path).absolutePath();
        QDir().mkpath(parent);
        folders.insert(parent);
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and puts it in place on commit, so the commit is
        // part of the cost. A short write counts as a failure too.
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size() || !file.commit())
            qFatal("save failed");
    }
    if (syncFolders) {
        // These two gain new subfolders, which also need flushing even if no file lies directly in
        // them. Adding one that is already in the set changes nothing.
        folders.insert(root);
        folders.insert(root + "/scripts");
        for (const QString& folder : std::as_const(folders))
            syncFolder(folder);
    }
}

// Sums the time of the rounds by hand and stores the mean under the given name, where the measured
// benchmark finds it.
void runFloor(benchmark::State& state, bool syncFolders, const char* name)
{
    fixture& f = shared();
    double total = 0;
    for (auto _ : state) {
        const QString root = f.dir.path() + QString("/floor-%1").arg(++f.revision);
        const auto t0 = std::chrono::steady_clock::now();
        floorRound(f, root, syncFolders);
        total +=
            double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                       .count());
        state.PauseTiming();
        // Clearing the folder is not timed, and it keeps the 16 MiB of each round from piling up
        // on disk.
        QDir(root).removeRecursively();
        state.ResumeTiming();
    }
    g_floorNs[name] = total / double(state.iterations());
}

void BM_floor_hash_parse_save(benchmark::State& state)
{
    runFloor(state, false, "floor");
}
// Fixed at five rounds, each with 500 committed files. Both floors are registered before the
// benchmark that uses their results.
BENCHMARK(BM_floor_hash_parse_save)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_floor_with_folder_fsyncs(benchmark::State& state)
{
    runFloor(state, true, "floor_fsync");
}
BENCHMARK(BM_floor_with_folder_fsyncs)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_validate_and_materialize(benchmark::State& state)
{
    fixture& f = shared();
    double total = 0;
    for (auto _ : state) {
        // A new revision number for each round, built before the clock starts.
        const QJsonObject head = f.head(++f.revision);
        const auto t0 = std::chrono::steady_clock::now();
        QMap<QString, QByteArray> files;
        QString error;
        // Writing is reached only if validation succeeded, and it gets the map validation has just
        // filled.
        if (!access::validate(f.client, head, f.bytes, files, error) ||
            !access::materialize(f.client, head, files, error))
            qFatal("write failed: %s", qPrintable(error));
        total +=
            double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                       .count());
        state.PauseTiming();
        // Spells out the client's folder name, revision number, dash, digest, and has to follow
        // any change in that layout; otherwise the removal finds nothing and the revisions stay on
        // disk.
        QDir(f.dir.path() + "/work/config/revisions/" + head.value("revision").toString() + "-" + f.digest)
            .removeRecursively();
        state.ResumeTiming();
    }
    const double ns = total / double(state.iterations());
    setRatio(state, "floor", ns);
    // The difference of the two floors is the cost of the folder flushes. With floors of 1000 and
    // 900 ms and a measured 1250 ms the share is 100 / 1250 = 0.08.
    if (ns > 0)
        state.counters["fsync_share"] = (g_floorNs["floor_fsync"] - g_floorNs["floor"]) / ns;
    // Widened to 64 bits before multiplying, so the product with the 16 MiB size cannot overflow
    // an int.
    state.SetBytesProcessed(int64_t(state.iterations()) * f.bytes.size());
}
BENCHMARK(BM_validate_and_materialize)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
