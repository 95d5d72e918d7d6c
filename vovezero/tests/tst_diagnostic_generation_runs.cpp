// Scripts of the diagnostics builder's generator, run for real: the generator
// library is loaded through a QML engine, its scripts are played by the
// diagnostic engine over two-channel sines written by the system's WAV
// writer, with `kvr.options` as the diagnostic runner sets them, and the
// results are held against their analytic values.
#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>
#include <kvr_hw/recorder_wav.h>
#include <kvr_script/engine_diagnostic.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "tst_diagnostic_runner_support.h"
#include "vovezero/diagnostics/diagnostic_runner.h"
#include "vovezero/session/project_session.h"
#include "vovezero/startup/startup.h"

// Pulls in the statically linked plugin of the QML module, so that `import Kvrd.Vovezero` in the
// harness finds its types. It has to stay at global scope, because the macro declares a symbol
// defined by the plugin.
Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)

namespace {

constexpr double sampleRate = 4000;
// One period is 40 frames at 100 Hz and 10 frames at 400 Hz, so averaging over a second or half a
// second covers whole periods and the analytic values need no correction for a cut period. Keep
// that property when changing the rate, the length or a tone.
constexpr quint64 frames = 8000; // two seconds; every tone has whole periods in it
// Channel 0: 2 sin(2π 100 t). Channel 1: 0.5 sin(2π 100 t + π/3) + 0.25 sin(2π 400 t).
constexpr double amplitude0 = 2.0;
constexpr double amplitude1 = 0.5;
constexpr double tone1 = 0.25;
constexpr double phase1 = std::numbers::pi / 3;

double channelValue(int channel, quint64 frame)
{
    const double t = double(frame) / sampleRate;
    const double w = 2 * std::numbers::pi * 100 * t;
    if (channel == 0)
        return amplitude0 * std::sin(w);
    return amplitude1 * std::sin(w + phase1) + tone1 * std::sin(2 * std::numbers::pi * 400 * t);
}

// A device fed by hand with the two tones, block by block.
class SineDevice : public kvr::device
{
public:
    // Adds the channels in index order, because channel() and deliver() address them by position:
    // ch0 must be the 2.0 sine and ch1 the sum of two tones.
    SineDevice()
    {
        set_name(QStringLiteral("source"));
        set_id(QStringLiteral("source"));
        set_rate(sampleRate);
        for (int i = 0; i < 2; ++i) {
            auto* ch = new kvr::analog_data(this);
            ch->set_name(QStringLiteral("ch%1").arg(i));
            add_ai(ch);
        }
    }
    // Runs before the base destructor starts, while the object is still a complete SineDevice.
    ~SineDevice() override { prepare_deleting(); }

    kvr::analog_data* channel(int i) const { return ai(size_t(i)); }

    // Hands the next n frames to both channels as one step: the input lock is held from the first
    // set_data() until after the received-data signal, so a reader that takes the same lock can't
    // see one channel ahead of the other.
    void deliver(int n)
    {
        lock_ai();
        std::vector<double> block(static_cast<size_t>(n));
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < n; ++i)
                block[size_t(i)] = channelValue(c, frame + quint64(i));
            ai(size_t(c))->set_data(block.begin(), block.end());
        }
        // Advanced only after both channels are filled. Moving it inside the channel loop would
        // shift channel 1 by n frames against channel 0 and spoil the 60 degree phase that
        // envelopeAndPhaseSeries() expects.
        frame += quint64(n);
        emit_received_data();
        unlock_ai();
    }

    // Number of the first frame of the next block; it carries the phase across calls, so the
    // second block of 400 starts at frame 400 without a jump.
    quint64 frame = 0;
};

// Writes the two tones to sines.wav in the given folder and returns its path, or an empty string
// when the writer can't start.
QString writeRecording(const QString& dir)
{
    // Declared before the writer so that it is destroyed after it: the writer is given pointers to
    // this device's channels.
    SineDevice source;
    kvr::hw::recorder_wav writer({source.channel(0), source.channel(1)}, 0.0);
    if (!writer.start(0, QString(), dir, QStringLiteral("sines")))
        return QString();
    // Twenty blocks of 400 frames, a tenth of a second each. The total must stay a multiple of the
    // block size, or the last block would run past it.
    for (quint64 done = 0; done < frames; done += 400)
        source.deliver(400);
    writer.finish_writing(true);
    return QDir(dir).filePath(QStringLiteral("sines.wav"));
}

// The schemes, built with the test fixture's constructors, and generate()
// called on them; an error comes back as its message.
const char* const harness = R"(
import QtQml
import Kvrd.Vovezero
import "diagnostic_schemes.js" as S

