// The script file object: reading one column of a delimited text file,
// writing arrays as columns, relative paths against the base folder, failures,
// and the calls as a script makes them.
#include "script_test_support.h"

#include <kvr_script/engine.h>
#include <kvr_script/io_object.h>

#include <QDir>
#include <QFile>
#include <QJSEngine>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <csignal>
#include <random>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using kvr::scr::io_object;

namespace {

// Comparing JSON text keeps numbers and strings apart: a field read as a number gives [5], the
// same field left as text gives ["5"].
QByteArray compact(const QJsonArray& a)
{
    return QJsonDocument(a).toJson(QJsonDocument::Compact);
}

// Malformed text gives an empty array without an error, so a typo in a test row behaves like "[]",
// a call with no columns.
QJsonArray json_array(const char* text)
{
    return QJsonDocument::fromJson(text).array();
}

// The file is opened without the Text flag, so line endings land on disk exactly as given.
// Existing content is truncated, and a short write returns false.
bool write_file(const QString& path, const QByteArray& content)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

// An unreadable file yields the marker text instead of an empty array, so a missing file cannot
// pass for an empty one.
QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// Qt Test runs initTestCase first, then the slots in declaration order, feeding each test the rows
// of its _data twin. The tests share the folder and the log but use different file names, so none
// depends on a file another one left.
class tst_io_object : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void read_column_data();
    void read_column();
    void read_fields_data();
    void read_fields();
    void write_columns_data();
    void write_columns();
    void written_numbers_read_back();
    void write_replaces_file();
    void failed_write_keeps_old_file();
    void write_into_pipe();
    void open_failures();
    void relative_paths();
    void script_calls();
    void engine_object();

private:
    // Deleted with its content when the test object is destroyed.
    QTemporaryDir m_dir;
    // Null until initTestCase has run. Tests that wait for an error line clear the log first, so a
    // line from an earlier test cannot satisfy them.
    test::log_lines* m_log = nullptr;
};

void tst_io_object::initTestCase()
{
    // The path is static, so it has to be set before engine_object constructs its engine.
    kvr::scr::engine::hw_path = QStringLiteral("/nonexistent-plugin-folder");
    m_log = new test::log_lines;
    // A failure here makes Qt Test skip the remaining tests, which could not write their files
    // anyway.
    QVERIFY(m_dir.isValid());
}

// The rows vary column, start line and count against one fixed file. Lines and columns count from
// 0, and a count of -1 reads up to the empty line.
void tst_io_object::read_column_data()
{
    QTest::addColumn<int>("idx");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("count");
    QTest::addColumn<QByteArray>("expected");

    // The file: 1;2;3, 4;5;6, an empty line, 7;8;9.
    QTest::newRow("empty line ends the column") << 1 << 0 << -1 << QByteArray("[2,5]");
    QTest::newRow("first column") << 0 << 0 << -1 << QByteArray("[1,4]");
    // Skips 1;2;3 and takes one line, 4;5;6, whose column 1 is 5.
    QTest::newRow("from line 1, one value") << 1 << 1 << 1 << QByteArray("[5]");
    QTest::newRow("count beyond the lines") << 2 << 0 << 10 << QByteArray("[3,6]");
    QTest::newRow("count 1") << 2 << 0 << 1 << QByteArray("[3]");
    // A column outside the line gives an empty text per line, so the result still has one entry
    // for both lines read.
    QTest::newRow("no such column") << 5 << 0 << -1 << QByteArray(R"(["",""])");
    QTest::newRow("negative column") << -1 << 0 << -1 << QByteArray(R"(["",""])");
    QTest::newRow("count 0") << 1 << 0 << 0 << QByteArray("[]");
    // Of the negative counts tested, -1 reads everything, while -2 gives nothing, just as 0 does.
    QTest::newRow("count -2") << 1 << 0 << -2 << QByteArray("[]");
    QTest::newRow("start at the empty line") << 1 << 2 << -1 << QByteArray("[]");
    QTest::newRow("start past the empty line") << 1 << 3 << -1 << QByteArray("[]");
    QTest::newRow("start past the end") << 1 << 9 << -1 << QByteArray("[]");
    // A negative start acts like 0.
    QTest::newRow("negative start") << 1 << -3 << -1 << QByteArray("[2,5]");
}

