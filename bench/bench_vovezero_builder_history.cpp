// The diagnostics builder's history step for one keystroke: recordHistory()
// after one parameter of a 200-block scheme changed, in an offscreen
// DiagnosticBuilderWindow. The step captures the scheme (a plain copy of the
// changed block out of the list model, the kept copies of the others),
// writes its canonical content (the changed block's part anew) and compares
// it with the current state's. The same step with every block renewed, as
// after an insertion or removal, is measured beside it. The floor is one
// JSON.stringify of the same block snapshot in the same engine.
//
// The keystroke itself (the list model's write, which the whole window
// follows) is made once per run, before its timed loop: each timed step
// forgets the changed block's kept copy, as the list's change report makes
// the history do (or every block's, for the renewed step), then records.
// From the second step on the content equals the current state's, so the
// step compares all 200 parts instead of stopping at the changed one, and
// keeps the state without an undo entry, as a merged keystroke does.
#include "bench_floor.h"
#include "bench_qml_host.h"

#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

constexpr int schemeBlocks = 200;

constexpr char benchQml[] = R"(
import QtQuick
import Kvrd.Vovezero
DiagnosticBuilderWindow {
    id: bench
    width: 1180
    height: 720

    property var frozenSnapshot: []
    property int keystroke: 0

    // Inputs, filters, levels and outputs in chains of four, all connected.
    function makeScheme() {
        editingFileName = "bench.js"
        scriptNameField.text = "bench"
        schemeActive = true
        const types = ["analogInput", "filterLowPass", "rms", "diagnosticOutput"]
        const keys = [null, "source", "source", "value"]
        for (let i = 0; i < 200; ++i) {
            addBlock(types[i % 4])
            if (i % 4 !== 0)
                updateBlockInput(i, keys[i % 4], "block_" + i)
        }
        resetHistory()
        frozenSnapshot = pipelineSnapshot()
        selectedBlockIndex = 2
        return pipelineModel.count
    }

    function floor() {
        return JSON.stringify(frozenSnapshot).length
    }

    // One keystroke into the "time" field of block 3, as updateSelectedParameter writes it.
    function type() {
        keystroke += 1
        const parameters = blockAt(2).parameters
        parameters.time = 1 + keystroke / 1000
        pipelineModel.setProperty(2, "parameters", parameters)
    }

    function snapshot() {
        return pipelineSnapshot().length
    }

    function content() {
        return DiagnosticScriptGenerator.historyContent("bench", frozenSnapshot, "").length
    }

    // The history step after a keystroke into block 3: its kept copy
    // forgotten, as the list's change report makes the history forget it,
    // or with `all` every block's.
    function record(all) {
        if (all)
            forgetAllHistoryBlocks()
        else
            forgetHistoryBlocks(2, 2)
        recordHistory("parameter:block_3:time")
        return undoStates.length
    }
}
)";

struct Bench : QmlBenchHost
{
    QQuickWindow* window = nullptr;

    Bench() : QmlBenchHost(benchQml, "BuilderWindow.qml")
    {
        window = qobject_cast<QQuickWindow*>(root.get());
        if (!window)
            qFatal("bench component: not a window");
        const int blocks = call("makeScheme").toInt();
        if (blocks != schemeBlocks)
            qFatal("bench component: %d blocks built, %d expected", blocks, schemeBlocks);
    }
};

// Made after the application and destroyed before it.
std::unique_ptr<Bench> g_bench;

Bench& bench()
{
    if (!g_bench)
        g_bench = std::make_unique<Bench>();
    return *g_bench;
}

void BM_snapshot_stringify_floor(benchmark::State& state)
{
    Bench& b = bench();
    g_floorNs["history"] = timed(state, [&b] { return b.call("floor"); });
}
BENCHMARK(BM_snapshot_stringify_floor)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The recording step after a keystroke into one block's parameter or, with
// renewAll, after every block was renewed; the keystroke is made once, before
// the timed loop.
void recordHistory(benchmark::State& state, bool renewAll)
{
    Bench& b = bench();
    b.call("type");
    setRatio(state, "history", timed(state, [&b, renewAll] { return b.call("record", renewAll); }));
    state.counters["blocks"] = schemeBlocks;
}

void BM_record_history_keystroke(benchmark::State& state)
{
    recordHistory(state, false);
}
BENCHMARK(BM_record_history_keystroke)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The step when every block is renewed.
void BM_record_history_all_blocks(benchmark::State& state)
{
    recordHistory(state, true);
}
BENCHMARK(BM_record_history_all_blocks)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The two parts of the step with every block renewed: the plain copy out of
// the list model, and the canonical content of a copy made before.
void BM_snapshot_copy(benchmark::State& state)
{
    Bench& b = bench();
    setRatio(state, "history", timed(state, [&b] { return b.call("snapshot"); }));
}
BENCHMARK(BM_snapshot_copy)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_history_content(benchmark::State& state)
{
    Bench& b = bench();
    setRatio(state, "history", timed(state, [&b] { return b.call("content"); }));
}
BENCHMARK(BM_history_content)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The Theme's settings go to Qt's test locations, never the user's.
    return runQmlBenchmarks(argc, argv, [] { g_bench.reset(); });
}