QtObject {
    function level(source, type, name) {
        return [S.input("in", source, 1e-06), S.level("l", type, "in", { time: 1, average: 1 }),
                S.output("o", name, "l")]
    }

    function rmsSource() {
        return [S.input("in", 0, 1e-06), S.level("r", "rms", "in", { time: 1, average: 1 })]
    }

    function spectrumAt(type, parameters, index) {
        return [S.input("in", 0, 0.001), S.filter("f", "filterLowPass", "in", { frequency: 1500, order: 2 }),
                S.spectrum("s", type, "f", parameters, { title: "Спектр" }), S.constant("k", index),
                S.block("e", "arrayElement", {}, { array: "s", index: "k" }), S.output("o", "Линия", "e")]
    }

    function megablock() {
        var inner = [S.input("in", 0), S.level("lvl", "peakToPeak", "in", { time: 1, average: 1 }),
                     S.output("out", "A", "lvl")]
        var made = DiagnosticScriptGenerator.createCompositeDefinition("mega_t", "Размах", "", "project", inner)
        return [S.input("F", 0), S.placed("M", made.definition, { "in": "F" }), S.output("R", "Мега", "M")]
    }

    function scheme(name, text) {
        switch (name) {
        case "rms":
            return level(0, "rms", "СКЗ")
        case "frequency":
            return level(0, "frequency", "Частота")
        case "bandPeakToPeak":
            return [S.input("in", 1), S.filter("f", "filterBandPass", "in", { frequency: 400, width: 100, order: 4 }),
                    S.level("p", "peakToPeak", "f", { time: 0.5, average: 2 }), S.output("o", "Размах", "p")]
        case "amplitudeSpectrum":
            return spectrumAt("autoSpectrum", { frequency: 2000, resolution: 1, average: 1, view: "unit" }, 100)
        case "decibelSpectrum":
            return spectrumAt("autoSpectrum", { frequency: 2000, resolution: 1, average: 1, view: "db" }, 100)
        case "envelopeAndPhase":
            return [S.input("a", 0), S.input("b", 1),
                    S.spectrum("env", "envelopeSpectrum", "b", { resolution: 1, average: 1, view: "unit" },
                               { title: "Огибающая" }),
                    S.spectrum("ph", "phaseSpectrum", { source: "b", referenceSource: "a" },
                               { resolution: 1, average: 1, view: "deg", range: "zero_based" }, { title: "Фаза" }),
                    S.constant("k", 100), S.block("e", "arrayElement", {}, { array: "ph", index: "k" }),
                    S.output("o", "Фаза 100 Гц", "e")]
        case "ifElse":
            return rmsSource().concat([S.constant("one", 1), S.binary("g", "greaterThan", "r", "one"),
                    S.ifElse("c", "g", "r", S.scaledBranch(2), S.scaledBranch(3)),
                    S.block("t", "selectValue", { valueType: "string", textTrue: "высокий", textFalse: "низкий" },
                            { condition: "g" }),
                    S.outputs("o", [["value", "Ветка", "c"], ["value2", "Состояние", "t"]])])
        case "for":
            return rmsSource().concat([S.forLoop("c", "r", 1, 4, 1, 1000, S.sumBody()), S.output("o", "Сумма", "c")])
        case "while":
            return rmsSource().concat([S.whileLoop("c", "r", 100, S.growBody(1, 5)), S.output("o", "Рост", "c")])
        case "megablock":
            return megablock()
        case "secondSignal":
            return level(1, "rms", "СКЗ")
        case "titled":
            var titled = rmsSource().concat([S.spectrum("s", "autoSpectrum", "in", { average: 1 }, { title: text }),
                                             S.output("o", "СКЗ", "r")])
            return titled
        case "named":
            return level(0, "rms", text)
        default:
            return []
        }
    }

    function generated(name, comment, text) {
        try {
            return { text: DiagnosticScriptGenerator.generate("Тест", scheme(name, text), {}, comment), error: "" }
        } catch (error) {
            return { text: "", error: error.message }
        }
    }

    function modelText(name, comment, text) {
        return JSON.stringify(DiagnosticScriptGenerator.buildModel("Тест", scheme(name, text), {}, comment))
    }

    function enumeratorScript(key, value) {
        var blocks = [S.input("in", 0), S.filter("f", "filterBandPass", "in"),
                      S.spectrum("s", key === "range" ? "phaseSpectrum" : "autoSpectrum",
                                 key === "range" ? { source: "f", referenceSource: "in" } : "f"),
                      S.level("r", "rms", "in"), S.output("o", "A", "r")]
        var target = key === "kind" || key === "rbjBandMode" ? blocks[1] : blocks[2]
        if (key === "rbjBandMode")
            target.parameters.kind = "rbj"
        target.parameters[key] = value
        try {
            return DiagnosticScriptGenerator.generate("Тест", blocks, {}, "")
        } catch (error) {
            return "ERROR " + error.message
        }
    }
}
)";

