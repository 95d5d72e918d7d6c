// The project editor's node keys: lookup by key, the key of a node, search
// by UUID and the removal of a point's placements, on a tree of its own.
#include "editor/project_editor_nodes.h"

#include <kvrd/data/mainModel/main_model_item.h>

#include <QStandardItemModel>
#include <QTest>

#include <functional>

using kvrd::data::mainModel::main_model_item;
using namespace vovezero::editor;
namespace types = kvrd::customTypes;

namespace {

// The parent takes ownership through appendRow, so the returned pointer is good for as long as the
// row stays in the tree. The parent must not be null, as results of nodeAt are passed in
// unchecked. Without an explicit UUID the node gets a fresh one, so nodes share a UUID just where
// a test passes the same one twice.
main_model_item* add(QStandardItem* parent, const QString& name, types::nodeType type = types::group,
                     const QUuid& uuid = QUuid::createUuid())
{
    auto* node = new main_model_item(name, type, nullptr);
    node->uuid = uuid;
    parent->appendRow(node);
    return node;
}

// Top level "a", "b", "c", "d"; "a" holds "a0", "a1", "a2"; "a2" holds
// "a20"; "d" holds "d0" .. "d3".
struct Tree
{
    QStandardItemModel model;
    // Initialised from the model, so it has to stay declared after it. The model owns the item.
    QStandardItem* root = model.invisibleRootItem();

    Tree()
    {
        main_model_item* a = add(root, "a");
        add(a, "a0");
        add(a, "a1");
        add(add(a, "a2"), "a20");
        add(root, "b");
        add(root, "c");
        main_model_item* d = add(root, "d");
        for (int i = 0; i < 4; ++i)
            add(d, QStringLiteral("d%1").arg(i));
    }
};

// Maps a null node to an empty name, so a data row can write "no node found" as "".
QString nameOf(const main_model_item* node)
{
    return node ? node->getName() : QString();
}

} // namespace