void tst_io_object::read_column()
{
    QFETCH(int, idx);
    QFETCH(int, row);
    QFETCH(int, count);
    QFETCH(QByteArray, expected);

    const QString path = m_dir.filePath(QStringLiteral("column.csv"));
    QVERIFY(write_file(path, "1;2;3\n4;5;6\n\n7;8;9\n"));
    io_object io;
    QCOMPARE(compact(io.from_csv(path, idx, QStringLiteral(";"), row, count)), expected);
}

void tst_io_object::read_fields_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("sep");
    QTest::addColumn<int>("idx");
    QTest::addColumn<QByteArray>("expected");

    // Blanks around a number are ignored, so "\t-1e3\t" becomes -1000. The empty line then ends
    // the column.
    QTest::newRow("letters, spaced number, empty and blank fields")
        << QByteArray("abc\n 7.5 \n\t-1e3\t\n\n") << ";" << 0 << QByteArray(R"(["abc",7.5,-1000])");
    // A line starting with its separator is not an empty line. Its first field is the text "", not
    // 0, and the two spaces survive unchanged.
    QTest::newRow("empty and blank fields stay texts")
        << QByteArray(";x\n  ;x\n1;x\n") << ";" << 0 << QByteArray(R"(["","  ",1])");
    // The whole field has to be a decimal number with a point; "12abc" is not cut down to 12.
    QTest::newRow("no C-locale number") << QByteArray("1,5\n1.5.1\n0x10\n12abc\n") << ";" << 0
                                        << QByteArray(R"(["1,5","1.5.1","0x10","12abc"])");
    // Column 1 is the last one, so a carriage return directly follows the 2 and the 4. The line
    // holding just a carriage return counts as empty, otherwise 6 would follow.
    QTest::newRow("carriage returns")
        << QByteArray("1;2\r\n3;4\r\n\r\n5;6\r\n") << ";" << 1 << QByteArray("[2,4]");
    QTest::newRow("last line without a line feed")
        << QByteArray("1;2\n3;4") << ";" << 1 << QByteArray("[2,4]");
    // The mark must be dropped, or the first field would not be the number 8. The literal is split
    // because a hex escape takes every hex digit after it: \xBF8 would be a single escape.
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF"
                                                   "8;9\n")
                                     << ";" << 0 << QByteArray("[8]");
    QTest::newRow("UTF-8 text") << QByteArray("\xD0\xB4\xD0\xB0;1\n") << ";" << 0
                                << QByteArray("[\"\xD0\xB4\xD0\xB0\"]");
    QTest::newRow("tab separator") << QByteArray("1\t2\n3\t4\n") << "\t" << 1 << QByteArray("[2,4]");
    // The comma alone splits the line, so column 1 is "2;3", which is no number and stays text.
    QTest::newRow("first character of a longer separator")
        << QByteArray("1,2;3\n") << ",;" << 1 << QByteArray(R"(["2;3"])");
    QTest::newRow("empty separator means ;") << QByteArray("1,2;3\n") << "" << 1 << QByteArray("[3]");
    // The separator is one QChar but two bytes in the file. The literal is split so that the digit
    // 2 does not join the hex escape.
    QTest::newRow("non-ASCII separator") << QByteArray("1\xC2\xA7"
                                                       "2\n")
                                         << QString(QChar(0xA7)) << 1 << QByteArray("[2]");
    QTest::newRow("empty file") << QByteArray() << ";" << 0 << QByteArray("[]");
}

void tst_io_object::read_fields()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, sep);
    QFETCH(int, idx);
    QFETCH(QByteArray, expected);

    const QString path = m_dir.filePath(QStringLiteral("fields.csv"));
    QVERIFY(write_file(path, content));
    io_object io;
    QCOMPARE(compact(io.from_csv(path, idx, sep)), expected);
}

void tst_io_object::write_columns_data()
{
    QTest::addColumn<QByteArray>("columns");
    QTest::addColumn<QString>("sep");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("columns of different lengths")
        << QByteArray("[[1,2,3],[4,5]]") << ";" << QByteArray("1;4;\n2;5;\n3;;\n");
    // Columns without values still produce one line with a separator for each; with no columns at
    // all, the next row, just the line feed remains.
    QTest::newRow("two empty columns") << QByteArray("[[],[]]") << ";" << QByteArray(";;\n");
    QTest::newRow("no columns") << QByteArray("[]") << ";" << QByteArray("\n");
    // The 5 and the "x" keep their places as empty columns, so [1,2] stays column 1 instead of
    // moving to 0.
    QTest::newRow("an element that is no array is an empty column")
        << QByteArray(R"([5,[1,2],"x"])") << ";" << QByteArray(";1;;\n;2;;\n");
    // Null, arrays and objects leave an empty field, booleans become words and text is written as
    // UTF-8.
    QTest::newRow("values") << QByteArray(R"([["a",true,false,null,[1],{"k":1},"\u0434"]])") << ";"
                            << QByteArray("a;\ntrue;\nfalse;\n;\n;\n;\n\xD0\xB4;\n");
    QTest::newRow("numbers") << QByteArray("[[0.1,1e21,1e-7,123456789012,2.5e-300,-7]]") << ";"
                             << QByteArray("0.1;\n1e+21;\n1e-07;\n123456789012;\n2.5e-300;\n-7;\n");
    QTest::newRow("first character of the separator")
        << QByteArray("[[1],[2]]") << "\t;" << QByteArray("1\t2\t\n");
    QTest::newRow("empty separator means ;") << QByteArray("[[1],[2]]") << "" << QByteArray("1;2;\n");
}

