// Reference updater: plans of moves over real project trees (file imports,
// loader imports, the QML type rule, pending texts, unreadable and invalid
// files) and the remapping of the names held by the tree and the points.

#include "reference_test_support.h"
#include "shim_test_support.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/editing/reference_updater.h>

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTextStream>
#include <QUuid>

#include <algorithm>
#include <cstring>

using kvrd::editing::reference_updater;
using kvrd::editing::update_plan;
using reference_test::script_tree;

namespace {

// An expected change: the file, where it goes and its new text.
struct expected_change
{
    // A path equal to newPath means the file stays where it is and only its text changes. The text
    // is the whole file after the change, not a fragment. All three strings may hold placeholders,
    // which plans() expands before comparing.
    QString path;
    QString newPath;
    QString text;
};
using expected_changes = QList<expected_change>;
using file_map = QMap<QString, QByteArray>;
using text_map = QMap<QString, QString>;

// Kept unexpanded, because the project folder is known only once a test has built its tree. Rows
// use it twice, as path and newPath, for a script that stays in place.
const QString scriptsA = "@scripts/a.js";

} // namespace

// The aliases are needed as well as the registration: a map type written out has a comma between
// its template arguments, and the macros here and in QFETCH would take it for two arguments.
Q_DECLARE_METATYPE(expected_changes)
Q_DECLARE_METATYPE(file_map)
Q_DECLARE_METATYPE(text_map)

class tst_reference_updater : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the slot of the same name ending in _data: that one fills the
    // table, then the test runs once per row. The slots without such a partner run once.
    void guards_data();
    void guards();
    void plans_data();
    void plans();
    void treeWalk();
    void unreadableFile();
    void updateModels_data();
    void updateModels();
    void withoutProject();
};

// Moves that must give an empty plan. An empty error list means the move is quietly accepted as
// nothing to do; otherwise the single message is expected.
void tst_reference_updater::guards_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("errors");

    // Cleaning drops the dot, cancels qml against the two dots and joins the double slash, which
    // leaves @scripts/libs/l.js. Source and target are then equal, so there is no change and no
    // error.
    QTest::newRow("onto itself after cleaning") << "@scripts/libs/l.js"
                                                << "@scripts/./qml/../libs//l.js" << QStringList();
    // guards() writes only a.js and libs/l.js, so gone.js is missing. The message names the
    // source, not the target.
    QTest::newRow("source gone") << "@scripts/gone.js"
                                 << "@scripts/b.js"
                                 << QStringList{"The source no longer exists: @scripts/gone.js"};
    // The target lies below the source, so the folder would have to contain itself. Here the
    // message names the target.
    QTest::newRow("folder into its own sub-folder")
        << "@scripts"
        << "@scripts/libs/inner"
        << QStringList{"A directory cannot be moved into itself: @scripts/libs/inner"};
    // The trailing slash and the x/.. part both clean away, leaving @scripts/libs on each side.
    // Equal paths count as nothing to do, so this does not give the error of the row above.
    QTest::newRow("folder into itself") << "@scripts/libs/"
                                        << "@scripts/libs/x/.." << QStringList();
}

// Builds one small tree for each row and checks that prepare() stops before planning any change.
// The comparison of errors is exact, so an unexpected extra message fails the row too.
void tst_reference_updater::guards()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, errors);

    script_tree tree;
    // A file that a move of the whole folder would have to change.
    QVERIFY(tree.write("@scripts/a.js", "import l from \"./libs/l.js\";\n"));
    // With this file present the import in a.js resolves. An empty plan therefore comes from the
    // guard and not from a lack of references.
    QVERIFY(tree.write("@scripts/libs/l.js", "export default 1;\n"));
    const update_plan plan =
        reference_updater::prepare(tree.project.get(), tree.expand(from), tree.expand(to), {});
    QVERIFY(plan.changes.isEmpty());
    QStringList expected;
    for (const QString& e : errors)
        expected << tree.expand(e);
    QCOMPARE(plan.errors, expected);
}

