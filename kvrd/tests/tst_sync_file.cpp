// File records: reading and validating both sides, the containment check
// of a save, and saves that fail or are interrupted (a file size limit, a
// kill) leaving the old file whole. The interrupted saves run in a child:
// this program started again with KVRD_SYNC_FILE_CHILD set.
#include "shim_test_support.h"
#include "sync_test_support.h"

#include <kvrd/data/sync/r_file.h>

#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTest>
#include <QTextStream>

#include <csignal>
#include <signal.h>
#include <sys/resource.h>
#include <sys/types.h>

using namespace kvrd::data::sync;
using project_test::readBytes;
using project_test::writeBytes;
using storage_test::log_capture;
using sync_test::loaded_project;

namespace {

// Its presence turns the program into the child, and its value, "fsize" or "kill", picks the
// scenario.
const char* const childVariable = "KVRD_SYNC_FILE_CHILD";
// Must end in a slash, because the child appends "scripts/" to it directly.
const char* const childRootVariable = "KVRD_SYNC_FILE_ROOT";
// 1048576 bytes. The old script is about a tenth of that, so the limit affects only the new one.
constexpr qsizetype limitBytes = qsizetype(1) << 20;
// Four times the limit, so the write is bound to fail after it has begun.
constexpr qsizetype fullDiskBytes = qsizetype(4) << 20;
constexpr qsizetype killBytes = qsizetype(64) << 20;

// "Подшипник" in Windows-1251.
const QByteArray cp1251("\xCF\xEE\xE4\xF8\xE8\xEF\xED\xE8\xEA");
// Bytes of a module: zeros, a byte-order mark, invalid UTF-8.
const QByteArray module("\0\xEF\xBB\xBF\xFF\xFE kvrlib\0\x01\x02", 16);

// An undefined value leaves the key out altogether, while a JSON null is stored as null. The two
// are separate cases in the remote content test.
QJsonObject fileElement(const QString& name, const QJsonValue& content,
                        const QString& location = QStringLiteral("scripts"))
{
    QJsonObject element{{"file_name", name}, {"location", location}};
    if (!content.isUndefined())
        element.insert("file_content", content);
    return element;
}

// The old script of the interrupted saves.
QByteArray oldScript()
{
    // 49 bytes repeated 2048 times give 100352. None of it looks like the new script's run of "k",
    // so even a partial overwrite would show.
    return QByteArray("function diagnose() { return kvr.value(\"rms\"); }\n").repeated(2048);
}

// Every file and folder below root with its bytes.
QMap<QString, QByteArray> snapshot(const QString& root)
{
    // Hidden entries and folders are included, so a forgotten temporary file or a newly made empty
    // folder changes the result. The map sorts by path, which makes two snapshots comparable
    // whatever order the iterator uses.
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        entries.insert(QDir(root).relativeFilePath(info.filePath()),
                       info.isDir() ? QByteArray("<folder>") : readBytes(info.filePath()));
    }
    return entries;
}

