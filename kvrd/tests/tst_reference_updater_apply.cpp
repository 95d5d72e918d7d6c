// A plan applied for real: the new texts written, the files moved, every
// file import resolving again, and Qt's own engines loading the moved QML
// documents and ES modules without errors.

#include "reference_test_support.h"

#include <kvrd/editing/reference_updater.h>
#include <kvrd/editing/script_analysis.h>

#include <QDirIterator>
#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include <memory>

using kvrd::editing::path_reference;
using kvrd::editing::reference_updater;
using kvrd::editing::script_analysis;
using kvrd::editing::update_plan;
using reference_test::script_tree;

// Applies two moves to one tree in turn, so the second plan starts from the texts that the first
// one wrote. The import paths are then checked through the analyzer, and finally the scripts are
// run for their values.
class tst_reference_updater_apply : public QObject
{
    Q_OBJECT

private slots:
    void moveAndLoad();

private:
    // Writes the changes (each after comparing its old text), moves the
    // source, then remaps the models.
    static void apply(script_tree& tree, const QString& from, const QString& to);
    // Every file import of every script under scripts/ names an existing file.
    static void checkImportsResolve(const script_tree& tree);
};

// The plan has to be made while the source still exists. The texts are written at their old paths,
// and the rename then carries the changed files along with the rest.
void tst_reference_updater_apply::apply(script_tree& tree, const QString& from, const QString& to)
{
    const QString source = tree.expand(from);
    const QString target = tree.expand(to);
    const update_plan plan = reference_updater::prepare(tree.project.get(), source, target, {});
    QCOMPARE(plan.errors, QStringList());
    // Guards against a test that proves nothing: both moves used here must change at least one
    // import.
    QVERIFY(!plan.changes.isEmpty());
    for (const auto& change : plan.changes) {
        QFile file(change.path);
        // Opening for reading and writing keeps the content, so the old text can be compared and
        // replaced through one handle. It is closed at the end of each round, before the rename.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QCOMPARE(QString::fromUtf8(file.readAll()), change.oldText);
        // Without this, a new text shorter than the old one would leave the old ending in the
        // file.
        QVERIFY(file.resize(0));
        QVERIFY(file.write(change.text.toUtf8()) > 0);
    }
    // A rename does not create folders. Only the parent of the target is made, since the target
    // itself must not exist yet.
    QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    QVERIFY(QDir().rename(source, target));
    reference_updater::updateModels(tree.project.get(), source, target);
}

void tst_reference_updater_apply::checkImportsResolve(const script_tree& tree)
{
    QDirIterator it(tree.expand("@scripts"), {"*.js", "*.qml"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const script_analysis analysis = script_analysis::analyze(QString::fromUtf8(file.readAll()), path);
        QVERIFY2(analysis.valid, qPrintable(path));
        for (const path_reference& reference : analysis.references) {
            // Loader imports are resolved through search folders, so joining them to the file's
            // folder would prove nothing.
            if (reference.type != path_reference::file_import)
                continue;
            // Joins a relative import to the folder of the importing file and leaves an absolute
            // one as it is. The check below accepts folders too, which the import of "parts"
            // needs.
            const QString target = QDir(QFileInfo(path).absolutePath()).filePath(reference.value);
            QVERIFY2(QFileInfo::exists(target), qPrintable(path + ": " + reference.value));
        }
    }
}

void tst_reference_updater_apply::moveAndLoad()
{
    script_tree tree;
    QVERIFY(tree.writeAll({
        {"@scripts/qml/Main.qml", "import QtQuick\nimport \"parts\"\nimport \"../libs/format.js\" as Format\n"
                                  "Item {\n    property alias dial: dial\n    property string label: "
                                  "Format.label(dial.value)\n    Dial { id: dial }\n}\n"},
        {"@scripts/qml/parts/Dial.qml", "import QtQuick\nItem { property int value: 3 }\n"},
        {"@scripts/libs/format.js", ".pragma library\nfunction label(n) { return \"n=\" + n; }\n"},
        {"@scripts/libs/calc.js",
         "import { twice } from './util.js';\nexport function run(x) { return twice(x); }\n"},
        {"@scripts/libs/util.js", "export function twice(x) { return 2 * x; }\n"},
        {"@scripts/es/entry.js",
         "import { run } from \"../libs/calc.js\";\nexport const result = run(21);\n"},
    }));

    // The library folder goes deeper, then the QML folder moves elsewhere.
    apply(tree, "@scripts/libs", "@scripts/shared/lib");
    // A failed check inside a helper returns only from the helper, so the test has to ask for the
    // failure and stop by itself.
    QVERIFY(!QTest::currentTestFailed());
    apply(tree, "@scripts/qml", "@scripts/views/screens");
    QVERIFY(!QTest::currentTestFailed());
    checkImportsResolve(tree);
    QVERIFY(!QTest::currentTestFailed());
    QFile main(tree.expand("@scripts/views/screens/Main.qml"));
    QVERIFY(main.open(QIODevice::ReadOnly));
    // Both moves show in this path: ../libs/format.js first becomes ../shared/lib/format.js, then
    // gains one step up because views/screens is one level deeper than qml.
    QVERIFY(main.readAll().contains("import \"../../shared/lib/format.js\" as Format"));

    QQmlEngine qml;
    QQmlComponent component(&qml, QUrl::fromLocalFile(tree.expand("@scripts/views/screens/Main.qml")));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    // The caller owns what create() returns. Declared after the engine, the object is destroyed
    // before it.
    const std::unique_ptr<QObject> root(component.create());
    QVERIFY(root);
    // The 3 comes from parts/Dial.qml and the "n=" from format.js, so the text is right only if
    // both imports work.
    QCOMPARE(root->property("label").toString(), QStringLiteral("n=3"));

    QJSEngine js;
    const QJSValue module = js.importModule(tree.expand("@scripts/es/entry.js"));
    QVERIFY2(!module.isError(), qPrintable(module.toString()));
    // entry.js calls run(21) from calc.js, which calls twice() from util.js: 2 * 21 = 42. The
    // import between the two library files was never rewritten, as they moved together.
    QCOMPARE(module.property("result").toInt(), 42);
}

QTEST_MAIN(tst_reference_updater_apply)
#include "tst_reference_updater_apply.moc"