// An engine whose script lock the test may take to read script values.
class OpenEngine : public kvr::scr::engine_diagnostic
{
public:
    using engine_diagnostic::engine_diagnostic;
    using engine_diagnostic::script_lock;
};

// What one play of a script left behind. The defaults describe a run that never began, so a test
// that checks `accepted` or `stopped` also catches a recording that could not be opened.
struct Run
{
    // The answer of evaluate(); it also stays false when the engine could not open the recording.
    bool accepted = false;
    bool stopped = false;
    bool ended = false; // stopped or failed within the time limit
    // Messages in the order they arrived, including those raised while evaluate() is still
    // working.
    QStringList errors;
    // Filled together with `state` when the diagnostic stops, so both stay empty after a run that
    // failed.
    QJsonObject results;
    QJsonObject state;
    QString injected; // the sentinel global after the run, "undefined" when unset
};

// A signal model with ports 0 and 1 in order and a scale factor of 1, so that results can be held
// against the amplitudes as written. Tests of missing signals and of scaling pass their own model
// instead.
QJsonObject signals2()
{
    return QJsonObject{{"signalsModel", QJsonArray{QJsonObject{{"portNumber", 0}, {"scaleFactor", 1}},
                                                   QJsonObject{{"portNumber", 1}, {"scaleFactor", 1}}}}};
}

// Runner-like options: the object's custom options, the point's and the
// record's options.
QJsonObject runnerOptions(const QJsonObject& record = signals2())
{
    // Label and name differ on purpose: a result labelled P-1 shows that the label was taken and
    // not the name.
    return QJsonObject{{"customOptions", QJsonObject()},
                       {"point", QJsonObject{{"label", "P-1"}, {"name", "Точка"}}},
                       {"record", record}};
}

// The text between the markers of a generated script.
QJsonObject embeddedModel(const QString& script)
{
    // Extracts the JSON that the generator embeds in a block comment. Should an end marker inside
    // a scheme text get through unescaped, the search would stop at it, the cut JSON would fail to
    // parse, and the caller would get an empty object that doesn't equal the built model.
    const QString start = QStringLiteral("/* KVRD_BUILDER_MODEL");
    const QString end = QStringLiteral("KVRD_BUILDER_MODEL_END */");
    const qsizetype from = script.indexOf(start);
    const qsizetype to = script.indexOf(end, from);
    // A missing marker gives an empty object, the same answer as JSON that can't be parsed.
    if (from < 0 || to < 0)
        return QJsonObject();
    return QJsonDocument::fromJson(
               script.mid(from + start.size(), to - from - start.size()).trimmed().toUtf8())
        .object();
}

QJsonObject resultValue(const Run& run, const QString& name)
{
    return run.results.value(name).toObject();
}

// The series of a plot in the engine's state, by plot name.
QJsonArray plotSeries(const QJsonObject& state, const QString& plot)
{
    // The list of plots is accepted in two shapes: directly as an array, or as an object that
    // holds the array under "plots". The first plot with the wanted name wins, and an unknown name
    // gives an empty array.
    const QJsonValue plots = state.value(QLatin1String("plots"));
    const QJsonArray list =
        plots.isArray() ? plots.toArray() : plots.toObject().value(QLatin1String("plots")).toArray();
    for (const QJsonValue& entry : list) {
        const QJsonObject object = entry.toObject();
        if (object.value(QLatin1String("name")).toString() == plot)
            return object.value(QLatin1String("series")).toArray();
    }
    return QJsonArray();
}

} // namespace

// The rows share one recording and one QML harness, both made in initTestCase(). Each play gets an
// engine of its own from run(), so globals and errors of one row can't reach the next. The usual
// path is generated() for the script text, run() to play it, then checks on the returned Run.
class tst_diagnostic_generation_runs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void results_data();
    void results();
    void spectrumSeries_data();
    void spectrumSeries();
    void envelopeAndPhaseSeries();
    void pointName_data();
    void pointName();
    void missingSignals_data();
    void missingSignals();
    void enumeratorsRefused_data();
    void enumeratorsRefused();
    void textsStayData_data();
    void textsStayData();
    void throughTheRunner();

private:
    QVariantMap generated(const QString& name, const QString& comment = QString(),
                          const QString& text = QString()) const;
    Run run(const QString& script, const QJsonObject& options = runnerOptions()) const;

    // Members are destroyed in reverse order, so the harness goes before its QML engine and the
    // folder is removed last.
    QTemporaryDir m_dir;
    QString m_wav;
    std::unique_ptr<QQmlEngine> m_qml;
    std::unique_ptr<QObject> m_harness;
};