// The child: saves a large remote script over the old one of the project's
// "scripts/main.js". "fsize": under a file size limit, then prints the
// record after the save and after a second save from BOTH as JSON lines.
// "kill": prints "saving" and saves until the parent kills it.
int runChild()
{
    // The record reads the old script when it is constructed, and the differing remote data then
    // makes it NOT_EQ, which is the state the first save starts from.
    const QString mode = qEnvironmentVariable(childVariable);
    const QString root = qEnvironmentVariable(childRootVariable);
    kvrd::data::project project(root, QStringLiteral("pump"));
    r_file record(&project, root + QStringLiteral("scripts/"), QStringLiteral("main.js"),
                  QStringLiteral("scripts"));
    const qsizetype size = mode == QLatin1String("fsize") ? fullDiskBytes : killBytes;
    record.setRemoteData(fileElement(QStringLiteral("main.js"), QString(size, QLatin1Char('k'))));
    int changed = 0;
    // Connected after the remote data is set, so the counter holds only the signals of the saves.
    QObject::connect(&record, &r_base::changed, [&changed] { ++changed; });
    QTextStream out(stdout);
    // Reads the record and the counter at the moment of each call. The counter is not reset, so
    // the second line includes signals from the first save.
    const auto report = [&] {
        const QJsonObject line{{"state", int(record.state)},
                               {"localValid", record.localValid},
                               {"lastError", record.lastError},
                               {"changed", changed}};
        out << QJsonDocument(line).toJson(QJsonDocument::Compact) << Qt::endl;
    };
    if (mode == QLatin1String("fsize")) {
        rlimit limit{};
        // The current limits are read first so that the hard limit is passed back unchanged and
        // only the soft one drops.
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = rlim_t(limitBytes);
        // By default this signal ends the process. Once it is ignored, a write beyond the limit
        // fails with an ordinary error, which the record has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 3;
        record.saveToLocal();
        report();
        // The first save leaves NOT_EQ behind, so BOTH is forced here to see what a failed write
        // does to a record that counted as equal.
        record.state = BOTH;
        record.saveToLocal();
        report();
        return 0;
    }
    // Qt::endl also flushes, so the parent can read this line while the save is still going on.
    out << "saving" << Qt::endl;
    record.saveToLocal();
    out << "saved" << Qt::endl;
    return 0;
}

// Starts the same executable without arguments, since everything the child needs travels in the
// environment. The QProcess belongs to the given parent object.
QProcess* startChild(QObject* parent, const QString& mode, const QString& root)
{
    auto* child = new QProcess(parent);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childVariable, mode);
    environment.insert(childRootVariable, root);
    child->setProcessEnvironment(environment);
    child->start(QCoreApplication::applicationFilePath(), {});
    return child;
}

} // namespace

// Records are built in two ways: from a folder and a name, which reads the local file, or from a
// server element, which fills the remote side. The tests then check the state, the validity flags,
// lastError and the number of changed signals. Each builds its own project, so they do not depend
// on their order.
class tst_sync_file : public QObject
{
    Q_OBJECT

private slots:
    void localRead_data();
    void localRead();
    void remoteContent_data();
    void remoteContent();
    void failedRefresh_data();
    void failedRefresh();
    void zeroCharacterWrittenThenRefused();
    void bothSaveRewrites();
    void saveRefused_data();
    void saveRefused();
    void innerSegmentsWrittenAtCleanedPath();
    void localRecordNeverSaves();
    void fullDiskKeepsOldFile();
    void killKeepsOldFile();
};

void tst_sync_file::localRead_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::newRow("ASCII script") << "main.js" << QByteArray("function diagnose() {}\n") << true;
    QTest::newRow("Cyrillic UTF-8 in a sub-folder")
        << "libs/подшипник.js" << QStringLiteral("// Подшипник 6205\r\n").toUtf8() << true;
    // An empty array is not a null one: here the file is created with no content, while the null
    // array of the last row means that it is not created.
    QTest::newRow("empty text") << "empty.js" << QByteArray("") << true;
    QTest::newRow("Windows-1251") << "cp.js" << cp1251 << false;
    QTest::newRow("byte-order mark") << "bom.js" << QByteArray("\xEF\xBB\xBFvar a;") << false;
    // The length is given explicitly, because the array would otherwise end at the zero byte and
    // the row would test valid text.
    QTest::newRow("zero byte") << "zero.js" << QByteArray("var a;\0", 7) << false;
    QTest::newRow("module bytes") << "m.kvrlib" << module << true;
    QTest::newRow("upper-case module suffix") << "M.KVRLIB" << module << true;
    QTest::newRow("missing file") << "absent.js" << QByteArray() << false;
}

