// The decisions of the start-up road: environment, identity, command line,
// root context and the load of the main window.
#include "vovezero/charts/chart_types.h"
#include "vovezero/startup/startup.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLocale>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlExtensionPlugin>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QWindow>

#include <memory>

// The QML module is linked in as a static plugin. Without this reference its types would not be
// registered, and the import of Kvrd.Vovezero in the tests below would fail.
Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)

using namespace vovezero;

namespace {

// The variables that cleanup() unsets. A test that sets another one has to add it here, or the
// value stays for the tests after it.
const char* const touchedVariables[] = {"KVRD_PROFILE", "QSG_INFO", "QT_LOGGING_RULES", "KVRD_PREVIEW_TIMING",
                                        "QSG_RENDER_LOOP"};

// A null text unsets the variable; an empty text sets it empty.
void setVariable(const char* name, const QString& value)
{
    // isNull and not isEmpty: QString() and an empty literal are both empty, but just the first
    // means unset. The tables below rely on this difference.
    if (value.isNull())
        qunsetenv(name);
    else
        qputenv(name, value.toUtf8());
}

} // namespace

// Much of what is tested here belongs to the whole process: environment, logging rules, default
// locale, translators, application name. Each test therefore has to put back what it changes, and
// the one that can't stands last, since Qt Test runs the slots in the order of declaration.
class tst_startup : public QObject
{
    Q_OBJECT

private slots:
    // As main does: the main window's charts need the chart items.
    void initTestCase()
    {
        // Has to come first: identity() checks its result, and QSettings finds its storage by the
        // organisation and application names.
        startup::applyIdentity();
        charts::registerChartTypes();
    }

    void cleanup()
    {
        for (const char* name : touchedVariables)
            qunsetenv(name);
        // Takes back the debug filter that a row of prepareEnvironment may have left. The next row
        // starts by requiring that debug output is on.
        QLoggingCategory::setFilterRules(QString());
    }

    void environmentFlag_data()
    {
        // The flag is on for a text that reads as an integer other than zero. So 0x10 counts as 16
        // and -1 is on, while 000 is zero, and yes, 1.5 and a number too large for an int are no
        // integers and leave it off.
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("unset") << QString() << false;
        QTest::newRow("empty") << QStringLiteral("") << false;
        QTest::newRow("zero") << QStringLiteral("0") << false;
        QTest::newRow("zeros") << QStringLiteral("000") << false;
        QTest::newRow("one") << QStringLiteral("1") << true;
        QTest::newRow("two") << QStringLiteral("2") << true;
        QTest::newRow("negative") << QStringLiteral("-1") << true;
        QTest::newRow("hexadecimal") << QStringLiteral("0x10") << true;
        QTest::newRow("text") << QStringLiteral("yes") << false;
        QTest::newRow("fraction") << QStringLiteral("1.5") << false;
        QTest::newRow("out of range") << QStringLiteral("99999999999") << false;
    }

    void environmentFlag()
    {
        QFETCH(QString, value);
        QFETCH(bool, expected);
        setVariable("KVRD_PREVIEW_TIMING", value);
        QCOMPARE(startup::environmentFlag("KVRD_PREVIEW_TIMING"), expected);
    }