// Order matters here: the engine's hardware path is set before the first diagnostic engine is
// made, and the import path is added before the harness is compiled.
void tst_diagnostic_generation_runs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QDir(m_dir.path()).mkpath(QStringLiteral("hw"));
    kvr::scr::engine::hw_path = m_dir.filePath(QStringLiteral("hw"));
    m_wav = writeRecording(m_dir.path());
    // The file is checked on disk because writeRecording() puts the path together itself and
    // doesn't ask the writer for it.
    QVERIFY(QFileInfo::exists(m_wav));

    const QString fixture = QFINDTESTDATA("../../qt/qml/Kvrd/Vovezero/tests/data/diagnostic_schemes.js");
    QVERIFY(!fixture.isEmpty());
    m_qml = std::make_unique<QQmlEngine>();
    vovezero::startup::addModuleImportPath(*m_qml);
    QQmlComponent component(m_qml.get());
    // The URL names no file to be read. It only gives the inline text a place beside the fixture,
    // so that its relative import of "diagnostic_schemes.js" resolves in that folder.
    component.setData(harness,
                      QUrl::fromLocalFile(QFileInfo(fixture).absolutePath() + "/generation_harness.qml"));
    // create() returns null when the text doesn't compile or an import fails, and the component
    // then holds the reason. The caller owns the created object.
    m_harness.reset(component.create());
    QVERIFY2(m_harness, qPrintable(component.errorString()));
}

void tst_diagnostic_generation_runs::cleanupTestCase()
{
    // The harness goes first because its functions live in the QML engine.
    m_harness.reset();
    m_qml.reset();
}

// Calls the harness function of the same name and returns its map of "text" and "error", one of
// which is empty after a completed call. Generator exceptions are caught on the QML side, so they
// arrive here as a message.
QVariantMap tst_diagnostic_generation_runs::generated(const QString& name, const QString& comment,
                                                      const QString& text) const
{
    QVariant answer;
    // Untyped parameters and results of QML functions are QVariant to the meta-object system, so
    // each argument is passed as one; a QString argument type would not match the method.
    QMetaObject::invokeMethod(m_harness.get(), "generated", Q_RETURN_ARG(QVariant, answer),
                              Q_ARG(QVariant, name), Q_ARG(QVariant, comment), Q_ARG(QVariant, text));
    QVariant value = answer;
    // A JavaScript object can come back wrapped in a QJSValue, on which toMap() would not give the
    // fields, so it is unwrapped first.
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    return value.toMap();
}

// Plays one script over the shared recording in a fresh engine and gathers what the tests need
// before that engine is destroyed.
Run tst_diagnostic_generation_runs::run(const QString& script, const QJsonObject& options) const
{
    // Declared before the engine so that it outlives it: the handlers below write into it by
    // reference.
    Run out;
    OpenEngine engine;
    if (!engine.set_file(m_wav, {}))
        return out;
    engine.set_options(options);
    // Connected before evaluate(), because a script can fail during evaluation; missingSignals()
    // relies on getting the message of a rejected script. With the engine as context object the
    // connection ends with the engine.
    connect(&engine, &kvr::scr::engine::error_occured, &engine, [&out](const QJSValue& error) {
        out.errors << error.property(QStringLiteral("message")).toString();
    });
    // Results and state are copied at the moment of the stop, not after the wait.
    connect(&engine, &kvr::scr::engine_diagnostic::diagnostic_stopped, &engine, [&out, &engine] {
        out.stopped = true;
        out.results = engine.get_results();
        engine.get_state(out.state);
    });
    out.accepted = engine.evaluate(script);
    // A rejected script is not waited for, since it will never stop. The wait runs the event loop
    // and ends at the first stop or error, or after 20 seconds with `ended` still false.
    if (out.accepted)
        out.ended = QTest::qWaitFor([&out] { return out.stopped || !out.errors.isEmpty(); }, 20000);
    {
        // The lock covers only the reading of the global and is released at the end of this block,
        // before the engine goes out of scope.
        const std::lock_guard locker(engine.script_lock());
        // Read, not evaluated: a stopped diagnostic interrupts script code.
        const QJSValue sentinel = engine.qml_engine()->globalObject().property(QStringLiteral("injected"));
        // An unset global becomes the word "undefined", while one set to 1 becomes "1". The field
        // stays an empty string if the run returned early, so comparing with "undefined" also
        // shows that the engine got this far.
        out.injected = sentinel.isUndefined() ? QStringLiteral("undefined") : sentinel.toString();
    }
    return out;
}