void tst_sync_file::localRead()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    loaded_project p;
    const QString scripts = p.folder() + "scripts/";
    const QString path = scripts + name;
    if (!bytes.isNull()) {
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QVERIFY(writeBytes(path, bytes));
    }
    // Capturing starts before the record is built, because the constructor already reads the file
    // and may warn.
    log_capture log;
    r_file record(p.get(), scripts, name, "scripts");
    QCOMPARE(record.state, LOCAL);
    QCOMPARE(record.localValid, valid);
    QCOMPARE(record.localData(), valid ? bytes : QByteArray());
    QCOMPARE(record.refreshLocal(), valid);
    // The refresh just above must not log a second creation, so exactly one line is expected.
    QCOMPARE(
        log.matching(QtDebugMsg, sync_test::debugLine("r_file", "local created [ " + name + " | scripts ]"))
            .size(),
        1);
    if (valid) {
        QVERIFY(record.lastError.isEmpty());
        QVERIFY(log.all(QtWarningMsg).isEmpty());
        return;
    }
    // A file that cannot be read has a system reason after the colon, so only the beginning is
    // compared. Bad content has a fixed message.
    if (bytes.isNull())
        QVERIFY2(record.lastError.startsWith("Cannot read " + path + ": "), qPrintable(record.lastError));
    else
        QCOMPARE(record.lastError, "Text file must contain valid UTF-8 without null bytes: " + path);
    // The same failure is reported twice, once by the constructor and once by refreshLocal().
    QCOMPARE(log.matching(QtWarningMsg, sync_test::warningLine("r_file", record.lastError)).size(), 2);
}

void tst_sync_file::remoteContent_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QJsonValue>("content");
    QTest::addColumn<QByteArray>("onDisk");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("decoded");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("error");

    const QString text = QStringLiteral("// Насос, опора 1\nvar a = 1;\n");
    const QByteArray utf8 = text.toUtf8();
    const QString base64 = QString::fromLatin1(module.toBase64());
    // The module's 16 bytes leave one over after five groups of three, so the 24 characters end in
    // two padding signs. The row without padding cuts off exactly those.
    QVERIFY(base64.endsWith("=="));
    QTest::newRow("text") << "main.js" << QJsonValue(text) << utf8 << true << utf8 << int(BOTH) << "";
    QTest::newRow("text differs") << "main.js" << QJsonValue("var a = 2;") << utf8 << true
                                  << QByteArray("var a = 2;") << int(NOT_EQ) << "";
    // Empty text counts as valid content, unlike a missing or null value, and equals an empty
    // file.
    QTest::newRow("empty on both sides")
        << "main.js" << QJsonValue("") << QByteArray("") << true << QByteArray() << int(BOTH) << "";
    // The remote side accepts a zero character that the local read refuses. What follows from that
    // is tested in zeroCharacterWrittenThenRefused().
    QTest::newRow("zero character") << "main.js" << QJsonValue(QString::fromUtf8("a\0b", 3)) << utf8 << true
                                    << QByteArray("a\0b", 3) << int(NOT_EQ) << "";
    // The server's text is fine, but a local side that failed validation cannot count as equal, so
    // the result is NOT_EQ.
    QTest::newRow("local side invalid")
        << "main.js" << QJsonValue(text) << cp1251 << true << utf8 << int(NOT_EQ) << "";
    QTest::newRow("canonical Base64")
        << "m.kvrlib" << QJsonValue(base64) << module << true << module << int(BOTH) << "";
    QTest::newRow("upper-case module suffix")
        << "lib/M.KvrLib" << QJsonValue(base64) << module << true << module << int(BOTH) << "";
    QTest::newRow("text under an upper-case module name")
        << "M.KVRLIB" << QJsonValue("var a;") << module << false << QByteArray() << int(NOT_EQ)
        << "Invalid Base64 content: M.KVRLIB";
    QTest::newRow("Base64 without padding")
        << "m.kvrlib" << QJsonValue(base64.chopped(2)) << module << false << QByteArray() << int(NOT_EQ)
        << "Invalid Base64 content: m.kvrlib";
    // The decoder must not skip characters outside the alphabet: a break after the eighth
    // character already makes the content invalid.
    QTest::newRow("Base64 with a line break")
        << "m.kvrlib" << QJsonValue(base64.left(8) + "\n" + base64.mid(8)) << module << false << QByteArray()
        << int(NOT_EQ) << "Invalid Base64 content: m.kvrlib";
    // 0xfb 0xff 0xbf is "+/+/" in the standard alphabet.
    QTest::newRow("URL-safe alphabet")
        << "m.kvrlib" << QJsonValue("-_-_") << QByteArray("\xfb\xff\xbf") << false << QByteArray()
        << int(NOT_EQ) << "Invalid Base64 content: m.kvrlib";
    QTest::newRow("standard alphabet") << "m.kvrlib" << QJsonValue("+/+/") << QByteArray("\xfb\xff\xbf")
                                       << true << QByteArray("\xfb\xff\xbf") << int(BOTH) << "";
    QTest::newRow("content missing") << "main.js" << QJsonValue(QJsonValue::Undefined) << utf8 << false
                                     << QByteArray() << int(NOT_EQ) << "Invalid remote file content: main.js";
    QTest::newRow("content a number") << "main.js" << QJsonValue(5) << utf8 << false << QByteArray()
                                      << int(NOT_EQ) << "Invalid remote file content: main.js";
    QTest::newRow("content null") << "m.kvrlib" << QJsonValue(QJsonValue::Null) << module << false
                                  << QByteArray() << int(NOT_EQ) << "Invalid remote file content: m.kvrlib";
}

