// A published point configuration: the main script through its trampoline
// under its file URL, and module imports held to the configuration's
// "scripts/" folder.

#include "module_key.h"
#include "point_engine_test_support.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using kvrd::engine::daemon_engine;
using namespace engine_test;

// Each case gets a new fixture with its own folders, and makes its engines after init() has
// written the module files. A case may therefore add files without disturbing the others.
class tst_point_engine_published : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mainScriptRunsUnderItsFileUrl();
    void mainScriptErrorsNameTheFileAndLine();
    void refusals();
    void noImportFoldersAndAStoreUnderState();
    void imports_data();
    void imports();
    void modulesCannotImportOutsideScripts();

private:
    std::unique_ptr<fixture> f;
    // Runs `import(name)` in a script; the module's "v", or the error text.
    QString importOutcome(daemon_engine& engine, const QString& name);
};

void tst_point_engine_published::init()
{
    f = std::make_unique<fixture>(QList<int>{0, 1, 2, 3}, QList<int>{0, 1}, 4, "P1", true);
    const QString s = f->scripts();
    QVERIFY(writeFile(s + "m.mjs", "export const v = 'm';\n"));
    // The import is relative to the module's own folder, sub/. With w loaded, v is 'nw', so the
    // outcome shows that both files ran.
    QVERIFY(writeFile(s + "sub/n.mjs", "import { w } from './w.mjs';\nexport const v = 'n' + w;\n"));
    QVERIFY(writeFile(s + "sub/w.mjs", "export const w = 'w';\n"));
    QVERIFY(writeFile(s + "libs/lib.mjs", "export const v = 'lib';\n"));
    // It shares its name with m.mjs in the root but has another value, so an outcome tells which
    // of the two was found.
    QVERIFY(writeFile(s + "libs/m.mjs", "export const v = 'libs m';\n"));
    QVERIFY(writeFile(f->dir.path() + "/config/outside.mjs", "export const v = 'outside';\n"));
    QVERIFY(writeFile(f->dir.path() + "/elsewhere/e.mjs", "export const v = 'elsewhere';\n"));
    // The target lies inside scripts/ itself, so a refusal of link.mjs is due to the link and not
    // to where it leads.
    QVERIFY(QFile::link(s + "m.mjs", s + "link.mjs"));
    QVERIFY(QFile::link(f->dir.path() + "/elsewhere", s + "linkdir"));
    QByteArray kvrlib = "export const v = 'kvrlib';\n";
    // The text is scrambled in place before it is written, so the value 'kvrlib' comes back only
    // if the loader undoes this for the upper-case suffix too.
    kvr::scr::detail::scramble_module(kvrlib);
    QVERIFY(writeFile(s + "k.KVRLIB", kvrlib));
    // This module is a permitted import, but its own import statement steps out of scripts/. The
    // next one leaves through the linked folder instead, without a parent step in the path.
    QVERIFY(writeFile(s + "escape.mjs", "import { v as o } from '../outside.mjs';\nexport const v = o;\n"));
    QVERIFY(writeFile(s + "escape2.mjs", "import { v as o } from './linkdir/e.mjs';\nexport const v = o;\n"));
}

void tst_point_engine_published::cleanup()
{
    f.reset();
}

QString tst_point_engine_published::importOutcome(daemon_engine& engine, const QString& name)
{
    // The name becomes a script literal by way of a one-element JSON array whose brackets are cut
    // off: sub\n.mjs turns into "sub\\n.mjs". Quotes and backslashes in a name thus cannot change
    // the script. The catch turns a refusal into text, and the result is left in the global
    // outcome.
    const QString script =
        QString(R"(
        try {
            var m = kvr.import(%1);
            outcome = m === undefined ? 'undefined' : String(m.v);
        } catch (e) {
            outcome = 'error: ' + e.message;
        }
    )")
            .arg(QString::fromUtf8(QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact))
                     .mid(1)
                     .chopped(1));
    // Import errors are caught inside the script, so a false here means that the script as a whole
    // did not run.
    if (!engine.evaluate(script))
        return "evaluation failed";
    return global(engine, "outcome").toString();
}

