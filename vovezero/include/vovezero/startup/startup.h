#pragma once

// The steps of the program's start-up road that main runs in order. Each step
// that decides something from the environment, the command line or the
// application object is a small function here, so that tests run it directly.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <utility>

class ProjectSession;
class QCoreApplication;
class QCommandLineOption;
class QCommandLineParser;
class QObject;
class QQmlApplicationEngine;
class QQmlContext;
class QQmlEngine;
class QTranslator;

namespace vovezero::startup {

inline constexpr int versionMajor = 1;
inline constexpr int versionMinor = 4;
inline constexpr int versionPatch = 1;
inline constexpr int versionBuild = 19;
inline constexpr int versionYear = 2026;

inline constexpr char organisationName[] = "KAVREL";
inline constexpr char applicationName[] = "kvrd-vovezero";
inline constexpr char smokeTestApplicationName[] = "kvrd-vovezero-smoke-test";
inline constexpr char windowIconPath[] = ":/qt/qml/Kvrd/Vovezero/tremo/assets/icon.ico";
inline constexpr char controlsStyle[] = "Basic";
// The UI's language, whatever the machine's locale: its texts are Russian.
inline constexpr char uiLocaleName[] = "ru_RU";

// "KVRd-Vovezero-1.4.1-build-19".
QString applicationDisplayName();
// "1.4.1.19".
QString applicationVersion();
// "1.4.1".
QString versionNumber();
// "qrc:/qt/qml/Kvrd/Vovezero/Main.qml".
QUrl mainComponentUrl();

// True when the environment variable holds a non-zero integer by Qt's integer
// reading: unset, empty, non-numeric and zero all count as zero.
bool environmentFlag(const char* name);

// What the environment step did.
struct EnvironmentStep
{
    bool qsgInfoSet = false;           // QSG_INFO was empty and became "1"
    bool debugFilterInstalled = false; // "default.debug=false" was installed
};

// Runs before the application object exists: KVRD_PROFILE switches on Qt
// Quick's scene-graph information unless QSG_INFO is already given, and debug
// messages of the default category are dropped unless QT_LOGGING_RULES is given.
EnvironmentStep prepareEnvironment();

// Switches Qt Quick to native text rendering; before any window exists.
void useNativeTextRendering();

// True for an OpenGL renderer (GL_RENDERER) on which windows must not render
// on threads of their own: with a render thread for each window, Mesa's
// llvmpipe read freed memory in a swap, and the program crashed as a second
// window opened.
bool threadedRenderingUnsafe(const QByteArray& glRenderer);

// Runs after the application object exists and before any window: where Qt
// Quick draws with OpenGL on a renderer of threadedRenderingUnsafe, sets
// QSG_RENDER_LOOP to "basic", so that every window renders on the GUI thread.
// A render loop already given in QSG_RENDER_LOOP is kept. Answers whether it
// set the variable.
bool chooseRenderLoop();

// Organisation, application name, display name, version and window icon.
void applyIdentity();

// Loads Qt's own catalogues "qtbase" and "qtdeclarative" for the UI's
// language (uiLocaleName) from Qt's translations folder, and the program's
// catalogue of the Qt Quick dialogs' texts that Qt's catalogues lack, and
// installs them on the application, so that the texts Qt itself draws (the
// standard buttons and labels of its dialogs) are Russian. Answers the
// installed translators, children of the application, in that order; a
// catalogue that is not there is left out (its texts then stay English).
QList<QTranslator*> installQtTranslations(QCoreApplication& app);

// Makes the UI's language the default locale, so that what Qt formats by the
// default locale (the sizes and dates of its file dialogs) reads as the
// program's own controls do.
void applyUiLocale();

// The "smoke-test" switch and the "p"/"project" option with its value.
QCommandLineOption smokeTestOption();
QCommandLineOption projectOption();

// Description, help, version, the two options and the positional "project".
void configureParser(QCommandLineParser& parser, const QCommandLineOption& smokeTest,
                     const QCommandLineOption& project);

// The project option's value when it is set, otherwise the first positional
// argument, otherwise empty. Runs on a parser that has processed the arguments.
QString chooseProjectPath(const QCommandLineParser& parser, const QCommandLineOption& project);

// Self-check mode: the application name changes (the display name does not)
// and Qt's standard paths, with the settings, move to their test locations.
void enterSmokeTestMode();

// The objects that the UI finds in the root context; null until built.
struct RootObjects
{
    QObject* profiler = nullptr;
    QObject* session = nullptr;
    QObject* log = nullptr;
    QObject* bridge = nullptr;
};

// The root-context properties in the order in which they are set.
QList<std::pair<QString, QVariant>> rootContextEntries(const RootObjects& objects);

// Sets the entries on the context in their order and answers their names.
QStringList fillRootContext(QQmlContext* context, const RootObjects& objects);

// Qt 6.4 does not search the resource prefix of the modules for imports.
void addModuleImportPath(QQmlEngine& engine);

// Ends the event loop with 1 (queued) when the main component cannot be
// created, loads it and answers whether the engine has a root object.
bool loadMainWindow(QQmlApplicationEngine& engine, const QUrl& url = mainComponentUrl());

// The first open of the ordinary mode, one event-loop turn after start: the
// named project is opened asynchronously; without one the last opened project
// is reopened. Failures are the session's to report.
void openAtStart(ProjectSession& session, const QString& projectPath);

} // namespace vovezero::startup