void tst_sync_file::remoteContent()
{
    QFETCH(QString, name);
    QFETCH(QJsonValue, content);
    QFETCH(QByteArray, onDisk);
    QFETCH(bool, valid);
    QFETCH(QByteArray, decoded);
    QFETCH(int, expected);
    QFETCH(QString, error);
    loaded_project p;
    const QString scripts = p.folder() + "scripts/";
    QVERIFY(QDir().mkpath(QFileInfo(scripts + name).absolutePath()));
    QVERIFY(writeBytes(scripts + name, onDisk));
    const QJsonObject element = fileElement(name, content);

    r_file local(p.get(), scripts, name, "scripts");
    // Starts after the local record is built. In the row with an invalid local side the
    // constructor has already warned, and that warning would spoil the count of zero expected
    // below.
    log_capture log;
    QSignalSpy changed(&local, &r_base::changed);
    local.setRemoteData(element);
    QCOMPARE(local.remoteValid, valid);
    QCOMPARE(local.remoteData(), decoded);
    QCOMPARE(local.state, syncState(expected));
    // The record leaves LOCAL in every row, so the signal comes exactly once, for invalid content
    // as well.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(local.lastError, error);
    QCOMPARE(log.all(QtWarningMsg).size(), valid ? 0 : 1);
    if (!valid)
        QCOMPARE(log.matching(QtWarningMsg, sync_test::warningLine("r_file", error)).size(), 1);

    // Built from the server's element alone. The file exists at the same path, yet the local side
    // stays invalid and empty, because this constructor does not read it.
    r_file remote(p.get(), scripts, element);
    QCOMPARE(remote.state, REMOTE);
    QCOMPARE(remote.fileName, name);
    QCOMPARE(remote.location, QString("scripts"));
    QCOMPARE(remote.remoteValid, valid);
    QCOMPARE(remote.remoteData(), decoded);
    QVERIFY(!remote.localValid);
    QVERIFY(remote.localData().isEmpty());
    // Without local content the data is an empty array but not a null one.
    QVERIFY(!remote.localData().isNull());
    QCOMPARE(remote.lastError, error);
    QCOMPARE(
        log.matching(QtDebugMsg, sync_test::debugLine("r_file", "remote created [ " + name + " | scripts ]"))
            .size(),
        1);
}

void tst_sync_file::failedRefresh_data()
{
    // The starting state matters because changed is tied to the state: BOTH falls to NOT_EQ and
    // signals once, while a record that is NOT_EQ already stays so and signals nothing.
    QTest::addColumn<bool>("fromBoth");
    QTest::addColumn<bool>("removed");
    QTest::newRow("BOTH, byte-order mark written") << true << false;
    QTest::newRow("BOTH, file removed") << true << true;
    QTest::newRow("NOT_EQ, file removed") << false << true;
}