void tst_point_engine_published::mainScriptRunsUnderItsFileUrl()
{
    auto engine = f->liveEngine();
    QSignalSpy errors(engine.get(), &daemon_engine::error_occured);
    // The last line calls the trampoline's slot from within the main script. If that ran the main
    // script again, it would call itself without end.
    QVERIFY(engine->evaluate("file = (new Error('x')).fileName; function diagnose() {}\n"
                             "again = kvr.evaluatePublishedMain();"));
    QCOMPARE(errors.count(), 0);
    QCOMPARE(global(*engine, "file").toString(), QUrl::fromLocalFile(f->scripts() + "main.js").toString());
    // The function must end up on the global object, although the text was not evaluated directly
    // but through the trampoline.
    QVERIFY(global(*engine, "diagnose").isCallable());
    // The main script runs once per evaluation: its own call gets undefined.
    QVERIFY(global(*engine, "again").isUndefined());
    // The once-only rule is renewed with each evaluation; a mark left over from the first would
    // keep this text from running.
    QVERIFY(engine->evaluate("second = 2;"));
    QCOMPARE(global(*engine, "second").toInt(), 2);
}

void tst_point_engine_published::mainScriptErrorsNameTheFileAndLine()
{
    auto engine = f->liveEngine();
    QSignalSpy errors(engine.get(), &daemon_engine::error_occured);
    // The failing call stands on the third line, after the var line and an empty one, so a line
    // added in front of the text would shift the number expected below.
    QVERIFY(!engine->evaluate("var a = 1;\n\nundefinedFunction();\n"));
    QCOMPARE(errors.count(), 1);
    const QJSValue error = errors.at(0).at(0).value<QJSValue>();
    QCOMPARE(error.property("fileName").toString(), QUrl::fromLocalFile(f->scripts() + "main.js").toString());
    QCOMPARE(error.property("lineNumber").toInt(), 3);
    // Pending state was cleared: the next evaluation runs.
    QVERIFY(engine->evaluate("ok = true;"));
}

void tst_point_engine_published::refusals()
{
    // An empty text is the base's empty script.
    auto live = f->liveEngine();
    QVERIFY(live->evaluate(QString()));
    // Without a point nothing is evaluated.
    daemon_engine device(f->device.get(), f->project.get());
    // The text is not run at all: x stays undefined, which reads as false in the next check.
    QVERIFY(!device.evaluate("x = 1;"));
    QVERIFY(!global(device, "x").toBool());
    QVERIFY(device.evaluate(QString()));
    // Outside an evaluation the trampoline's slot has nothing to run.
    QVERIFY(live->evaluate("var inner = 'none';"));
    // The evaluation above has finished and left no text behind, so the direct call does not run
    // it a second time.
    QVERIFY(live->evaluatePublishedMain().isUndefined());
}

void tst_point_engine_published::noImportFoldersAndAStoreUnderState()
{
    auto engine = f->liveEngine();
    QCOMPARE(f->storeFile(), f->dir.path() + "/work/state/" + f->point->uuid.toString(QUuid::WithoutBraces) +
                                 "_kvs_storage.sqlite");
    // The file exists as soon as the engine is made, before a script has stored a value.
    QVERIFY(QFile::exists(f->storeFile()));
    QVERIFY(engine->evaluate("kvr.setKVS('a', 'b');"));
    // The value is polled for, so the write need not be complete when evaluate() returns.
    QTRY_COMPARE_WITH_TIMEOUT(engine->getKVS("a"), QJsonValue("b"), 5000);
    // The project folder's module folders are not searched.
    QVERIFY(writeFile(f->project->projectDir + "scripts/libs/only_here.mjs", "export const v = 1;\n"));
    QCOMPARE(importOutcome(*engine, "only_here.mjs"),
             QString("error: The imported script is not part of the published configuration."));
}

