// The self-check run driven in process on test-only main windows: the exit
// codes of each step and the "[smoke]" road, with the session opening a
// project from disk.
#include "session_test_support.h"
#include "vovezero/session/project_session.h"
#include "vovezero/startup/smoke_check.h"

#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>

namespace {

// A main window keeping the self-check's names; `workspace` false leaves the
// "tremoscope" stand-in out, `editor` false the function openProjectEditor().
QByteArray mainQml(bool workspace, bool editor, bool visible = true)
{
    QByteArray qml = R"(
import QtQuick
Window {
    id: root
    visible: VISIBLE
    width: 320; height: 200
    property int editorOpened: 0
    property int builderOpened: 0
    function restoreExpandedPanel(): bool {
        const w = panels.item
        return w !== null ? w.restoreExpandedPanel() : false
    }
    EDITOR
    function openDiagnosticBuilder() { builderOpened++ }
    Loader {
        id: panels
        active: WORKSPACE
        sourceComponent: Item {
            objectName: "tremoscope"
            property string maximizedPanel: ""
            function restoreExpandedPanel(): bool {
                if (maximizedPanel === "")
                    return false
                maximizedPanel = ""
                return true
            }
        }
    }
}
)";
    // QByteArray::replace() matches case, so the upper-case placeholders can be filled in without
    // touching the QML property "visible" or the counter "editorOpened". A new placeholder must
    // not occur anywhere else in the text.
    qml.replace("VISIBLE", visible ? "true" : "false");
    qml.replace("WORKSPACE", workspace ? "true" : "false");
    qml.replace("EDITOR", editor ? "function openProjectEditor() { editorOpened++ }" : "");
    return qml;
}

// Depth-first search of the visual tree: the item itself is tested before its children, and the
// first match wins. Null means that no item below carries the name.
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

// Gives null for an object that is no QQuickWindow as well as for a window whose Loader is
// inactive.
QObject* findTremoscope(QObject* window)
{
    auto* quick = qobject_cast<QQuickWindow*>(window);
    return quick ? findItem(quick->contentItem(), QStringLiteral("tremoscope")) : nullptr;
}

} // namespace

class TestSmokeCheck : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_project;
    // A member, so that it outlives the windows, which are locals of the test functions.
    QQmlEngine m_engine;

    // Compiles the QML from memory and hands the created window to the caller. On a QML error the
    // result is null and the errors are logged, so callers check it before use.
    std::unique_ptr<QObject> load(const QByteArray& qml)
    {
        QQmlComponent component(&m_engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/test/Main.qml")));
        std::unique_ptr<QObject> window(component.create());
        if (!window)
            qWarning() << component.errors();
        return window;
    }

    // Runs the self-check to the end of the event loop; its exit code.
    static int run(const QString& project, ProjectSession& session, QObject* window)
    {
        // As in the program: on the first turn of the event loop.
        QTimer::singleShot(0, &session, [&] { vovezero::smoke::start(project, session, window); });
        // Blocks until something calls exit() and returns that code. The lambda holds references
        // to this function's parameters, which stay valid because the frame lives until exec() is
        // back.
        return QCoreApplication::exec();
    }

private slots:
    void initTestCase();
    void codes_data();
    void codes();
    void missingProject();
    void withoutProject();
};

void TestSmokeCheck::initTestCase()
{
    QVERIFY(m_root.isValid());
    session_test::makeProject(m_root.path(), QStringLiteral("smoke"));
    m_project = m_root.filePath(QStringLiteral("smoke.kvrd"));
}

void TestSmokeCheck::codes_data()
{
    QTest::addColumn<bool>("workspace");
    QTest::addColumn<bool>("editor");
    QTest::addColumn<int>("code");

    QTest::newRow("all steps pass") << true << true << 0;
    // The project itself opens here; only the wait for the workspace runs out, hence 3 and not 2.
    QTest::newRow("no workspace: 100 polls") << false << true << 3;
    // The missing function alone gives 4. The builder is still asked to open in this case, as
    // codes() checks.
    QTest::newRow("no openProjectEditor()") << true << false << 4;
}

void TestSmokeCheck::codes()
{
    QFETCH(bool, workspace);
    QFETCH(bool, editor);
    QFETCH(int, code);

    const std::unique_ptr<QObject> window = load(mainQml(workspace, editor));
    QVERIFY(window);
    ProjectSession session;
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(run(m_project, session, window.get()), code);
    QVERIFY(session.loaded());
    // A lower bound only: 100 polls have 99 gaps of 50 ms between them, so at least 4950 ms must
    // pass. A slow machine may take longer without failing.
    if (code == 3)
        QVERIFY2(clock.elapsed() >= 99 * 50, "the workspace gets its 100 polls");
    if (code != 3) {
        // The Escape road emptied the panel; the builder was asked to open.
        QVERIFY(findTremoscope(window.get()));
        QCOMPARE(findTremoscope(window.get())->property("maximizedPanel").toString(), QString());
        QCOMPARE(window->property("builderOpened").toInt(), 1);
        QCOMPARE(window->property("editorOpened").toInt(), editor ? 1 : 0);
    }
    // The poll timer is gone from the loop: no later exit ends another loop.
    QTest::qWait(120);
}

void TestSmokeCheck::missingProject()
{
    const std::unique_ptr<QObject> window = load(mainQml(true, true));
    QVERIFY(window);
    ProjectSession session;
    const QString missing = m_root.filePath(QStringLiteral("gone.kvrd"));
    // Opened once directly to learn the error text. The same text is then announced to QTest
    // before the run, because ignoreMessage() only covers messages logged after it and fails the
    // test if the warning never comes.
    QVERIFY(!session.openPath(missing));
    const QString reason = session.errorMessage();
    QVERIFY(!reason.isEmpty());
    QTest::ignoreMessage(QtWarningMsg, qPrintable(reason));
    QCOMPARE(run(missing, session, window.get()), 2);
    QVERIFY(!session.loaded());
}

void TestSmokeCheck::withoutProject()
{
    // With an empty path neither workspace nor editor is needed: this window lacks both and still
    // gives 0 while visible. Hidden, it gives 3, the same code as the null window below.
    for (const bool visible : {true, false}) {
        const std::unique_ptr<QObject> window = load(mainQml(false, false, visible));
        QVERIFY(window);
        ProjectSession session;
        QCOMPARE(run(QString(), session, window.get()), visible ? 0 : 3);
    }
    ProjectSession session;
    QCOMPARE(run(QString(), session, nullptr), 3);
}

QTEST_MAIN(TestSmokeCheck)
#include "tst_smoke_check.moc"
