// The point engine's hot paths next to their floors in the same binary:
//  - panel_json (the conversion behind sendWSJson, appendEvent and
//    setAppSetting) on its worst cases: 63 nested arrays, a wide array of
//    numbers, a wide object, against QJSValue::toVariant followed by
//    QJsonValue::fromVariant of the same value;
//  - an audited application-setting write (one BEGIN IMMEDIATE transaction
//    with the previous value, the outbox size, the event and the setting)
//    with an empty, a half-full and a full outbox, against a plain REPLACE
//    into `kvs` on the same file.
#include "bench_floor.h"

#include "engine/panel_json.h"

#include <kvrd/storage/kvs_storage.h>

#include <QCoreApplication>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariant>

#include <cstdio>
#include <memory>

namespace {

using kvrd::engine::panel_json;
using kvrd::storage::kvs_storage;

QJSEngine& js()
{
    static QJSEngine engine;
    return engine;
}

QJSValue shape(int kind)
{
    switch (kind) {
    case 0:
        return js().evaluate("(function(){ var v = 1; for (var i = 0; i < 63; i++) v = [v]; return v; })()");
    case 1:
        return js().evaluate("(function(){ var a = []; for (var i = 0; i < 100000; i++) a.push(i * 0.5); "
                             "return a; })()");
    default:
        return js().evaluate("(function(){ var o = {}; for (var i = 0; i < 10000; i++) o['k' + i] = "
                             "{v: i, s: 'x'}; return o; })()");
    }
}

const char* shapeName(int kind)
{
    return kind == 0 ? "nested63" : kind == 1 ? "array100k" : "object10k";
}

void BM_panel_json_floor_toVariant(benchmark::State& state)
{
    const QJSValue value = shape(int(state.range(0)));
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(QJsonValue::fromVariant(value.toVariant()));
    g_floorNs[shapeName(int(state.range(0)))] = nsPerIteration(t0, state);
    state.SetLabel(shapeName(int(state.range(0))));
}
BENCHMARK(BM_panel_json_floor_toVariant)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_panel_json(benchmark::State& state)
{
    const QJSValue value = shape(int(state.range(0)));
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        benchmark::DoNotOptimize(panel_json::convert(value));
    setRatio(state, shapeName(int(state.range(0))), nsPerIteration(t0, state));
    state.SetLabel(shapeName(int(state.range(0))));
}
BENCHMARK(BM_panel_json)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// A store on a fresh file with `events` outbox rows, and a connection of the
// benchmark's own to the same file.
struct store_fixture
{
    explicit store_fixture(int events)
    {
        const QString file = dir.filePath("bench_kvs_storage.sqlite");
        store.initFile(file);
        store.ensureWebSettings();
        raw = QSqlDatabase::addDatabase("QSQLITE", "bench_raw");
        raw.setDatabaseName(file);
        raw.open();
        raw.transaction();
        QSqlQuery fill(raw);
        fill.prepare("INSERT INTO web_event_outbox (id, payload) VALUES (?, ?)");
        for (int i = 0; i < events; ++i) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            fill.addBindValue(id);
            fill.addBindValue(
                QString::fromUtf8(QJsonDocument(QJsonObject{{"id", id}}).toJson(QJsonDocument::Compact)));
            fill.exec();
        }
        raw.commit();
    }
    ~store_fixture()
    {
        raw.close();
        raw = QSqlDatabase();
        QSqlDatabase::removeDatabase("bench_raw");
    }
    // Takes out the events the measured writes added.
    void dropWrittenEvents()
    {
        QSqlQuery(raw).exec(
            "DELETE FROM web_event_outbox WHERE payload LIKE '%\"parameterName\":\"speed\"%'");
    }

    QTemporaryDir dir;
    kvs_storage store;
    QSqlDatabase raw;
};

void BM_audited_write_floor_replace_kvs(benchmark::State& state)
{
    store_fixture f(0);
    int i = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        f.store.replaceKVS("speed", QString::number(++i));
    g_floorNs["write"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_audited_write_floor_replace_kvs)->Unit(benchmark::kMicrosecond);

// The outbox stays at its size: each event written is taken out again,
// outside the measured time.
void BM_audited_write(benchmark::State& state)
{
    const int events = int(state.range(0));
    store_fixture f(events);
    int i = 0;
    std::chrono::steady_clock::duration measured{};
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const bool written = f.store.writeWebSettingAudited("speed", ++i, "engine", QString());
        measured += std::chrono::steady_clock::now() - t0;
        if (written) {
            state.PauseTiming();
            f.dropWrittenEvents();
            state.ResumeTiming();
        }
    }
    const double ns = double(std::chrono::duration_cast<std::chrono::nanoseconds>(measured).count()) /
                      double(state.iterations());
    setRatio(state, "write", ns);
    state.SetLabel(events == 0     ? "empty outbox"
                   : events < 4096 ? "half-full outbox"
                                   : "full outbox (refused)");
}
BENCHMARK(BM_audited_write)->Arg(0)->Arg(2048)->Arg(4096)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The store's debug lines (a full outbox refuses every write) stay out of the report.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg)
            fprintf(stderr, "%s\n", qPrintable(text));
    });
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
