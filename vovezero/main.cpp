// kvrd-vovezero: the start-up and shut-down road of the program. Every object
// here is a local, built in the order below and destroyed in reverse order.

#include "vovezero/bridge/kvrd_bridge.h"
#include "vovezero/charts/chart_types.h"
#include "vovezero/log/log_model.h"
#include "vovezero/log/performance_application.h"
#include "vovezero/log/performance_diagnostics.h"
#include "vovezero/session/project_session.h"
#include "vovezero/startup/escape_key_filter.h"
#include "vovezero/startup/smoke_check.h"
#include "vovezero/startup/startup.h"

#include <QCommandLineParser>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlExtensionPlugin>
#include <QQuickStyle>
#include <QTimer>
#include <QWindow>

Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

using namespace vovezero;

int main(int argc, char* argv[])
{
    startup::prepareEnvironment();
    PerformanceApplication app(argc, argv);
    startup::useNativeTextRendering();
    startup::chooseRenderLoop();
    startup::applyIdentity();

    QCommandLineParser parser;
    const QCommandLineOption smokeTestOption = startup::smokeTestOption();
    const QCommandLineOption projectOption = startup::projectOption();
    startup::configureParser(parser, smokeTestOption, projectOption);
    parser.process(app);

    const bool smokeTest = parser.isSet(smokeTestOption);
    if (smokeTest)
        startup::enterSmokeTestMode();
    const QString projectPath = startup::chooseProjectPath(parser, projectOption);
    // After the command line: its help and errors stay Qt's own English texts.
    startup::installQtTranslations(app);
    startup::applyUiLocale();

    QQuickStyle::setStyle(QString::fromLatin1(startup::controlsStyle));
    charts::registerChartTypes();

    // Started at once, so that every later message reaches the log.
    LogModel log;
    log.start();
    // The controller graph, with the task pool, for the whole run.
    ProjectSession session;
    PerformanceDiagnostics profiler;

    QQmlApplicationEngine engine;
    startup::addModuleImportPath(engine);
    startup::RootObjects objects;
    objects.profiler = &profiler;
    objects.session = &session;
    objects.log = &log;
    objects.bridge = session.qmlBridge();
    startup::fillRootContext(engine.rootContext(), objects);
    if (!startup::loadMainWindow(engine))
        return 1;
    QObject* mainWindow = engine.rootObjects().constFirst();

    // Escape goes to a dock drag, an embedded drag, a maximised secondary
    // window, and last to the main window's expanded panel.
    EscapeKeyFilter escapeFilter(
        qobject_cast<QWindow*>(mainWindow),
        [window = QPointer<QObject>(mainWindow)] {
            bool restored = false;
            return smoke::invokeAnswer(window, "restoreExpandedPanel", &restored) && restored;
        },
        &app);
    app.installEventFilter(&escapeFilter);

    // The first open runs on the first turn of the event loop, after the main
    // window is shown.
    QTimer::singleShot(0, &app, [smokeTest, projectPath, mainWindow, &session] {
        if (smokeTest)
            smoke::start(projectPath, session, mainWindow);
        else
            startup::openAtStart(session, projectPath);
    });

    const int code = app.exec();
    if (smokeTest)
        smoke::reportEventLoopExit(code);
    return code;
}