void tst_io_object::write_columns()
{
    QFETCH(QByteArray, columns);
    QFETCH(QString, sep);
    QFETCH(QByteArray, expected);

    const QString path = m_dir.filePath(QStringLiteral("columns.csv"));
    io_object io;
    QVERIFY(io.to_csv(path, json_array(columns), sep));
    QCOMPARE(read_file(path), expected);
}

void tst_io_object::written_numbers_read_back()
{
    // Every written double reads back to itself, across magnitudes, and a
    // file larger than one write chunk keeps all its rows.
    std::mt19937_64 gen(3);
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-300, 300);
    QJsonArray a, b;
    for (int i = 0; i < 20000; ++i) {
        // ldexp scales by a power of two, so the values reach about 2e90 in size while the random
        // mantissa bits stay intact. Too few written digits would change some of them.
        a.append(std::ldexp(mantissa(gen), exponent(gen)));
        // The value equals its row number, so a lost, doubled or shifted row shows up in the
        // comparison.
        b.append(double(i));
    }
    const QString path = m_dir.filePath(QStringLiteral("numbers.csv"));
    io_object io;
    QVERIFY(io.to_csv(path, QJsonArray{a, b}));
    // The arrays are compared as exact doubles, with no tolerance.
    QCOMPARE(io.from_csv(path, 0), a);
    QCOMPARE(io.from_csv(path, 1), b);
}

void tst_io_object::write_replaces_file()
{
    const QString path = m_dir.filePath(QStringLiteral("replaced.csv"));
    // The old content is far longer than the new 3 bytes, so any remainder of it would show.
    QVERIFY(write_file(path, QByteArray(1000, 'x')));
    io_object io;
    QVERIFY(io.to_csv(path, json_array("[[1]]")));
    QCOMPARE(read_file(path), QByteArray("1;\n"));
    // A temporary file named after the target would appear as a second entry.
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("replaced*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("replaced.csv")});
}

void tst_io_object::failed_write_keeps_old_file()
{
    // A file size limit makes the write fail part way; the old file stays
    // whole and no temporary file is left behind.
    const QString path = m_dir.filePath(QStringLiteral("kept.csv"));
    QVERIFY(write_file(path, "old;\n"));
    QJsonArray column;
    // The column needs 688890 bytes: 488890 digits plus a separator and a line feed for each of
    // the 100000 values. That is well above the limit of 100000 bytes set below.
    for (int i = 0; i < 100000; ++i)
        column.append(i);
    m_log->clear();

    io_object io;
    rlimit previous{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. Once ignored, the
    // write fails with an error instead, so this has to come before the limit is lowered.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous;
    // Lowering just the soft limit lets the process raise it again afterwards without privileges.
    limit.rlim_cur = 100000;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The result is kept and checked after the restore: a failing check returns at once and would
    // leave the limit in force for later tests.
    const bool written = io.to_csv(path, QJsonArray{column});
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, old_handler);

    QVERIFY(!written);
    QCOMPARE(read_file(path), QByteArray("old;\n"));
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("kept*")}, QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("kept.csv")});
    QVERIFY(m_log->wait_for(QStringLiteral("ERROR|kvr.io.to_csv|error writing file ") + path));
}

