// The project readers' hot paths next to their floors, each reported as a
// ratio to the floor measured in the same binary:
// - readResults of 250 summary rows with 100 KB debug documents, against the
//   bare SQL read of the same rows, on Qt's driver and (ratio_to_sqlite3_floor)
//   on SQLite's C interface, one statement prepared once, in one transaction;
// - a parsed-JSON cache hit of a 100 KB text, against QJsonDocument::fromJson;
// - the min/max signal preview of 8 float channels at 51.2 kHz through the
//   fast path and through the WAV reader, against a raw read of the same bytes
//   (60 s by default; KVR_BENCH_SIGNAL_SECONDS=3600 for the full hour, 5.9 GB);
// - the 65536-point radix-2 FFT of the spectrum preview, against one FFTW plan;
// - the open check of a project with a 50 MB model file, against a raw
//   chunked read of the same files.
#include "bench_floor.h"
#include "bench_sqlite_floor.h"
#include "vovezero/bridge/result_reader.h"
#include "vovezero/preview/preview_builder.h"
#include "vovezero/session/project_open_check.h"

#include "bridge/parsed_json_cache.h"
#include "preview/radix2_fft.h"

#include <kvrd/storage/local_storage.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QtEndian>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <string>

namespace {

// The rows are inserted under these two ids, and the floors and readResults() look them up by the
// same ones. With different ids a query would match no rows and the ratio would compare empty
// reads.
const QString O = QStringLiteral("{00000000-0000-0000-0000-0000000000a1}");
const QString P = QStringLiteral("{00000000-0000-0000-0000-0000000000b1}");

double elapsedNs(std::chrono::steady_clock::duration d)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

// Runs the loop, reports ns per iteration and, for a measured floor, the ratio.
template <typename F>
void measure(benchmark::State& state, const std::string& floor, bool isFloor, F&& body)
{
    // Whatever the caller prepared before this call stays out of the time; only the passes of body
    // are counted.
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    const double ns = elapsedNs(std::chrono::steady_clock::now() - t0) / double(state.iterations());
    state.counters["ms_per_call"] = ns / 1e6;
    // A floor is stored under its name for the benchmarks that run after it. If a filter left the
    // floor out, count() is 0 and the ratio is simply not reported. A body of 5,000,000 ns against
    // a floor of 2,000,000 ns gives ms_per_call 5 and ratio_to_floor 2.5.
    if (isFloor)
        g_floorNs[floor] = ns;
    else if (g_floorNs.count(floor) && g_floorNs[floor] > 0)
        state.counters["ratio_to_floor"] = ns / g_floorNs[floor];
}

// One folder for the database, the WAV file and the project, removed when the program ends. The
// generators share it, so their file names must not collide.
QTemporaryDir& scratch()
{
    static QTemporaryDir dir;
    return dir;
}

// 250 rows of one point and tag, each with a 100 KB debug document of small
// objects, numeric arrays and nested texts.
QString resultsDatabase()
{
    // The library may call a benchmark function several times while it settles the iteration
    // count. The static runs the lambda once, so the rows are inserted a single time and later
    // calls only get the path.
    static const QString path = [] {
        kvrd::storage::local_storage storage;
        // The name given here is the prefix of the database file returned below; change both
        // together.
        storage.init(scratch().path() + u'/', QStringLiteral("bench"), false);
        for (int r = 0; r < 250; ++r) {
            // About 100,000 bytes: 250 of them just fit the parsed cache's 98304 units.
            QJsonArray series;
            for (int i = 0; i < 980; ++i)
                series.append(QJsonObject{{"name", QStringLiteral("s%1").arg(i)},
                                          {"x", QJsonArray{1, 2, 3, 4, 5, 6, 7, 8}},
                                          {"y", QJsonArray{1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5}},
                                          {"label", QStringLiteral("канал %1").arg(i)}});
            const QJsonObject debug{{"plots", QJsonArray{QJsonObject{{"title", "P"}, {"series", series}}}},
                                    {"record", r}};
            // Written to stderr so that a report on stdout, JSON for instance, stays parseable.
            // One row is enough, as the documents differ only in the record number.
            if (r == 0)
                std::fprintf(stderr, "debug document: %lld bytes\n",
                             qint64(QJsonDocument(debug).toJson(QJsonDocument::Compact).size()));
            // Object, point and tag are the same for the 250 rows, so one query finds them all,
            // while each row has a new record id and a first date one second further on.
            storage.insertPointResult(
                O, P, QUuid::createUuid().toString(), QStringLiteral("T"), QStringLiteral(R"({"value": 1})"),
                QString::fromUtf8(QJsonDocument(debug).toJson(QJsonDocument::Compact)), "{}", "{}", "{}",
                QDateTime::currentDateTime().addSecs(r), QDateTime::currentDateTime());
        }
        return scratch().filePath(QStringLiteral("bench_local_storage.sqlite"));
    }();
    return path;
}

void BM_results_sql_floor(benchmark::State& state)
{
    const QString path = resultsDatabase();
    // The inner block ends the life of db before removeDatabase(); Qt warns about a connection
    // still in use if a handle is left.
    const QString name = QStringLiteral("bench-floor");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.open();
        // The connection is opened outside the timing, but the query is prepared anew in each
        // pass, unlike in the SQLite floor below.
        measure(state, "results", true, [&] {
            QSqlQuery query(db);
            // Without this the result set may keep the rows it has passed, here about 25 MB of
            // text. It has to be set before the query is executed.
            query.setForwardOnly(true);
            query.prepare(QStringLiteral(
                "SELECT resultJSON, pointOptions, pointUUID, debugJSON, recordOptions, objectOptions, "
                "objectUUID, "
                "recordUUID, tag, recordDate, calcDate, resultId FROM pointResults WHERE objectUUID=? AND "
                "pointUUID=? AND tag=? ORDER BY recordDate DESC LIMIT ?"));
            // The placeholders are positional: object, point, tag, then the row limit.
            query.addBindValue(O);
            query.addBindValue(P);
            query.addBindValue(QStringLiteral("T"));
            query.addBindValue(250);
            query.exec();
            // Adds up QString lengths, so it counts UTF-16 units. The sum serves to have the 12
            // selected columns fetched and converted; the loop bound must follow the column list.
            qsizetype bytes = 0;
            while (query.next())
                for (int c = 0; c < 12; ++c)
                    bytes += query.value(c).toString().size();
            benchmark::DoNotOptimize(bytes);
        });
    }
    QSqlDatabase::removeDatabase(name);
}
BENCHMARK(BM_results_sql_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_results_sqlite3_floor(benchmark::State& state)
{
    sqlite_floor floor(resultsDatabase(),
                       "SELECT resultJSON, pointOptions, pointUUID, debugJSON, recordOptions, objectOptions, "
                       "objectUUID, recordUUID, tag, recordDate, calcDate, resultId FROM pointResults WHERE "
                       "objectUUID=? AND pointUUID=? AND tag=? ORDER BY recordDate DESC LIMIT ?");
    if (!floor.ok())
        state.SkipWithError("the floor's statement was not prepared");
    // Converted to UTF-8 once, so that a pass pays for binding and not for the conversion.
    const QByteArray object = O.toUtf8();
    const QByteArray point = P.toUtf8();
    const QByteArray tag("T");
    // Outside a transaction SQLite would start and end an implicit one for each read. Begin and
    // commit are themselves not timed.
    floor.begin();
    // A key of its own, so the floor on Qt's driver under "results" is not overwritten; the
    // benchmark below reports a ratio to both.
    measure(state, "results_sqlite3", true, [&] {
        floor.bind(1, object);
        floor.bind(2, point);
        floor.bind(3, tag);
        floor.bind(4, sqlite3_int64(250));
        qsizetype bytes = 0;
        floor.run([&](sqlite3_stmt* row) { bytes += sqlite_floor::fetchAll(row); });
        benchmark::DoNotOptimize(bytes);
    });
    floor.commit();
}
BENCHMARK(BM_results_sqlite3_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_results_summary_rows(benchmark::State& state)
{
    const QString path = resultsDatabase();
    const QJsonObject options{
        {"tag", "T"}, {"loadRecords", true}, {"summaryOnly", true}, {"objectUUID", O}, {"pointUUID", P}};
    // Repeated list reads: the debug documents are in the parsed cache.
    vovezero::readResults(path, {O, P}, options, false, nullptr);
    measure(state, "results", false, [&] {
        benchmark::DoNotOptimize(vovezero::readResults(path, {O, P}, options, false, nullptr));
    });
    // measure() knows one floor, so the second ratio is formed here from its counter, turned back
    // into nanoseconds: 12 ms against a floor of 8,000,000 ns gives 1.5. If that floor did not
    // run, the lookup yields 0 and no ratio is reported.
    if (const double floor = g_floorNs["results_sqlite3"]; floor > 0)
        state.counters["ratio_to_sqlite3_floor"] = state.counters["ms_per_call"].value * 1e6 / floor;
}
BENCHMARK(BM_results_summary_rows)->UseRealTime()->Unit(benchmark::kMillisecond);

// Gives the same 99,781 bytes on each call: a member takes 26 bytes plus its number twice, 34 for
// a four-digit one. The floor and the cache therefore work on equal texts.
QByteArray largeText()
{
    QJsonObject object;
    for (int i = 0; i < 3000; ++i)
        object.insert(QStringLiteral("key%1").arg(i), QStringLiteral("value %1 of the set").arg(i));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

void BM_parse_floor(benchmark::State& state)
{
    const QByteArray text = largeText();
    state.counters["bytes"] = double(text.size());
    measure(state, "parse", true, [&] { benchmark::DoNotOptimize(QJsonDocument::fromJson(text).object()); });
}
BENCHMARK(BM_parse_floor)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_parse_cache_hit(benchmark::State& state)
{
    const QByteArray text = largeText();
    vovezero::ParsedJsonCache& cache = vovezero::ParsedJsonCache::instance();
    // The first call parses the text and fills the cache, so the timed calls find it there.
    cache.parsedObject(text);
    measure(state, "parse", false, [&] { benchmark::DoNotOptimize(cache.parsedObject(text)); });
}
BENCHMARK(BM_parse_cache_hit)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A plain float WAV of 8 channels at 51.2 kHz.
QString signalFile()
{
    static const QString path = [] {
        // An unset or non-numeric variable reads as 0, so it falls back to 60 seconds just as zero
        // and negative values do.
        int seconds = qEnvironmentVariableIntValue("KVR_BENCH_SIGNAL_SECONDS");
        if (seconds < 1)
            seconds = 60;
        // Widened before multiplying, since an hour of data exceeds 32 bits. The default 60
        // seconds give 3,072,000 frames and 98,304,000 bytes.
        const quint64 frames = quint64(seconds) * 51200;
        const quint64 dataBytes = frames * 8 * 4;
        const QString file = scratch().filePath(QStringLiteral("signal.wav"));
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        QByteArray header = "RIFF";
        // Both helpers append the value as it lies in memory, which is the byte order of RIFF on a
        // little-endian machine.
        auto put32 = [&header](quint32 v) {
            header.append(reinterpret_cast<const char*>(&v), 4);
        };
        auto put16 = [&header](quint16 v) {
            header.append(reinterpret_cast<const char*>(&v), 2);
        };
        // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk
        // and 8 for the data chunk's header make the 36.
        put32(quint32(36 + dataBytes));
        header += "WAVEfmt ";
        put32(16);
        // Format 3 is IEEE float, followed by the channel count.
        put16(3);
        put16(8);
        put32(51200);
        put32(51200 * 32);
        // The two equal numbers mean different things: a frame of 8 channels by 4 bytes is 32
        // bytes, and a sample is 32 bits. The byte rate above is the sample rate times that frame
        // size.
        put16(32);
        put16(32);
        header += "data";
        put32(quint32(dataBytes));
        out.write(header);
        // One second of interleaved samples, 409,600 floats, so memory use does not grow with the
        // length of the file. The index runs across the channels, which gives them neighbouring
        // values of one sine, and s shifts the sine a little from second to second.
        std::vector<float> block(51200 * 8);
        for (int s = 0; s < seconds; ++s) {
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = float(std::sin(double(i + size_t(s)) * 0.001));
            out.write(reinterpret_cast<const char*>(block.data()), qint64(block.size() * 4));
        }
        return file;
    }();
    return path;
}

void BM_signal_raw_read_floor(benchmark::State& state)
{
    const QString path = signalFile();
    std::vector<char> buffer(4 << 20);
    // The file is opened in each pass, because the preview is also given only a path and has to
    // open it.
    measure(state, "signal", true, [&] {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        qint64 total = 0;
        // read() returns 0 at the end and -1 on an error; either one ends the loop.
        for (qint64 got; (got = file.read(buffer.data(), qint64(buffer.size()))) > 0;)
            total += got;
        benchmark::DoNotOptimize(total);
    });
}
BENCHMARK(BM_signal_raw_read_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

void signalPreview(benchmark::State& state, const char* reader)
{
    const QString path = signalFile();
    // The variable holds for the whole process, so it is set just for this measurement and removed
    // after it; otherwise the choice would carry over to later benchmarks.
    qputenv("KVRD_SIGNAL_SDK_READER", reader);
    // One channel of the eight is asked for, while the floor reads the bytes of all of them.
    const QJsonObject options{{"mode", "minmax"}, {"channel", 3}, {"maxPoints", 4096}};
    measure(state, "signal", false, [&] {
        benchmark::DoNotOptimize(engine::preview::preview_builder::buildSignal(path, options, {}));
    });
    qunsetenv("KVRD_SIGNAL_SDK_READER");
}

void BM_signal_minmax_fast_path(benchmark::State& state)
{
    signalPreview(state, "0");
}
BENCHMARK(BM_signal_minmax_fast_path)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_signal_minmax_reader(benchmark::State& state)
{
    signalPreview(state, "1");
}
BENCHMARK(BM_signal_minmax_reader)->UseRealTime()->Unit(benchmark::kMillisecond);

// A radix-2 transform needs a power of two; this is 2 to the 16th.
constexpr int fftSize = 65536;

std::vector<std::complex<double>> fftInput()
{
    std::vector<std::complex<double>> out(fftSize);
    // 125 Hz at 48 kHz makes about 170.67 periods in the window. As this is no whole number, the
    // energy spreads over many bins instead of falling into one.
    for (int i = 0; i < fftSize; ++i)
        out[size_t(i)] = {std::sin(2 * std::numbers::pi * 125.0 * i / 48000.0), 0.0};
    return out;
}

void BM_fft_fftw_floor(benchmark::State& state)
{
    const std::vector<std::complex<double>> input = fftInput();
    std::vector<std::complex<double>> data = input;
    // std::complex<double> has the layout of two doubles, which FFTW documents as compatible with
    // its own type.
    auto* raw = reinterpret_cast<fftw_complex*>(data.data());
    // Input and output are the same buffer, so the plan works in place and stays tied to this
    // address; data must not reallocate while the plan is used. FFTW_ESTIMATE plans without
    // running trial transforms. Planning is not part of the floor.
    fftw_plan plan = fftw_plan_dft_1d(fftSize, raw, raw, FFTW_FORWARD, FFTW_ESTIMATE);
    measure(state, "fft", true, [&] {
        // The transform overwrites its input, so each pass starts from a fresh copy. BM_fft_radix2
        // copies in the same way, so both times include that cost.
        std::copy(input.begin(), input.end(), data.begin());
        fftw_execute(plan);
        benchmark::DoNotOptimize(data.data());
    });
    fftw_destroy_plan(plan);
}
BENCHMARK(BM_fft_fftw_floor)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_fft_radix2(benchmark::State& state)
{
    const std::vector<std::complex<double>> input = fftInput();
    std::vector<std::complex<double>> data = input;
    measure(state, "fft", false, [&] {
        std::copy(input.begin(), input.end(), data.begin());
        vovezero::Radix2Fft::transform(data);
        benchmark::DoNotOptimize(data.data());
    });
}
BENCHMARK(BM_fft_radix2)->UseRealTime()->Unit(benchmark::kMicrosecond);

// A project whose object tree file is a 50 MB array of objects.
QString projectFile()
{
    static const QString path = [] {
        const QString dir = scratch().path() + u'/';
        // Captures dir by reference, which holds because the helper is used only inside this
        // lambda.
        auto write = [&dir](const QString& name, const QByteArray& bytes) {
            QFile file(dir + name);
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
        };
        write(QStringLiteral("proj.kvrd"), R"({"projectTitle": "bench"})");
        write(QStringLiteral("proj_devices_model.json"), "[]");
        write(QStringLiteral("proj_points_model.json"), "[]");
        QByteArray model = "[";
        const QByteArray element =
            R"({"nodeType": 1, "uuid": "{00000000-0000-0000-0000-000000000000}", "name": "x"},)";
        // Each element is 79 bytes long, so about 664,000 of them are needed to reach 52,428,800
        // bytes; the text passes the limit by less than one element.
        while (model.size() < (50 << 20))
            model += element;
        // The last element ends in a comma, after which JSON needs another value; the empty object
        // supplies it.
        model += "{}]";
        write(QStringLiteral("proj_model.json"), model);
        kvrd::storage::local_storage storage;
        storage.init(dir, QStringLiteral("proj"), false);
        return dir + QStringLiteral("proj.kvrd");
    }();
    return path;
}

void BM_open_check_raw_read_floor(benchmark::State& state)
{
    const QString project = projectFile();
    // Removes the five characters of ".kvrd", leaving the common prefix of the project's files.
    const QString base = project.chopped(5);
    const QStringList files{project, base + "_devices_model.json", base + "_points_model.json",
                            base + "_model.json"};
    // One buffer of 512 KiB, allocated once and reused for the four files.
    std::vector<char> chunk(524288);
    measure(state, "open", true, [&] {
        qint64 total = 0;
        for (const QString& name : files) {
            QFile file(name);
            file.open(QIODevice::ReadOnly);
            for (qint64 got; (got = file.read(chunk.data(), qint64(chunk.size()))) > 0;)
                total += got;
        }
        benchmark::DoNotOptimize(total);
    });
}
BENCHMARK(BM_open_check_raw_read_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

// A second floor: the same read followed by Qt's parse of each file, which
// the check cannot do without.
void BM_open_check_read_and_parse_floor(benchmark::State& state)
{
    const QString project = projectFile();
    const QString base = project.chopped(5);
    const QStringList files{project, base + "_devices_model.json", base + "_points_model.json",
                            base + "_model.json"};
    // Stored under its own key next to the raw read, so the check can be compared with both. The
    // parsed document is destroyed inside the pass, so freeing it counts as well.
    measure(state, "open_parse", true, [&] {
        for (const QString& name : files) {
            QFile file(name);
            file.open(QIODevice::ReadOnly);
            benchmark::DoNotOptimize(QJsonDocument::fromJson(file.readAll()).isNull());
        }
    });
}
BENCHMARK(BM_open_check_read_and_parse_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_open_check(benchmark::State& state)
{
    const QString project = projectFile();
    measure(state, "open", false,
            [&] { benchmark::DoNotOptimize(vovezero::checkProjectOpen(project, nullptr).passed()); });
    // Has to follow measure(), which sets ms_per_call. A check of 90 ms against a parse floor of
    // 60,000,000 ns gives 1.5.
    if (g_floorNs.count("open_parse"))
        state.counters["ratio_to_parse_floor"] =
            state.counters["ms_per_call"] * 1e6 / g_floorNs["open_parse"];
}
BENCHMARK(BM_open_check)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Qt's SQL drivers are plugins and need an application object; nothing here needs a GUI one.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize() has taken out the flags it knows, so what remains is a mistake. Stopping here
    // keeps a mistyped filter from starting the whole long run.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
