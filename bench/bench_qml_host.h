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

#include <benchmark/benchmark.h>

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