void tst_io_object::write_into_pipe()
{
    // Something that is no regular file is written to, not replaced.
    const QString path = m_dir.filePath(QStringLiteral("pipe"));
    QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    // The reader must exist before to_csv runs, since opening a pipe for writing can block until
    // someone reads. O_NONBLOCK lets this open return without a writer.
    const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    // A failing check leaves the function early; the guard closes the descriptor on that path too.
    auto close_reader = qScopeGuard([reader] { ::close(reader); });

    io_object io;
    // The 6 bytes fit into the pipe's buffer, so one thread can write first and read afterwards.
    QVERIFY(io.to_csv(path, json_array("[[1,2]]")));
    struct stat st
    {
    };
    QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
    char buffer[64] = {};
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    // A failed read gives -1, which QByteArray would take as "measure the string"; clamped to 0,
    // it gives an empty array.
    QCOMPARE(QByteArray(buffer, int(std::max<ssize_t>(n, 0))), QByteArray("1;\n2;\n"));
}

void tst_io_object::open_failures()
{
    io_object io;
    m_log->clear();

    const QString missing_dir = m_dir.filePath(QStringLiteral("no-such-folder/out.csv"));
    // to_csv does not create missing folders.
    QVERIFY(!io.to_csv(missing_dir, json_array("[[1]]")));
    QVERIFY(!QFile::exists(missing_dir));
    QVERIFY(m_log->wait_for(QStringLiteral("ERROR|kvr.io.to_csv|error opening file ") + missing_dir));

    // A folder is neither read nor replaced.
    QVERIFY(!io.to_csv(m_dir.path(), json_array("[[1]]")));
    QVERIFY(QFileInfo(m_dir.path()).isDir());
    QVERIFY(m_log->wait_for(QStringLiteral("ERROR|kvr.io.to_csv|error opening file ") + m_dir.path()));
    QCOMPARE(compact(io.from_csv(m_dir.path())), QByteArray("[]"));

    const QString missing = m_dir.filePath(QStringLiteral("missing.csv"));
    // A count of 0 gives [] for any file, so the log line is what shows that the file is still
    // opened and the failure reported.
    QCOMPARE(compact(io.from_csv(missing, 0, QStringLiteral(";"), 0, 0)), QByteArray("[]"));
    QVERIFY(m_log->wait_for(QStringLiteral("ERROR|kvr.io.from_csv|error opening file ") + missing));
}

void tst_io_object::relative_paths()
{
    // With separate project and working folders, the place where a file appears shows what its
    // path was resolved against.
    QTemporaryDir project;
    QTemporaryDir working;
    QVERIFY(project.isValid() && working.isValid());
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(working.path()));
    // Declared after both folders, the guard runs before they are deleted, so the process has left
    // the working folder by then.
    auto restore = qScopeGuard([&] { QDir::setCurrent(previous); });
    // The file does exist here, so the empty result below comes from refusing the path, not from a
    // missing file.
    QVERIFY(write_file(working.filePath(QStringLiteral("in.csv")), "1\n"));

    io_object io;
    m_log->clear();
    QVERIFY(io.base_folder().isEmpty());
    // Without a base folder relative paths are refused, never taken from the
    // working directory.
    QVERIFY(!io.to_csv(QStringLiteral("out.csv"), json_array("[[1]]")));
    QVERIFY(!QFile::exists(working.filePath(QStringLiteral("out.csv"))));
    QCOMPARE(compact(io.from_csv(QStringLiteral("in.csv"))), QByteArray("[]"));
    QVERIFY(m_log->wait_for(QStringLiteral("ERROR|kvr.io.to_csv|error opening file out.csv (a relative path, "
                                           "and no base folder is set)")));
    QVERIFY(
        m_log->wait_for(QStringLiteral("ERROR|kvr.io.from_csv|error opening file in.csv (a relative path, "
                                       "and no base folder is set)")));

    io.set_base_folder(project.path());
    QCOMPARE(io.base_folder(), QDir::cleanPath(project.path()));
    QVERIFY(io.to_csv(QStringLiteral("out.csv"), json_array("[[1,2]]")));
    QCOMPARE(read_file(project.filePath(QStringLiteral("out.csv"))), QByteArray("1;\n2;\n"));
    QVERIFY(!QFile::exists(working.filePath(QStringLiteral("out.csv"))));
    QCOMPARE(compact(io.from_csv(QStringLiteral("out.csv"))), QByteArray("[1,2]"));
    QVERIFY(QDir(project.path()).mkdir(QStringLiteral("sub")));
    // The detour through ".." resolves inside the base folder to sub/x.csv, which is then read
    // back by its absolute path.
    QVERIFY(io.to_csv(QStringLiteral("sub/../sub/x.csv"), json_array("[[3]]")));
    QCOMPARE(compact(io.from_csv(project.filePath(QStringLiteral("sub/x.csv")))), QByteArray("[3]"));
    // An empty path names the base folder itself, which is no file.
    QCOMPARE(compact(io.from_csv(QString())), QByteArray("[]"));

    // A relative base folder is fixed when it is set.
    io.set_base_folder(QStringLiteral("sub"));
    // "sub" is resolved against the working directory, not the previous base folder. It exists
    // only in the project folder, so a base folder need not exist when set.
    QCOMPARE(io.base_folder(), QDir::cleanPath(working.filePath(QStringLiteral("sub"))));
    // An empty text clears the base folder instead of resolving to the working directory.
    io.set_base_folder(QString());
    QVERIFY(io.base_folder().isEmpty());
}

