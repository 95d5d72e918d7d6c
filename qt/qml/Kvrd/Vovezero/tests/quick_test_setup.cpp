#include "quick_test_setup.h"

#include "kvrd_bridge_fixture.h"
#include "quick_test_tools.h"
#include "test_project_session.h"

#include "vovezero/charts/chart_types.h"
#include "vovezero/log/log_model.h"
#include "vovezero/startup/startup.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QSettings>
#include <QStandardPaths>
#include <QtQml/qqml.h>

namespace {

// Creates the fake of support/<file> with the engine as parent; null when the
// file does not exist. A fake that does not build stops the run.
QObject* createFake(QQmlEngine* engine, const char* file)
{
    const QString path = QStringLiteral(KVR_QML_TEST_SUPPORT_DIR "/") + QLatin1String(file);
    if (!QFileInfo::exists(path))
        return nullptr;
    QQmlComponent component(engine, QUrl::fromLocalFile(path));
    QObject* fake = component.create();
    if (!fake)
        qFatal("test fake %s: %s", qPrintable(path), qPrintable(component.errorString()));
    fake->setParent(engine);
    return fake;
}

} // namespace

void QuickTestSetup::applicationAvailable()
{
    using namespace vovezero::startup;
    useNativeTextRendering();
    chooseRenderLoop();
    applyIdentity();
    QCoreApplication::setApplicationName(QStringLiteral("kvrd-vovezero-tests"));
    QStandardPaths::setTestModeEnabled(true);
    QQuickStyle::setStyle(QString::fromLatin1(controlsStyle));
    vovezero::charts::registerChartTypes();
    qmlRegisterType<KvrdBridgeFixture>("Kvrd.Vovezero.Testing", 1, 0, "KvrdBridgeFixture");
    qmlRegisterType<TestProjectSession>("Kvrd.Vovezero.Testing", 1, 0, "RealProjectSession");
    QSettings settings;
    settings.clear();
    settings.sync();
}

void QuickTestSetup::qmlEngineAvailable(QQmlEngine* engine)
{
    using namespace vovezero::startup;
    addModuleImportPath(*engine);
    RootObjects objects;
    objects.profiler = createFake(engine, "FakeProfiler.qml");
    objects.session = createFake(engine, "FakeProjectSession.qml");
    objects.log = createFake(engine, "FakeApplicationLog.qml");
    if (!objects.log) {
        // The program's own log, started as main starts it. One test file runs
        // per process, so only one exists at a time.
        auto* log = new LogModel(engine);
        log->setObjectName(QStringLiteral("applicationLog"));
        log->start();
        objects.log = log;
    }
    objects.bridge = createFake(engine, "FakeKvrd.qml");
    const QStringList names = fillRootContext(engine->rootContext(), objects);
    engine->rootContext()->setContextProperty(QStringLiteral("testRootContextNames"), names);
    engine->rootContext()->setContextProperty(QStringLiteral("testTools"), new QuickTestTools(engine));
}