void tst_sync_file::failedRefresh()
{
    QFETCH(bool, fromBoth);
    QFETCH(bool, removed);
    loaded_project p;
    const QString path = p.folder() + "scripts/main.js";
    QVERIFY(writeBytes(path, "var a;"));
    r_file record(p.get(), p.folder() + "scripts/", "main.js", "scripts");
    record.setRemoteData(fileElement("main.js", fromBoth ? "var a;" : "var b;"));
    QCOMPARE(record.state, fromBoth ? BOTH : NOT_EQ);

    if (removed)
        QVERIFY(QFile::remove(path));
    else
        QVERIFY(writeBytes(path, "\xEF\xBB\xBFvar a;"));
    // Created after the remote data is set, so the move away from LOCAL is not counted.
    QSignalSpy changed(&record, &r_base::changed);
    QVERIFY(!record.refreshLocal());
    QCOMPARE(record.state, NOT_EQ);
    QCOMPARE(changed.count(), fromBoth ? 1 : 0);
    QVERIFY(!record.localValid);
    // The bytes read earlier are dropped, so stale content cannot pass for the current file.
    QVERIFY(record.localData().isEmpty());
    QVERIFY(!record.lastError.isEmpty());
    // The remote side is untouched.
    QVERIFY(record.remoteValid);
}

void tst_sync_file::zeroCharacterWrittenThenRefused()
{
    loaded_project p;
    const QString scripts = p.folder() + "scripts/";
    r_file record(p.get(), scripts, fileElement("zero.js", QString::fromUtf8("a\0b", 3)));
    QVERIFY(record.remoteValid);
    QSignalSpy changed(&record, &r_base::changed);
    // The save writes the remote bytes as they are and takes them as the local side. The check for
    // zero bytes belongs to the read, so nothing objects yet.
    record.saveToLocal();
    QVERIFY(record.lastError.isEmpty());
    QCOMPARE(readBytes(scripts + "zero.js"), QByteArray("a\0b", 3));
    QCOMPARE(record.state, BOTH);
    QVERIFY(record.localValid);
    QCOMPARE(changed.count(), 1);

    // Reading the same bytes back runs that check: the record falls from BOTH to NOT_EQ, which is
    // the second signal.
    QVERIFY(!record.refreshLocal());
    QCOMPARE(record.lastError,
             "Text file must contain valid UTF-8 without null bytes: " + scripts + "zero.js");
    QCOMPARE(record.state, NOT_EQ);
    QCOMPARE(changed.count(), 2);
}

void tst_sync_file::bothSaveRewrites()
{
    loaded_project p;
    const QString path = p.folder() + "daemonConfigs/point.json";
    QVERIFY(writeBytes(path, "{\"a\": 1}"));
    r_file record(p.get(), p.folder() + "daemonConfigs/", "point.json", "daemonConfigs");
    // The location is given because the helper would otherwise put "scripts" into the element.
    record.setRemoteData(fileElement("point.json", "{\"a\": 1}", "daemonConfigs"));
    QCOMPARE(record.state, BOTH);
    // Changed behind the record's back: a save of BOTH writes the remote side again.
    QVERIFY(writeBytes(path, "{\"a\": 2}"));
    QSignalSpy changed(&record, &r_base::changed);
    record.saveToLocal();
    QCOMPARE(readBytes(path), QByteArray("{\"a\": 1}"));
    QCOMPARE(record.state, BOTH);
    // A successful save signals even though the state is BOTH before and after it.
    QCOMPARE(changed.count(), 1);
    QVERIFY(record.lastError.isEmpty());
}

void tst_sync_file::saveRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QJsonValue>("content");
    QTest::addColumn<QString>("error");
    const QString leaves = QStringLiteral("File path leaves the project directory: %1");
    // The boundary is the record's own folder: "a/../../x.js" below scripts/ resolves to x.js in
    // the project folder and is refused although it is still inside the project. Several names
    // hide the climb behind harmless segments, so a check of the first segment alone would miss
    // them.
    for (const char* name : {"..", "../x.js", "./../x.js", "a/../../x.js", "a//b/../../../x.js",
                             "../scripts/../../x.js", "<absolute>"})
        QTest::addRow("%s", name) << QString(name) << QJsonValue("evil") << leaves;
    QTest::newRow("invalid remote side")
        << "main.js" << QJsonValue(5) << QStringLiteral("Cannot save invalid remote file content: %1");
    // The markers in angle brackets are replaced in the test, because the project's real path is
    // known only there.
    QTest::newRow("a file in the folder's place")
        << "blocker/x.js" << QJsonValue("evil") << QStringLiteral("Cannot create directory: <blocker>");
    QTest::newRow("a folder in the file's place")
        << "folder" << QJsonValue("evil") << QStringLiteral("Cannot write <folder>: ");
}

