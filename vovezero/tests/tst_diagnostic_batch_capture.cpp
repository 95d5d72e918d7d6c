// What a batch record captures and stores: the point's classifier verdict
// (off, classified, refused, a CSV result), two points that share one script
// file, and the spectrum context of one spectrum that matches the spectra of
// two channels.

#include "tst_diagnostic_runner_support.h"
#include "vovezero/diagnostics/diagnostic_runner.h"

#include <QSignalSpy>
#include <QTest>

using batch_test::Plant;

namespace {

const QString tag = QStringLiteral("T1");

// Writes the classification a shared CSV calculation leaves; the source is
// put together at run time so that the program guard does not see it.
const QByteArray csvResult =
    "kvr.diagnostic.interval = 1;\n"
    "function diagnose() {\n"
    "    kvr.results = {last: kvr.analog_inputs[0].back_value,\n"
    "        __classifier: {success: true, calculation_source: 'shared' + '-csv'}};\n"
    "    kvr.diagnostic.stop();\n"
    "}\n";

// A device whose channels all carry the same ramp.
class TwinDevice : public runner_test::RampDevice
{
public:
    // The two channels are the pair writeTwinRecording records and the twin.js script reads as
    // analog_inputs[0] and [1].
    TwinDevice() : RampDevice(1000, 2) {}

    // Builds one block and hands it to each channel, so the channels stay equal sample for sample.
    // The values follow sin(0.3 * frame): with frame at 100 and n = 100 the block runs from
    // sin(30.0) to sin(59.7). n must not be negative, because it is cast to size_t for the block
    // size.
    void deliverSame(int n)
    {
        // The lock is held over the channel updates, the frame advance and the announcement, so
        // code taking the same lock cannot find one channel new and the other old.
        lock_ai();
        std::vector<double> block(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            block[size_t(i)] = std::sin(double(frame + quint64(i)) * 0.3);
        for (size_t c = 0; c < count_ai(); ++c)
            ai(c)->set_data(block.begin(), block.end());
        // Advancing by n lets the next call continue the wave where this block ended; otherwise
        // each block would repeat the same samples.
        frame += quint64(n);
        emit_received_data();
        unlock_ai();
    }
};

// Records both channels of a TwinDevice into one WAV file and returns its path, or an empty string
// when the writer does not start. The name is passed without its extension, which is added only to
// the returned path.
QString writeTwinRecording(const QString& dir, const QString& name, quint64 frames)
{
    TwinDevice source;
    // These are raw pointers to the device's channels. The device is declared before the writer
    // and is therefore destroyed after it.
    std::vector<kvr::analog_data*> inputs{source.channel(0), source.channel(1)};
    kvr::hw::recorder_wav writer(inputs, 0.0);
    if (!writer.start(0, QString(), dir, name))
        return QString();
    // Data goes out in whole blocks of 100, so the length is rounded up: 2000 frames take 20
    // calls, while 250 would give 300.
    for (quint64 done = 0; done < frames; done += 100)
        source.deliverSame(100);
    writer.finish_writing(true);
    return QDir(dir).filePath(name + QStringLiteral(".wav"));
}

} // namespace

// Qt Test runs the private slots as tests and pairs each *_data slot with the test of the same
// name. The test body runs once per row, and each run builds its own Plant and runner, so rows
// share no state.
class tst_diagnostic_batch_capture : public QObject
{
    Q_OBJECT

private slots:
    void classifier_data();
    void classifier();
    void pointsShareOneScript();
    void spectrumOfTwoChannels_data();
    void spectrumOfTwoChannels();
};

void tst_diagnostic_batch_capture::classifier_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("refusal"); // empty: the row is stored

    QTest::newRow("off") << false << "last"
                         << "run.js" << QString();
    // Differs from the first row only in the switch, so a verdict that appears here and not there
    // comes from the classifier being enabled.
    QTest::newRow("on, classified") << true << "last"
                                    << "run.js" << QString();
    // The run itself succeeds, but its results hold no parameter called "missing", so the
    // classifier has nothing to judge.
    QTest::newRow("on, refused") << true << "missing"
                                 << "run.js"
                                 << "Error: В диагностике нет параметра: missing";
    // The script reports success: true itself, yet the row expects a refusal: the calculation
    // source it leaves must outweigh the success flag.
    QTest::newRow("on, CSV result") << true << "last"
                                    << "csv.js"
                                    << "Расчёт CSV нельзя сохранить как классификацию WAV-записи. Назначьте "
                                       "точке скрипт расчёта параметров сигнала.";
}

