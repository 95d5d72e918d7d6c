// The two default node views of the UI module over the program's own bridge:
// its active node is a tree node of the project, which has a name, a UUID and
// a parent but no lastResult and no selectLastResults. The lines that need
// those read empty, each failure is a warning in the log, and the other lines
// show; without a node every line is empty.
#include "vovezero/bridge/kvrd_bridge.h"
#include "vovezero/startup/startup.h"

#include <kvrd/data/mainModel/main_model_item.h>

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QTest>

#include <memory>

// Loads two QML views over a real bridge and compares what they show, and which warnings they
// raise, as the bridge's node changes. A view is created while the bridge has no node, then
// setNode drives it, and its text is read back through named child items. A message handler
// installed around each test row collects warnings into a shared list, which is emptied once the
// view is loaded. The engine, bridge and host item are made once and shared by the rows, so a row
// clears the bridge's node before its own tree is destroyed.
Q_IMPORT_QML_PLUGIN(Kvrd_VovezeroPlugin)

using kvrd::data::mainModel::main_model_item;

namespace {

// File-level state, because a Qt message handler is a plain function that gets no user pointer. It
// holds the warnings since the last clear.
QStringList g_warnings;
// The handler that init replaced; cleanup puts it back.
QtMessageHandler g_previousHandler = nullptr;

// Keeps warnings for comparison instead of printing them, and hands the other message types to the
// previous handler, so debug output and critical messages still reach the test log.
void collectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg)
        g_warnings.append(message);
    else if (g_previousHandler)
        g_previousHandler(type, context, message);
}

const QString objectView = QStringLiteral("qrc:/qt/qml/Kvrd/Vovezero/tremo/default_object.qml");
const QString pointView = QStringLiteral("qrc:/qt/qml/Kvrd/Vovezero/tremo/default_point.qml");

// Written with braces because the expected lines are compared as text, such as "kvrd.node.uuid =
// {6f1c1a52-...}".
const QString objectUuid = QStringLiteral("{6f1c1a52-3d0e-4e57-9a57-1d2b0c3e4f50}");
const QString pointUuid = QStringLiteral("{0b9e3c7d-8f21-4c1a-b6d4-2e5f7a8c9d01}");

// An object with one point below it.
std::unique_ptr<main_model_item> makeTree()
{
    const QJsonObject point{{QStringLiteral("name"), QStringLiteral("Точка 1")},
                            {QStringLiteral("uuid"), pointUuid},
                            {QStringLiteral("nodeType"), 2}};
    const QJsonObject object{{QStringLiteral("name"), QStringLiteral("Насос")},
                             {QStringLiteral("uuid"), objectUuid},
                             {QStringLiteral("nodeType"), 1},
                             {QStringLiteral("items"), QJsonArray{point}}};
    // The caller owns the whole tree. The point is reached through childNode(0) and is valid only
    // while the returned object lives.
    return std::make_unique<main_model_item>(object, nullptr);
}

} // namespace

class DefaultNodeViewsBridge : public QObject
{
    Q_OBJECT

private:
    QQmlEngine* m_engine = nullptr;
    KvrdBridge* m_bridge = nullptr;
    // Has no QObject parent, unlike the engine and the bridge, so cleanupTestCase deletes it by
    // hand.
    QQuickItem* m_host = nullptr;

    // The view loaded into the host; the warnings of its creation are dropped.
    std::unique_ptr<QQuickItem> load(const QString& url)
    {
        QQmlComponent component(m_engine, QUrl(url));
        // Creation is split in two so that the item already has its visual parent when
        // completeCreate finishes the bindings.
        std::unique_ptr<QObject> object(component.beginCreate(m_engine->rootContext()));
        // The cast gives null both when creation failed and when the root is not a visual item, so
        // one check covers both cases.
        auto* item = qobject_cast<QQuickItem*>(object.get());
        if (!item) {
            qWarning("view %s: %s", qPrintable(url), qPrintable(component.errorString()));
            return nullptr;
        }
        // Sets the visual parent only; the returned pointer still owns the item.
        item->setParentItem(m_host);
        component.completeCreate();
        // Gives up ownership before the second smart pointer takes the same object, which would
        // otherwise be deleted twice.
        object.release();
        return std::unique_ptr<QQuickItem>(item);
    }

    // Reads the items named line1 to line5. An absent item gives "<missing>", so it cannot pass
    // for an empty line.
    static QStringList lines(QQuickItem* view)
    {
        QStringList texts;
        for (int n = 1; n <= 5; ++n) {
            auto* line = view->findChild<QQuickItem*>(QStringLiteral("line%1").arg(n));
            texts.append(line ? line->property("text").toString() : QStringLiteral("<missing>"));
        }
        return texts;
    }

    // Returns -1 when there is no list, which keeps that case apart from an empty list with count
    // 0.
    static int listCount(QQuickItem* view)
    {
        auto* list = view->findChild<QQuickItem*>(QStringLiteral("resultList"));
        return list ? list->property("count").toInt() : -1;
    }

private slots:
    void initTestCase()
    {
        m_engine = new QQmlEngine(this);
        vovezero::startup::addModuleImportPath(*m_engine);
        m_bridge = new KvrdBridge(this);
        // Set before any view is loaded, since the views look up kvrd in this root context.
        m_engine->rootContext()->setContextProperty(QStringLiteral("kvrd"), m_bridge);
        m_host = new QQuickItem;
        m_host->setSize(QSizeF(800, 400));
    }