class TestProjectEditorNodes : public QObject
{
    Q_OBJECT

private slots:
    void nodeAtKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::newRow("top level") << "1"
                                   << "b";
        QTest::newRow("three levels") << "0/2/0"
                                      << "a20";
        QTest::newRow("trailing separator") << "0/"
                                            << "a";
        QTest::newRow("leading separator") << "/0"
                                           << "a";
        QTest::newRow("empty parts skipped") << "0//2/"
                                             << "a2";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("blanks") << "   "
                                << "";
        // Once the empty parts are dropped nothing remains, and the result is no node, not the
        // root.
        QTest::newRow("separators only") << "/"
                                         << "";
        // The valid part "0" does not make the lookup return "a" when a later part fails.
        QTest::newRow("not a number") << "0/x"
                                      << "";
        QTest::newRow("negative") << "-1"
                                  << "";
        QTest::newRow("row equal to the count") << "4"
                                                << "";
        QTest::newRow("child row equal to the count") << "0/3"
                                                      << "";
        QTest::newRow("below a leaf") << "1/0"
                                      << "";
        // This is 2^32: cut to 32 bits it would become row 0 and find "a".
        QTest::newRow("beyond 32 bits") << "4294967296"
                                        << "";
        // 2^32 + 1 cut to 32 bits is 1, and "3" is "d", so a truncating lookup would return "d1".
        QTest::newRow("beyond 32 bits below") << "3/4294967297"
                                              << "";
        // A parser that detects the number base would read 1 here and find "b".
        QTest::newRow("hexadecimal") << "0x1"
                                     << "";
    }

    void nodeAtKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, name);
        Tree tree;
        QCOMPARE(nameOf(nodeAt(tree.root, key)), name);
    }

    void keysRoundTripAndRenumber()
    {
        Tree tree;
        QCOMPARE(pathOf(nodeAt(tree.root, "0/2/0")), QStringLiteral("0/2/0"));
        // The root's key is empty, but the reverse does not hold: nodeAt returns no node for an
        // empty key.
        QCOMPARE(pathOf(tree.root), QString());
        // Every node of the tree is found again under its key.
        int visited = 0;
        // A std::function, because the lambda calls itself by name. A failed check inside it
        // returns just from the current call, not from the test, so the count after the walk also
        // shows a walk that was cut short.
        std::function<void(QStandardItem*)> walk = [&](QStandardItem* item) {
            for (int row = 0; row < item->rowCount(); ++row) {
                auto* node = treeNode(item->child(row));
                QVERIFY(node);
                QCOMPARE(nodeAt(tree.root, pathOf(node)), node);
                ++visited;
                walk(node);
            }
        };
        walk(tree.root);
        // Four top-level nodes, three below "a", one below "a2" and four below "d".
        QCOMPARE(visited, 12);

        // Removing top-level row 1 moves "d" from 3 to 2 with its children.
        main_model_item* d3 = nodeAt(tree.root, "3/3");
        QCOMPARE(nameOf(d3), QStringLiteral("d3"));
        // This deletes "b". The pointer to "d3" stays valid, and its key must follow from the
        // present rows, not from a stored value.
        tree.model.removeRow(1);
        QCOMPARE(pathOf(d3), QStringLiteral("2/3"));
        QCOMPARE(nodeAt(tree.root, "2/3"), d3);
    }

    void searchByUuid()
    {
        Tree tree;
        const QUuid shared = QUuid::createUuid();
        // This node becomes "0/1/0" and the next one "3/4". The shallower one must lose, so the
        // search goes depth first in row order; a search level by level would return "later".
        main_model_item* first = add(nodeAt(tree.root, "0/1"), "first", types::point, shared);
        add(nodeAt(tree.root, "3"), "later", types::point, shared);
        QCOMPARE(nodeByUuid(tree.root, shared), first);
        QCOMPARE(nodeByUuid(nodeAt(tree.root, "3"), shared)->getName(), QStringLiteral("later"));
        QCOMPARE(nodeByUuid(tree.root, nodeAt(tree.root, "0/2/0")->uuid), nodeAt(tree.root, "0/2/0"));
        QVERIFY(!nodeByUuid(tree.root, QUuid()));
        QVERIFY(!nodeByUuid(nullptr, shared));
        QVERIFY(!nodeByUuid(tree.root, QUuid::createUuid()));
    }

    // Every placement of the point goes, at any depth; a node of another
    // kind with the same UUID stays and is searched below.
    void removeEveryPlacement()
    {
        Tree tree;
        const QUuid point = QUuid::createUuid();
        add(nodeAt(tree.root, "0/2/0"), "deep", types::point, point);
        add(nodeAt(tree.root, "0"), "top", types::point, point);
        main_model_item* holder = add(nodeAt(tree.root, "3"), "holder", types::object, point);
        add(holder, "inside", types::point, point);
        add(holder, "other", types::point);
        removePointOccurrences(tree.root, point);
        // "deep" and "top" lie in the branch of "a", ahead of "d", so finding the holder first
        // proves that both are gone.
        QCOMPARE(nodeByUuid(tree.root, point), holder);
        QCOMPARE(holder->rowCount(), 1);
        QCOMPARE(nodeAt(tree.root, "0")->rowCount(), 3);
        QCOMPARE(nodeAt(tree.root, "0/2/0")->rowCount(), 0);
        QCOMPARE(nodeAt(tree.root, "3")->rowCount(), 5);
    }

    void replyMap()
    {
        // The extra entries carry their own "success", and the value passed as the first argument
        // must win over it.
        const QVariantMap ok = response(true, QString(), {{"key", "0/1"}, {"success", false}});
        QCOMPARE(ok, QVariantMap({{"key", "0/1"}, {"success", true}, {"error", QString()}}));
        // Even without an error the entry holds a string, not an invalid variant.
        QVERIFY(ok.value("error").metaType() == QMetaType::fromType<QString>());
        QCOMPARE(response(false, "bad"), QVariantMap({{"success", false}, {"error", "bad"}}));
        QCOMPARE(uuidText(QUuid("{0A000000-0000-4000-8000-00000000000F}")),
                 QStringLiteral("0a000000-0000-4000-8000-00000000000f"));
    }
};

QTEST_MAIN(TestProjectEditorNodes)
#include "tst_project_editor_nodes.moc"
