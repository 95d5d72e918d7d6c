// The graphs panel's state document through the project session: one
// comparison session of 128 spectra with 4096 points each, written by
// ProjectSession::saveSpectrumWorkspaceState (conversion to JSON, compact
// text, atomic write of the ".spectra.json" sidecar), against
// QJsonDocument::toJson of the same object, reported as ratio_to_floor.
#include "bench_floor.h"
#include "vovezero/session/project_session.h"

#include <kvrd/storage/local_storage.h>

#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVariantList>
#include <QVariantMap>

#include <benchmark/benchmark.h>

namespace {

// Truncates and writes the file; a failed open and a short write both give false.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The document as the panel hands it over: records with their points and
// the members a normalised result carries.
QVariantMap stateDocument()
{
    // 128 records of 4096 points make 524,288 two-member maps, so the points dominate both the
    // conversion and the text.
    QVariantList records;
    for (int r = 0; r < 128; ++r) {
        QVariantList points;
        points.reserve(4096);
        // The values are computed, not random, so each run serialises the same document. Adding r
        // makes the records differ: for i = 30, y is 0.11 in record 0 and 0.115 in record 5.
        for (int i = 0; i < 4096; ++i)
            points.append(QVariantMap{{QStringLiteral("x"), i * 0.5},
                                      {QStringLiteral("y"), 0.001 * ((i * 37 + r) % 1000)}});
        records.append(QVariantMap{{QStringLiteral("key"), QStringLiteral("record-%1").arg(r)},
                                   {QStringLiteral("pointName"), QStringLiteral("Точка %1").arg(r)},
                                   {QStringLiteral("recordFileName"), QStringLiteral("rec-%1.wav").arg(r)},
                                   {QStringLiteral("comparisonColor"), QStringLiteral("#2563eb")},
                                   {QStringLiteral("comparisonVisible"), true},
                                   {QStringLiteral("amplitudeReference"), 1.0},
                                   {QStringLiteral("spectrumPoints"), points}});
    }
    // The view settings sit next to the records, as one nested object; the empty order list
    // becomes an empty JSON array.
    const QVariantMap state{
        {QStringLiteral("records"), records},     {QStringLiteral("primaryColor"), QStringLiteral("#2563eb")},
        {QStringLiteral("primaryVisible"), true}, {QStringLiteral("mode"), QStringLiteral("overlay")},
        {QStringLiteral("cascade"), false},       {QStringLiteral("order"), QVariantList()}};
    // The geometry holds a null pointer value, which converts to JSON null, so the member is
    // present in the text without a value.
    const QVariantMap session{{QStringLiteral("id"), QStringLiteral("comparison-1")},
                              {QStringLiteral("title"), QStringLiteral("Сравнение 1")},
                              {QStringLiteral("separate"), false},
                              {QStringLiteral("state"), state},
                              {QStringLiteral("returnToWorkspaceOnClose"), false},
                              {QStringLiteral("geometry"), QVariant::fromValue(nullptr)}};
    // The braces build the returned QVariantMap. QVariantList{session} is a list with one element,
    // the session map, so "comparisons" becomes an array of one object, whose id matches activeId.
    return {{QStringLiteral("version"), 1},
            {QStringLiteral("nextId"), 2},
            {QStringLiteral("activeId"), QStringLiteral("comparison-1")},
            {QStringLiteral("comparisons"), QVariantList{session}},
            {QStringLiteral("scriptPlotViews"), QVariantMap()}};
}

// An empty project that the session opens.
struct Project
{
    // Owns the directory on disk: the project files, and whatever a save adds beside them, are
    // removed when the object is destroyed.
    QTemporaryDir dir;

    Project()
    {
        const QString base = dir.filePath(QStringLiteral("plant"));
        writeFile(base + QStringLiteral(".kvrd"), "{}");
        for (const char* suffix : {"_model.json", "_points_model.json", "_devices_model.json"})
            writeFile(base + QLatin1String(suffix), "[]");
        // The storage is needed only inside the constructor: it is initialised for the directory,
        // with the slash path() lacks, and the base name "plant", and is gone before the session
        // opens the project.
        kvrd::storage::local_storage storage;
        storage.init(dir.path() + u'/', QStringLiteral("plant"), false);
    }
    QString file() const { return dir.filePath(QStringLiteral("plant.kvrd")); }
};

void BM_spectra_state_floor(benchmark::State& state)
{
    // The conversion from variants happens before the timing, so the floor is serialisation alone.
    // The save starts from the variant map in each iteration, so its ratio also includes the
    // conversion and the file write.
    const QJsonObject object = QJsonObject::fromVariantMap(stateDocument());
    // Returning the text from the lambda hands it to timed(). The result is stored under
    // "spectra", which BM_spectra_state_save looks up, so this benchmark must be registered first.
    g_floorNs["spectra"] = timed(state, [&] { return QJsonDocument(object).toJson(QJsonDocument::Compact); });
}
BENCHMARK(BM_spectra_state_floor)->Unit(benchmark::kMillisecond);

void BM_spectra_state_save(benchmark::State& state)
{
    // Declared before the session so that it is destroyed last; the session's files stay in place
    // until the session is gone.
    Project project;
    ProjectSession session;
    // Without an open project there is nothing to save into, so the case is reported as an error
    // and returns before the loop.
    if (!session.openPath(project.file())) {
        state.SkipWithError("the project does not open");
        return;
    }
    // Built once, outside the timing; each iteration saves the same document again.
    const QVariantMap document = stateDocument();
    const double ns = timed(state, [&] { return session.saveSpectrumWorkspaceState(document); });
    // One more save, outside the timing, checks the result that the loop does not look at. If it
    // fails, the run is marked as an error, so a fast but failing save does not pass for a good
    // figure.
    if (!session.saveSpectrumWorkspaceState(document))
        state.SkipWithError("the state is not saved");
    setRatio(state, "spectra", ns);
}
BENCHMARK(BM_spectra_state_save)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must precede the QGuiApplication constructor, which loads the platform plugin named here.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Has to come before the sessions are created, so that standard paths asked for later resolve
    // to test locations.
    QStandardPaths::setTestModeEnabled(true);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
