#pragma once
// A benchmark program's QML: one component made from text in an engine that
// imports the UI module, its functions called by name with QVariant
// arguments; and the program's main, with an offscreen application and
// test-mode locations, whose clean-up step runs before the application goes.

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QStandardPaths>

#include <QElapsedTimer>
#include <QPointF>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

struct QmlBenchHost
{
    QQmlEngine engine;
    std::unique_ptr<QObject> root;

    QmlBenchHost(const char* qml, const char* name)
    {
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("file:///kvr-bench/") + QLatin1String(name)));
        root.reset(component.create());
        if (!root)
            qFatal("bench component: %s", qPrintable(component.errorString()));
    }

    template <typename... Args>
    QVariant call(const char* method, const Args&... args)
    {
        QVariant result;
        QMetaObject::invokeMethod(root.get(), method, Q_RETURN_ARG(QVariant, result),
                                  Q_ARG(QVariant, QVariant::fromValue(args))...);
        return result;
    }
};

// A series as a producer makes it in C++: n points (x(i), y(i)), packed.
template <typename X, typename Y>
QList<QPointF> packedSeries(int n, X x, Y y)
{
    QList<QPointF> points;
    points.reserve(n);
    for (int i = 0; i < n; ++i)
        points.append(QPointF(x(i), y(i)));
    return points;
}

// Hands packed series to the component's var property `name`, as a producer
// publishes them: one list, or a list of lists.
inline void publishPacked(QObject* root, const char* name, QList<QPointF> points)
{
    root->setProperty(name, QVariant::fromValue(std::move(points)));
}

inline void publishPacked(QObject* root, const char* name, const QList<QList<QPointF>>& lists)
{
    QVariantList values;
    for (const QList<QPointF>& list : lists)
        values.append(QVariant::fromValue(list));
    root->setProperty(name, values);
}

// Runs the event loop until `ready` answers true; a component that does not
// get there within two minutes fails the program with `what`.
template <typename F>
void waitUntil(F&& ready, const char* what)
{
    QElapsedTimer timer;
    timer.start();
    while (!ready()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (timer.elapsed() > 120000)
            qFatal("bench: %s", what);
    }
}

// Lets the windows render and drop their recorded canvas commands.
inline void settleEvents()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs the body once an iteration and answers the nanoseconds it took; the
// windows settle between iterations, untimed.
template <typename F>
double timedSettled(benchmark::State& state, F&& body)
{
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(body());
        total +=
            double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
                       .count());
        state.PauseTiming();
        settleEvents();
        state.ResumeTiming();
    }
    return total / double(state.iterations());
}

inline int runQmlBenchmarks(int argc, char** argv, const std::function<void()>& beforeExit = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("KAVREL"));
    QCoreApplication::setApplicationName(QStringLiteral("kvrd-vovezero-bench"));
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeExit)
        beforeExit();
    return 0;
}