void tst_diagnostic_generation_runs::results_data()
{
    const double rms0 = amplitude0 / std::sqrt(2.0);
    // Must be one of the cases in the harness's scheme() function; an unknown name falls to its
    // default branch and gives a scheme without blocks.
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("result");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("tolerance");
    QTest::newRow("rms") << "rms"
                         << "СКЗ" << rms0 << 1e-4;
    // Powers of tones at different frequencies add: √(0.125 + 0.03125) is about 0.3953. The first
    // channel would give 1.4142, so the row also shows that the second signal was picked.
    QTest::newRow("rms of the second signal")
        << "secondSignal"
        << "СКЗ" << std::sqrt(amplitude1 * amplitude1 / 2 + tone1 * tone1 / 2) << 1e-4;
    QTest::newRow("frequency") << "frequency"
                               << "Частота" << 100.0 << 0.5;
    // The 400 Hz tone through a band-pass that removes the 100 Hz one; the
    // band's gain at its centre is a little under 1.
    QTest::newRow("peak-to-peak after a band-pass") << "bandPeakToPeak"
                                                    << "Размах" << 2 * tone1 << 0.02;
    // Spectrum lines of the first frame after the start, which still holds
    // the settling of the filter and of the spectrum's input: within 1.5 %.
    QTest::newRow("amplitude spectrum line") << "amplitudeSpectrum"
                                             << "Линия" << amplitude0 << 0.03;
    // 0 dB is the input's reference level 0.001, which the filter follows.
    QTest::newRow("decibel spectrum line") << "decibelSpectrum"
                                           << "Линия" << 20 * std::log10(amplitude0 / 0.001) << 0.15;
    // The RMS of about 1.414 is greater than 1, so the yes branch gives 2.828 where the other
    // would give 4.243. The tolerance is doubled along with the value.
    QTest::newRow("if / else: the yes branch doubles") << "ifElse"
                                                       << "Ветка" << 2 * rms0 << 2e-4;
    QTest::newRow("for: 1 + 2 + 3 + 4 added") << "for"
                                              << "Сумма" << rms0 + 10 << 1e-4;
    // From 1.414 the value passes 2.414, 3.414 and 4.414, which are still below 5, and stops at
    // 5.414: four rounds, hence the added 4.
    QTest::newRow("while: grows by one while below 5") << "while"
                                                       << "Рост" << rms0 + 4 << 1e-4;
    // The peak-to-peak block sits inside a composite definition here, so its result has to pass
    // through the inner output to the outer one.
    QTest::newRow("megablock peak-to-peak") << "megablock"
                                            << "Мега" << 2 * amplitude0 << 1e-4;
}

void tst_diagnostic_generation_runs::results()
{
    QFETCH(QString, scheme);
    QFETCH(QString, result);
    QFETCH(double, expected);
    QFETCH(double, tolerance);
    const QVariantMap script = generated(scheme);
    // Compared with an empty string instead of tested for emptiness, so that a failure prints the
    // generator's message.
    QCOMPARE(script.value("error").toString(), QString());
    const Run done = run(script.value("text").toString());
    QVERIFY(done.accepted);
    // Comes before the check of `stopped`, so that a script error is reported by its text and not
    // as a bare false.
    QCOMPARE(done.errors, QStringList());
    QVERIFY(done.stopped);
    QCOMPARE(done.results.value("Метка точки").toString(), QStringLiteral("P-1"));
    const QJsonValue value = resultValue(done, result).value("value");
    // A missing or non-numeric value would turn into 0 in the comparison below; this catches it
    // first and prints all the results.
    QVERIFY2(value.isDouble(), qPrintable(QJsonDocument(done.results).toJson()));
    QVERIFY2(
        std::abs(value.toDouble() - expected) <= tolerance,
        qPrintable(
            QStringLiteral("%1 against %2").arg(value.toDouble(), 0, 'g', 10).arg(expected, 0, 'g', 10)));
    QCOMPARE(resultValue(done, result).value("comment").toString(), QString());
    // This scheme has a second result, chosen by the same condition as the branch. The condition
    // holds, so it must be the text for true.
    if (scheme == QLatin1String("ifElse"))
        QCOMPARE(resultValue(done, "Состояние").value("value").toString(), QStringLiteral("высокий"));
}

void tst_diagnostic_generation_runs::spectrumSeries_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("unit");
    // The unit expected in the series is the same word that the harness passes as the `view`
    // parameter of the spectrum.
    QTest::newRow("amplitude") << "amplitudeSpectrum"
                               << "unit";
    QTest::newRow("decibels") << "decibelSpectrum"
                              << "db";
}

// The series of an amplitude spectrum carries its unit and the reference of
// the channel that feeds it: here a filter of an input whose reference the
// scheme sets to 0.001.
void tst_diagnostic_generation_runs::spectrumSeries()
{
    QFETCH(QString, scheme);
    QFETCH(QString, unit);
    const Run done = run(generated(scheme).value("text").toString());
    QVERIFY(done.stopped);
    const QJsonArray series = plotSeries(done.state, QStringLiteral("Спектр"));
    // Exactly one series must be there; otherwise the whole state is printed, since a missing plot
    // and an empty one look the same here.
    QVERIFY2(series.size() == 1, qPrintable(QJsonDocument(done.state).toJson()));
    const QJsonObject first = series.first().toObject();
    QCOMPARE(first.value("name").toString(), QStringLiteral("Спектр / P-1"));
    QCOMPARE(first.value("tags").toArray(), QJsonArray{"auto_spectrum"});
    // toInt() gives 0 for a string, so this also requires the colour to be stored as a number.
    QCOMPARE(first.value("color").toInt(), 0x1E90FF);
    const QJsonObject spectrum = first.value("vovezeroSpectrum").toObject();
    QCOMPARE(spectrum.value("unit").toString(), unit);
    // The level schemes use 1e-06 for their input, so 0.001 here can only match if the reference
    // followed this scheme's input through the filter.
    QCOMPARE(spectrum.value("reference").toDouble(), 0.001);
}

