// The program's main window over a real session that opens a project from
// disk: the names that the start-up code, the self-check and the Escape-key
// filter reach through the meta-object system, and the density and scale
// asked for through the header surviving a restart of the window in the
// settings file, with the project-opened notice in the log file.
#include "session_test_support.h"
#include "vovezero/bridge/kvrd_bridge.h"
#include "vovezero/charts/chart_types.h"
#include "vovezero/log/log_model.h"
#include "vovezero/session/project_session.h"
#include "vovezero/startup/smoke_check.h"
#include "vovezero/startup/startup.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMetaMethod>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)
Q_IMPORT_QML_PLUGIN(Kvrd_PlatformPlugin)

namespace {

QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// The text of every file below the folder, concatenated.
QString folderText(const QString& folder)
{
    QString text;
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

QMetaType returnType(const QObject* object, const char* signature)
{
    const int index = object->metaObject()->indexOfMethod(signature);
    return index < 0 ? QMetaType() : object->metaObject()->method(index).returnMetaType();
}

} // namespace

class TestMainWindowNames : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // The process's one log: the logger starts once per process.
    std::unique_ptr<LogModel> m_log;

    // Loads the program's main window into `engine` as main does.
    QQuickWindow* load(QQmlApplicationEngine& engine, ProjectSession& session)
    {
        using namespace vovezero;
        startup::addModuleImportPath(engine);
        startup::RootObjects objects;
        objects.session = &session;
        objects.log = m_log.get();
        objects.bridge = session.qmlBridge();
        startup::fillRootContext(engine.rootContext(), objects);
        if (!startup::loadMainWindow(engine))
            return nullptr;
        return qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    }

    QString projectPath() const { return m_root.filePath(QStringLiteral("names.kvrd")); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        QStandardPaths::setTestModeEnabled(true);
        vovezero::startup::applyIdentity();
        QQuickStyle::setStyle(QString::fromLatin1(vovezero::startup::controlsStyle));
        // As main does: the main window's charts need the chart items.
        vovezero::charts::registerChartTypes();
        session_test::makeProject(m_root.path(), QStringLiteral("names"), "Names");
        m_log = std::make_unique<LogModel>();
        m_log->start();
    }

    void names()
    {
        using namespace vovezero;
        ProjectSession session;
        QQmlApplicationEngine engine;
        QQuickWindow* window = load(engine, session);
        QVERIFY(window);

        // The signatures the callers look up.
        QCOMPARE(returnType(window, "restoreExpandedPanel()"), QMetaType::fromType<bool>());
        QVERIFY(window->metaObject()->indexOfMethod("openProjectEditor()") >= 0);
        QVERIFY(window->metaObject()->indexOfMethod("openDiagnosticBuilder()") >= 0);
        QVERIFY(window->metaObject()->indexOfProperty("workspaceDockController") >= 0);

        // Without a project: nothing to restore, no docking controller.
        bool restored = true;
        QVERIFY(smoke::invokeAnswer(window, "restoreExpandedPanel", &restored));
        QVERIFY(!restored);
        QCOMPARE(window->property("workspaceDockController").value<QObject*>(), nullptr);

        // With one: the explorer by its name, its controller by the window's.
        QVERIFY(session.openPath(projectPath()));
        QQuickItem* explorer = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((explorer = findItem(window->contentItem(), QStringLiteral("tremoscope"))),
                                 20000);
        // The loader's item is found while it is still being created; it is
        // the window's explorer once loading ends.
        QTRY_VERIFY_WITH_TIMEOUT(window->property("workspaceDockController").value<QObject*>(), 20000);
        auto* dock = window->property("workspaceDockController").value<QObject*>();
        QVERIFY(dock);
        QCOMPARE(dock, explorer->property("dockingController").value<QObject*>());
        dock->setProperty("embeddedDragPanel", QStringLiteral("route"));
        QVERIFY(QMetaObject::invokeMethod(dock, "cancelEmbeddedDrag"));
        QCOMPARE(dock->property("embeddedDragPanel").toString(), QString());

        explorer->setProperty("maximizedPanel", QStringLiteral("route"));
        QVERIFY(smoke::invokeAnswer(window, "restoreExpandedPanel", &restored));
        QVERIFY(restored);
        QCOMPARE(explorer->property("maximizedPanel").toString(), QString());

        QVERIFY(QMetaObject::invokeMethod(window, "openProjectEditor"));
        QVERIFY(QMetaObject::invokeMethod(window, "openDiagnosticBuilder"));
        auto* editor = window->findChild<QWindow*>(QStringLiteral("projectEditorWindow"));
        auto* builder = window->findChild<QWindow*>(QStringLiteral("diagnosticBuilderWindow"));
        QVERIFY(editor && builder);
        QVERIFY(editor->isVisible());
        QVERIFY(builder->isVisible());
        QCOMPARE(window->title(), QStringLiteral("Names – ") + QGuiApplication::applicationDisplayName());
    }

    // Density and scale asked for through the header are in the settings file
    // and in force in the next window; the open is in the log file.
    void appearanceSurvivesRestart()
    {
        {
            ProjectSession session;
            QQmlApplicationEngine engine;
            QQuickWindow* window = load(engine, session);
            QVERIFY(window);
            QObject* header = window->findChild<QObject*>(QStringLiteral("mainShellHeader"));
            QVERIFY(header);
            QVERIFY(QMetaObject::invokeMethod(header, "densityModeRequested",
                                              Q_ARG(QString, QStringLiteral("touch"))));
            QVERIFY(QMetaObject::invokeMethod(header, "uiScaleRequested", Q_ARG(double, 1.25)));
            QVERIFY(session.openPath(projectPath()));
            QTRY_VERIFY_WITH_TIMEOUT(findItem(window->contentItem(), QStringLiteral("tremoscope")), 20000);
            QTRY_VERIFY_WITH_TIMEOUT(window->property("workspaceDockController").value<QObject*>(), 20000);
        }
        QSettings settings;
        QCOMPARE(settings.value(QStringLiteral("Appearance/densityMode")).toString(),
                 QStringLiteral("touch"));
        QCOMPARE(settings.value(QStringLiteral("Appearance/uiScale")).toDouble(), 1.25);
        // The notice's line: its title, then the project's title and file.
        const QString opened = QStringLiteral("Проект открыт: Проект: Names\\nФайл: ") + projectPath();
        QTRY_VERIFY2_WITH_TIMEOUT(folderText(m_log->logDirectory()).contains(opened),
                                  qPrintable(folderText(m_log->logDirectory()).right(600)), 5000);

        ProjectSession session;
        QQmlApplicationEngine engine;
        QQuickWindow* window = load(engine, session);
        QVERIFY(window);
        QObject* header = window->findChild<QObject*>(QStringLiteral("mainShellHeader"));
        QVERIFY(header);
        QCOMPARE(header->property("densityMode").toString(), QStringLiteral("touch"));
        QCOMPARE(header->property("uiScale").toDouble(), 1.25);
    }
};

QTEST_MAIN(TestMainWindowNames)
#include "tst_main_window_names.moc"
