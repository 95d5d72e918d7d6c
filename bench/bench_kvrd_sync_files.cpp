// Re-reading and comparing file sync records: refreshLocal() followed by
// compareValues() of one 64 MiB module and of 1000 small scripts, both sides
// equal. Floor, in the same binary and over the same files: opening and
// reading each file and hashing its bytes and the remote copy with
// QCryptographicHash (SHA-256), the work the comparison cannot avoid. The
// ratio x_read_and_hash is the records' own share: the UTF-8 round trip of
// text files, the digests' comparison and the signal.
#include "bench_floor.h"
#include <kvrd/data/project.h>
#include <kvrd/data/sync/r_file.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;
using kvrd::data::sync::r_file;

QTemporaryDir* scratch = nullptr;
constexpr qsizetype moduleBytes = qsizetype(64) << 20;
constexpr int scriptCount = 1000;

double secondsSince(clock_type::time_point start)
{
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

QString scriptsFolder()
{
    return scratch->path() + QStringLiteral("/scripts/");
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A script of about 2 KiB with Cyrillic comments.
QByteArray scriptText(int index)
{
    QByteArray text = QStringLiteral("// Скрипт диагностики %1: опора подшипника\n").arg(index).toUtf8();
    while (text.size() < 2048)
        text += "function band(spectrum, low, high) { return kvr.rms(spectrum, low, high) * 0.5; }\n";
    return text;
}

QByteArray moduleContent()
{
    QByteArray bytes(moduleBytes, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes;
}

// The files, written once, and their records with the same remote side.
struct fixture
{
    fixture()
    {
        QDir().mkpath(scriptsFolder() + QStringLiteral("libs"));
        const QByteArray module = moduleContent();
        writeFile(scriptsFolder() + QStringLiteral("libs/filters.kvrlib"), module);
        moduleRecord = std::make_unique<r_file>(
            &owner, scriptsFolder(), QStringLiteral("libs/filters.kvrlib"), QStringLiteral("scripts"));
        moduleRecord->setRemoteData(QJsonObject{{"file_content", QString::fromLatin1(module.toBase64())}});
        for (int i = 0; i < scriptCount; ++i) {
            const QString name = QStringLiteral("diag_%1.js").arg(i, 4, 10, QLatin1Char('0'));
            const QByteArray text = scriptText(i);
            writeFile(scriptsFolder() + name, text);
            auto record = std::make_unique<r_file>(&owner, scriptsFolder(), name, QStringLiteral("scripts"));
            record->setRemoteData(QJsonObject{{"file_content", QString::fromUtf8(text)}});
            scriptRecords.push_back(std::move(record));
        }
    }

    kvrd::data::project owner{scratch->path() + u'/', QStringLiteral("bench")};
    std::unique_ptr<r_file> moduleRecord;
    std::vector<std::unique_ptr<r_file>> scriptRecords;
};

// Built on first use, destroyed in main() before the folder and the application.
std::unique_ptr<fixture> instance;

fixture& files()
{
    if (!instance)
        instance = std::make_unique<fixture>();
    return *instance;
}

// The floor of one record: read its file, hash both sides.
qsizetype readAndHash(const r_file& record)
{
    QFile file(QDir(record.directory).filePath(record.fileName));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray local = file.readAll();
    const QByteArray a = QCryptographicHash::hash(local, QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(record.remoteContent, QCryptographicHash::Sha256);
    benchmark::DoNotOptimize(a.data());
    benchmark::DoNotOptimize(b.data());
    return local.size();
}

// Times refresh and comparison of the records, then the floor over the same
// records for as many rounds, and reports their ratio.
void run(benchmark::State& state, const std::vector<r_file*>& records)
{
    qint64 bytes = 0;
    for (const r_file* record : records)
        bytes += record->remoteContent.size();
    double timed = 0.0;
    for (auto _ : state) {
        const auto start = clock_type::now();
        for (r_file* record : records) {
            record->refreshLocal();
            record->compareValues();
        }
        timed += secondsSince(start);
        for (const r_file* record : records) {
            if (record->state != kvrd::data::sync::BOTH) {
                state.SkipWithError("a record did not compare equal");
                return;
            }
        }
    }
    const double floor = medianFloor(std::to_string(records.size()) + " files", [&records] {
        qsizetype read = 0;
        const auto start = clock_type::now();
        for (const r_file* record : records)
            read += readAndHash(*record);
        benchmark::DoNotOptimize(read);
        return secondsSince(start);
    });
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["files"] = double(records.size());
    state.counters["x_read_and_hash"] = timed / double(state.iterations()) / floor;
}

void BM_moduleRefreshCompare(benchmark::State& state)
{
    run(state, {files().moduleRecord.get()});
}
BENCHMARK(BM_moduleRefreshCompare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_scriptsRefreshCompare(benchmark::State& state)
{
    std::vector<r_file*> records;
    for (const auto& record : files().scriptRecords)
        records.push_back(record.get());
    run(state, records);
}
BENCHMARK(BM_scriptsRefreshCompare)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The records' debug lines go nowhere here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    auto dir = std::make_unique<QTemporaryDir>();
    scratch = dir.get();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    instance.reset();
    return 0;
}
