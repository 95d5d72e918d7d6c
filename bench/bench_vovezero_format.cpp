// MeasurementFormat.decimal over 10^4 values, called from a small QML object,
// next to the same loop calling Number.prototype.toString (the floor); and
// 1000 themed labels created next to 1000 plain Text items.
#include "bench_floor.h"
#include "bench_qml_host.h"
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

// Runs two pairs of benchmarks, each a floor followed by the case compared with it. The first pair
// calls functions of a small QML object over the same prepared values; the second builds a
// component from generated QML text in each iteration. Each floor leaves its time per iteration in
// a global, and the case after it divides by that, so the registration order matters. Every run
// makes an engine of its own, and the objects created from it are released before it.
Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

// Both the number of values prepared and the divisor for ns_per_value, so the two cannot drift
// apart.
constexpr int valueCount = 10000;
constexpr int itemCount = 1000;

// Time of a whole iteration over all values, not of one value; BM_decimal compares its own whole
// iteration with it.
FloorTime g_toStringFloorNs;
FloorTime g_textFloorNs;

// Converts to double here so that the later division by the iteration count keeps its fraction.
double elapsedNs(std::chrono::steady_clock::duration d)
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count());
}

// Values over 31 decades, both signs, so that both the plain and the exponent
// paths of the formatter run.
constexpr char formatterQml[] = R"(
import QtQml
import "qrc:/qt/qml/Kvrd/Vovezero/tremo/utils/MeasurementFormat.js" as MeasurementFormat
QtObject {
    property var values: []
    function prepare(count) {
        const v = []
        for (let i = 0; i < count; ++i)
            v.push((i * 7919 % 10007 + 0.5) * Math.pow(10, i % 31 - 18) * (i % 2 ? -1 : 1))
        values = v
    }
    function formatAll(precision) {
        const v = values
        let length = 0
        for (let i = 0; i < v.length; ++i)
            length += MeasurementFormat.decimal(v[i], precision).length
        return length
    }
    function toStringAll() {
        const v = values
        let length = 0
        for (let i = 0; i < v.length; ++i)
            length += v[i].toString().length
        return length
    }
}
)";

// The engine must outlive what create() returns. Callers declare the Engine first and the object
// after it, so the object is destroyed first.
struct Engine
{
    QQmlEngine engine;
    Engine() { engine.addImportPath(QStringLiteral("qrc:/qt/qml")); }

    // Compiles the text and returns its root object, owned by the caller; the component itself
    // ends with this call. Text that does not compile or create stops the program with the
    // component's errors, so callers need no null check.
    std::unique_ptr<QObject> create(const char* qml)
    {
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("file:///kvr-bench/Bench.qml")));
        std::unique_ptr<QObject> object(component.create());
        if (!object)
            qFatal("bench component: %s", qPrintable(component.errorString()));
        return object;
    }
};

std::unique_ptr<QObject> formatter(Engine& e)
{
    auto object = e.create(formatterQml);
    // Untyped QML functions take their parameters as QVariant, so the count is passed as one and
    // not as an int.
    QMetaObject::invokeMethod(object.get(), "prepare", Q_ARG(QVariant, valueCount));
    return object;
}

// Calls the method once per iteration and answers the mean time in nanoseconds. A null argument
// means a method without parameters; a pointer to an invalid QVariant still passes one argument.
double runCall(benchmark::State& state, QObject* object, const char* method, const QVariant* argument)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        QVariant result;
        if (argument)
            QMetaObject::invokeMethod(object, method, Q_RETURN_ARG(QVariant, result),
                                      Q_ARG(QVariant, *argument));
        else
            QMetaObject::invokeMethod(object, method, Q_RETURN_ARG(QVariant, result));
        benchmark::DoNotOptimize(result);
    }
    return elapsedNs(std::chrono::steady_clock::now() - t0) / double(state.iterations());
}

void BM_to_string_floor(benchmark::State& state)
{
    Engine e;
    auto object = formatter(e);
    // Shares runCall() with BM_decimal, so the cost of the invocation is part of both times.
    const double toStringFloorNsValue = runCall(state, object.get(), "toStringAll", nullptr);
    g_toStringFloorNs = toStringFloorNsValue;
    state.counters["ns_per_value"] = toStringFloorNsValue / valueCount;
}
BENCHMARK(BM_to_string_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

// Arg 0: no precision; otherwise the number of significant digits.
void BM_decimal(benchmark::State& state)
{
    Engine e;
    auto object = formatter(e);
    // An invalid QVariant reaches the script as undefined, so Arg 0 calls decimal() with no
    // precision rather than with a precision of 0.
    const QVariant precision = state.range(0) == 0 ? QVariant() : QVariant(int(state.range(0)));
    const double ns = runCall(state, object.get(), "formatAll", &precision);
    state.counters["ns_per_value"] = ns / valueCount;
    // The floor may have been left out by a benchmark filter; then no ratio is reported. With a
    // floor of 2 ms and a time of 5 ms the ratio is 2.5.
    if (g_toStringFloorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_toStringFloorNs;
}
BENCHMARK(BM_decimal)->Arg(0)->Arg(3)->Arg(6)->UseRealTime()->Unit(benchmark::kMillisecond);

// Both item types get the same document but for the type name and the second import. The line
// break after the model count ends that property, so that the type name starts the delegate.
std::string itemsQml(const char* type, const char* import)
{
    return std::string("import QtQuick\nimport ") + import +
           "\nItem {\n"
           "    Repeater { model: " +
           std::to_string(itemCount) +
           "\n"
           "        " +
           type + " { text: \"Вибрация \" + index } }\n}\n";
}

// The root is released at the end of each iteration, so the time covers compiling the text,
// creating the items and destroying them. The engine is new but shared by the iterations, so the
// first one also bears the loading of the imports.
double createItems(benchmark::State& state, const std::string& qml)
{
    Engine e;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        auto root = e.create(qml.c_str());
        benchmark::DoNotOptimize(root.get());
    }
    return elapsedNs(std::chrono::steady_clock::now() - t0) / double(state.iterations());
}

void BM_text_items_floor(benchmark::State& state)
{
    // Text comes from QtQuick, which the document imports anyway; QtQml fills the place of the
    // second import.
    const double textFloorNsValue = createItems(state, itemsQml("Text", "QtQml"));
    g_textFloorNs = textFloorNsValue;
    state.counters["ns_per_item"] = textFloorNsValue / itemCount;
}
BENCHMARK(BM_text_items_floor)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_app_labels(benchmark::State& state)
{
    const double ns = createItems(state, itemsQml("AppLabel", "Kvrd.Vovezero"));
    state.counters["ns_per_item"] = ns / itemCount;
    // Compares whole iterations of 1000 items each, so no scaling by itemCount is needed.
    if (g_textFloorNs > 0)
        state.counters["ratio_to_floor"] = ns / g_textFloorNs;
}
BENCHMARK(BM_app_labels)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The Theme's settings go to Qt's test locations, never the user's.
    return runQmlBenchmarks(argc, argv);
}