// Each row is a complete small project plus one move. In paths and file contents '@' stands for
// the project folder and '%' for the engine's script folder. Rows that expect neither changes nor
// errors matter as much as the others: they fix what the updater must leave alone.
void tst_reference_updater::plans_data()
{
    QTest::addColumn<file_map>("files");
    QTest::addColumn<text_map>("pending");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<expected_changes>("changes");
    QTest::addColumn<QStringList>("errors");

    const QByteArray exportOne = "export default 1;\n";
    const QByteArray item = "import QtQuick\nItem {}\n";

    // Only the path between the quotes is replaced. The single quotes, the binding name and the
    // following line come through unchanged.
    QTest::newRow("rename: relative es import in the same folder")
        << file_map{{"@scripts/a.js", "import b from './b.js';\nexport default b;\n"},
                    {"@scripts/b.js", exportOne}}
        << text_map{} << "@scripts/b.js"
        << "@scripts/c.js"
        << expected_changes{{scriptsA, scriptsA, "import b from './c.js';\nexport default b;\n"}}
        << QStringList();
    // The QML import had no leading ./ and gets none. Compare the directive import row below,
    // where libs/l.js comes back with ./ in front.
    QTest::newRow("rename: qml file import without ./")
        << file_map{{"@scripts/qml/main.qml", "import \"util.js\" as U\nItem {}\n"},
                    {"@scripts/qml/util.js", "var x;\n"}}
        << text_map{} << "@scripts/qml/util.js"
        << "@scripts/qml/tools.js"
        << expected_changes{{"@scripts/qml/main.qml", "@scripts/qml/main.qml",
                             "import \"tools.js\" as U\nItem {}\n"}}
        << QStringList();
    // The targets stay and the importing file goes two folders deeper, so each path gains two
    // steps up: ./libs/l.js becomes ../../libs/l.js, and ../modules/m.js becomes
    // ../../../modules/m.js. This is a row where path and newPath differ.
    QTest::newRow("moved file keeps its own imports")
        << file_map{{"@scripts/a.js", "import l from \"./libs/l.js\";\nimport \"../modules/m.js\";\n"},
                    {"@scripts/libs/l.js", exportOne},
                    {"@modules/m.js", exportOne}}
        << text_map{} << "@scripts/a.js"
        << "@scripts/deep/er/a.js"
        << expected_changes{{scriptsA, "@scripts/deep/er/a.js",
                             "import l from \"../../libs/l.js\";\nimport \"../../../modules/m.js\";\n"}}
        << QStringList();
    // Several references of one file change length: they are replaced from
    // the end, so the recorded offsets stay right.
    QTest::newRow("folder move: several references in one file")
        << file_map{{"@scripts/a.js", "import a from \"./libs/a.js\";\nimport b from './libs/b.js';\n"
                                      "export * from \"./libs/a.js\";\nexport default a + b;\n"},
                    {"@scripts/libs/a.js", exportOne},
                    {"@scripts/libs/b.js", "import a from './a.js';\nexport default a;\n"}}
        << text_map{} << "@scripts/libs"
        << "@scripts/library"
        << expected_changes{{scriptsA, scriptsA,
                             "import a from \"./library/a.js\";\nimport b from './library/b.js';\n"
                             "export * from \"./library/a.js\";\nexport default a + b;\n"}}
        << QStringList();
    // The '@' inside the file text is expanded too, so the script on disk imports a full path. The
    // new import must again be a full path, not one relative to a.js.
    QTest::newRow("absolute file import stays absolute")
        << file_map{{"@scripts/a.js", "import \"@scripts/libs/l.js\";\n"}, {"@scripts/libs/l.js", exportOne}}
        << text_map{} << "@scripts/libs/l.js"
        << "@modules/l.js" << expected_changes{{scriptsA, scriptsA, "import \"@modules/l.js\";\n"}}
        << QStringList();
    // The new name holds both kinds of quote. The import is written in double quotes, so the
    // double quote gets a backslash and the single one stays bare.
    QTest::newRow("directive import and escaped quotes")
        << file_map{{"@scripts/a.js", ".import \"libs/l.js\" as L\nvar x = L.f();\n"},
                    {"@scripts/libs/l.js", "function f() {}\n"}}
        << text_map{} << "@scripts/libs/l.js"
        << "@scripts/libs/it's\"new.js"
        << expected_changes{{scriptsA, scriptsA, ".import \"./libs/it's\\\"new.js\" as L\nvar x = L.f();\n"}}
        << QStringList();
    // The script that moves is a.js, and its first import ends in the same scripts/a.js, but as a
    // resource path. It must neither match the moved file nor be reported as an import that cannot
    // be resolved.
    QTest::newRow("resources and urls left alone")
        << file_map{{"@scripts/qml/Main.qml",
                     "import \"qrc:/qml/parts\" as P\nimport \":/parts\" as Q\nItem {}\n"},
                    {"@scripts/a.js",
                     "import x from \":/scripts/a.js\";\nimport \"https://example.invalid/a.js\";\n"}}
        << text_map{} << "@scripts/a.js"
        << "@scripts/b.js" << expected_changes{} << QStringList();
    // The imports of a moving file have to be checked against its new place, which needs a target
    // to start from. The error comes even though this rename stays in the same folder.
    QTest::newRow("unresolvable import of a moving file")
        << file_map{{"@scripts/a.js", "import \"./missing.js\";\n"}} << text_map{} << "@scripts/a.js"
        << "@scripts/b.js" << expected_changes{}
        << QStringList{"Cannot resolve ./missing.js in @scripts/a.js before moving the file."};
    // The same broken import as in the row above, but a.js does not move. What it names is not the
    // moved file, so the plan stays empty and has no error.
    QTest::newRow("unresolvable import of a staying file is no concern")
        << file_map{{"@scripts/a.js", "import \"./missing.js\";\n"}, {"@scripts/b.js", exportOne}}
        << text_map{} << "@scripts/b.js"
        << "@scripts/c.js" << expected_changes{} << QStringList();
    // A file that does not parse blocks a move only if it might refer to what moves. The text of
    // bad.js does not contain b.js, so it is passed over without a message.
    QTest::newRow("invalid file not mentioning the name")
        << file_map{{"@scripts/bad.js", "var = ;\n"}, {"@scripts/b.js", exportOne}} << text_map{}
        << "@scripts/b.js"
        << "@scripts/c.js" << expected_changes{} << QStringList();
    // The name stands in a plain string, not in an import. With no syntax tree to tell the two
    // apart, the mention alone is enough to stop the move.
    QTest::newRow("invalid file mentioning the name")
        << file_map{{"@scripts/bad.js", "var = 'b.js';\n"}, {"@scripts/b.js", exportOne}} << text_map{}
        << "@scripts/b.js"
        << "@scripts/c.js" << expected_changes{}
        << QStringList{"Cannot update references in @scripts/bad.js while its syntax is invalid."};
    // For a folder the names of the files inside it count, not just the folder's own: l.js in a
    // comment is enough. The row also shows that daemonConfigs is searched when something under
    // scripts moves.
    QTest::newRow("invalid file mentioning a name inside the moved folder")
        << file_map{{"@daemonConfigs/bad.qml", "Item {\n// l.js\n"}, {"@scripts/libs/l.js", exportOne}}
        << text_map{} << "@scripts/libs"
        << "@scripts/lib" << expected_changes{}
        << QStringList{"Cannot update references in @daemonConfigs/bad.qml while its syntax is invalid."};
    // The text mentions no moved name, yet the error is expected. The file itself moves, and its
    // own imports cannot be listed while it does not parse.
    QTest::newRow("invalid file that moves")
        << file_map{{"@scripts/bad.js", "var = ;\n"}} << text_map{} << "@scripts/bad.js"
        << "@scripts/worse.js" << expected_changes{}
        << QStringList{"Cannot update references in @scripts/bad.js while its syntax is invalid."};
    // A lone 0xE9 byte is not valid UTF-8. The file is reported although it never mentions b.js,
    // unlike a file that decodes but does not parse.
    QTest::newRow("non-utf-8 bytes")
        << file_map{{"@scripts/latin.js", "var s = '\xe9t\xe9';\n"}, {"@scripts/b.js", exportOne}}
        << text_map{} << "@scripts/b.js"
        << "@scripts/c.js" << expected_changes{}
        << QStringList{"Cannot inspect references in @scripts/latin.js because it is not valid UTF-8."};
    // The three leading bytes are the UTF-8 byte-order mark. The planned text begins directly with
    // the import, so the mark appears neither in the old text nor in the new one.
    QTest::newRow("byte-order mark is not part of the text")
        << file_map{{"@scripts/a.js", "\xef\xbb\xbfimport './b.js';\n"}, {"@scripts/b.js", exportOne}}
        << text_map{} << "@scripts/b.js"
        << "@scripts/c.js" << expected_changes{{scriptsA, scriptsA, "import './c.js';\n"}} << QStringList();
    // The version on disk has no reference at all, so a plan made from it would be empty. The
    // expected change can come only from the pending text.
    QTest::newRow("pending text replaces the content on disk")
        << file_map{{"@scripts/a.js", "var unrelated;\n"}, {"@scripts/b.js", exportOne}}
        << text_map{{"@scripts/a.js", "import b from './b.js';\n"}} << "@scripts/b.js"
        << "@scripts/c.js" << expected_changes{{scriptsA, scriptsA, "import b from './c.js';\n"}}
        << QStringList();
    // Two pending texts have no file on disk. The one under scripts is planned like any other
    // file, while the one under elsewhere lies outside the inspected folders and must not show up
    // in the changes.
    QTest::newRow("pending text of a file not on disk")
        << file_map{{"@scripts/b.js", exportOne}}
        << text_map{{"@scripts/new.js", "import b from './b.js';\n"},
                    {"@elsewhere/x.js", "import './b.js';\n"}}
        << "@scripts/b.js"
        << "@scripts/c.js"
        << expected_changes{{"@scripts/new.js", "@scripts/new.js", "import b from './c.js';\n"}}
        << QStringList();
    // Both h.js and notes.txt import the moved file. Only h.js is changed: a leading dot in a
    // folder name does not exclude it, but the .txt suffix does.
    QTest::newRow("hidden files are inspected, other suffixes are not")
        << file_map{{"@scripts/.hidden/h.js", "import '../b.js';\n"},
                    {"@scripts/notes.txt", "import './b.js';\n"},
                    {"@scripts/b.js", exportOne}}
        << text_map{} << "@scripts/b.js"
        << "@scripts/c.js"
        << expected_changes{{"@scripts/.hidden/h.js", "@scripts/.hidden/h.js", "import '../c.js';\n"}}
        << QStringList();

    // Loader imports resolve against the process's folder and then the search
    // folders ("scripts/libs/", "modules/", "scripts/", then the engine's).
    QTest::newRow("loader import still resolving to the moved file is kept")
        << file_map{{"@scripts/a.js", "var l = kvr.import(\"l.js\");\n"}, {"@scripts/libs/l.js", exportOne}}
        << text_map{} << "@scripts/libs/l.js"
        << "@modules/l.js" << expected_changes{} << QStringList();
    // The moved file lies in scripts/libs/deep and the first search folder is scripts/libs, so the
    // shortest form is deep/l2.js. It is not written relative to a.js, which would give
    // libs/deep/l2.js.
    QTest::newRow("loader import rewritten relative to the first search folder")
        << file_map{{"@scripts/a.js", "var l = kvr.import('l.js');\n"}, {"@scripts/libs/l.js", exportOne}}
        << text_map{} << "@scripts/libs/l.js"
        << "@scripts/libs/deep/l2.js"
        << expected_changes{{scriptsA, scriptsA, "var l = kvr.import('deep/l2.js');\n"}} << QStringList();
    // After the move "l.js" would find modules/l.js, another file.
    QTest::newRow("loader import that would resolve elsewhere")
        << file_map{{"@scripts/a.js", "var l = kvr.import(\"l.js\");\n"},
                    {"@scripts/libs/l.js", exportOne},
                    {"@modules/l.js", "export default 2;\n"}}
        << text_map{} << "@scripts/libs"
        << "@scripts/lib" << expected_changes{{scriptsA, scriptsA, "var l = kvr.import(\"../lib/l.js\");\n"}}
        << QStringList();
    // The same call in a QML file is resolved against the engine's own folder, hence the '%'
    // paths. The file moves into sub there, and the name becomes sub/ext.js relative to that
    // folder.
    QTest::newRow("qml loader import searches only the engine's folders")
        << file_map{{"@scripts/qml/Main.qml", "Item { property var e: kvr.import(\"ext.js\") }\n"},
                    {"%ext.js", exportOne}}
        << text_map{} << "%ext.js"
        << "%sub/ext.js"
        << expected_changes{{"@scripts/qml/Main.qml", "@scripts/qml/Main.qml",
                             "Item { property var e: kvr.import(\"sub/ext.js\") }\n"}}
        << QStringList();
    // A loader name that finds nothing gives no error. It must not keep the other reference in the
    // same file from being rewritten either.
    QTest::newRow("unresolved loader import is left alone")
        << file_map{{"@scripts/a.js", "kvr.import('nowhere.js');\nimport './b.js';\n"},
                    {"@scripts/b.js", exportOne}}
        << text_map{} << "@scripts/b.js"
        << "@scripts/c.js"
        << expected_changes{{scriptsA, scriptsA, "kvr.import('nowhere.js');\nimport './c.js';\n"}}
        << QStringList();

    // The QML type rule: a whole-word use of a file's type name.
    const QString typeError =
        "Moving %1 requires updating the QML type %2 in %3; update this dependency before moving it.";
    // A type name is used without any path, so it is not rewritten: the move is refused and the
    // message names the type and its user. The arg() call fills %1 to %3 here, before expand()
    // sees the string and could take a percent sign for its own placeholder.
    QTest::newRow("qml type renamed while used")
        << file_map{{"@scripts/qml/Gauge.qml", item},
                    {"@scripts/qml/Panel.qml", "import QtQuick\nRow { Gauge {} }\n"}}
        << text_map{} << "@scripts/qml/Gauge.qml"
        << "@scripts/qml/Dial.qml" << expected_changes{}
        << QStringList{typeError.arg("@scripts/qml/Gauge.qml", "Gauge", "@scripts/qml/Panel.qml")};
    // QML takes a file as a type only when its name begins with a capital letter. So gauge in
    // Panel.qml is no use of the file, and the rename goes through.
    QTest::newRow("lower-case qml file is no type")
        << file_map{{"@scripts/qml/gauge.qml", item},
                    {"@scripts/qml/Panel.qml", "import QtQuick\nRow { gauge {} }\n"}}
        << text_map{} << "@scripts/qml/gauge.qml"
        << "@scripts/qml/dial.qml" << expected_changes{} << QStringList();
    // Neither the test for a capital letter nor the search for the word may assume Latin letters.
    // The expected error is the same as for Gauge.
    QTest::newRow("cyrillic qml type renamed while used")
        << file_map{{"@scripts/qml/Датчик.qml", item},
                    {"@scripts/qml/Panel.qml", "import QtQuick\nRow { Датчик {} }\n"}}
        << text_map{} << "@scripts/qml/Датчик.qml"
        << "@scripts/qml/Шкала.qml" << expected_changes{}
        << QStringList{typeError.arg("@scripts/qml/Датчик.qml", "Датчик", "@scripts/qml/Panel.qml")};
    // Here Gauge follows directly on a Cyrillic letter, so it is only the tail of a longer word. A
    // word boundary that knew just ASCII letters would see a use and refuse the rename.
    QTest::newRow("a neighbouring cyrillic letter is part of the word")
        << file_map{{"@scripts/qml/Gauge.qml", item},
                    {"@scripts/qml/Panel.qml", "import QtQuick\nRow { property string s: \"ЖGauge\" }\n"}}
        << text_map{} << "@scripts/qml/Gauge.qml"
        << "@scripts/qml/Dial.qml" << expected_changes{} << QStringList();
    // Panel.qml moves and Gauge.qml stays, but the type is found through the shared folder, so the
    // use breaks all the same. The message still names Gauge.qml as the file being moved.
    QTest::newRow("user moved away from the type's folder")
        << file_map{{"@scripts/qml/Gauge.qml", item},
                    {"@scripts/qml/Panel.qml", "import QtQuick\nRow { Gauge {} }\n"}}
        << text_map{} << "@scripts/qml/Panel.qml"
        << "@scripts/Panel.qml" << expected_changes{}
        << QStringList{typeError.arg("@scripts/qml/Gauge.qml", "Gauge", "@scripts/qml/Panel.qml")};
    // The two files keep their places relative to each other, so the type is still found in the
    // user's folder. Neither an error nor a change is expected.
    QTest::newRow("type and user move together")
        << file_map{{"@scripts/qml/Gauge.qml", item},
                    {"@scripts/qml/Panel.qml", "import QtQuick\nRow { Gauge {} }\n"}}
        << text_map{} << "@scripts/qml"
        << "@scripts/views" << expected_changes{} << QStringList();
    // The type name stays Gauge, but the file leaves the folder of its user. Comparing names alone
    // would miss this.
    QTest::newRow("type moved by itself")
        << file_map{{"@scripts/qml/Gauge.qml", item},
                    {"@scripts/qml/Panel.qml", "import QtQuick\nRow { Gauge {} }\n"}}
        << text_map{} << "@scripts/qml/Gauge.qml"
        << "@scripts/Gauge.qml" << expected_changes{}
        << QStringList{typeError.arg("@scripts/qml/Gauge.qml", "Gauge", "@scripts/qml/Panel.qml")};
    // Three imports give two errors. The repeated ./missing.js is reported once, while
    // ../scripts/missing.js leads to the same place but is spelled differently, so its message
    // differs and is kept. The order is that of the imports in the text.
    QTest::newRow("each error once")
        << file_map{{"@scripts/a.js",
                     "import './missing.js';\nimport '../scripts/missing.js';\nimport './missing.js';\n"}}
        << text_map{} << "@scripts/a.js"
        << "@scripts/b.js" << expected_changes{}
        << QStringList{"Cannot resolve ./missing.js in @scripts/a.js before moving the file.",
                       "Cannot resolve ../scripts/missing.js in @scripts/a.js before moving the file."};
}