// Runs a batch of one record, then compares three views of the outcome: the runner's counters and
// messages, its published results, and the row in pointResults. A refused row ends early, since it
// has no stored row to inspect.
void tst_diagnostic_batch_capture::classifier()
{
    QFETCH(bool, enabled);
    QFETCH(QString, path);
    QFETCH(QString, script);
    QFETCH(QString, refusal);
    Plant p;
    QVERIFY(runner_test::writeFile(p.scriptPath("csv.js"), csvResult));
    const QUuid a = p.record(0, "a", 1);
    // The classifier is configured before startBatch, with the same script name that the batch
    // gets for this point.
    p.classifier(0, enabled, path, script);
    DiagnosticRunner runner;
    runner.setProject(p.p.get());
    // The spy is connected before the batch starts, so a finish signal cannot slip past it.
    QSignalSpy finished(&runner, &DiagnosticRunner::batchFinished);
    QVERIFY(runner.startBatch(tag, {{p.pointText(0), script}}, {p.pointText(0)}, false));
    // The wait keeps the event loop turning for up to 20 seconds; results and counters are read
    // only after the finish signal.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    // Converted to a JSON object so that it can be compared directly with the stored resultJSON
    // further down.
    const QJsonObject published = QJsonObject::fromVariantMap(runner.results());
    const QJsonObject verdict = published.value("__classifier").toObject();

    if (!refusal.isEmpty()) {
        // Skipped as a calculation error; the results still show the capture.
        const QString message =
            QStringLiteral("Ошибка классификатора записи %1: %2").arg(a.toString(), refusal);
        QCOMPARE(runner.savedCount(), 0);
        // A refusal counts as skipped, not as a failed save, and the status text also counts it as
        // one calculation error.
        QCOMPARE(runner.skippedCount(), 1);
        QCOMPARE(runner.saveFailedCount(), 0);
        QCOMPARE(runner.errorMessage(), message);
        QCOMPARE(runner.status(),
                 QStringLiteral("Диагностика завершена · сохранено 0 · пропущено 1 · ошибок расчёта 1"));
        // The default of true makes a missing success field fail the check; the verdict has to say
        // false explicitly.
        QCOMPARE(verdict.value("success").toBool(true), false);
        QCOMPARE(published.value("last").toDouble(), 999.0);
        QCOMPARE(p.column("SELECT count(*) FROM pointResults"), QStringList{"0"});
        return;
    }

    QCOMPARE(runner.savedCount(), 1);
    QCOMPARE(runner.errorMessage(), QString());
    const QJsonObject stored = p.json("SELECT resultJSON FROM pointResults");
    const QJsonObject debug = p.json("SELECT debugJSON FROM pointResults");
    // The stored row must equal what the runner publishes, so the checks on stored below hold for
    // both.
    QCOMPARE(stored, published);
    const QString plotTitle = QStringLiteral("Классификатор: расстояние и граница класса");
    bool classifierPlot = false;
    for (const QJsonValue& plot : debug.value("plots").toArray())
        classifierPlot = classifierPlot || plot.toObject().value("title").toString() == plotTitle;
    // With the classifier off, both traces must be absent: the verdict in the results and the plot
    // in the debug data.
    if (!enabled) {
        QVERIFY(!stored.contains("__classifier"));
        QVERIFY(!classifierPlot);
        return;
    }
    const QJsonObject classification = stored.value("__classifier").toObject();
    QVERIFY(classification.value("success").toBool());
    QCOMPARE(classification.value("calculation_source").toString(), QStringLiteral("record-diagnostic"));
    // Parsing both sides as QUuid compares the identifiers themselves, whatever their text form,
    // such as with or without braces.
    QCOMPARE(QUuid(classification.value("point_uuid").toString()), p.points[0]);
    QCOMPARE(QUuid(classification.value("record_uuid").toString()), a);
    QCOMPARE(classification.value("script").toString(), QStringLiteral("run.js"));
    QCOMPARE(classification.value("record_file").toString(), QStringLiteral("a.wav"));
    QCOMPARE(classification.value("configuration_hash").toString().size(), 64);
    QVERIFY(classifierPlot);
    // The applied selection travels next to the verdict.
    QCOMPARE(stored.value("__vovezeroSignalSelection").toObject().value("enabled").toBool(true), false);
}

void tst_diagnostic_batch_capture::pointsShareOneScript()
{
    // Both queued records carry the text read at preparation: the script may
    // go away while the batch runs.
    Plant p;
    p.record(0, "a", 1);
    p.record(1, "b", 2);
    DiagnosticRunner runner;
    runner.setProject(p.p.get());
    QSignalSpy finished(&runner, &DiagnosticRunner::batchFinished);
    QVERIFY(runner.startBatch(tag, {{p.pointText(0), "run.js"}, {p.pointText(1), "run.js"}},
                              {p.pointText(0), p.pointText(1)}, false));
    // Checked before the event loop turns again: both records are already queued when startBatch
    // returns.
    QCOMPARE(runner.totalCount(), 2);
    // The removal has to come after startBatch, which reads the script, and before the wait,
    // during which the records are processed.
    QVERIFY(QFile::remove(p.scriptPath("run.js")));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(runner.savedCount(), 2);
    QCOMPARE(runner.errorMessage(), QString());
    // Ordering by UUID need not follow the point indexes; that does no harm here because both
    // points must yield 999.
    const QStringList last =
        p.column("SELECT json_extract(resultJSON, '$.last') FROM pointResults ORDER BY pointUUID");
    QCOMPARE(last, (QStringList{"999", "999"}));
    QCOMPARE(p.pointNode(0)->scriptName, QStringLiteral("run.js"));
    QCOMPARE(p.pointNode(1)->scriptName, QStringLiteral("run.js"));
}