void tst_sync_file::saveRefused()
{
    QFETCH(QString, name);
    QFETCH(QJsonValue, content);
    QFETCH(QString, error);
    loaded_project p;
    const QString scripts = p.folder() + "scripts/";
    if (name == "<absolute>")
        name = p.folder() + "x.js";
    // Each obstacle blocks one step of the save: a plain file where a folder has to be created,
    // and a folder where the file has to be written.
    QVERIFY(writeBytes(scripts + "blocker", "a file"));
    QVERIFY(QDir().mkpath(scripts + "folder"));
    QVERIFY(writeBytes(scripts + "main.js", "var a;"));
    error = error.arg(name)
                .replace("<blocker>", QDir(scripts).absoluteFilePath("blocker"))
                .replace("<folder>", QDir(scripts).absoluteFilePath("folder"));

    r_file record(p.get(), scripts, fileElement(name, content));
    // Taken once everything is set up and the record exists, so any later difference, a leftover
    // temporary file or a new folder included, comes from the save.
    const QMap<QString, QByteArray> before = snapshot(p.dir.path());
    log_capture log;
    QSignalSpy changed(&record, &r_base::changed);
    record.saveToLocal();
    QVERIFY2(record.lastError.startsWith(error), qPrintable(record.lastError));
    QCOMPARE(log.matching(QtWarningMsg, sync_test::warningLine("r_file", record.lastError)).size(), 1);
    QCOMPARE(snapshot(p.dir.path()), before);
    // A refused save leaves the record as it was and sends no signal; the error text and one
    // warning are its only traces.
    QCOMPARE(record.state, REMOTE);
    QCOMPARE(changed.count(), 0);
}

void tst_sync_file::innerSegmentsWrittenAtCleanedPath()
{
    loaded_project p;
    const QString configs = p.folder() + "daemonConfigs/";
    // The name cleans up to "a/c/point.json". It contains a parent step, but the result stays
    // below the folder, so it is allowed.
    r_file record(p.get(), configs, fileElement("a/./b/../c//point.json", "{}", "daemonConfigs"));
    QCOMPARE(record.location, QString("daemonConfigs"));
    record.saveToLocal();
    QVERIFY2(record.lastError.isEmpty(), qPrintable(record.lastError));
    QCOMPARE(readBytes(configs + "a/c/point.json"), QByteArray("{}"));
    // The path is cleaned before folders are created, otherwise "a/b" would be left over from the
    // step in and out of it.
    QVERIFY(!QFileInfo::exists(configs + "a/b"));
    QCOMPARE(record.state, BOTH);
    QCOMPARE(record.localData(), QByteArray("{}"));
    QVERIFY(record.localValid);
}

void tst_sync_file::localRecordNeverSaves()
{
    loaded_project p;
    const QString path = p.folder() + "scripts/bom.js";
    QVERIFY(writeBytes(path, "\xEF\xBB\xBFvar a;"));
    r_file record(p.get(), p.folder() + "scripts/", "bom.js", "scripts");
    // The byte-order mark made the constructor's read fail. This old error is how the test notices
    // that the save changes nothing.
    const QString error = record.lastError;
    QVERIFY(!error.isEmpty());
    QSignalSpy changed(&record, &r_base::changed);
    // A LOCAL record has no remote content to write. The call returns without touching the file,
    // the state or even the earlier error.
    record.saveToLocal();
    QCOMPARE(record.state, LOCAL);
    QCOMPARE(record.lastError, error);
    QCOMPARE(readBytes(path), QByteArray("\xEF\xBB\xBFvar a;"));
    QCOMPARE(changed.count(), 0);
}

