// Module search and import, scrambled ".kvrlib" modules, and script timers.
#include "module_key.h"
#include "script_test_support.h"

#include <kvr_script/engine.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using kvr::scr::engine;

namespace {

// The checks are macros that return from this function alone, so it has to be void, and after a
// failure the caller runs on with the test already marked as failed.
void write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Scrambles module text the way modules are prepared for the library, written
// here on its own so that the library's unscrambling is checked against it.
QByteArray scrambled(const QByteArray& plain, const QByteArray& key)
{
    // XOR with the same key undoes itself, so the library gets the plain text back by the same
    // operation. The key must hold at least 32 bytes; byte 32 of the text meets key[0] again.
    QByteArray out = plain;
    for (qsizetype i = 0; i < out.size(); ++i)
        out[i] = char(out[i] ^ key[i % 32]);
    return out;
}

// Hidden entries are included so that a leftover dot file shows up too. An empty folder gives an
// empty list.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Timers hang below the script engine of the current run, and findChildren() searches at any
// depth. The pointers are good until the timer fires, is deleted or the run ends.
QList<QTimer*> run_timers(engine& e)
{
    return e.qml_engine()->findChildren<QTimer*>();
}

} // namespace

class tst_engine_modules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void search_order();
    void missing_module();
    void module_errors_are_values();
    void kvrlib_suffix_data();
    void kvrlib_suffix();
    void kvrlib_key_wraps_after_32_bytes();
    void kvrlib_leaves_nothing_behind();
    void kvrlib_without_temporary_folder();
    void one_shot_timers();
    void one_shot_timer_dies_with_its_run();
    void repeating_timer();

private:
    test::log_lines* m_log = nullptr;
    QString m_start_dir;
    // Built anew in init() and reset in cleanup(), so modules written by one test can't be found
    // by the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_tmpdir;
};

void tst_engine_modules::initTestCase()
{
    engine::hw_path = QStringLiteral(KVR_SCRIPT_TEST_HW);
    m_log = new test::log_lines;
    m_start_dir = QDir::currentPath();
    // An unset variable and an empty one both read as empty here; cleanup() unsets the variable in
    // either case.
    m_tmpdir = qgetenv("TMPDIR");
}

void tst_engine_modules::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // "cwd" becomes the working directory, "lib1" and "lib2" serve as import folders, and "tmp"
    // receives the engine's temporary files.
    for (const char* sub : {"cwd", "lib1", "lib2", "tmp"})
        QVERIFY(QDir(m_dir->path()).mkpath(QString::fromLatin1(sub)));
    QVERIFY(QDir::setCurrent(m_dir->filePath("cwd")));
    // Qt takes the temporary location from TMPDIR on Unix. Pointing it into the test's own folder
    // lets a test list exactly what the engine leaves there. It is set after m_dir is made, so
    // m_dir itself lies in the usual location.
    qputenv("TMPDIR", m_dir->filePath("tmp").toLocal8Bit());
    m_log->clear();
}

void tst_engine_modules::cleanup()
{
    // The working directory lies inside m_dir, so it is left before the folder is removed.
    QDir::setCurrent(m_start_dir);
    if (m_tmpdir.isEmpty())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", m_tmpdir);
    m_dir.reset();
}