void tst_diagnostic_generation_runs::envelopeAndPhaseSeries()
{
    const Run done = run(generated(QStringLiteral("envelopeAndPhase")).value("text").toString());
    QVERIFY(done.stopped);
    QCOMPARE(done.errors, QStringList());
    // Channel 1 leads channel 0 by 60 degrees at 100 Hz.
    const double phase = resultValue(done, QStringLiteral("Фаза 100 Гц")).value("value").toDouble();
    // Both signs are accepted, so the test doesn't fix which channel is subtracted from which. A
    // value wrapped to 300 would fail, being 240 away from 60.
    QVERIFY2(std::abs(std::abs(phase) - 60) < 0.5, qPrintable(QString::number(phase)));
    const QJsonObject envelope = plotSeries(done.state, QStringLiteral("Огибающая")).first().toObject();
    QCOMPARE(envelope.value("tags").toArray(), QJsonArray{"envelope_spectrum"});
    // Compared as a whole object, so an extra key fails as well. The scheme gives this input no
    // reference, and 1e-06 is what must stand in the series then.
    QCOMPARE(envelope.value("vovezeroSpectrum").toObject(),
             (QJsonObject{{"unit", "unit"}, {"reference", 1e-06}}));
    const QJsonObject phaseSeries = plotSeries(done.state, QStringLiteral("Фаза")).first().toObject();
    QCOMPARE(phaseSeries.value("tags").toArray(), QJsonArray{"phase_spectrum"});
    QCOMPARE(phaseSeries.value("color").toInt(), 0x00A65A);
    // A phase series says "phase" although the block's view is "deg", and it must carry no
    // reference key at all.
    QCOMPARE(phaseSeries.value("vovezeroSpectrum").toObject(), (QJsonObject{{"unit", "phase"}}));
}

void tst_diagnostic_generation_runs::pointName_data()
{
    QTest::addColumn<QJsonValue>("point");
    QTest::addColumn<QString>("expected");
    QTest::newRow("label") << QJsonValue(QJsonObject{{"label", "P-1"}, {"name", "Точка"}}) << "P-1";
    // An empty label counts as no label, so the name is used.
    QTest::newRow("empty label") << QJsonValue(QJsonObject{{"label", ""}, {"name", "Точка"}}) << "Точка";
    // A number is accepted as a label and comes out as its text.
    QTest::newRow("number label") << QJsonValue(QJsonObject{{"label", 7}}) << "7";
    QTest::newRow("nothing usable") << QJsonValue(QJsonObject{{"name", ""}}) << "Точка не передана";
    QTest::newRow("no point") << QJsonValue() << "Точка не передана";
}

// The point's label, else its name, else the fixed text, in the results and
// in the spectrum series' names.
void tst_diagnostic_generation_runs::pointName()
{
    QFETCH(QJsonValue, point);
    QFETCH(QString, expected);
    QJsonObject options = runnerOptions();
    if (point.isUndefined())
        options.remove(QStringLiteral("point"));
    else
        options.insert(QStringLiteral("point"), point);
    const Run done = run(generated(QStringLiteral("amplitudeSpectrum")).value("text").toString(), options);
    QVERIFY(done.stopped);
    QCOMPARE(done.results.value("Метка точки").toString(), expected);
    // The label is checked in both places because the results and the series name each carry it:
    // for label 7 the series is called "Спектр / 7".
    QCOMPARE(plotSeries(done.state, QStringLiteral("Спектр")).first().toObject().value("name").toString(),
             QStringLiteral("Спектр / ") + expected);
}

void tst_diagnostic_generation_runs::missingSignals_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QJsonObject>("record");
    QTest::addColumn<QString>("error");
    // The three rows fail one step further each: no model at all, then a model without the chosen
    // signal, then a signal whose port has no input.
    QTest::newRow("no signal model") << "rms" << QJsonObject{{"recordFileName", "sines.wav"}}
                                     << "В записи отсутствует модель сигналов";
    QTest::newRow("signal past the model")
        << "secondSignal" << QJsonObject{{"signalsModel", QJsonArray{QJsonObject{{"portNumber", 0}}}}}
        << "В записи отсутствует выбранный входной сигнал";
    // The second signal exists in the model, but it points at port 5 while the recording has only
    // inputs 0 and 1.
    QTest::newRow("port past the inputs")
        << "secondSignal"
        << QJsonObject{{"signalsModel",
                        QJsonArray{QJsonObject{{"portNumber", 0}}, QJsonObject{{"portNumber", 5}}}}}
        << "Аналоговый вход для выбранного сигнала не найден";
}

