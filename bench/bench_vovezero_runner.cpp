// The diagnostic runner's single run next to its floor, reported as
// ratio_to_floor: one run of a trivial script over a one-second 4-channel
// recording (checks, a fresh engine, inputs, ranges, evaluation, playback to
// the end of the interval, the published results), against the same engine
// class evaluating the same program over the same file without the runner.
#include "bench_floor.h"
#include "vovezero/diagnostics/diagnostic_runner.h"

#include <kvr_script/engine.h>
#include <kvr_script/engine_diagnostic.h>
#include <kvrd/data/project.h>
#include <kvrd/storage/local_storage.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>

namespace {

// Runs one small script over a generated recording, first on a bare engine and then through the
// runner, and reports the second time relative to the first. Both benchmarks build their own
// Fixture, which puts the recording, the script file and a project into a temporary folder. The
// floor evaluates this text directly while the runner loads it from the file, so both execute the
// same program. The script's stop call is what ends a run, and both benchmarks wait for that end
// in an event loop.
const QByteArray program = "kvr.diagnostic.interval = 1;\n"
                           "function diagnose() {\n"
                           "    kvr.results = {last: kvr.analog_inputs[3].back_value};\n"
                           "    kvr.diagnostic.stop();\n"
                           "}\n";

// A 16-bit PCM WAV file of one second, 4 channels at 25600 Hz.
bool writeWav(const QString& path)
{
    // One second at this rate makes 25600 frames of 4 * 2 bytes, so dataBytes is 204800.
    const quint32 rate = 25600;
    const quint16 channels = 4;
    const quint32 frames = rate;
    const quint32 dataBytes = frames * channels * 2;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QDataStream out(&file);
    // WAV fields are little-endian, while QDataStream writes big-endian by default. Each value is
    // written at the width of its type, so the integer types here fix the file layout.
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size counts what follows this field: 4 bytes of "WAVE", 24 of the format chunk and
    // 8 of the data header make 36, so the field holds 204836.
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << channels << rate << quint32(rate * channels * 2)
        << quint16(channels * 2) << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    for (quint32 f = 0; f < frames; ++f) {
        // Samples are interleaved by channel. Channel c carries a sine of 50 * (c + 1) Hz, so 50
        // to 200 Hz, and the peak of 8000 stays well within 16 bits.
        for (quint16 c = 0; c < channels; ++c)
            out << qint16(std::lround(8000.0 * std::sin(2.0 * M_PI * 50.0 * (c + 1) * f / rate)));
    }
    return out.status() == QDataStream::Ok;
}

struct Fixture
{
    // Declared first, so the folder is removed only after the project that uses it is destroyed.
    QTemporaryDir dir;
    QString folder;
    QString wav;
    std::unique_ptr<kvrd::data::project> project;
    QJsonObject record;

    Fixture()
    {
        // The trailing slash matters: file names are appended to folder directly.
        folder = dir.path() + u'/';
        QDir(folder).mkpath(QStringLiteral("scripts"));
        QDir(folder).mkpath(QStringLiteral("hw"));
        // This is a static of the engine class, so each new Fixture redirects it for the whole
        // process, before its benchmark creates an engine.
        kvr::scr::engine::hw_path = folder + QStringLiteral("hw");
        project = std::make_unique<kvrd::data::project>(folder, QStringLiteral("bench"), QJsonObject(),
                                                        QUuid::createUuid().toString());
        project->localStorage->init(folder, QStringLiteral("bench"), false);
        wav = folder + QStringLiteral("one.wav");
        writeWav(wav);
        QFile script(folder + QStringLiteral("scripts/trivial.js"));
        if (script.open(QIODevice::WriteOnly))
            script.write(program);
        record = QJsonObject{
            {"pointUUID", QUuid::createUuid().toString()},
            {"recordUUID", QUuid::createUuid().toString()},
            {"recordOptions", QJsonObject{{"recordFileName", "one.wav"}, {"recordPath", folder}}}};
    }
};

void BM_single_run_floor(benchmark::State& state)
{
    Fixture fixture;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        kvr::scr::engine_diagnostic engine(nullptr);
        QEventLoop loop;
        // Queued, because a stop signalled during evaluate would otherwise call quit before exec
        // has started, where it has no effect, and the loop would then wait forever.
        QObject::connect(&engine, &kvr::scr::engine_diagnostic::diagnostic_stopped, &loop, &QEventLoop::quit,
                         Qt::QueuedConnection);
        engine.set_file(fixture.wav, {});
        if (!engine.evaluate(QString::fromUtf8(program))) {
            // Returning here leaves the floor time unwritten, so a refused program never becomes a
            // floor.
            state.SkipWithError("the program was refused");
            return;
        }
        loop.exec();
        QJsonObject results;
        engine.get_results(results);
        benchmark::DoNotOptimize(results);
    }
    // The "run" key has to match the one passed to setRatio below. The time includes creating and
    // destroying an engine per iteration.
    g_floorNs["run"] = nsPerIteration(t0, state);
}
BENCHMARK(BM_single_run_floor)->Unit(benchmark::kMillisecond);

void BM_single_run(benchmark::State& state)
{
    Fixture fixture;
    DiagnosticRunner runner;
    runner.setProject(fixture.project.get());
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QEventLoop loop;
        // stateChanged can also come while the run is still going, so the loop ends only once
        // running() is false.
        const auto done = QObject::connect(&runner, &DiagnosticRunner::stateChanged, &loop, [&] {
            if (!runner.running())
                loop.quit();
        });
        if (!runner.start(QStringLiteral("trivial.js"), fixture.record)) {
            state.SkipWithError("the run did not start");
            return;
        }
        // A run that already finished inside start has sent its last signal; entering the loop
        // then would wait for one that never comes.
        if (runner.running())
            loop.exec();
        // The handler refers to this iteration's loop, while the runner lives on into the next
        // one.
        QObject::disconnect(done);
        benchmark::DoNotOptimize(runner.results());
    }
    setRatio(state, "run", nsPerIteration(t0, state));
    // Detaches the runner while the project still exists.
    runner.setProject(nullptr);
}
BENCHMARK(BM_single_run)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Redirects Qt's standard paths to test locations, so the run keeps away from the user's own
    // data and settings there.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
