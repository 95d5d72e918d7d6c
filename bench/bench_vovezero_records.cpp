// The rescan of a point's folders (ProjectSession::refreshPointRecords) on a
// point with 2000 WAV files, 1000 of them registered and 1000 that are no
// valid recordings (so every run finds and reads them again), against its
// floor: listing the folder and reading the 1000 candidates' headers.
// Reported as ratio_to_floor.
#include "bench_floor.h"
#include "vovezero/session/project_session.h"

#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/storage/local_storage.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>

namespace {

// File names carry the index padded to four digits, so either count can grow to 10000 before names
// change width and their sorted order stops following the index.
constexpr int registered = 1000;
constexpr int unregistered = 1000;

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Appends the low byte first, as RIFF requires, whatever the host's byte order: 1000 (0x3E8)
// becomes E8 03 00 00.
void put32(QByteArray& out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

void put16(QByteArray& out, quint16 v)
{
    out.append(char(v & 0xff));
    out.append(char(v >> 8));
}

// A one-channel 32-bit float WAV file of 64 frames at 1000 Hz.
QByteArray floatWav()
{
    const quint32 frames = 64;
    QByteArray out("RIFF");
    // The RIFF size leaves out its own 8-byte preamble: 36 header bytes + 64 * 4 sample bytes =
    // 292, in a file of 300 bytes.
    put32(out, 36 + frames * 4);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 3);
    put16(out, 1);
    put32(out, 1000);
    // Bytes per second must agree with the neighbouring fields: 1000 frames * 1 channel * 4 bytes
    // = 4000.
    put32(out, 4000);
    put16(out, 4);
    put16(out, 32);
    out += "data";
    put32(out, frames * 4);
    out += QByteArray(int(frames * 4), '\0');
    return out;
}

// A project on disk in a temporary directory that is deleted with this object, so it has to
// outlive any session opened on it.
struct PointFolder
{
    QTemporaryDir dir;
    QUuid point = QUuid::createUuid();
    QString folder;

    PointFolder()
    {
        const QString base = dir.filePath(QStringLiteral("plant"));
        const QJsonArray points{QJsonObject{{"label", "P"}, {"uuid", point.toString()}}};
        writeFile(base + QStringLiteral(".kvrd"), "{}");
        writeFile(base + QStringLiteral("_model.json"), "[]");
        writeFile(base + QStringLiteral("_devices_model.json"), "[]");
        writeFile(base + QStringLiteral("_points_model.json"), QJsonDocument(points).toJson());
        kvrd::storage::local_storage storage;
        storage.init(dir.path() + u'/', QStringLiteral("plant"), false);
        folder = dir.path() + QStringLiteral("/records/") + point.toString() + u'/';
        // QFile creates no missing directories, so the folder must exist before the recordings are
        // written.
        QDir().mkpath(folder);
        const QByteArray wav = floatWav();
        // The explicit length 16 keeps the bytes after the embedded zeros, which a plain C string
        // would cut off. With 28 more zeros the file is 44 bytes, exactly what the floor reads
        // from each candidate.
        const QByteArray invalid = QByteArray("RIFF\0\0\0\0WAVEjunk", 16) + QByteArray(28, '\0');
        for (int i = 0; i < registered; ++i)
            writeFile(folder + QStringLiteral("r%1.wav").arg(i, 4, 10, QChar(u'0')), wav);
        for (int i = 0; i < unregistered; ++i)
            writeFile(folder + QStringLiteral("u%1.wav").arg(i, 4, 10, QChar(u'0')), invalid);
    }
    QString file() const { return dir.filePath(QStringLiteral("plant.kvrd")); }

    // Fills the open project's model in memory with one row per "r" file; the names must match
    // those the constructor wrote. The project must contain this point, as the lookup result is
    // used directly.
    void registerRecordings(kvrd::data::project& project) const
    {
        QJsonArray rows;
        for (int i = 0; i < registered; ++i)
            rows.append(QJsonObject{{"recordFileName", QStringLiteral("r%1.wav").arg(i, 4, 10, QChar(u'0'))},
                                    {"recordType", 0},
                                    {"playerChannelsCount", 1},
                                    {"playerRate", 1000},
                                    {"timestamp", 1700000000 + i},
                                    {"uuid", QUuid::createUuid().toString()}});
        project.pointsModel->getPointByUuid(point)->recordsModel->jsonToModel(rows);
    }
};

// Stores its time under "rescan", the key BM_rescan passes for its ratio, so it has to stay
// registered ahead of it.
void BM_rescan_floor(benchmark::State& state)
{
    PointFolder point;
    char header[44];
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const QFileInfoList files =
            QDir(point.folder)
                .entryInfoList({QStringLiteral("*.wav"), QStringLiteral("*.WAV")}, QDir::Files, QDir::Name);
        int read = 0;
        for (const QFileInfo& info : files) {
            // Only the "u" files are candidates; the registered "r" files cost the floor their
            // listing but no read.
            if (!info.fileName().startsWith(u'u'))
                continue;
            QFile file(info.absoluteFilePath());
            if (file.open(QIODevice::ReadOnly))
                read += int(file.read(header, sizeof header));
        }
        // Keeps the byte total, 1000 * 44 = 44000 per pass, observable so the reads' result is not
        // discarded.
        benchmark::DoNotOptimize(read);
    }
    g_floorNs["rescan"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_rescan_floor)->Unit(benchmark::kMillisecond);

void BM_rescan(benchmark::State& state)
{
    PointFolder point;
    // Declared after the folder, so the session is destroyed before its files are removed.
    ProjectSession session;
    if (!session.openPath(point.file())) {
        state.SkipWithError("the project does not open");
        return;
    }
    point.registerRecordings(*session.project());
    const QString uuid = point.point.toString(QUuid::WithoutBraces);
    // An untimed first rescan checks the setup: 1000 means the registered rows are listed and none
    // of the invalid files is, while accepting those too would give 2000.
    if (session.refreshPointRecords(uuid).value(QStringLiteral("count")).toInt() != registered) {
        state.SkipWithError("the registered recordings are not listed");
        return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(session.refreshPointRecords(uuid));
    setRatio(state, "rescan", nsPerIteration(t0, state));
}
BENCHMARK(BM_rescan)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must precede the QGuiApplication constructor, which picks the platform plugin; no display is
    // then needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Redirects QStandardPaths' writable locations to test directories, away from the user's own
    // settings and data.
    QStandardPaths::setTestModeEnabled(true);
    // The reader's line for every invalid file would dominate the run.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