    void prepareEnvironment_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("qsgInfo");
        QTest::addColumn<QString>("loggingRules");
        QTest::addColumn<QString>("expectedQsgInfo");
        QTest::addColumn<bool>("expectedFilter");
        // A null string stands for a variable that isn't set, in the input columns as well as in
        // the expected QSG_INFO.
        const QString unset;
        const QString empty = QStringLiteral("");
        QTest::newRow("nothing set") << unset << unset << unset << unset << true;
        QTest::newRow("profile on") << "1" << unset << unset << "1" << true;
        // The profile flag makes QSG_INFO 1, not a copy of its own 3. An empty QSG_INFO counts as
        // not given and is overwritten.
        QTest::newRow("profile on, QSG_INFO empty") << "3" << empty << unset << "1" << true;
        // A QSG_INFO with any text is the user's choice and stays, even a 0 that turns the
        // information off.
        QTest::newRow("profile on, QSG_INFO kept") << "1"
                                                   << "0" << unset << "0" << true;
        QTest::newRow("profile on, QSG_INFO text kept") << "1"
                                                        << "verbose" << unset << "verbose" << true;
        QTest::newRow("profile zero") << "0" << unset << unset << unset << true;
        QTest::newRow("profile text") << "on" << unset << unset << unset << true;
        QTest::newRow("profile empty") << empty << unset << unset << unset << true;
        QTest::newRow("logging rules empty") << unset << unset << empty << unset << true;
        // Rules from the user keep the program's debug filter out, whatever they say. Empty rules,
        // as in the row above, don't.
        QTest::newRow("logging rules given") << unset << unset << "qt.*=false" << unset << false;
        QTest::newRow("logging rules keep debug") << "1" << unset << "default.debug=true"
                                                  << "1" << false;
    }

    void prepareEnvironment()
    {
        QFETCH(QString, profile);
        QFETCH(QString, qsgInfo);
        QFETCH(QString, loggingRules);
        QFETCH(QString, expectedQsgInfo);
        QFETCH(bool, expectedFilter);
        setVariable("KVRD_PROFILE", profile);
        setVariable("QSG_INFO", qsgInfo);
        setVariable("QT_LOGGING_RULES", loggingRules);
        // Guards the check at the end: if debug output were off already, the filter would seem to
        // work without having been installed.
        QVERIFY(QLoggingCategory::defaultCategory()->isDebugEnabled());

        const startup::EnvironmentStep step = startup::prepareEnvironment();

        // Tested apart from the value, because QCOMPARE takes a null and an empty string as equal
        // and would miss a variable that was set to nothing.
        QCOMPARE(qEnvironmentVariableIsSet("QSG_INFO"), !expectedQsgInfo.isNull());
        QCOMPARE(qEnvironmentVariable("QSG_INFO"), expectedQsgInfo);
        // The step reports QSG_INFO just where it wrote it: a value is expected and none was
        // given. In the row with a kept 0 a value is expected too, but it came from the user, so
        // this is false.
        QCOMPARE(step.qsgInfoSet, !expectedQsgInfo.isNull() && qsgInfo.isEmpty());
        QCOMPARE(step.debugFilterInstalled, expectedFilter);
        QCOMPARE(QLoggingCategory::defaultCategory()->isDebugEnabled(), !expectedFilter);
        // The filter may silence debug output but must leave warnings through.
        QVERIFY(QLoggingCategory::defaultCategory()->isWarningEnabled());
    }

    void threadedRenderingUnsafe_data()
    {
        QTest::addColumn<QByteArray>("renderer");
        QTest::addColumn<bool>("unsafe");
        // The software renderer llvmpipe is the one name here that rules threaded rendering out.
        QTest::newRow("llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
        QTest::newRow("softpipe") << QByteArray("softpipe") << false;
        QTest::newRow("Mesa on a GPU") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
        // This GPU driver also names LLVM in its text, so a search for LLVM alone would wrongly
        // catch it.
        QTest::newRow("radeonsi") << QByteArray("AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49)")
                                  << false;
        QTest::newRow("vendor driver") << QByteArray("NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2") << false;
        // An empty name, when no renderer is known, doesn't count as unsafe.
        QTest::newRow("no renderer") << QByteArray() << false;
    }

    void threadedRenderingUnsafe()
    {
        QFETCH(QByteArray, renderer);
        QFETCH(bool, unsafe);
        QCOMPARE(startup::threadedRenderingUnsafe(renderer), unsafe);
    }

    // The user's own choice of render loop stands, whatever the renderer.
    void renderLoopGivenIsKept_data()
    {
        QTest::addColumn<QByteArray>("loop");
        QTest::newRow("threaded") << QByteArray("threaded");
        QTest::newRow("basic") << QByteArray("basic");
    }

    void renderLoopGivenIsKept()
    {
        QFETCH(QByteArray, loop);
        qputenv("QSG_RENDER_LOOP", loop);
        // False says that no loop was chosen here. The variable is then compared too, since it
        // must keep the user's text.
        QVERIFY(!startup::chooseRenderLoop());
        QCOMPARE(qgetenv("QSG_RENDER_LOOP"), loop);
    }

    void identity()
    {
        QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("KAVREL"));
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("kvrd-vovezero"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("KVRd-Vovezero-1.4.1-build-19"));
        QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.4.1.19"));
        // Loading the picture proves that the resource is there and can be decoded; a QIcon made
        // from a wrong path would not complain.
        const QImage icon(QString::fromLatin1(startup::windowIconPath));
        QVERIFY2(!icon.isNull(), "the window icon is missing from the resources or unreadable");
        // Shows that the icon was also given to the application, which initTestCase left to
        // applyIdentity().
        QVERIFY(!QGuiApplication::windowIcon().availableSizes().isEmpty());
    }

    // Qt's own texts follow the UI's language, not the machine's locale (the
    // default locale stands in for it): the standard button texts of Qt's
    // dialogs come from the "QPlatformTheme" context of the qtbase catalogue,
    // Qt Quick's own texts from qtdeclarative's, and the labels of Qt Quick's
    // file dialog, which Qt's catalogue for Russian lacks, from the program's.
    void qtTranslations_data()
    {
        QTest::addColumn<QString>("machineLocale");
        QTest::newRow("C") << QStringLiteral("C");
        QTest::newRow("en_US") << QStringLiteral("en_US");
        QTest::newRow("ru_RU") << QStringLiteral("ru_RU");
    }

    void qtTranslations()
    {
        QFETCH(QString, machineLocale);
        const QLocale before;
        QLocale::setDefault(QLocale(machineLocale));
        // A guard and not a last line, because a failed QCOMPARE returns from the test at once and
        // would leave the machine's locale changed for the tests after it.
        const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
        // Proves that the texts start out in English. It holds for the second and third row only
        // because the guard below removes the translators after each one.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Open"), QStringLiteral("Open"));
        QCOMPARE(QCoreApplication::translate("FileDialog", "Filter"), QStringLiteral("Filter"));

        const QList<QTranslator*> translators = startup::installQtTranslations(*QCoreApplication::instance());
        // Runs before the locale guard, since guards are undone in reverse order. The translators
        // have the application as parent and would otherwise live, and translate, until the end of
        // the process.
        const auto remove = qScopeGuard([translators] {
            for (QTranslator* translator : translators) {
                QCoreApplication::removeTranslator(translator);
                delete translator;
            }
        });
        QCOMPARE(translators.size(), 3);
        QStringList files;
        for (QTranslator* translator : translators) {
            // The parent keeps the translators alive after the function has returned. In the
            // program nothing else has to hold them.
            QCOMPARE(translator->parent(), QCoreApplication::instance());
            QCOMPARE(translator->language(), QStringLiteral("ru_RU"));
            files.append(QFileInfo(translator->filePath()).completeBaseName());
        }
        // The comparison includes the order in the returned list, not just the names of the three
        // catalogues.
        QCOMPARE(files, (QStringList{QStringLiteral("qtbase_ru"), QStringLiteral("qtdeclarative_ru"),
                                     QStringLiteral("qt_quick_dialogs_ru_RU")}));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Open"), QStringLiteral("Открыть"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Save"), QStringLiteral("Сохранить"));
        QCOMPARE(QCoreApplication::translate("QQuickWindow", "Failed to initialize graphics backend for %1."),
                 QStringLiteral("Не удалось инициализировать графический интерфейс для %1."));
        QCOMPARE(QCoreApplication::translate("FileDialog", "Filter"), QStringLiteral("Фильтр"));
        QCOMPARE(QCoreApplication::translate("FileDialog", "File name"), QStringLiteral("Имя файла"));
        // The machine's locale is left as it was.
        QCOMPARE(QLocale().name(), QLocale(machineLocale).name());
    }

    // Sizes and dates that Qt formats by the default locale (those of its
    // file dialogs) read in the UI's language, whatever the machine's locale.
    void uiLocale_data()
    {
        // There is no row for ru_RU: the test requires texts that differ from the machine's, and
        // with that locale they would be the same.
        QTest::addColumn<QString>("machineLocale");
        QTest::newRow("C") << QStringLiteral("C");
        QTest::newRow("en_US") << QStringLiteral("en_US");
    }

    void uiLocale()
    {
        QFETCH(QString, machineLocale);
        const QLocale before;
        QLocale::setDefault(QLocale(machineLocale));
        const auto restore = qScopeGuard([&] { QLocale::setDefault(before); });
        const QDateTime modified(QDate(2026, 12, 30), QTime(14, 5));
        // Taken under the machine's locale before the switch, to show afterwards that the output
        // has really changed.
        const QString machineSize = QLocale().formattedDataSize(4096);
        const QString machineDate = QLocale().toString(modified, QLocale::ShortFormat);

        startup::applyUiLocale();
        QCOMPARE(QLocale().name(), QStringLiteral("ru_RU"));
        QCOMPARE(QLocale().formattedDataSize(4096), QLocale(QStringLiteral("ru_RU")).formattedDataSize(4096));
        QVERIFY2(QLocale().formattedDataSize(4096) != machineSize, qPrintable(machineSize));
        // 4096 bytes are 4 units of 1024, written with two decimals. The comma is the Russian
        // decimal sign; the unit after it isn't compared here.
        QCOMPARE(QLocale().formattedDataSize(4096).left(4), QStringLiteral("4,00"));
        QCOMPARE(QLocale().toString(modified, QLocale::ShortFormat), QStringLiteral("30.12.2026 14:05"));
        QVERIFY2(QLocale().toString(modified, QLocale::ShortFormat) != machineDate, qPrintable(machineDate));
    }

    void projectPath_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        QTest::newRow("none") << QStringList{} << QString();
        QTest::newRow("positional") << QStringList{"a.kvrd"} << "a.kvrd";
        QTest::newRow("several positional") << QStringList{"a.kvrd", "b.kvrd", "c.kvrd"} << "a.kvrd";
        QTest::newRow("short option") << QStringList{"-p", "o.kvrd"} << "o.kvrd";
        QTest::newRow("long option") << QStringList{"--project", "o.kvrd"} << "o.kvrd";
        QTest::newRow("long option with =") << QStringList{"--project=o.kvrd"} << "o.kvrd";
        // The option wins over a positional path wherever it stands, as this row and the next
        // show. Of several positional paths the first counts.
        QTest::newRow("option before positional") << QStringList{"-p", "o.kvrd", "a.kvrd"} << "o.kvrd";
        QTest::newRow("option after positional") << QStringList{"a.kvrd", "--project", "o.kvrd"} << "o.kvrd";
        // An option given empty still counts as given: the result is empty and doesn't fall back
        // to a.kvrd.
        QTest::newRow("option given empty") << QStringList{"--project=", "a.kvrd"} << QString();
        QTest::newRow("with smoke test") << QStringList{"--smoke-test", "a.kvrd"} << "a.kvrd";
        QTest::newRow("path with spaces") << QStringList{"/data/мой проект.kvrd"} << "/data/мой проект.kvrd";
    }

    void projectPath()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QCommandLineParser parser;
        const QCommandLineOption smokeTest = startup::smokeTestOption();
        const QCommandLineOption project = startup::projectOption();
        startup::configureParser(parser, smokeTest, project);
        // The first argument is taken as the program's name and skipped, hence the added one.
        // parse() reports an error by its result, where process() would end the test run.
        QVERIFY2(parser.parse(QStringList{"kvrd-vovezero"} + arguments), qPrintable(parser.errorText()));
        QCOMPARE(startup::chooseProjectPath(parser, project), expected);
        // The smoke test switch has to be recognised without taking the path after it as its
        // value.
        QCOMPARE(parser.isSet(smokeTest), arguments.contains("--smoke-test"));
    }

    void rootContext_data()
    {
        QTest::addColumn<QString>("timing");
        QTest::addColumn<bool>("expectedTiming");
        QTest::newRow("timing unset") << QString() << false;
        QTest::newRow("timing zero") << "0" << false;
        QTest::newRow("timing on") << "1" << true;
    }

    void rootContext()
    {
        QFETCH(QString, timing);
        QFETCH(bool, expectedTiming);
        setVariable("KVRD_PREVIEW_TIMING", timing);
        // Four plain objects stand in for the real ones. Just their addresses matter, to show that
        // each lands under its own name.
        QObject profiler, session, log, bridge;
        const auto entries = startup::rootContextEntries({&profiler, &session, &log, &bridge});

        const QList<std::pair<QString, QVariant>> expected = {
            {"kvrdProfiler", QVariant::fromValue<QObject*>(&profiler)},
            {"applicationDisplayName", QStringLiteral("KVRd-Vovezero-1.4.1-build-19")},
            {"kvrdPerformanceTiming", expectedTiming},
            {"projectSession", QVariant::fromValue<QObject*>(&session)},
            {"applicationLog", QVariant::fromValue<QObject*>(&log)},
            {"kvrd", QVariant::fromValue<QObject*>(&bridge)},
            {"applicationVersionNumber", QStringLiteral("1.4.1")},
            {"applicationBuildNumber", 19},
            {"applicationVersionYear", 2026},
        };
        // Compared first, so that the loop can't read past the end of a shorter list. The order
        // counts as well; smokeTestMode() reads the display name at index 1.
        QCOMPARE(entries.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            QCOMPARE(entries[i].first, expected[i].first);
            // QVariant compares numbers of different types by value, so a changed type could pass
            // the comparison below. Here it shows.
            QCOMPARE(entries[i].second.metaType(), expected[i].second.metaType());
            QCOMPARE(entries[i].second, expected[i].second);
        }
    }

    // A main component that cannot be created: no root object, and the queued
    // exit ends an event loop with 1.
    void loadFailure_data()
    {
        QTest::addColumn<QString>("document");
        // A null document means that no file is written, so the engine is given a path that
        // doesn't exist.
        QTest::newRow("missing file") << QString();
        QTest::newRow("unknown type") << "import QtQuick\nNoSuchWindow {}\n";
        QTest::newRow("syntax error") << "import QtQuick\nWindow { visible: \n";
        QTest::newRow("bad property") << "import QtQuick\nWindow { noSuchProperty: 1 }\n";
    }

    void loadFailure()
    {
        QFETCH(QString, document);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath("Main.qml");
        if (!document.isNull()) {
            // The file is closed, and its buffer written out, at the end of this block. The engine
            // must not read it before that.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(document.toUtf8());
        }
        QQmlApplicationEngine engine;
        startup::addModuleImportPath(engine);
        QVERIFY(!startup::loadMainWindow(engine, QUrl::fromLocalFile(path)));
        QVERIFY(engine.rootObjects().isEmpty());

        // Ends the loop with 99 if no exit was queued, so a missing exit gives a failed comparison
        // instead of a test that hangs.
        QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(99); });
        // An exit called before the loop starts would have no effect. The 1 arrives here because
        // the failed load left it queued.
        QCOMPARE(QCoreApplication::exec(), 1);
    }

    void loadMainWindow()
    {
        QQmlApplicationEngine engine;
        startup::addModuleImportPath(engine);
        // Filled before the load, because the bindings look the names up while the window is being
        // made. The objects are left null, and the window has to come up without them.
        startup::fillRootContext(engine.rootContext(), {});
        QVERIFY(startup::loadMainWindow(engine));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QWindow*>(engine.rootObjects().constFirst());
        QVERIFY(window);
        QVERIFY(window->isVisible());

        // Nothing asks the loop to end after a good load.
        QTimer::singleShot(50, qApp, [] { QCoreApplication::exit(0); });
        // A queued exit from a failed load would be handled before the 50 milliseconds are over
        // and give 1.
        QCOMPARE(QCoreApplication::exec(), 0);
    }

    // The theme starts at the density and scale that the main window stored,
    // checked as the main window checks them, so that the windows made with
    // the main window are built at them before it applies them.
    void themeStartsAtStoredAppearance_data()
    {
        QTest::addColumn<QVariant>("storedDensity");
        QTest::addColumn<QVariant>("storedScale");
        QTest::addColumn<QString>("density");
        QTest::addColumn<double>("scale");
        // An invalid QVariant means that the key isn't stored at all, and the theme then uses
        // normal and 1.0.
        QTest::newRow("nothing stored") << QVariant() << QVariant() << "normal" << 1.0;
        QTest::newRow("touch at 150 %") << QVariant("touch") << QVariant(1.5) << "touch" << 1.5;
        QTest::newRow("compact at 90 %") << QVariant("compact") << QVariant(0.9) << "compact" << 0.9;
        // The two values are checked in different ways: an unknown density falls back to normal,
        // while a scale of 7 is cut to the upper limit of 1.5.
        QTest::newRow("out of range") << QVariant("huge") << QVariant(7.0) << "normal" << 1.5;
        // A scale that can't be read as a number gives 1.0 and not a limit.
        QTest::newRow("not a number") << QVariant("normal") << QVariant("wide") << "normal" << 1.0;
    }

    void themeStartsAtStoredAppearance()
    {
        QFETCH(QVariant, storedDensity);
        QFETCH(QVariant, storedScale);
        QFETCH(QString, density);
        QFETCH(double, scale);
        const auto forget = [] {
            QSettings settings;
            settings.remove(QStringLiteral("Appearance/densityMode"));
            settings.remove(QStringLiteral("Appearance/uiScale"));
            settings.sync();
        };
        // Cleared before as well as after, since an earlier run that was broken off may have left
        // values that would spoil the row with nothing stored.
        forget();
        const auto cleanup = qScopeGuard(forget);
        {
            QSettings settings;
            if (storedDensity.isValid())
                settings.setValue(QStringLiteral("Appearance/densityMode"), storedDensity);
            if (storedScale.isValid())
                settings.setValue(QStringLiteral("Appearance/uiScale"), storedScale);
            settings.sync();
            // If the values can't be written, the test stops here and doesn't blame the theme for
            // showing its defaults.
            QCOMPARE(settings.status(), QSettings::NoError);
        }

        // A new engine for each row, made after the values are stored. Theme is a singleton of its
        // engine, so a shared one would keep the appearance of the first row.
        QQmlEngine engine;
        startup::addModuleImportPath(engine);
        QQmlComponent component(&engine);
        // A small object that hands out the two theme values as properties. No main window is
        // made, so nothing else can have applied the stored appearance.
        component.setData("import QtQuick\nimport Kvrd.Vovezero\n"
                          "QtObject { readonly property string density: Theme.densityMode\n"
                          "           readonly property real scale: Theme.uiScale }\n",
                          QUrl(QStringLiteral("qrc:/startup-theme-probe.qml")));
        // Declared after the engine and the component, so it is destroyed before them.
        std::unique_ptr<QObject> probe(component.create());
        QVERIFY2(probe, qPrintable(component.errorString()));
        QCOMPARE(probe->property("density").toString(), density);
        QCOMPARE(probe->property("scale").toDouble(), scale);
    }

    // Runs last: test mode and the name stay for the rest of the process.
    void smokeTestMode()
    {
        // Has to be read before the switch, as the path depends on the application name and on the
        // test mode.
        const QString ordinaryConfig = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        startup::enterSmokeTestMode();
        // The name changes, and with it the place of the settings, while the display name that the
        // user sees stays as it was.
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("kvrd-vovezero-smoke-test"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("KVRd-Vovezero-1.4.1-build-19"));
        QVERIFY(QStandardPaths::isTestModeEnabled());
        const QString testConfig = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        QVERIFY(testConfig != ordinaryConfig);
        // The directory that Qt's test mode uses for configuration on Linux. It keeps a smoke test
        // away from the user's own settings.
        QVERIFY2(testConfig.contains("/.qttest/"), qPrintable(testConfig));
        // The QML side has to get the unchanged display name too, and not one made from the new
        // application name.
        QCOMPARE(startup::rootContextEntries({}).at(1).second.toString(),
                 QStringLiteral("KVRd-Vovezero-1.4.1-build-19"));
    }
};

// Makes the application object before the first test runs; the tests need it for the identity, the
// translators and the event loops.
QTEST_MAIN(tst_startup)
#include "tst_startup.moc"