// Writes the row's tree, asks for the plan and compares it in full. Nothing is moved or rewritten
// on disk, so a row may use a target that does not exist.
void tst_reference_updater::plans()
{
    QFETCH(file_map, files);
    QFETCH(text_map, pending);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(expected_changes, changes);
    QFETCH(QStringList, errors);

    script_tree tree;
    file_map expandedFiles;
    // The placeholders are replaced in the raw bytes, since going through a QString would spoil
    // the row with invalid UTF-8. The keys keep their '@' because the tree expands paths itself
    // when it writes.
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        expandedFiles.insert(it.key(), QByteArray(it.value())
                                           .replace('@', tree.projectDir().toUtf8())
                                           .replace('%', (tree.extDir() + '/').toUtf8()));
    QVERIFY(tree.writeAll(expandedFiles));
    QMap<QString, QString> expandedPending;
    // Here the keys must be full paths, as prepare() receives this map directly. The pending texts
    // themselves are passed on without expansion.
    for (auto it = pending.cbegin(); it != pending.cend(); ++it)
        expandedPending.insert(tree.expand(it.key()), it.value());

    const update_plan plan =
        reference_updater::prepare(tree.project.get(), tree.expand(from), tree.expand(to), expandedPending);
    QStringList expectedErrors;
    for (const QString& e : errors)
        expectedErrors << tree.expand(e);
    // Compared as lists, so the order of the messages counts as well. Errors come before changes:
    // if a plan fails for an unexpected reason, its message is shown first.
    QCOMPARE(plan.errors, expectedErrors);
    // The loop below indexes plan.changes by the expected position. This check ends the test on a
    // different count, so the index stays within the list.
    QCOMPARE(plan.changes.size(), changes.size());
    for (qsizetype i = 0; i < changes.size(); ++i) {
        const auto& change = plan.changes[i];
        QCOMPARE(change.path, tree.expand(changes[i].path));
        QCOMPARE(change.newPath, tree.expand(changes[i].newPath));
        // Expanded as well, since the row with the absolute import expects a full path inside the
        // text.
        QCOMPARE(change.text, tree.expand(changes[i].text));
        // The old text is what the new one was computed from.
        const QString key = tree.expand(changes[i].path);
        // The pending map is keyed by full paths, the file map by the unexpanded ones. That is why
        // the two branches look up the same file with different keys.
        if (expandedPending.contains(key)) {
            QCOMPARE(change.oldText, expandedPending.value(key));
        } else {
            // Takes the bytes that were written to disk and drops a byte-order mark, if one is
            // left after decoding, so that they compare with the text the plan was made from.
            QString disk = QString::fromUtf8(expandedFiles.value(changes[i].path));
            if (disk.startsWith(QChar(0xFEFF)))
                disk.remove(0, 1);
            QCOMPARE(change.oldText, disk);
        }
    }
}