void tst_engine_modules::search_order()
{
    // m.mjs exists in both "cwd" and "lib1", so the value read back tells which folder was
    // searched first.
    write_file(m_dir->filePath("cwd/m.mjs"), "export var where = 'cwd';");
    write_file(m_dir->filePath("lib1/m.mjs"), "export var where = 'lib1';");
    write_file(m_dir->filePath("lib2/only.mjs"), "export var where = 'lib2';");
    write_file(m_dir->filePath("lib2/nested.mjs"), "export var where = 'lib2 nested';");

    engine e;
    e.add_local_import_path(m_dir->filePath("lib1"));
    // The trailing slash must not matter: the logged path below is expected with a single slash.
    e.add_local_import_path(m_dir->filePath("lib2") + "/");
    QVERIFY(e.evaluate("var a = kvr.import('m.mjs').where; var b = kvr.import('only.mjs').where;"));
    QCOMPARE(test::js(e, "a").toString(), QStringLiteral("cwd"));
    QCOMPARE(test::js(e, "b").toString(), QStringLiteral("lib2"));
    QCOMPARE(e.get_import_file_info("only.mjs").absoluteFilePath(), m_dir->filePath("lib2/only.mjs"));
    QVERIFY(m_log->wait_for("INFO|script import|" + m_dir->filePath("cwd/m.mjs")));
    QVERIFY(m_log->wait_for("INFO|script import|" + m_dir->filePath("lib2/only.mjs")));

    // The class-wide folders come after the engine's own.
    e.clear_local_import_paths();
    QVERIFY(!e.get_import_file_info("only.mjs").exists());
    // The list is static and is read at lookup time, since it takes effect on an engine that
    // already exists. It is cleared afterwards because it would reach the engines of later tests.
    engine::import_paths = {m_dir->filePath("lib2")};
    QCOMPARE(e.get_import_file_info("nested.mjs").absoluteFilePath(), m_dir->filePath("lib2/nested.mjs"));
    engine::import_paths.clear();
}

void tst_engine_modules::missing_module()
{
    engine e;
    // A missing module gives undefined and a log line rather than an exception, so evaluate()
    // succeeds and the script has to test the result itself.
    QVERIFY(e.evaluate("var m = kvr.import('nothere.mjs'); var t = typeof m;"));
    QCOMPARE(test::js(e, "t").toString(), QStringLiteral("undefined"));
    QVERIFY(m_log->wait_for("ERROR|script|can't find module file: nothere.mjs"));
    // A folder of that name is no module.
    QVERIFY(QDir(m_dir->filePath("cwd")).mkdir("folder.mjs"));
    // The name does exist on disk, so the lookup must ask for a file and not for mere existence.
    QVERIFY(!e.get_import_file_info("folder.mjs").exists());
}

void tst_engine_modules::module_errors_are_values()
{
    write_file(m_dir->filePath("cwd/broken.mjs"), "export var = ;");
    engine e;
    QSignalSpy errors(&e, &engine::error_occured);
    // The syntax error comes back as the result of import(). The statement after it still runs,
    // and error_occured stays silent because the script itself did not fail.
    QVERIFY(e.evaluate("var m = kvr.import('broken.mjs'); var after = 1;"));
    QVERIFY(test::js(e, "m instanceof Error").toBool());
    QCOMPARE(test::js(e, "after").toInt(), 1);
    QCOMPARE(errors.count(), 0);
}

void tst_engine_modules::kvrlib_suffix_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("lower case") << "lib.kvrlib";
    QTest::newRow("capitals") << "lib.KVRLIB";
    QTest::newRow("mixed") << "lib.KvrLib";
}

void tst_engine_modules::kvrlib_suffix()
{
    QFETCH(QString, name);
    const QByteArray key = kvr::scr::detail::module_key();
    // scrambled() takes the key index modulo 32, so a key of another length would not fit it.
    QCOMPARE(key.size(), 32);
    // The label holds Cyrillic letters, which take two bytes each in UTF-8, so the text must be
    // unscrambled as bytes before it is decoded.
    write_file(m_dir->filePath("lib1/" + name),
               scrambled("export function twice(x) { return 2 * x; }\nexport var label = 'из модуля';", key));
    engine e;
    e.add_local_import_path(m_dir->filePath("lib1"));
    QVERIFY(e.evaluate("var m = kvr.import('" + name + "'); var r = m.twice(21) + ' ' + m.label;"));
    QCOMPARE(test::js(e, "r").toString(), QStringLiteral("42 из модуля"));
    QVERIFY(m_log->wait_for("INFO|script import|" + m_dir->filePath("lib1/" + name)));
    // The key never reaches the log.
    for (const QString& line : m_log->lines())
        QVERIFY(!line.contains(QString::fromLatin1(key)));

    // A module scrambled under another key does not load.
    write_file(m_dir->filePath("lib1/other.kvrlib"),
               scrambled("export var x = 1;", QByteArray("0123456789abcdef0123456789abcdef")));
    // The wrong key yields bytes that do not parse as a module, so the result is an Error value,
    // as for a broken plain module.
    QVERIFY(e.evaluate("var o = kvr.import('other.kvrlib'); var failed = o instanceof Error;"));
    QVERIFY(test::js(e, "failed").toBool());
}

