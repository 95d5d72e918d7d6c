// The session's services for the UI around a project: JSON documents written
// from QML values, the title, the clipboard, the project folder and the
// geometry forwarders.
#include "file_size_limit.h"
#include "session_test_support.h"
#include "vovezero/bridge/kvrd_bridge.h"
#include "vovezero/session/project_session.h"
#include "vovezero/startup/route_node_drag.h"
#include "vovezero/startup/window_geometry_service.h"

#include <kvrd/data/mainModel/main_model_item.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>

using session_test::makeProject;
using session_test::readFile;

// Receives the URLs handed to the desktop for "file" URLs.
class UrlSink : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    // QDesktopServices calls this by its name, "open", so it must stay a slot taking one QUrl.
    void open(const QUrl& url) { urls << url; }
};

// All tests write below the one temporary folder m_root, which is removed with the object. Each
// test therefore uses file and folder names of its own.
class TestSessionUiServices : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;

private slots:
    void saveJson_data();
    void saveJson();
    void saveJsonFailures();
    void saveJsonKeepsOldContentOnFailure();
    void saveJsonOnFullDisk();
    void title();
    void treeServices();
    void selectionRefusals();
    void dragPayloadAndCursor();
    void routePointDragRefusals();
    void clipboard();
    void showProjectDirectory();
    void geometryForwarders();
};

// Values as QML passes them: script values from a JS engine, or plain variants.
void TestSessionUiServices::saveJson_data()
{
    // Evaluated by the engine when not empty; the value then reaches the session as a script
    // value, not as a converted variant.
    QTest::addColumn<QString>("script"); // JS expression; empty: use `plain`
    QTest::addColumn<QVariant>("plain");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("writtenName");
    QTest::addColumn<QByteArray>("bytes");

    // The keys come out sorted, list before name, not in the order the script wrote them, because
    // QJsonObject keeps its members by key.
    QTest::newRow("object") << "({name: \"a\", list: [1, true]})" << QVariant() << "doc"
                            << "doc.json"
                            << QByteArray("{\n    \"list\": [\n        1,\n        true\n    ],\n"
                                          "    \"name\": \"a\"\n}\n");
    QTest::newRow("array") << "[1, \"x\", null]" << QVariant() << "list.json"
                           << "list.json" << QByteArray("[\n    1,\n    \"x\",\n    null\n]\n");
    // A bare string, number, bool or null is a document too, written as one line with the same
    // closing line break.
    QTest::newRow("string") << "\"abc\"" << QVariant() << "out"
                            << "out.json" << QByteArray("\"abc\"\n");
    // Quotes and the line break inside the text are escaped; only the last byte is a real line
    // break.
    QTest::newRow("string with quotes") << "" << QVariant(QStringLiteral("a \"b\"\n")) << "q"
                                        << "q.json" << QByteArray("\"a \\\"b\\\"\\n\"\n");
    QTest::newRow("number") << "2.5" << QVariant() << "n"
                            << "n.json" << QByteArray("2.5\n");
    // A whole number is written without a fraction.
    QTest::newRow("integer") << "" << QVariant(42) << "i"
                             << "i.json" << QByteArray("42\n");
    QTest::newRow("null") << "null" << QVariant() << "z"
                          << "z.json" << QByteArray("null\n");
    QTest::newRow("bool") << "false" << QVariant() << "b"
                          << "b.json" << QByteArray("false\n");
    // The suffix is matched without regard to case, so no second .json is added and the name keeps
    // its capitals.
    QTest::newRow("capital suffix") << "({})" << QVariant() << "UP.JSON"
                                    << "UP.JSON" << QByteArray("{\n}\n");
    // A different suffix is kept and .json is added after it, not put in its place.
    QTest::newRow("other suffix") << "[]" << QVariant() << "x.txt"
                                  << "x.txt.json" << QByteArray("[\n]\n");
}