// Both inspected folders, root after root, regular files only: a symbolic
// link to a script is not inspected (its target is, where it lies inside).
void tst_reference_updater::treeWalk()
{
    script_tree tree;
    QVERIFY(tree.write("@scripts/b.js", "export default 1;\n"));
    QVERIFY(tree.write("@daemonConfigs/cfg.js", "import '../scripts/b.js';\n"));
    QVERIFY(tree.write("@scripts/z.js", "import './b.js';\n"));
    // Lies in the project folder but outside both inspected ones. Its import does resolve to b.js,
    // so inspecting it would add a change.
    QVERIFY(tree.write("@outside.js", "import './scripts/b.js';\n"));
    // Places a name with a script's suffix inside scripts. If the walk followed it or read it as a
    // file, there would be more than the two expected changes.
    QVERIFY(QFile::link(tree.expand("@outside.js"), tree.expand("@scripts/link.js")));
    const update_plan plan = reference_updater::prepare(tree.project.get(), tree.expand("@scripts/b.js"),
                                                        tree.expand("@scripts/c.js"), {});
    QCOMPARE(plan.errors, QStringList());
    QCOMPARE(plan.changes.size(), 2);
    // The file under scripts comes first although daemonConfigs sorts before it by name: the order
    // is that of the folders to inspect, not of the full paths.
    QCOMPARE(plan.changes[0].path, tree.expand("@scripts/z.js"));
    QCOMPARE(plan.changes[0].text, QStringLiteral("import './c.js';\n"));
    QCOMPARE(plan.changes[1].path, tree.expand("@daemonConfigs/cfg.js"));
    QCOMPARE(plan.changes[1].text, QStringLiteral("import '../scripts/c.js';\n"));
}