void tst_engine_modules::kvrlib_key_wraps_after_32_bytes()
{
    // 33 bytes: the closing quote is combined with the first key character.
    const QByteArray plain = "export var v = \"abcdefghijklmnop\"";
    // 16 characters up to the opening quote, 16 letters and the closing quote. The last one has
    // index 32, and 32 % 32 = 0. If it were unscrambled wrongly, the string would stay open and
    // the import would fail.
    QCOMPARE(plain.size(), 33);
    write_file(m_dir->filePath("cwd/w.kvrlib"), scrambled(plain, kvr::scr::detail::module_key()));
    engine e;
    QVERIFY(e.evaluate("var v = kvr.import('w.kvrlib').v;"));
    QCOMPARE(test::js(e, "v").toString(), QStringLiteral("abcdefghijklmnop"));
}

void tst_engine_modules::kvrlib_leaves_nothing_behind()
{
    const QByteArray key = kvr::scr::detail::module_key();
    write_file(m_dir->filePath("cwd/good.kvrlib"), scrambled("export var ok = true;", key));
    write_file(m_dir->filePath("cwd/bad.kvrlib"), scrambled("export var = ;", key));
    const QString tmp = m_dir->filePath("tmp");

    engine e;
    // The failed import matters twice: it takes the error path through the removal of files, and
    // its fileName tells where the plain text had been.
    QVERIFY(e.evaluate("var ok = kvr.import('good.kvrlib').ok; var bad = kvr.import('bad.kvrlib');"
                       "var file = bad.fileName; var is_error = bad instanceof Error;"));
    QVERIFY(test::js(e, "ok").toBool());
    QVERIFY(test::js(e, "is_error").toBool());
    // Checked after one successful and one failed import, so neither outcome may leave an entry.
    QCOMPARE(entries(tmp), QStringList());

    // The plain text lived in a folder of its own under the temporary folder,
    // never under a predictable name in the temporary folder itself.
    const QString file = QUrl(test::js(e, "file").toString()).toLocalFile();
    QVERIFY2(file.startsWith(tmp + "/kvrlib-"), qPrintable(file));
    QCOMPARE(QFileInfo(file).fileName(), QStringLiteral("bad.kvrlib"));
    QVERIFY(QFileInfo(file).absolutePath() != tmp);
    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(!QFileInfo::exists(QFileInfo(file).absolutePath()));
}

void tst_engine_modules::kvrlib_without_temporary_folder()
{
    write_file(m_dir->filePath("cwd/good.kvrlib"),
               scrambled("export var ok = true;", kvr::scr::detail::module_key()));
    // The temporary location is a file, so no folder can be made in it.
    write_file(m_dir->filePath("blocked"), "x");
    qputenv("TMPDIR", m_dir->filePath("blocked").toLocal8Bit());
    engine e;
    // Failing to unpack gives undefined, like a missing module, and not an Error like a module
    // that does not parse.
    QVERIFY(e.evaluate("var t = typeof kvr.import('good.kvrlib');"));
    QCOMPARE(test::js(e, "t").toString(), QStringLiteral("undefined"));
    QVERIFY(m_log->wait_for("ERROR|script|can't find decord file: good.kvrlib"));
}