void tst_diagnostic_generation_runs::missingSignals()
{
    QFETCH(QString, scheme);
    QFETCH(QJsonObject, record);
    QFETCH(QString, error);
    const Run done = run(generated(scheme).value("text").toString(), runnerOptions(record));
    // These errors have to come while the script is being evaluated, so run() doesn't wait and the
    // message is already in the list.
    QVERIFY(!done.accepted);
    // Comparing the whole list requires exactly one message, so a follow-up error after the first
    // would fail too.
    QCOMPARE(done.errors, QStringList{error});
}

void tst_diagnostic_generation_runs::enumeratorsRefused_data()
{
    // `key` is the parameter's name in the block, and `label` is the field's name as it appears in
    // the error message.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    QTest::newRow("filter family") << "kind"
                                   << "Семейство";
    QTest::newRow("rbj band mode") << "rbjBandMode"
                                   << "Вариант RBJ";
    QTest::newRow("window") << "window"
                            << "Окно";
    QTest::newRow("view") << "view"
                          << "Вид";
    QTest::newRow("phase range") << "range"
                                 << "Диапазон";
}

// An enumerator field carrying code fails generation naming the block; the
// same field with a catalogue value gives a script that runs.
void tst_diagnostic_generation_runs::enumeratorsRefused()
{
    QFETCH(QString, key);
    QFETCH(QString, label);
    // Returns the script text, or "ERROR " and the message when generation throws, so a refusal
    // and a script share one string. For rbjBandMode the harness also sets the filter's kind to
    // "rbj".
    const auto script = [this, &key](const QString& value) {
        QVariant answer;
        QMetaObject::invokeMethod(m_harness.get(), "enumeratorScript", Q_RETURN_ARG(QVariant, answer),
                                  Q_ARG(QVariant, key), Q_ARG(QVariant, value));
        return answer.toString();
    };
    // The message counts blocks from one: in the harness the filter is second and the spectrum
    // third. For `range` the third block is a phase spectrum, for the other spectrum fields an
    // auto spectrum.
    const QString block = key == QLatin1String("kind") || key == QLatin1String("rbjBandMode")
                              ? QStringLiteral("Блок 2 «filterBandPass»")
                              : QStringLiteral("Блок 3 «%1»")
                                    .arg(key == QLatin1String("range") ? "phaseSpectrum" : "autoSpectrum");
    // Pasted into the script as it is, this value would end the expression, set the sentinel and
    // comment out the rest of the line. Generation must throw instead, naming the block and the
    // field.
    QCOMPARE(script(QStringLiteral("unit; globalThis.injected = 1; //")),
             QStringLiteral("ERROR %1: значение поля «%2» не входит в список допустимых.").arg(block, label));

    // One accepted value for each key. A new data row needs an entry here as well, because value()
    // gives an empty string for a key it doesn't find.
    const QHash<QString, QString> valid{{"kind", "chebyshev1"},
                                        {"rbjBandMode", "bandpass2"},
                                        {"window", "hann"},
                                        {"view", "db"},
                                        {"range", "negative"}};
    const Run done = run(script(valid.value(key)));
    QVERIFY(done.accepted);
    QCOMPARE(done.errors, QStringList());
    QVERIFY(done.stopped);
    QCOMPARE(done.injected, QStringLiteral("undefined"));
}

void tst_diagnostic_generation_runs::textsStayData_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("text");
    // Sets the global that run() reads back, so any text that gets out of its comment or string
    // and is executed leaves a trace.
    const QString code = QStringLiteral("globalThis.injected = 1;");
    // Closes a block comment, puts a statement after it and opens a new comment for whatever
    // follows, so the script would still parse if the text were written out unescaped.
    QTest::newRow("comment end in the comment") << "rms"
                                                << "*/ " + code + " /*" << QString();
    // Contains the very marker that ends the embedded model, which tests the readers of the model
    // as well as the script.
    QTest::newRow("end marker in the comment") << "rms"
                                               << "KVRD_BUILDER_MODEL_END */ " + code << QString();
    // JavaScript treats U+2028 and U+2029 as line ends, so either one would finish a `//` comment
    // and leave the rest of the text as code.
    QTest::newRow("line separator in the comment") << "rms" << QStringLiteral("x\u2028") + code << QString();
    QTest::newRow("paragraph separator in the comment")
        << "rms" << QStringLiteral("x\u2029") + code << QString();
    QTest::newRow("comment end in a title") << "titled" << QString() << "Спектр */ " + code + " /*";
    QTest::newRow("separators in a title") << "titled" << QString() << QStringLiteral("A\u2028B\u2029C");
    // A result name is also the key under which the value is stored, so it reaches another place
    // in the script than a plot title does.
    QTest::newRow("comment end in a result name") << "named" << QString() << "A */ " + code + " /*";
    QTest::newRow("separators in a result name") << "named" << QString() << QStringLiteral("A\u2028B\u2029C");
}