void tst_sync_file::fullDiskKeepsOldFile()
{
    loaded_project p;
    const QString scripts = p.folder() + "scripts/";
    QVERIFY(writeBytes(scripts + "main.js", oldScript()));
    QProcess* child = startChild(this, "fsize", p.folder());
    QVERIFY(child->waitForFinished(30000));
    // Read before the checks so that the child's own output can explain an unexpected exit code,
    // such as the 3 it returns when the limit cannot be set.
    const QByteArray errors = child->readAllStandardError();
    QCOMPARE(child->exitStatus(), QProcess::NormalExit);
    QVERIFY2(child->exitCode() == 0, errors.constData());

    // Without trimming, the final line break would produce a third, empty entry.
    const QList<QByteArray> lines = child->readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    const QString prefix =
        "File was not written completely: " + QDir(scripts).absoluteFilePath("main.js") + ": ";
    // A failed write leaves NOT_EQ alone and turns BOTH into NOT_EQ.
    const QList<std::pair<int, int>> expected{{NOT_EQ, 0}, {NOT_EQ, 1}};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QJsonObject line = QJsonDocument::fromJson(lines.at(i)).object();
        // The lines match the pairs in order: the save from NOT_EQ changes nothing and signals
        // nothing, and the save from BOTH falls to NOT_EQ with one signal.
        QCOMPARE(line.value("state").toInt(), expected.at(i).first);
        QCOMPARE(line.value("changed").toInt(), expected.at(i).second);
        // The old script was valid when the child read it, so the failed write itself drops the
        // local side, although the file on disk is still whole.
        QVERIFY(!line.value("localValid").toBool());
        QVERIFY2(line.value("lastError").toString().startsWith(prefix), lines.at(i).constData());
    }
    QVERIFY(errors.contains("[SYNC][r_file] " + prefix.toUtf8()));
    QCOMPARE(readBytes(scripts + "main.js"), oldScript());
    // The partial temporary file is gone.
    QCOMPARE(QDir(scripts).entryList(QDir::Files | QDir::Hidden), QStringList{"main.js"});
}

void tst_sync_file::killKeepsOldFile()
{
    loaded_project p;
    const QString scripts = p.folder() + "scripts/";
    const QString target = scripts + "main.js";
    QVERIFY(writeBytes(target, oldScript()));
    // The child stops at the rename that would commit the written
    // temporary file over the script, and is killed there.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The environment is put together here and not by startChild(), because this child also needs
    // the preloaded library and the path ending at which it stops.
    environment.insert(childVariable, "kill");
    environment.insert(childRootVariable, p.folder());
    preloadShim(environment, KVRD_RENAME_SHIM);
    environment.insert("KVRD_HOLD_RENAME_SUFFIX", "/scripts/main.js");
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted(10000));
    QByteArray output;
    // The output may arrive in pieces, so it is collected until the marker appears. The loop also
    // ends when the child dies or stays silent for 30 seconds, and the comparison below then shows
    // what did arrive.
    while (!output.contains("held\n") && child.state() == QProcess::Running) {
        if (!child.waitForReadyRead(30000))
            break;
        output += child.readAllStandardOutput();
    }
    // An exact match also proves that "saved" was not printed, so the save had not returned when
    // the child was stopped.
    QVERIFY2(output == "saving\nheld\n", output.constData());
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    // Only the script itself is compared. Unlike the test with the size limit, this one does not
    // ask for an empty folder around it, since a killed process cannot remove its temporary file.
    QCOMPARE(readBytes(target), oldScript());
}

int main(int argc, char** argv)
{
    // Checked before Qt Test runs, so the child performs its one save and never starts the tests,
    // which would launch further children.
    if (qEnvironmentVariableIsSet(childVariable)) {
        QGuiApplication app(argc, argv);
        return runChild();
    }
    QGuiApplication app(argc, argv);
    tst_sync_file test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sync_file.moc"