// A file that cannot be opened or read is reported and the others are still
// planned: a child process runs prepare() with a shim that refuses open()
// of one file and read() of another.
void tst_reference_updater::unreadableFile()
{
    // Three scripts hold the same import of the moved file. One cannot be opened, one can be
    // opened but not read, and one is normal, so any difference in the outcome comes from the
    // shim.
    script_tree tree;
    QVERIFY(tree.write("@scripts/b.js", "export default 1;\n"));
    QVERIFY(tree.write("@scripts/locked.js", "import './b.js';\n"));
    QVERIFY(tree.write("@scripts/broken.js", "import './b.js';\n"));
    QVERIFY(tree.write("@scripts/open.js", "import './b.js';\n"));

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The shim has to be in the environment before the child starts. Setting it on a copy leaves
    // the test process itself unaffected.
    preloadShim(environment, KVRD_OPEN_SHIM);
    environment.insert("KVRD_FAIL_OPEN_PATH", tree.expand("@scripts/locked.js"));
    environment.insert("KVRD_FAIL_READ_PATH", tree.expand("@scripts/broken.js"));
    child.setProcessEnvironment(environment);
    // Warnings of the child go straight to the error output of the test. Standard output then
    // carries just the lines main() prints, which are counted below.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Starts this same test program again. With the program name these four arguments make argc
    // five, which is what main() checks for.
    child.start(QCoreApplication::applicationFilePath(),
                {"--prepare", tree.projectDir(), tree.expand("@scripts/b.js"), tree.expand("@scripts/c.js")});
    // False after thirty seconds, and also when the child could not be started at all.
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Two errors and one change. A plan that gave up at the first bad file would print fewer
    // lines.
    QCOMPARE(lines.size(), 3);
    // Errors in the iterator's order of the files; the messages end with the
    // system's error text.
    const QString cannotOpen = tree.expand("error Cannot inspect references in @scripts/locked.js: ");
    const QString cannotRead = tree.expand("error Cannot read @scripts/broken.js: ");
    // Searched by prefix instead of by position, because the order in which a folder lists its
    // files is not fixed.
    const auto openError = std::find_if(lines.cbegin(), lines.cend(),
                                        [&](const QString& l) { return l.startsWith(cannotOpen); });
    const auto readError = std::find_if(lines.cbegin(), lines.cend(),
                                        [&](const QString& l) { return l.startsWith(cannotRead); });
    QVERIFY2(openError != lines.cend(), qPrintable(lines.join('|')));
    QVERIFY2(readError != lines.cend(), qPrintable(lines.join('|')));
    // Checks that some reason follows the prefix without fixing its wording, which depends on the
    // system and its language.
    QVERIFY(openError->size() > cannotOpen.size());
    QVERIFY(readError->size() > cannotRead.size());
    // The child prints its errors first, so the single change must be the last line.
    QCOMPARE(lines.last(), tree.expand("change @scripts/open.js"));
}