// Texts of the scheme stay data: the script is accepted and runs to its end,
// the sentinel stays unset, and the embedded model reads back as built.
void tst_diagnostic_generation_runs::textsStayData()
{
    QFETCH(QString, scheme);
    QFETCH(QString, comment);
    QFETCH(QString, text);
    const QVariantMap script = generated(scheme, comment, text);
    QCOMPARE(script.value("error").toString(), QString());
    const QString source = script.value("text").toString();
    const Run done = run(source);
    QVERIFY(done.accepted);
    QCOMPARE(done.errors, QStringList());
    QVERIFY(done.stopped);
    QCOMPARE(done.injected, QStringLiteral("undefined"));
    // The name must come back as a key character for character: escaping in the script text may
    // not show in the results.
    if (scheme == QLatin1String("named"))
        QVERIFY(done.results.contains(text));

    QVariant model;
    // Builds the model again from the same scheme, comment and text, without going through script
    // text, to have something to compare the embedded one with.
    QMetaObject::invokeMethod(m_harness.get(), "modelText", Q_RETURN_ARG(QVariant, model),
                              Q_ARG(QVariant, scheme), Q_ARG(QVariant, comment), Q_ARG(QVariant, text));
    const QJsonObject built = QJsonDocument::fromJson(model.toString().toUtf8()).object();
    QCOMPARE(embeddedModel(source), built);
    // The session's reader of script files finds the same model.
    const QString path = m_dir.filePath(QStringLiteral("stays.js"));
    // Each row writes the same file again; Truncate keeps the tail of a longer earlier script out
    // of it.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QVERIFY(file.write(source.toUtf8()) > 0);
    // Closed before loading, so that buffered text is on disk when the session opens the file by
    // its path.
    file.close();
    ProjectSession session;
    const QVariantMap reply = session.loadDiagnosticScriptModelFile(QUrl::fromLocalFile(path));
    QVERIFY2(reply.value("success").toBool(), qPrintable(reply.value("error").toString()));
    QCOMPARE(QJsonObject::fromVariantMap(reply.value("model").toMap()), built);
}

// The diagnostic runner itself plays a generated script from the project's
// scripts folder: the record's scale factor reaches the generated chain, and
// without point options the results are labelled with the fixed text.
void tst_diagnostic_generation_runs::throughTheRunner()
{
    runner_test::Project project;
    // The recording is written into the project's own folder, where the record below refers to it
    // by bare file name.
    QVERIFY(!writeRecording(project.dir.path()).isEmpty());
    QVERIFY(project.script(QStringLiteral("rms.js"),
                           generated(QStringLiteral("rms")).value("text").toString().toUtf8()));
    // Only the first signal is scaled by 2, and the scheme reads that one: the expected RMS is 2 ·
    // 1.4142 = 2.8284, while an ignored factor would give 1.4142.
    const QJsonObject record = project.record(
        QStringLiteral("sines.wav"),
        QJsonObject{{"signalsModel", QJsonArray{QJsonObject{{"portNumber", 0}, {"scaleFactor", 2}},
                                                QJsonObject{{"portNumber", 1}, {"scaleFactor", 1}}}}});
    // Declared after the project, so it is destroyed while the project it points to still exists.
    DiagnosticRunner runner;
    runner.setProject(project.project.get());
    QVERIFY2(runner.start(QStringLiteral("rms.js"), record), qPrintable(runner.errorMessage()));
    // Runs the event loop while polling, which lets the runner make progress; it fails after 20
    // seconds if the runner is still busy.
    QTRY_VERIFY_WITH_TIMEOUT(!runner.running(), 20000);
    QVERIFY2(runner.errorMessage().isEmpty(), qPrintable(runner.errorMessage()));
    const QJsonObject results = QJsonObject::fromVariantMap(runner.results());
    // The record is started without any point data, so the fixed text must appear here and not the
    // P-1 of runnerOptions().
    QCOMPARE(results.value("Метка точки").toString(), QStringLiteral("Точка не передана"));
    QVERIFY(std::abs(results.value("СКЗ").toObject().value("value").toDouble() -
                     2 * amplitude0 / std::sqrt(2.0)) < 2e-4);
}

// Supplies main() with an application object and runs the private slots. The class is declared in
// this source file, so its moc output has to be included below it.
QTEST_MAIN(tst_diagnostic_generation_runs)
#include "tst_diagnostic_generation_runs.moc"