void tst_io_object::script_calls()
{
    // Separators are strings (a longer one does not throw); the object forms
    // and the positional forms are told apart by their arguments.
    const QString path = m_dir.filePath(QStringLiteral("script.csv"));
    io_object io;
    QJSEngine js;
    js.installExtensions(QJSEngine::ConsoleExtension);
    QJSValue object = js.newQObject(&io);
    // An object without a parent handed to newQObject would belong to the script engine, whose
    // garbage collector could delete this stack variable. It is also declared before the engine,
    // so it outlives it.
    QJSEngine::setObjectOwnership(&io, QJSEngine::CppOwnership);
    js.globalObject().setProperty(QStringLiteral("io"), object);
    js.globalObject().setProperty(QStringLiteral("path"), path);

    // Order matters: the second to_csv replaces the file, so the first three reads see "1;a;",
    // "2;b;", "3;;" and the later ones "1.5|3|", "2||".
    const QJSValue result = js.evaluate(QStringLiteral(R"(
        var out = {};
        out.written = io.to_csv(path, [[1, 2, 3], ["a", "b"]]);
        out.text = io.from_csv(path, 1);
        out.positional = io.from_csv(path, 0, ";", 1, 1);
        out.separator = io.from_csv(path, 0, "::");
        out.written_object = io.to_csv({path: path, values: [[1.5, 2], [3]], sep: "|x"});
        out.object = io.from_csv({path: path, col: 1, sep: "|"});
        out.object_defaults = io.from_csv({path: path});
        out.object_rows = io.from_csv({path: path, row: 1, count: 1, sep: "|"});
        out.path_only = io.from_csv(path);
        out;
    )"));
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
    QCOMPARE(result.property("written").toBool(), true);
    QCOMPARE(result.property("text").toVariant().toStringList(), (QStringList{"a", "b", ""}));
    QCOMPARE(result.property("positional").toVariant().toList(), QVariantList{2.0});
    // "::" is cut to ":", which does not occur in the file, so each line comes back whole as
    // column 0.
    QCOMPARE(result.property("separator").toVariant().toList(), (QVariantList{"1;a;", "2;b;", "3;;"}));
    QCOMPARE(result.property("written_object").toBool(), true);
    QCOMPARE(read_file(path), QByteArray("1.5|3|\n2||\n"));
    QCOMPARE(result.property("object").toVariant().toList(), (QVariantList{3.0, QString()}));
    // The default separator ";" is absent from the rewritten file, so again whole lines are
    // returned.
    QCOMPARE(result.property("object_defaults").toVariant().toList(), (QVariantList{"1.5|3|", "2||"}));
    QCOMPARE(result.property("object_rows").toVariant().toList(), QVariantList{2.0});
    QCOMPARE(result.property("path_only").toVariant().toList(), (QVariantList{"1.5|3|", "2||"}));
}

void tst_io_object::engine_object()
{
    // The engine's "kvr.io" is this object; a failed call leaves the run going.
    kvr::scr::engine e;
    QVERIFY(e.io());
    e.io()->set_base_folder(m_dir.path());
    // The second call fails and returns an empty array instead of throwing, so the script reaches
    // its last statement and evaluate succeeds.
    QVERIFY(e.evaluate(QStringLiteral(R"(
        var ok = kvr.io.to_csv("engine.csv", [[4, 5]]);
        var missing = kvr.io.from_csv("no-such-folder/x.csv");
        kvr.results = {ok: ok, values: kvr.io.from_csv("engine.csv"), missing: missing.length};
    )")));
    // QJsonObject keeps its keys sorted, so the text is the same whatever order the script names
    // them in.
    QCOMPARE(compact(QJsonArray{e.get_results()}), QByteArray(R"([{"missing":0,"ok":true,"values":[4,5]}])"));
}

// Runs with a QCoreApplication, so no display is needed. The moc output is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_io_object)
#include "tst_io_object.moc"