namespace {

// The project's tree: a group > object with script names, a point node
// under the object showing a stale text; one point with script names.
struct named_models
{
    // Builds the models from JSON, with names stored in different forms: relative to scripts, to
    // scripts/qml and to daemonConfigs, and one full path. The stale label and the saved flag are
    // set last, so that a later difference in them comes from the call under test.
    explicit named_models(script_tree& tree)
    {
        kvrd::data::project& project = *tree.project;
        const QUuid pointUuid = QUuid::createUuid();
        point = new kvrd::data::pointModels::points_item(
            project.projectDir,
            QJsonObject{{"label", "Bearing"},
                        {"uuid", pointUuid.toString()},
                        {"analizerScriptName", tree.expand("@scripts/an.js")},
                        {"daemonScriptName", "libs/daemon.js"},
                        {"daemonConfigName", "cfg.json"}},
            project.devicesModel, project.localStorage);
        project.pointsModel->addPoint(point);
        // Carries the same uuid as the point above, which ties the tree node to it. The node can
        // then take its text from the point's label when the tree is refreshed.
        const QJsonObject pointNode{{"name", "Bearing"}, {"nodeType", 2}, {"uuid", pointUuid.toString()}};
        const QJsonObject object{{"name", "Pump"},
                                 {"nodeType", 1},
                                 {"uuid", QUuid::createUuid().toString()},
                                 {"scriptName", "a.js"},
                                 {"masterScriptName", "libs/m.js"},
                                 {"qmlScriptName", "Main.qml"},
                                 {"items", QJsonArray{pointNode}}};
        QJsonDocument doc(QJsonArray{QJsonObject{{"name", "Station"},
                                                 {"nodeType", 0},
                                                 {"uuid", QUuid::createUuid().toString()},
                                                 {"scriptName", "../modules/g.js"},
                                                 {"items", QJsonArray{object}}}});
        project.mainModel->jsonToModel(&doc);
        // Each step down checks the one before: a missing or differently typed item leaves the
        // pointers below it null instead of crashing here. updateModels() checks them before use.
        group = dynamic_cast<kvrd::data::mainModel::main_model_item*>(project.mainModel->item(0, 0));
        node = group ? dynamic_cast<kvrd::data::mainModel::main_model_item*>(group->child(0, 0)) : nullptr;
        pointItem = node ? node->child(0, 0) : nullptr;
        // Differs from the label Bearing on purpose, so a refresh of the tree can be seen in the
        // text.
        if (pointItem)
            pointItem->setText("stale");
        project.saved = true;
    }