void tst_engine_modules::one_shot_timers()
{
    engine e;
    // The delay and the function are accepted in either order. A second argument that is no
    // function still makes a timer, which is why three are expected below.
    QVERIFY(e.evaluate("var a = 0, b = 0;"
                       "kvr.set_timeout(1999, function() { a++; });"
                       "kvr.set_timeout(function() { b++; }, 2000);"
                       "kvr.set_timeout(5, 'not a function');"));
    const QList<QTimer*> timers = run_timers(e);
    QCOMPARE(timers.size(), 3);
    QList<Qt::TimerType> types;
    for (QTimer* t : timers) {
        QVERIFY(t->isActive());
        QVERIFY(t->isSingleShot());
        types << t->timerType();
    }
    // The delays are 5, 1999 and 2000 ms. Both timer types must occur among them, but the test
    // does not tie a type to a delay.
    QVERIFY(types.contains(Qt::PreciseTimer));
    QVERIFY(types.contains(Qt::CoarseTimer));
    // The macro runs the event loop while it waits, which the timers need in order to fire.
    QTRY_VERIFY_WITH_TIMEOUT(test::js(e, "a == 1 && b == 1").toBool(), 10000);
    // Spent timers must remove themselves while the run goes on, or a long run would collect them.
    QTRY_VERIFY_WITH_TIMEOUT(run_timers(e).isEmpty(), 10000);
    QCOMPARE(test::js(e, "a + b").toInt(), 2);
}

void tst_engine_modules::one_shot_timer_dies_with_its_run()
{
    engine e;
    QSignalSpy messages(&e, &engine::log_message);
    QVERIFY(e.evaluate("kvr.set_timeout(function() { kvr.log.info('t', 'late'); }, 20);"));
    // value(0) gives null for an empty list where at(0) would assert, and the next check then
    // reports it.
    QPointer<QTimer> pending = run_timers(e).value(0);
    QVERIFY(pending);
    QVERIFY(e.evaluate(QString()));
    QVERIFY(pending.isNull());
    QVERIFY(e.evaluate("kvr.set_timeout(function() { kvr.log.info('t', 'on time'); }, 1);"));
    // The second run's message is the single one expected. Its text shows that the first run's
    // pending callback did not get through.
    QTRY_COMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(1).toString(), QStringLiteral("on time"));
}

void tst_engine_modules::repeating_timer()
{
    engine e;
    QVERIFY(e.evaluate("var n = 0, m = 0; var t = kvr.set_timer(5, function() { n++; });"
                       "var plain = kvr.set_timer(); plain.timeout.connect(function() { m++; });"
                       "var info = [t.active, t.interval, plain.active, plain.interval];"));
    // Both timers start inactive, and without arguments the interval is 1000 ms.
    QCOMPARE(test::js(e, "info.join(',')").toString(), QStringLiteral("false,5,false,1000"));
    // Six intervals of 5 ms pass, enough for a timer that had wrongly started to show itself.
    QTest::qWait(30);
    QCOMPARE(test::js(e, "n").toInt(), 0);

    test::js(e, "t.start(); plain.interval = 5; plain.start();");
    QTRY_VERIFY(test::js(e, "n >= 3 && m >= 3").toBool());
    test::js(e, "t.stop()");
    // No event loop runs between stop() and this reading, so n can't move in between. The wait
    // after it covers a late tick.
    const int stopped_at = test::js(e, "n").toInt();
    QTest::qWait(30);
    QCOMPARE(test::js(e, "n").toInt(), stopped_at);

    // Timers belong to their run.
    QPointer<QObject> timer = test::js(e, "plain").toQObject();
    QVERIFY(timer);
    QVERIFY(e.evaluate(QString()));
    // A new evaluate() deletes even a timer that is still running, as plain is here.
    QVERIFY(timer.isNull());
}

QTEST_GUILESS_MAIN(tst_engine_modules)
#include "tst_engine_modules.moc"