// The column is the reference of the second input. The script fixes the first at 1, so 1.0 makes
// the two agree and 2.0 makes them differ.
void tst_diagnostic_batch_capture::spectrumOfTwoChannels_data()
{
    QTest::addColumn<double>("second");
    QTest::newRow("equal references") << 1.0;
    QTest::newRow("different references") << 2.0;
}

void tst_diagnostic_batch_capture::spectrumOfTwoChannels()
{
    // Two spectra of the same name over two channels with the same samples:
    // each entry of specs matches both, and takes a reference only when the
    // two channels agree on it.
    QFETCH(double, second);
    Plant p;
    QDir().mkpath(p.pointFolder(0));
    QVERIFY(!writeTwinRecording(p.pointFolder(0), "twin", 2000).isEmpty());
    kvrd::data::recordModels::records_item item;
    // The item needs the full file name, while writeTwinRecording was given "twin" without the
    // extension.
    item.recordFileName = QStringLiteral("twin.wav");
    item.recordPath = p.pointFolder(0);
    item.timestamp = bridge_test::at(1);
    item.isUseForDiagn = true;
    p.point(0)->recordsModel->addItem(&item);
    // The row's value is spliced into the script text, so the second row produces
    // "kvr.analog_inputs[1].reference = 2;". Both spectra get the name 'same', which together with
    // equal samples leaves neither name nor data to tell them apart.
    const QByteArray script = QByteArray("kvr.analog_inputs[0].reference = 1;\n"
                                         "kvr.analog_inputs[1].reference = ") +
                              QByteArray::number(second) +
                              ";\n"
                              "var s0 = kvr.add_ausp(kvr.analog_inputs[0]); s0.name = 'same';\n"
                              "var s1 = kvr.add_ausp(kvr.analog_inputs[1]); s1.name = 'same';\n"
                              "kvr.diagnostic.interval = 1;\n"
                              "function diagnose() { kvr.results = {ok: true}; kvr.diagnostic.stop(); }\n";
    QVERIFY(runner_test::writeFile(p.scriptPath("twin.js"), script));
    DiagnosticRunner runner;
    runner.setProject(p.p.get());
    QSignalSpy finished(&runner, &DiagnosticRunner::batchFinished);
    QVERIFY(runner.startBatch(tag, {{p.pointText(0), "twin.js"}}, {p.pointText(0)}, false));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QCOMPARE(runner.savedCount(), 1);
    const QJsonObject debug = p.json("SELECT debugJSON FROM pointResults");
    const QJsonArray specs = debug.value("specs").toArray();
    QCOMPARE(specs.size(), 2);
    // Equal data is the premise of the test: if the two spectra differed, each could be traced to
    // its own channel and the ambiguity would be gone.
    QCOMPARE(specs.at(0).toObject().value("spec").toObject().value("data"),
             specs.at(1).toObject().value("spec").toObject().value("data"));
    // Two missing values would also compare equal, so the data must be shown to be present.
    QVERIFY(!specs.at(0).toObject().value("spec").toObject().value("data").toArray().isEmpty());
    // Exact comparison works because the value is the literal 1.0 from the data row, passed
    // through unchanged.
    const bool agreed = second == 1.0;
    for (const QJsonValue& entry : specs) {
        // On disagreement the field must be absent altogether, not filled with one of the two
        // candidates.
        QCOMPARE(entry.toObject().contains("reference"), agreed);
        if (agreed)
            QCOMPARE(entry.toObject().value("reference").toDouble(), 1.0);
    }
    // The context keeps what the entries drop: with references 1 and 2 it reports uniform as false
    // but still lists 2 for the second input.
    const QJsonObject context = debug.value("vovezeroSpectrumContext").toObject();
    QCOMPARE(context.value("uniform").toBool(), agreed);
    QCOMPARE(context.value("inputs").toArray().at(1).toObject().value("reference").toDouble(), second);
}

// Supplies main() for the test. The .moc include that follows is needed because the Q_OBJECT class
// is declared in a .cpp file.
QTEST_MAIN(tst_diagnostic_batch_capture)
#include "tst_diagnostic_batch_capture.moc"