    // Needs group and node to be set. The order of the seven names is the order of the rows in
    // updateModels_data() and must be changed in both places together.
    QStringList names() const
    {
        return {group->scriptName,      node->scriptName,          node->masterScriptName,
                node->qmlScriptName,    point->analizerScriptName, point->daemonScriptName,
                point->daemonConfigName};
    }

    // Plain pointers to items used by the project's models. This struct deletes none of them, and
    // they are of use only while the tree lives.
    kvrd::data::pointModels::points_item* point = nullptr;
    kvrd::data::mainModel::main_model_item* group = nullptr;
    kvrd::data::mainModel::main_model_item* node = nullptr;
    QStandardItem* pointItem = nullptr;
};

} // namespace

// Each row lists all seven names after the move, so a name changed by mistake fails it as surely
// as one that was missed.
void tst_reference_updater::updateModels_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // group script; object script, master, qml; point analyser, daemon, config
    QTest::addColumn<QStringList>("names");

    // The one name stored as a full path. The rows that do not move this file expect it to stay a
    // full path.
    const QString absolute = "@scripts/an.js";
    QTest::newRow("nothing affected")
        << "@scripts/other.js"
        << "@scripts/x.js" << QStringList{"../modules/g.js", "a.js",           "libs/m.js", "Main.qml",
                                          absolute,          "libs/daemon.js", "cfg.json"};
    // As plain text libs/m.js starts with lib, but the folder libs is not lib. A match has to end
    // at a path separator.
    QTest::newRow("a name that only starts alike")
        << "@scripts/lib"
        << "@scripts/x" << QStringList{"../modules/g.js", "a.js",           "libs/m.js", "Main.qml",
                                       absolute,          "libs/daemon.js", "cfg.json"};
    QTest::newRow("file renamed") << "@scripts/a.js"
                                  << "@scripts/b.js"
                                  << QStringList{"../modules/g.js", "b.js",           "libs/m.js", "Main.qml",
                                                 absolute,          "libs/daemon.js", "cfg.json"};
    // One move touches two holders, the object's master script and the point's daemon script.
    // updateModels() still expects a single signal for it.
    QTest::newRow("folder moved") << "@scripts/libs"
                                  << "@scripts/lib2"
                                  << QStringList{"../modules/g.js", "a.js",           "lib2/m.js", "Main.qml",
                                                 absolute,          "lib2/daemon.js", "cfg.json"};
    // A remapped name is written relative to scripts even if it was a full path. Absolute imports
    // in script texts behave differently: they stay absolute.
    QTest::newRow("absolute name becomes relative")
        << "@scripts/an.js"
        << "@scripts/sub/an2.js" << QStringList{"../modules/g.js", "a.js",           "libs/m.js", "Main.qml",
                                                "sub/an2.js",      "libs/daemon.js", "cfg.json"};
    // The QML name is relative to scripts/qml, not to scripts, so the result is views/Main.qml
    // without a leading qml/.
    QTest::newRow("qml and config names")
        << "@scripts/qml/Main.qml"
        << "@scripts/qml/views/Main.qml"
        << QStringList{"../modules/g.js", "a.js",           "libs/m.js", "views/Main.qml",
                       absolute,          "libs/daemon.js", "cfg.json"};
    // The base of config names is still the daemonConfigs folder, even when that folder itself is
    // moved. The file is then reached by one step up and down into configs.
    QTest::newRow("config moved") << "@daemonConfigs"
                                  << "@configs"
                                  << QStringList{"../modules/g.js",    "a.js",   "libs/m.js",
                                                 "Main.qml",           absolute, "libs/daemon.js",
                                                 "../configs/cfg.json"};
    // The file goes from modules into scripts, the base of the group's script name, so
    // ../modules/g.js shrinks to g.js.
    QTest::newRow("out of the scripts folder")
        << "@modules/g.js"
        << "@scripts/g.js"
        << QStringList{"g.js", "a.js", "libs/m.js", "Main.qml", absolute, "libs/daemon.js", "cfg.json"};
}