void TestSessionUiServices::saveJson()
{
    QFETCH(QString, script);
    QFETCH(QVariant, plain);
    QFETCH(QString, fileName);
    QFETCH(QString, writtenName);
    QFETCH(QByteArray, bytes);

    // Must outlive value, which may hold a script value belonging to this engine; the order of
    // declaration sees to that.
    QJSEngine engine;
    const QVariant value = script.isEmpty() ? plain : QVariant::fromValue(engine.evaluate(script));
    // No project is opened: saving a document does not depend on one.
    ProjectSession session;
    const QString target = m_root.filePath(fileName);
    const QVariantMap reply = session.saveJsonDocument(QUrl::fromLocalFile(target), value);
    const QString written = m_root.filePath(writtenName);
    // Comparing the whole map also shows that a success carries no error entry. The path is that
    // of the file really written, with any added suffix.
    QCOMPARE(reply, (QVariantMap{{"success", true}, {"path", written}}));
    QCOMPARE(readFile(written), bytes);
    QVERIFY(session.errorMessage().isEmpty());
}

void TestSessionUiServices::saveJsonFailures()
{
    ProjectSession session;
    // Only local files can be written, so a web address is refused with a message asking for one.
    QCOMPARE(session.saveJsonDocument(QUrl(QStringLiteral("https://example.org/a.json")), QVariant(1)),
             (QVariantMap{{"success", false}, {"error", QStringLiteral("Выберите локальный файл JSON.")}}));
    QCOMPARE(session.saveJsonDocument(QUrl(), QVariant(1)).value("success"), QVariant(false));

    // A folder stands where the file should go.
    const QString folder = m_root.filePath(QStringLiteral("taken.json"));
    // The folder's name already ends in .json, so the path tried, and named in the message, is
    // exactly this one.
    QVERIFY(QDir().mkpath(folder));
    const QVariantMap reply = session.saveJsonDocument(QUrl::fromLocalFile(folder), QVariant(1));
    QCOMPARE(reply.value("success"), QVariant(false));
    QCOMPARE(reply.value("error").toString(),
             QStringLiteral("Не удалось открыть файл для записи: %1").arg(folder));
    QVERIFY(QFileInfo(folder).isDir());

    // A missing parent folder.
    const QString orphan = m_root.filePath(QStringLiteral("missing/doc.json"));
    // The missing parent is not created; the save fails just as when the target cannot be opened.
    QCOMPARE(session.saveJsonDocument(QUrl::fromLocalFile(orphan), QVariant(1)).value("error").toString(),
             QStringLiteral("Не удалось открыть файл для записи: %1").arg(orphan));
    // Failures are told in the reply alone; the session's own error message stays empty.
    QVERIFY(session.errorMessage().isEmpty());
}