    void cleanupTestCase()
    {
        m_bridge->setNode(nullptr);
        delete m_host;
    }

    void init()
    {
        g_warnings.clear();
        g_previousHandler = qInstallMessageHandler(collectWarnings);
    }

    void cleanup()
    {
        // The old handler returns first, so warnings raised by clearing the node go to the log and
        // not into the list.
        qInstallMessageHandler(g_previousHandler);
        m_bridge->setNode(nullptr);
    }

    void failureRows_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("pointNode");
        QTest::addColumn<QStringList>("expected");
        // Holds the start of each expected warning, up to the colon before "TypeError". An entry
        // listed twice stands for two warnings.
        QTest::addColumn<QStringList>("failures");

        const QString name = QStringLiteral("kvrd.node.name = ");
        const QString uuid = QStringLiteral("kvrd.node.uuid = ");
        QTest::newRow("object view on an object")
            << objectView << false
            << QStringList{name + QStringLiteral("Насос"), uuid + objectUuid, QString(), QString(), QString()}
            << QStringList{QStringLiteral("default_object: kvrd.node.lastResult:"),
                           QStringLiteral("default_object: kvrd.node.lastResult.masterValues:"),
                           QStringLiteral("default_object: kvrd.node.selectLastResults:"),
                           QStringLiteral("default_object: kvrd.node.selectLastResults:")};
        QTest::newRow("point view on a point")
            << pointView << true
            << QStringList{name + QStringLiteral("Точка 1"), uuid + pointUuid,
                           QStringLiteral("kvrd.node.parent.uuid = ") + objectUuid,
                           QStringLiteral("kvrd.node.lastResult[\"tag\"] = undefined"), QString()}
            << QStringList{QStringLiteral("default_point: kvrd.node.selectLastResults:"),
                           QStringLiteral("default_point: kvrd.node.selectLastResults:")};
        // Feeds the object itself to the point view. It has no parent, so the parent line is empty
        // and adds a third failure.
        QTest::newRow("point view on a top-level node")
            << pointView << false
            << QStringList{name + QStringLiteral("Насос"), uuid + objectUuid, QString(),
                           QStringLiteral("kvrd.node.lastResult[\"tag\"] = undefined"), QString()}
            << QStringList{QStringLiteral("default_point: kvrd.node.parent.uuid:"),
                           QStringLiteral("default_point: kvrd.node.selectLastResults:"),
                           QStringLiteral("default_point: kvrd.node.selectLastResults:")};
    }

    void failureRows()
    {
        QFETCH(QString, url);
        QFETCH(bool, pointNode);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, failures);

        auto tree = makeTree();
        auto view = load(url);
        QVERIFY(view);
        // QStringList(5) is five null strings, which compare equal to empty ones.
        QCOMPARE(lines(view.get()), QStringList(5));
        g_warnings.clear();

        m_bridge->setNode(pointNode ? tree->childNode(0) : tree.get());
        QCOMPARE(lines(view.get()), expected);
        QCOMPARE(listCount(view.get()), 0);
        // One warning per failing expression, each with the script error.
        QStringList prefixes;
        for (const QString& warning : std::as_const(g_warnings)) {
            // The cut keeps the colon: "default_point: kvrd.node.parent.uuid: TypeError: ..."
            // becomes "default_point: kvrd.node.parent.uuid:". A warning of another kind gives -1
            // and fails the row.
            const qsizetype cut = warning.indexOf(QLatin1String(": TypeError: "));
            QVERIFY2(cut > 0, qPrintable(warning));
            prefixes.append(warning.left(cut + 1));
        }
        // Both lists are sorted, so the order in which the bindings fail does not matter, while
        // the number of failures does.
        prefixes.sort();
        QStringList expectedPrefixes = failures;
        expectedPrefixes.sort();
        QCOMPARE(prefixes, expectedPrefixes);
        // The view and the bridge carry on: another node shows at once.
        m_bridge->setNode(pointNode ? tree.get() : tree->childNode(0));
        QVERIFY(lines(view.get()).at(0).startsWith(QLatin1String("kvrd.node.name = ")));
        // A stale first line would still start correctly, so it must also differ from the one
        // shown before.
        QVERIFY(lines(view.get()).at(0) != expected.at(0));
        m_bridge->setNode(nullptr);
        view.reset();
    }

    void noProject_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("object") << objectView;
        QTest::newRow("point") << pointView;
    }

    void noProject()
    {
        QFETCH(QString, url);
        auto tree = makeTree();
        auto view = load(url);
        QVERIFY(view);
        m_bridge->setNode(tree.get());
        // Shows that the view was filled first; otherwise the empty lines below would prove
        // nothing.
        QVERIFY(!lines(view.get()).at(0).isEmpty());
        m_bridge->setNode(nullptr);
        QCOMPARE(lines(view.get()), QStringList(5));
        QCOMPARE(listCount(view.get()), 0);
    }
};

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Called before the test object creates its engine and views.
    vovezero::startup::useNativeTextRendering();
    DefaultNodeViewsBridge test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_default_node_views_bridge.moc"
