/*
 * Holds the steps that bring the application up: environment, render loop, identity, translations,
 * command line, QML context, main window and first project. Order matters: environment variables
 * have to be set before Qt reads them, and the root context has to be filled before
 * loadMainWindow() so that bindings find their names. applyIdentity() and enterSmokeTestMode()
 * both set the application name, so the later call wins. Results live in Qt's global settings and
 * in the objects passed in.
 */
#include "vovezero/startup/startup.h"

#include "vovezero/session/project_session.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTranslator>

namespace vovezero::startup {

QString applicationDisplayName()
{
    return QStringLiteral("KVRd-Vovezero-%1.%2.%3-build-%4")
        .arg(versionMajor)
        .arg(versionMinor)
        .arg(versionPatch)
        .arg(versionBuild);
}

QString applicationVersion()
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(versionMajor)
        .arg(versionMinor)
        .arg(versionPatch)
        .arg(versionBuild);
}

QString versionNumber()
{
    return QStringLiteral("%1.%2.%3").arg(versionMajor).arg(versionMinor).arg(versionPatch);
}

QUrl mainComponentUrl()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Kvrd/Vovezero/Main.qml"));
}

bool environmentFlag(const char* name)
{
    // Unset, 0 and text that is no number all read as off, so "true" does not switch a flag on.
    return qEnvironmentVariableIntValue(name) != 0;
}

EnvironmentStep prepareEnvironment()
{
    EnvironmentStep step;
    // Only an unset or empty QSG_INFO is filled in, so a value given from outside stands. The
    // returned step records what was changed here.
    if (environmentFlag("KVRD_PROFILE") && qEnvironmentVariableIsEmpty("QSG_INFO")) {
        qputenv("QSG_INFO", "1");
        step.qsgInfoSet = true;
    }
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) {
        // This silences qDebug() in the default category; named categories keep their own
        // settings.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        step.debugFilterInstalled = true;
    }
    return step;
}

void useNativeTextRendering()
{
    // Qt applies this default to text items created afterwards, so it has to come before the QML
    // is loaded.
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
}

bool threadedRenderingUnsafe(const QByteArray& glRenderer)
{
    // Mesa's software renderer. A prefix is compared because the full string goes on with version
    // details.
    return glRenderer.startsWith("llvmpipe");
}

// True means that the basic loop was chosen here; each early return leaves the choice to Qt or to
// the user's variable. It has to run before the first QQuickWindow, since Qt Quick reads
// QSG_RENDER_LOOP when it sets up its render loop.
bool chooseRenderLoop()
{
    if (!qEnvironmentVariableIsEmpty("QSG_RENDER_LOOP") ||
        QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL)
        return false;
    // The renderer is known only from a current context; this one goes before
    // the windows make their own.
    QOpenGLContext context;
    if (!context.create())
        return false;
    QOffscreenSurface surface;
    // The surface takes the format the context really got, because makeCurrent() needs the two to
    // be compatible.
    surface.setFormat(context.format());
    surface.create();
    if (!context.makeCurrent(&surface))
        return false;
    // A null answer from glGetString() becomes an empty name, which does not match llvmpipe and so
    // changes nothing.
    const QByteArray renderer(reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER)));
    // The surface is declared last and so destroyed first; the context has to let go of it before
    // that.
    context.doneCurrent();
    if (!threadedRenderingUnsafe(renderer))
        return false;
    qputenv("QSG_RENDER_LOOP", "basic");
    return true;
}

void applyIdentity()
{
    // QSettings and QStandardPaths build their locations from these names, so code that uses them
    // belongs after this call.
    QCoreApplication::setOrganizationName(QString::fromLatin1(organisationName));
    QCoreApplication::setApplicationName(QString::fromLatin1(applicationName));
    QGuiApplication::setApplicationDisplayName(applicationDisplayName());
    QCoreApplication::setApplicationVersion(applicationVersion());
    QGuiApplication::setWindowIcon(QIcon(QString::fromLatin1(windowIconPath)));
}

QList<QTranslator*> installQtTranslations(QCoreApplication& app)
{
    const QLocale locale(QString::fromLatin1(uiLocaleName));
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const std::pair<QString, QString> catalogues[] = {
        {QStringLiteral("qtbase"), qtFolder},
        {QStringLiteral("qtdeclarative"), qtFolder},
        {QStringLiteral("qt_quick_dialogs"), QStringLiteral(":/i18n")},
    };
    QList<QTranslator*> installed;
    for (const auto& [name, folder] : catalogues) {
        auto* translator = new QTranslator(&app);
        // The "_" joins name and locale: for de_DE, qtbase would be sought as qtbase_de_DE and
        // then in shorter forms such as qtbase_de.
        if (!translator->load(locale, name, QStringLiteral("_"), folder) ||
            !QCoreApplication::installTranslator(translator)) {
            // A catalogue that fails is skipped and the others still go in. Deleting it now keeps
            // a useless child from staying with app until exit; the translators returned remain
            // owned by app.
            delete translator;
            continue;
        }
        installed.append(translator);
    }
    return installed;
}