// A failed write leaves the previous document as it was.
void TestSessionUiServices::saveJsonKeepsOldContentOnFailure()
{
    const QString folder = m_root.filePath(QStringLiteral("readonly"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/keep.json");
    QVERIFY(session_test::writeFile(path, "[1]\n"));
    // Read and execute leave keep.json readable, while nothing can be created, renamed or removed
    // in the folder.
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    ProjectSession session;
    const QVariantMap reply = session.saveJsonDocument(QUrl::fromLocalFile(path), QVariant(2));
    // Put back before any check can leave the function, since a folder without write permission
    // would keep m_root from being cleaned up.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A privileged user may write in spite of the permissions. The save then succeeds and there is
    // no failure to look at, so the test is skipped.
    if (reply.value("success").toBool())
        QSKIP("the folder's permissions do not bind this user");
    QCOMPARE(reply.value("success"), QVariant(false));
    QCOMPARE(readFile(path), QByteArray("[1]\n"));
}

// A disk that fills during the write: failure reported, the earlier
// document kept whole.
void TestSessionUiServices::saveJsonOnFullDisk()
{
    const QString path = m_root.filePath(QStringLiteral("full.json"));
    QVERIFY(session_test::writeFile(path, "[1]\n"));
    ProjectSession session;
    QVariantMap reply;
    {
        // The limit lives only in this block, so the checks and their output run without it. The
        // text of 4096 letters takes 4099 bytes with its quotes and line break, well past 1024.
        FileSizeLimit limit(1024);
        QVERIFY(limit.ok());
        reply = session.saveJsonDocument(QUrl::fromLocalFile(path), QString(4096, u'x'));
    }
    QCOMPARE(reply.value("success"), QVariant(false));
    // The message differs from the one for a file that cannot be opened: here the failure came
    // later, while writing.
    QCOMPARE(reply.value("error").toString(), QStringLiteral("Не удалось сохранить JSON: %1").arg(path));
    QCOMPARE(readFile(path), QByteArray("[1]\n"));
    // Looks for leftovers named after the target with something added, hidden files included: a
    // failed save must not leave a partial file beside the old one.
    QCOMPARE(QDir(m_root.path()).entryList({QStringLiteral("full.json.*")}, QDir::Files | QDir::Hidden),
             QStringList());
}

void TestSessionUiServices::title()
{
    ProjectSession session;
    // Without a project the title is empty, and it is so again after closing.
    QCOMPARE(session.title(), QString());

    const QString folder = m_root.filePath(QStringLiteral("titles"));
    QVERIFY(QDir().mkpath(folder));
    // The doubled backslash puts a backslash and a t into the text, which JSON reads as a tab. The
    // name is then nothing but white space.
    makeProject(folder, QStringLiteral("blank.v2"), "  \\t ");
    makeProject(folder, QStringLiteral("named"), "  Насос 1  ");
    QVERIFY(session.openPath(folder + QStringLiteral("/blank.v2.kvrd")));
    // A blank name gives way to the file's name. Only the last suffix goes: blank.v2.kvrd becomes
    // blank.v2.
    QCOMPARE(session.title(), QStringLiteral("blank.v2"));
    QVERIFY(session.openPath(folder + QStringLiteral("/named.kvrd")));
    // White space around a project's name is cut off, that within it is kept.
    QCOMPARE(session.title(), QStringLiteral("Насос 1"));
    session.closeProject();
    QCOMPARE(session.title(), QString());
}

namespace {

// "plant": Station (group) > Pump (object) > P0 (point, script "vib.js"), P1;
// Empty (group); one device.
struct Plant
{
    // Must be set before write() or file() is called, as both build their paths from it.
    QString folder;
    // The UUIDs are new for each Plant and kept as members, so that a test can compare the
    // session's answers with what write() stored.
    QUuid station = QUuid::createUuid();
    QUuid pump = QUuid::createUuid();
    QUuid empty = QUuid::createUuid();
    QList<QUuid> points{QUuid::createUuid(), QUuid::createUuid()};

    QString file() const { return folder + QStringLiteral("/plant.kvrd"); }

    // QVERIFY returns from the function it stands in, so this one has to be void. A failure ends
    // write() and marks the running test as failed.
    void write()
    {
        QVERIFY(QDir().mkpath(folder));
        makeProject(folder, QStringLiteral("plant"), "Plant");
        const QUuid device = QUuid::createUuid();
        QJsonArray pointsJson;
        // Each point is stored twice, in this list with its device and in the tree as a node; the
        // shared UUID ties the two together.
        for (int i = 0; i < points.size(); ++i)
            pointsJson.append(QJsonObject{{"label", QStringLiteral("P%1").arg(i)},
                                          {"uuid", points[i].toString()},
                                          {"deviceUuid", device.toString()}});
        // nodeType 2 is a point, 1 an object and 0 a group, as the type names expected in
        // treeServices show.
        const auto pointNode = [this](int i, const char* script) {
            return QJsonObject{{"name", QStringLiteral("P%1").arg(i)},
                               {"nodeType", 2},
                               {"uuid", points[i].toString()},
                               {"scriptName", script},
                               {"items", QJsonArray{}}};
        };
        // The object has a script name in the file, yet treeServices expects an empty one for
        // Pump: the hierarchy gives script names for points only.
        const QJsonObject pumpJson{{"name", "Pump"},
                                   {"nodeType", 1},
                                   {"uuid", pump.toString()},
                                   {"scriptName", "object.js"},
                                   {"items", QJsonArray{pointNode(0, "vib.js"), pointNode(1, "")}}};
        const QJsonArray tree{
            QJsonObject{{"name", "Station"},
                        {"nodeType", 0},
                        {"uuid", station.toString()},
                        {"items", QJsonArray{pumpJson}}},
            QJsonObject{
                {"name", "Empty"}, {"nodeType", 0}, {"uuid", empty.toString()}, {"items", QJsonArray{}}}};
        const QJsonArray devices{QJsonObject{{"uuid", device.toString()}, {"deviceId", "7"}}};
        // The three models lie beside plant.kvrd and take its base name plus a suffix of their
        // own.
        const QString base = folder + QStringLiteral("/plant");
        QVERIFY(session_test::writeFile(base + "_model.json", QJsonDocument(tree).toJson()));
        QVERIFY(session_test::writeFile(base + "_points_model.json", QJsonDocument(pointsJson).toJson()));
        QVERIFY(session_test::writeFile(base + "_devices_model.json", QJsonDocument(devices).toJson()));
    }
};

// One row as hierarchy() returns it. UUIDs are expected without braces, although write() stores
// them with braces.
QVariantMap entry(const QString& name, const QUuid& uuid, int depth, const QString& type,
                  const QString& script = QString())
{
    return {{"name", name},
            {"uuid", uuid.toString(QUuid::WithoutBraces)},
            {"depth", depth},
            {"nodeType", type},
            {"scriptName", script}};
}

} // namespace

void TestSessionUiServices::treeServices()
{
    Plant plant;
    plant.folder = m_root.filePath(QStringLiteral("plant"));
    plant.write();
    ProjectSession session;
    QCOMPARE(session.hierarchy(), QVariantList());
    QCOMPARE(session.rootCount(), 0);
    QVERIFY(session.openPath(plant.file()));

    // The tree is flattened depth first, a parent ahead of its children, so Empty at depth 0
    // follows the whole of Station. The depth alone tells where a branch ends.
    const QVariantList expected{
        entry("Station", plant.station, 0, "Группа"), entry("Pump", plant.pump, 1, "Объект"),
        entry("P0", plant.points[0], 2, "Точка", "vib.js"), entry("P1", plant.points[1], 2, "Точка"),
        entry("Empty", plant.empty, 0, "Группа")};
    QCOMPARE(session.hierarchy(), expected);
    // Counts the top level only: Station and Empty, not the five nodes of the tree.
    QCOMPARE(session.rootCount(), 2);
    QCOMPARE(session.pointCount(), 2);
    QCOMPARE(session.deviceCount(), 1);

    QSignalSpy selection(&session, &ProjectSession::selectionChanged);
    // A UUID is accepted with or without braces and always answered without them, so compare it in
    // that form.
    QVERIFY(session.selectNode(plant.points[0].toString(QUuid::WithBraces)));
    QCOMPARE(session.selectedNodeUuid(), plant.points[0].toString(QUuid::WithoutBraces));
    QCOMPARE(session.selectedNodeName(), QStringLiteral("P0"));
    // At least one signal is asked for; the exact number is left open.
    QVERIFY(selection.count() >= 1);
    QVERIFY(session.selectNode(plant.pump.toString(QUuid::WithoutBraces)));
    QCOMPARE(session.selectedNodeName(), QStringLiteral("Pump"));
    // The bridge's node has to follow the selection, as it is a second way to read it.
    QCOMPARE(session.qmlBridge()->node()->uuid, plant.pump);
    // Unknown, null and unparsable UUIDs select nothing and keep the selection.
    for (const QString& bad : {QUuid::createUuid().toString(), QUuid().toString(), QStringLiteral("pump")})
        QVERIFY(!session.selectNode(bad));
    // After three refused calls Pump is still selected: a refusal does not clear what was chosen
    // before.
    QCOMPARE(session.selectedNodeUuid(), plant.pump.toString(QUuid::WithoutBraces));
}

void TestSessionUiServices::selectionRefusals()
{
    Plant plant;
    plant.folder = m_root.filePath(QStringLiteral("refusals"));
    plant.write();
    ProjectSession session;
    // Nothing can be selected while no project is open.
    QVERIFY(!session.selectNode(plant.station.toString()));
    QVERIFY(session.openPath(plant.file()));

    // A background test leaves the interaction unlocked but still refuses a new selection, so
    // projectInteractionLocked() alone does not tell whether selectNode will succeed.
    session.setTestClassifierJobs(false, QStringLiteral("bg"), true); // a background test
    QVERIFY(!session.projectInteractionLocked());
    QVERIFY(!session.selectNode(plant.station.toString()));
    // The first flag is enough for a refusal, with no background test set.
    session.setTestClassifierJobs(true, QString(), false);
    QVERIFY(!session.selectNode(plant.station.toString()));
    session.setTestClassifierJobs(false, QString(), false);
    // The same call succeeds once both jobs are cleared, so the earlier refusals came from the
    // jobs and left nothing behind.
    QVERIFY(session.selectNode(plant.station.toString()));
    QVERIFY(session.errorMessage().isEmpty());
}

void TestSessionUiServices::dragPayloadAndCursor()
{
    using vovezero::RouteNodeDrag;
    // The expected bytes are compact JSON with sorted keys, nodeKey ahead of projectFile, and the
    // quotes in the path escaped.
    const QByteArray bytes = RouteNodeDrag::payload(QStringLiteral("/p/a \"b\".kvrd"), QStringLiteral("{k}"));
    QCOMPARE(bytes, QByteArray("{\"nodeKey\":\"{k}\",\"projectFile\":\"/p/a \\\"b\\\".kvrd\"}"));
    // The unique_ptr takes ownership, as no drag is started here that would take over the data.
    const std::unique_ptr<QMimeData> data(
        RouteNodeDrag::mimeData(QStringLiteral("/x.kvrd"), QStringLiteral("n")));
    // The only format offered is the private one, so a target that takes text or URLs finds
    // nothing to drop.
    QCOMPARE(data->formats(), QStringList{QStringLiteral("application/x-kvrd-vovezero-route-node")});
    // Parsed before comparing, so the order of the keys plays no part; payload() above pins the
    // exact bytes.
    QCOMPARE(QJsonDocument::fromJson(data->data(RouteNodeDrag::mimeType)).object(),
             (QJsonObject{{"projectFile", "/x.kvrd"}, {"nodeKey", "n"}}));

    const QImage cursor = RouteNodeDrag::cursor().toImage();
    QCOMPARE(cursor.size(), QSize(24, 24));
    // The two opposite corners are fully transparent, so the image is not a filled square.
    QCOMPARE(qAlpha(cursor.pixel(0, 0)), 0);
    QCOMPARE(qAlpha(cursor.pixel(23, 23)), 0);
    QCOMPARE(QColor(cursor.pixel(12, 12)), QColor(QStringLiteral("#0066cc")));
    // Bounds and not an exact colour, because a pixel on the edge may be blended with its
    // surroundings.
    const QColor rim(cursor.pixel(3, 12)); // on the outline
    QVERIFY(rim.alpha() > 0 && rim.red() > 200 && rim.green() > 200 && rim.blue() > 200);
}

// Under the offscreen platform a drag ends at once without a drop.
void TestSessionUiServices::routePointDragRefusals()
{
    Plant plant;
    plant.folder = m_root.filePath(QStringLiteral("drag"));
    plant.write();
    QQuickWindow window;
    // Its parent is the window's content item, which owns it and gives it a window; orphan below
    // has neither.
    auto* item = new QQuickItem(window.contentItem());
    QQuickItem orphan;
    ProjectSession session;
    // The arguments are good, but no project is open yet.
    QVERIFY(!session.startRoutePointDrag(item, QStringLiteral("node")));
    QVERIFY(session.openPath(plant.file()));
    QVERIFY(!session.startRoutePointDrag(item, QString()));
    // From here on one thing is wrong at a time: an item without a window, an object that is no
    // item, and null.
    QVERIFY(!session.startRoutePointDrag(&orphan, QStringLiteral("node")));
    QVERIFY(!session.startRoutePointDrag(&session, QStringLiteral("node")));
    QVERIFY(!session.startRoutePointDrag(nullptr, QStringLiteral("node")));
    window.show();
    // Everything asked for is now in place, so this false comes from the drag ending without a
    // drop and not from a refused argument.
    QVERIFY(!session.startRoutePointDrag(item, QStringLiteral("node")));
    QVERIFY(session.errorMessage().isEmpty());
}

void TestSessionUiServices::clipboard()
{
    ProjectSession session;
    QVERIFY(session.copyNotificationText(QStringLiteral("Ошибка: 42")));
    // Read back through Qt's own clipboard, so the text must really have arrived there and not
    // just been remembered by the session.
    QCOMPARE(QGuiApplication::clipboard()->text(QClipboard::Clipboard), QStringLiteral("Ошибка: 42"));
    // Set behind the session's back: clipboardText() has to read the present content, not the text
    // last copied by the session.
    QGuiApplication::clipboard()->setText(QStringLiteral("from elsewhere"));
    QCOMPARE(session.clipboardText(), QStringLiteral("from elsewhere"));
}

void TestSessionUiServices::showProjectDirectory()
{
    UrlSink sink;
    // Sends file URLs to the sink, so that no file manager is opened during the test.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &sink, "open");
    ProjectSession session;
    // Without a project there is no folder to show: the call answers false and hands over no URL.
    QVERIFY(!session.showProjectDirectory());
    QVERIFY(sink.urls.isEmpty());

    const QString folder = m_root.filePath(QStringLiteral("shown"));
    QVERIFY(QDir().mkpath(folder));
    makeProject(folder, QStringLiteral("p"));
    QVERIFY(session.openPath(folder + QStringLiteral("/p.kvrd")));
    QVERIFY(session.showProjectDirectory());
    // The URL holds the canonical path, which differs from folder where the temporary folder is
    // reached through a symbolic link.
    QCOMPARE(sink.urls, QList<QUrl>{QUrl::fromLocalFile(QFileInfo(folder).canonicalFilePath())});
    // The sink is local to this test, so the handler is taken away before it is destroyed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void TestSessionUiServices::geometryForwarders()
{
    QWindow window;
    window.setGeometry(100, 100, 300, 200);
    window.show();
    // Waits until the window system shows the window, so that its screen and geometry are settled
    // before they are compared.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ProjectSession session;
    // Pins the defaults of the two left-out arguments: false and an empty string.
    QCOMPARE(session.availableWindowGeometry(&window),
             vovezero::WindowGeometryService::available(&window, false, QString()));
    // Other values must be handed on unchanged. The service itself is the reference, so the test
    // holds on any screen size.
    QCOMPARE(session.availableWindowGeometry(&window, true, QStringLiteral("none")),
             vovezero::WindowGeometryService::available(&window, true, QStringLiteral("none")));
    // Moves the window far up and to the left, to where a 300 by 200 window is normally out of
    // sight.
    window.setPosition(-5000, -5000);
    session.ensurePanelWindowVisible(&window);
    // An overlap with the usable area is enough; the exact place is left to the service.
    QVERIFY(window.screen()->availableGeometry().intersects(window.geometry()));
}

// The clipboard, the windows and the cursor image need a GUI application, so the guiless main
// would not do here.
QTEST_MAIN(TestSessionUiServices)
#include "tst_session_ui_services.moc"