void tst_reference_updater::updateModels()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, names);

    script_tree tree;
    named_models models(tree);
    // names() follows these pointers without checking them, so this has to come first.
    QVERIFY(models.group && models.node && models.pointItem);
    // Created after the models are filled, so signals sent while they were built are not counted.
    QSignalSpy modified(tree.project.get(), &kvrd::data::project::projectModified);
    const QStringList before = models.names();

    reference_updater::updateModels(tree.project.get(), tree.expand(from), tree.expand(to));
    // Expanded because the full path in the models was expanded as well when it was stored.
    QStringList expected;
    for (const QString& name : names)
        expected << tree.expand(name);
    QCOMPARE(models.names(), expected);
    // Taken from the row itself: if the expected names equal the old ones, nothing may happen to
    // the project. The checks below then cover both the signal and the saved flag without a column
    // of their own.
    const bool changed = expected != before;
    // One signal for the whole update, however many names changed.
    QCOMPARE(modified.count(), changed ? 1 : 0);
    QCOMPARE(tree.project->saved, !changed);
    // The tree is refreshed (the point node shows its point's label) only
    // after a change.
    QCOMPARE(models.pointItem->text(), changed ? QStringLiteral("Bearing") : QStringLiteral("stale"));
}

// Both entry points accept a null project. prepare() answers with an error, while updateModels()
// has no result to compare, so the test is simply that the call returns.
void tst_reference_updater::withoutProject()
{
    const update_plan plan = reference_updater::prepare(nullptr, "/a", "/b", {});
    QCOMPARE(plan.errors, QStringList{"No project is open."});
    QVERIFY(plan.changes.isEmpty());
    reference_updater::updateModels(nullptr, "/a", "/b");
}

// "--prepare <project folder> <from> <to>": the child of unreadableFile();
// prints "error <message>" and "change <path>" lines.
int main(int argc, char** argv)
{
    // Handled before Qt Test sees the arguments, as it would reject --prepare as an unknown
    // option. This second mode is why the file has its own main() and not the usual macro.
    if (argc == 5 && std::strcmp(argv[1], "--prepare") == 0) {
        QGuiApplication app(argc, argv);
        kvrd::data::project project(QString::fromLocal8Bit(argv[2]), QStringLiteral("pump"));
        const update_plan plan = reference_updater::prepare(&project, QString::fromLocal8Bit(argv[3]),
                                                            QString::fromLocal8Bit(argv[4]), {});
        // Writes out its buffer when it is destroyed at the return, so the parent gets all lines
        // without an explicit flush.
        QTextStream out(stdout);
        // Errors are printed before changes, and unreadableFile() relies on that when it looks at
        // the last line.
        for (const QString& error : plan.errors)
            out << "error " << error << '\n';
        for (const auto& change : plan.changes)
            out << "change " << change.path << '\n';
        // Zero even if the plan has errors: the exit code says only that prepare() ran to its end.
        // The parent judges the plan by the printed lines.
        return 0;
    }
    QGuiApplication app(argc, argv);
    tst_reference_updater test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reference_updater.moc"