void applyUiLocale()
{
    // Reaches QLocale objects that are default-constructed from now on; existing ones keep their
    // locale.
    QLocale::setDefault(QLocale(QString::fromLatin1(uiLocaleName)));
}

QCommandLineOption smokeTestOption()
{
    return QCommandLineOption(QStringLiteral("smoke-test"),
                              QStringLiteral("Load the QML window and exit automatically."));
}

QCommandLineOption projectOption()
{
    return QCommandLineOption(QStringList{QStringLiteral("p"), QStringLiteral("project")},
                              QStringLiteral("Open a KVRd project."), QStringLiteral("file.kvrd"));
}

void configureParser(QCommandLineParser& parser, const QCommandLineOption& smokeTest,
                     const QCommandLineOption& project)
{
    parser.setApplicationDescription(QStringLiteral("Standalone KVRd Vovezero - Qt Quick shell"));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(smokeTest);
    parser.addOption(project);
    parser.addPositionalArgument(QStringLiteral("project"), QStringLiteral("KVRd project file to open."),
                                 QStringLiteral("[file.kvrd]"));
}

QString chooseProjectPath(const QCommandLineParser& parser, const QCommandLineOption& project)
{
    // The option wins: "-p a.kvrd b.kvrd" gives a.kvrd. Without it the first positional argument
    // counts, and with neither the result is empty, which makes openAtStart() restore the last
    // project. The parser must have processed the arguments before.
    if (parser.isSet(project))
        return parser.value(project);
    const QStringList positional = parser.positionalArguments();
    return positional.isEmpty() ? QString() : positional.first();
}

void enterSmokeTestMode()
{
    QCoreApplication::setApplicationName(QString::fromLatin1(smokeTestApplicationName));
    // Points the writable standard locations at separate test folders, away from the user's own.
    QStandardPaths::setTestModeEnabled(true);
}

QList<std::pair<QString, QVariant>> rootContextEntries(const RootObjects& objects)
{
    const auto object = [](QObject* o) {
        // Wrapped as QObject*, so that QML sees an object, or null for a null pointer.
        return QVariant::fromValue(o);
    };
    return {
        {QStringLiteral("kvrdProfiler"), object(objects.profiler)},
        {QStringLiteral("applicationDisplayName"), QGuiApplication::applicationDisplayName()},
        {QStringLiteral("kvrdPerformanceTiming"), environmentFlag("KVRD_PREVIEW_TIMING")},
        {QStringLiteral("projectSession"), object(objects.session)},
        {QStringLiteral("applicationLog"), object(objects.log)},
        {QStringLiteral("kvrd"), object(objects.bridge)},
        {QStringLiteral("applicationVersionNumber"), versionNumber()},
        {QStringLiteral("applicationBuildNumber"), versionBuild},
        {QStringLiteral("applicationVersionYear"), versionYear},
    };
}

QStringList fillRootContext(QQmlContext* context, const RootObjects& objects)
{
    QStringList names;
    for (const auto& [name, value] : rootContextEntries(objects)) {
        // The context does not take ownership of the objects, so they have to outlive their use by
        // the QML.
        context->setContextProperty(name, value);
        names.append(name);
    }
    return names;
}

void addModuleImportPath(QQmlEngine& engine)
{
    // With this path the module Kvrd.Vovezero is found at qrc:/qt/qml/Kvrd/Vovezero, the folder
    // mainComponentUrl() points into.
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
}

bool loadMainWindow(QQmlApplicationEngine& engine, const QUrl& url)
{
    // Connected before load() so that no failure is missed, and queued so that exit(1) runs inside
    // the event loop; called before exec() it would have no effect.
    QObject::connect(
        &engine, &QQmlApplicationEngine::objectCreationFailed, QCoreApplication::instance(),
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(url);
    return !engine.rootObjects().isEmpty();
}

void openAtStart(ProjectSession& session, const QString& projectPath)
{
    if (!projectPath.isEmpty())
        session.requestOpenPath(projectPath);
    else
        session.restoreLastProject();
}

} // namespace vovezero::startup