void tst_point_engine_published::imports_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("outcome");
    // There are two refusals. This one judges the form of the name; the other is for names of a
    // proper form that have no ordinary file behind them.
    const QString outside = "error: Published script imports must stay inside scripts/.";
    const QString unsafe = "error: The imported script is not part of the published configuration.";
    QTest::newRow("in the root") << "m.mjs"
                                 << "m";
    QTest::newRow("scripts/ prefix") << "scripts/m.mjs"
                                     << "m";
    // A bare name is looked for in the root of scripts/ and then under libs/. The first row gets
    // 'm' although libs/m.mjs exists too, so the root wins.
    QTest::newRow("under libs/") << "lib.mjs"
                                 << "lib";
    QTest::newRow("root before libs/") << "libs/m.mjs"
                                       << "libs m";
    QTest::newRow("sub-folder with its own import") << "sub/n.mjs"
                                                    << "nw";
    QTest::newRow("backslashes") << "sub\\n.mjs"
                                 << "nw";
    QTest::newRow("kvrlib in any case") << "k.KVRLIB"
                                        << "kvrlib";
    QTest::newRow("parent") << "../outside.mjs" << outside;
    QTest::newRow("parent with backslashes") << "sub\\..\\..\\outside.mjs" << outside;
    // The path would end at a file inside scripts/, yet the parent step alone is enough to refuse
    // it.
    QTest::newRow("inner parent") << "sub/../m.mjs" << outside;
    QTest::newRow("absolute") << "/etc/hostname" << outside;
    // No such file exists, and still the answer is not the one for a missing file: the form of the
    // name decides first.
    QTest::newRow("drive") << "c:x.mjs" << outside;
    QTest::newRow("URL") << "file:///etc/hostname" << outside;
    QTest::newRow("linked file") << "link.mjs" << unsafe;
    QTest::newRow("under a linked folder") << "linkdir/e.mjs" << unsafe;
    QTest::newRow("missing") << "missing.mjs" << unsafe;
    QTest::newRow("a folder") << "sub" << unsafe;
    QTest::newRow("empty") << "" << unsafe;
}

void tst_point_engine_published::imports()
{
    QFETCH(QString, name);
    QFETCH(QString, outcome);
    auto engine = f->liveEngine();
    // The capture starts after the engine is made, so it holds the messages of the import and not
    // those of the start.
    storage_test::log_capture log;
    QCOMPARE(importOutcome(*engine, name), outcome);
    // The warning must appear for this kind of refusal and stay away for successful imports and
    // for names refused by their form.
    const bool unsafe = outcome.contains("not part");
    QCOMPARE(log.matching(QtWarningMsg,
                          "^\\d\\d:\\d\\d:\\d\\d \\[daemon_engine\\]\\[IMPORT\\] Published script is "
                          "unavailable or unsafe: ")
                     .size() > 0,
             unsafe);
}

void tst_point_engine_published::modulesCannotImportOutsideScripts()
{
    auto engine = f->liveEngine();
    storage_test::log_capture log;
    const QString escaped = importOutcome(*engine, "escape.mjs");
    // The way a nested import fails is left open: an error or an undefined value will do. The word
    // "outside" may appear only within an error text, which can quote the path.
    QVERIFY2(!escaped.contains("outside") || escaped.startsWith("error"), qPrintable(escaped));
    QVERIFY(escaped != "outside");
    // The log must name the refused file, since the script's own outcome may not tell which import
    // failed.
    QVERIFY(!log.matching(QtWarningMsg, "\\[daemon_engine\\]\\[IMPORT\\] .*outside\\.mjs").isEmpty());
    const QString linked = importOutcome(*engine, "escape2.mjs");
    QVERIFY2(linked != "elsewhere", qPrintable(linked));
    // The same module loads in an ordinary project, whose imports are not confined.
    fixture plain({0, 1}, {0}, 2);
    QVERIFY(writeFile(plain.dir.path() + "/scripts/escape.mjs",
                      "import { v as o } from '../outside.mjs';\nexport const v = o;\n"));
    QVERIFY(writeFile(plain.dir.path() + "/outside.mjs", "export const v = 'outside';\n"));
    auto open = plain.liveEngine();
    // The same module text works here, so the failure above comes from the confinement and not
    // from a mistake in the module.
    QCOMPARE(importOutcome(*open, "escape.mjs"), QString("outside"));
}

QTEST_GUILESS_MAIN(tst_point_engine_published)
#include "tst_point_engine_published.moc"
