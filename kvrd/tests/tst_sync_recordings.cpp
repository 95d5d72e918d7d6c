// Recording records on a real project with WAV files, sidecars and database
// rows: both sides, refreshing from a row, the reconciliation of a point's
// recordings, the checked confirmation of a download and the unchecked save
// with server options that try to choose the stored row. A save killed while
// it replaces a large sidecar runs in a child: this program started again
// with KVRD_SYNC_RECORDINGS_CHILD set.
#include "sync_test_support.h"

#include <kvrd/data/sync/r_point.h>
#include <kvrd/data/sync/r_record.h>
#include <kvrd/storage/local_storage.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTest>
#include <QTextStream>

#include <signal.h>
#include <sys/resource.h>

using namespace kvrd::data::sync;
using kvrd::data::pointModels::points_item;
using kvrd::data::recordModels::records_item;
using kvrd::data::recordModels::records_model;
using project_test::readBytes;
using project_test::writeBytes;
using records_test::patched;
using storage_test::log_capture;
using sync_test::debugLine;
using sync_test::recorded_project;
using sync_test::serverRecord;

namespace {

// The parent passes the mode and the arguments of the child through these variables. main() looks
// only at the first to decide which role the process has, so it must not be set when the tests are
// started normally.
const char* const childVariable = "KVRD_SYNC_RECORDINGS_CHILD";
const char* const childRootVariable = "KVRD_SYNC_RECORDINGS_ROOT";
const char* const childPointVariable = "KVRD_SYNC_RECORDINGS_POINT";
const char* const childRecordVariable = "KVRD_SYNC_RECORDINGS_RECORD";
// 64 << 20 is 67108864 bytes. It has to stay well above childFileLimit, 16777216 bytes, or the
// child would finish its save and never be killed.
constexpr qsizetype newSidecarBytes = qsizetype(64) << 20;
// The child's file size limit, a quarter of the new sidecar.
constexpr rlim_t childFileLimit = rlim_t(16) << 20;
const QString downloaded = QStringLiteral("record_d.wav");

// Indexed with the numeric value of a record's state, so the order must match the enumeration. A
// value outside the list gives an empty string, which equals none of the expected names.
const QStringList stateNames{"LOCAL", "REMOTE", "BOTH", "NOT_EQ"};

// Every file below root with its bytes; the database files are left out.
QMap<QString, QByteArray> snapshot(const QString& root)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        // The database changes its bytes for reasons other than a new row, and its rows are
        // compared through rowsOf(). Matching a part of the name also covers companion files that
        // SQLite names after the database.
        if (info.fileName().contains(QLatin1String("_local_storage.sqlite")))
            continue;
        // Folders get a marker in place of bytes, so an empty folder that a save creates, or a
        // file replaced by a folder, also shows up as a difference.
        entries.insert(QDir(root).relativeFilePath(info.filePath()),
                       info.isDir() ? QByteArray("<folder>") : readBytes(info.filePath()));
    }
    return entries;
}

QJsonArray rowsOf(const recorded_project& p, int point)
{
    return p.get()->localStorage->loadRecords(p.content.pointUuids.at(point).toString());
}

// Compares parsed UUIDs, so braces and letter case in the stored text do not matter; tests that
// care about the text check it separately. Without a matching row the result is an empty object.
QJsonObject rowOf(const recorded_project& p, int point, const QUuid& uuid)
{
    for (const QJsonValue& row : rowsOf(p, point)) {
        if (QUuid::fromString(row["uuid"].toString()) == uuid)
            return row.toObject();
    }
    return QJsonObject();
}

// The form in which a saved sidecar is expected on disk. The tests compare it byte for byte, so a
// change of the format in the save has to be repeated here.
QByteArray indented(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

// A WAV file that a download placed in point 0's folder (no row), with the
// server's element for it.
struct download
{
    // Records a real WAV file first and then derives the server's element from it, so name, size
    // and options agree with the file. Tests then damage just one of these. An explicit key
    // replaces only the UUID text of the element, not the one in the options.
    explicit download(recorded_project& p, const QString& key = QString())
        : uuid(QUuid::createUuid()), path(p.pointFolder(0) + downloaded)
    {
        QDir().mkpath(p.pointFolder(0));
        records_test::recording spec;
        spec.frames = 900;
        // The folder path ends in a slash, which chopped(1) removes for the recorder; path above
        // needs the slash to append the file name.
        records_test::record(p.pointFolder(0).chopped(1), QStringLiteral("record_d"), spec);
        QFile file(path);
        records_item item(&file);
        // Set before itemToJson(), so the options carry the same UUID as the element. A mismatch
        // is a reason for the checked save to refuse.
        item.uuid = uuid;
        // The server's copy of the recording's JSON as a link somewhere else.
        options = item.itemToJson();
        info = records_test::readJson(path + ".info");
        // Makes the server's information differ from the sidecar already on disk. Otherwise a save
        // that left the old sidecar alone could not be told from one that replaced it.
        info.insert("playerComment", "from the server");
        element = serverRecord(key.isEmpty() ? uuid.toString() : key, downloaded, QFileInfo(path).size(),
                               options, info, 1709251300);
    }

    QUuid uuid;
    QString path;
    QJsonObject options;
    QJsonObject info;
    QJsonObject element;
};

// The child: replaces a recording's sidecar with a 64 MiB one through the
// unchecked or the checked save under a file size limit of 16 MiB, so that
// the kernel ends it (SIGXFSZ) in the middle of writing the new sidecar, at
// the same byte on any machine. Prints "saving" before the save.
int runChild()
{
    const QString mode = qEnvironmentVariable(childVariable);
    kvrd::data::project project(qEnvironmentVariable(childRootVariable), QStringLiteral("pump"));
    // The exit codes 3, 4 and 5 mark a failed preparation: project, point, limits. In those cases
    // "saving" is not printed, so the parent's check of the output fails instead of taking the
    // early end for a kill.
    if (!project.loadProject())
        return 3;
    points_item* point = project.pointsModel->getPointByUuid(qEnvironmentVariable(childPointVariable));
    if (!point)
        return 4;
    const QJsonObject element =
        QJsonDocument::fromJson(qEnvironmentVariable(childRecordVariable).toUtf8()).object();
    // The large text is built here and not handed over by the parent, since an environment
    // variable cannot carry 64 MiB. Only the information is replaced; name, size and options stay
    // those of the real file, so the checked save gets as far as the sidecar.
    QJsonObject big = element;
    big.insert("record_info_json",
               QJsonObject{{"playerComment", QString(newSidecarBytes, QLatin1Char('k'))}});
    r_record record(&project, point, big);
    // A core file size of 0 keeps the kill from leaving a core dump behind. The limits come after
    // the project is loaded, so loading is not affected by them.
    const rlimit noCore{0, 0};
    const rlimit fileLimit{childFileLimit, childFileLimit};
    if (setrlimit(RLIMIT_CORE, &noCore) != 0 || setrlimit(RLIMIT_FSIZE, &fileLimit) != 0)
        return 5;
    // An ignored signal stays ignored across the start of a program. If the parent had been run
    // that way, the write would fail with an error and the child would live on, so the default
    // action is restored.
    signal(SIGXFSZ, SIG_DFL);
    QTextStream out(stdout);
    // Qt::endl also flushes. Without that, the text would still be in the buffer when the kernel
    // ends the process and the parent would see no output.
    out << "saving" << Qt::endl;
    if (mode == QLatin1String("checked")) {
        QString error;
        record.saveToLocalChecked(&error);
    } else {
        record.saveToLocal();
    }
    // Reached only if the save returned, whether or not it succeeded; the parent takes this word
    // as proof that the kill did not happen.
    out << "saved" << Qt::endl;
    return 0;
}

// Starts this same executable, which main() turns into the child because childVariable is set. The
// child opens the parent's project folder, so it works on the very sidecar that the parent
// inspects afterwards. The process object belongs to the given parent object.
QProcess* startChild(QObject* parent, const QString& mode, const recorded_project& p,
                     const QJsonObject& element)
{
    auto* child = new QProcess(parent);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(childVariable, mode);
    environment.insert(childRootVariable, p.project->folder());
    environment.insert(childPointVariable, p.content.pointUuids.at(0).toString());
    environment.insert(childRecordVariable, QString::fromUtf8(QJsonDocument(element).toJson()));
    child->setProcessEnvironment(environment);
    child->start(QCoreApplication::applicationFilePath(), {});
    return child;
}

} // namespace

class tst_sync_recordings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sidesAndLogLines();
    void remoteFields_data();
    void remoteFields();
    void refreshLocalData_data();
    void refreshLocalData();

    void reconcile_data();
    void reconcile();
    void reconcileDropsServerOnlyRecords();
    void reconcileServerPoint();

    void checkedMetadataRefused_data();
    void checkedMetadataRefused();
    void checkedFileRefused_data();
    void checkedFileRefused();
    void checkedConfirms();
    void checkedSidecarUnwritable();
    void checkedSidecarDiskFull();
    void checkedReadBackUnderLock();

    void uncheckedServerOptions_data();
    void uncheckedServerOptions();
    void killedSaveKeepsOldSidecar_data();
    void killedSaveKeepsOldSidecar();

private:
    // Both are made anew for each test row, so a test may damage files, rows and the database
    // connection without affecting the next one.
    std::unique_ptr<log_capture> log;
    std::unique_ptr<recorded_project> p;
};

void tst_sync_recordings::init()
{
    // Recordings a and b exist as file and row before any test body runs. Recording a is added
    // with 10, and the tests expect its date to be 1709251210.
    p = std::make_unique<recorded_project>();
    p->addRecording(0, "a", 10);
    p->addRecording(0, "b", 20);
    // After the project: loading one installs a message handler of its own.
    log = std::make_unique<log_capture>();
}

void tst_sync_recordings::cleanup()
{
    // The reverse of init(): the log capture was installed over the project's handler, so it goes
    // first.
    log.reset();
    p.reset();
}

void tst_sync_recordings::sidesAndLogLines()
{
    points_item* point = p->point(0);
    const records_item* recording = point->recordsModel->items().first();
    const QJsonObject row = p->rows.value("a");
    // Drops the lines logged so far, because the checks at the end count exact numbers of
    // "created" and "deleted" lines. The inner block then ends the lives of both records before
    // those lines are counted.
    log->clear();
    {
        r_record local(p->get(), point, recording);
        QCOMPARE(local.state, LOCAL);
        QCOMPARE(local.uuid, recording->uuid.toString());
        QCOMPARE(local.localJson, row);
        QCOMPARE(local.localOptionsJson, row);
        QCOMPARE(local.localFileName, QStringLiteral("record_a.wav"));
        QCOMPARE(local.localSize, QFileInfo(p->wavPath(0, "a")).size());
        QCOMPARE(local.localDate, QDateTime::fromSecsSinceEpoch(1709251210));
        // The constructor does not fill in the sidecar's content; it is still empty after the rest
        // of the local side is set.
        QVERIFY(local.localInfoJson.isEmpty());

        // The server's options decide: equal gives BOTH, and the remote side
        // is the options object, not the element.
        QSignalSpy changed(&local, &r_base::changed);
        local.setRemoteData(serverRecord(local.uuid, "record_a.wav", local.localSize, row));
        QCOMPARE(local.remoteJson, row);
        QCOMPARE(local.state, BOTH);
        // Only the comment in the options differs here, while UUID, name and size are the same.
        // That is enough for NOT_EQ, so the state rests on the options as a whole.
        local.setRemoteData(serverRecord(local.uuid, "record_a.wav", local.localSize,
                                         patched(row, {{"playerComment", "edited on the server"}})));
        QCOMPARE(local.state, NOT_EQ);
        QCOMPARE(changed.count(), 2);

        const QJsonObject element = serverRecord("{SERVER}", "s.wav", 5, row);
        // Made from an element, the record keeps the whole element as its remote side. The later
        // setRemoteData() replaces that by the options alone. With no local side there is nothing
        // to compare, so the state stays REMOTE and no signal is sent.
        r_record remote(p->get(), nullptr, element);
        QCOMPARE(remote.state, REMOTE);
        QCOMPARE(remote.uuid, QStringLiteral("{SERVER}"));
        QCOMPARE(remote.remoteJson, element);
        QVERIFY(remote.localJson.isEmpty());
        QSignalSpy remoteChanged(&remote, &r_base::changed);
        remote.setRemoteData(element);
        QCOMPARE(remote.remoteJson, row);
        QCOMPARE(remote.state, REMOTE);
        QCOMPARE(remoteChanged.count(), 0);
    }
    QCOMPARE(log->matching(QtDebugMsg,
                           debugLine("r_record", "local created [ " + recording->uuid.toString() + " ]"))
                 .size(),
             1);
    QCOMPARE(log->matching(QtDebugMsg, debugLine("r_record", "remote created [ {SERVER} ]")).size(), 1);
    QCOMPARE(log->matching(QtDebugMsg, debugLine("r_record", "deleted [ {SERVER} ]")).size(), 1);
    QCOMPARE(
        log->matching(QtDebugMsg, debugLine("r_record", "deleted [ " + recording->uuid.toString() + " ]"))
            .size(),
        1);
}

void tst_sync_recordings::remoteFields_data()
{
    QTest::addColumn<QJsonObject>("patch");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("date");
    QTest::newRow("whole numbers") << QJsonObject() << qint64(4096) << qint64(1709251200);
    // Both values need 64 bits. Cut to 32 bits, 6000000000 would become 6000000000 - 4294967296 =
    // 1705032704, and the date lies above the signed limit of 2147483647. A JSON double holds both
    // exactly.
    QTest::newRow("a size after 2^32 and a date after 2038")
        << QJsonObject{{"size", 6000000000.0}, {"record_date", 4102444800.0}} << qint64(6000000000)
        << qint64(4102444800);
    // A number that is not whole counts as absent: 1.5 gives 0 and is not rounded to 1 or 2. The
    // date then becomes the start of the epoch.
    QTest::newRow("fractions") << QJsonObject{{"size", 1.5}, {"record_date", 12.25}} << qint64(0)
                               << qint64(0);
    QTest::newRow("texts") << QJsonObject{{"size", "4096"}, {"record_date", "1709251200"}} << qint64(0)
                           << qint64(0);
}

void tst_sync_recordings::remoteFields()
{
    QFETCH(QJsonObject, patch);
    QFETCH(qint64, size);
    QFETCH(qint64, date);
    const QJsonObject options{{"uuid", "{x}"}};
    const QJsonObject info{{"hw", "Vib-4"}};
    const QJsonObject element = patched(serverRecord("{x}", "x.wav", 4096, options, info), patch);
    r_record record(p->get(), p->point(0), element);
    QCOMPARE(record.remoteSize, size);
    QCOMPARE(record.remoteDate, QDateTime::fromSecsSinceEpoch(date));
    // QDateTime compares points in time and ignores how they are expressed, so the comparison
    // above would also pass for a UTC value. The time specification needs its own check.
    QCOMPARE(record.remoteDate.timeSpec(), Qt::LocalTime);
    QCOMPARE(record.remoteFileName, QStringLiteral("x.wav"));
    QCOMPARE(record.remoteLink, QStringLiteral("/records/x.wav"));
    QCOMPARE(record.remoteInfoJson, info);
    QCOMPARE(record.remoteOptionsJson, options);
}

// The column "change" names what is altered in the row or on disk before the refresh, and
// "expected" is the return value. The rows on paths separate the two kinds of recording: a plain
// one is looked up in the point's folder, a link (recordType 1) in its recordPath.
void tst_sync_recordings::refreshLocalData_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("expected");
    QTest::newRow("the row itself") << "" << true;
    QTest::newRow("the UUID braced in upper case") << "upper" << true;
    QTest::newRow("another recording's row") << "other" << false;
    QTest::newRow("a row without UUID") << "no uuid" << false;
    QTest::newRow("the file is missing") << "missing" << false;
    QTest::newRow("the row claims one byte more") << "size" << false;
    QTest::newRow("a folder in place of the file") << "folder" << false;
    QTest::newRow("a local file's own folder counts, not its recordPath") << "stale path" << true;
    QTest::newRow("a link to the file elsewhere") << "link" << true;
    QTest::newRow("a link whose folder lacks the file") << "link lacking" << false;
    QTest::newRow("a symbolic link to a regular file counts") << "symlink" << true;
}

void tst_sync_recordings::refreshLocalData()
{
    QFETCH(QString, change);
    QFETCH(bool, expected);
    const QString wav = p->wavPath(0, "a");
    QJsonObject row = p->rows.value("a");
    const QString uuid = row["uuid"].toString();
    const QString elsewhere = p->project->folder() + "elsewhere/";
    // Created for every row, so that "link lacking" is refused because the file is absent and not
    // because the folder is.
    QDir().mkpath(elsewhere);
    if (change == "upper")
        row.insert("uuid", uuid.toUpper());
    else if (change == "other")
        row = p->rows.value("b");
    else if (change == "no uuid")
        row.remove("uuid");
    else if (change == "missing")
        QVERIFY(QFile::remove(wav));
    else if (change == "size")
        row.insert("recordFileSize", row["recordFileSize"].toInteger() + 1);
    else if (change == "folder")
        QVERIFY(QFile::remove(wav) && QDir().mkpath(wav));
    else if (change == "stale path")
        row.insert("recordPath", elsewhere);
    else if (change.startsWith("link") || change == "symlink")
        row = patched(row, {{"recordType", 1}, {"recordPath", elsewhere}});
    // The file moves, so the point's folder no longer has it and only recordPath can lead to it.
    // "link lacking" takes the same altered row but leaves the file where it was.
    if (change == "link")
        QVERIFY(QFile::rename(wav, elsewhere + "record_a.wav"));
    // Here the real file stays in the point's folder and the linked folder holds just a symbolic
    // link to it. The size has to be read through that link to match the row.
    if (change == "symlink")
        QVERIFY(QFile::link(wav, elsewhere + "record_a.wav"));

    // A record known from the server only: its local side is what changes.
    r_record record(p->get(), p->point(0), serverRecord(uuid, "record_a.wav", 1, {}));
    const QJsonObject remote = record.remoteJson;
    QSignalSpy changed(&record, &r_base::changed);
    // The refresh either takes over the whole local side or none of it. A refused row must not
    // leave single fields behind, which the else branch checks.
    QCOMPARE(record.refreshLocalData(row), expected);
    if (expected) {
        QCOMPARE(record.localJson, row);
        QCOMPARE(record.localOptionsJson, row);
        QCOMPARE(record.localFileName, QStringLiteral("record_a.wav"));
        QCOMPARE(record.localSize, row["recordFileSize"].toInteger());
        QCOMPARE(record.localDate, QDateTime::fromSecsSinceEpoch(1709251210));
    } else {
        QVERIFY(record.localJson.isEmpty());
        QVERIFY(record.localFileName.isEmpty());
        QCOMPARE(record.localSize, 0);
    }
    // Even a successful refresh leaves the state at REMOTE and sends no signal. Whoever calls it
    // has to set the state and announce the change.
    QCOMPARE(record.state, REMOTE);
    QCOMPARE(record.remoteJson, remote);
    QVERIFY(record.localInfoJson.isEmpty());
    QCOMPARE(changed.count(), 0);
}

void tst_sync_recordings::reconcile_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QStringList>("server");
    QTest::addColumn<QString>("expected");
    // Recordings a and b have rows and files when the point record is made;
    // c's row comes later, and "c missing" / "c short" damage its file. x is
    // known to the server only. A server entry "a:upper" lists a's UUID braced
    // in upper case, "a:bare" without braces.
    QTest::newRow("local only") << "c" << QStringList() << "a=LOCAL b=LOCAL c=LOCAL";
    QTest::newRow("server only") << "" << QStringList{"x"} << "a=LOCAL b=LOCAL x=REMOTE";
    QTest::newRow("both") << "c" << QStringList{"a", "c", "x"} << "a=BOTH b=LOCAL c=BOTH x=REMOTE";
    QTest::newRow("braced upper-case server UUID") << "" << QStringList{"a:upper"} << "a=BOTH b=LOCAL";
    QTest::newRow("server UUID without braces") << "" << QStringList{"b:bare"} << "a=LOCAL b=BOTH";
    QTest::newRow("a new row whose file is missing") << "c missing" << QStringList() << "a=LOCAL b=LOCAL";
    QTest::newRow("a new row whose file is one byte short")
        << "c short" << QStringList() << "a=LOCAL b=LOCAL";
    QTest::newRow("a new row without its file, on the server")
        << "c missing" << QStringList{"c"} << "a=LOCAL b=LOCAL c=REMOTE";
    // An existing local record is kept although its file is gone; the file is checked only when a
    // row is new to the point. Compare the row before this one, where c is new, has no file and
    // ends as REMOTE.
    QTest::newRow("a known recording whose file went missing")
        << "b missing" << QStringList{"b"} << "a=LOCAL b=BOTH";
    QTest::newRow("rows with an empty and an invalid UUID")
        << "bad rows" << QStringList() << "a=LOCAL b=LOCAL";
    // Reconciling looks at which side knows a recording, not at whether the options agree. A
    // record that was NOT_EQ comes out as BOTH if the server lists it.
    QTest::newRow("NOT_EQ does not survive") << "a differs" << QStringList{"a"} << "a=BOTH b=LOCAL";
    // Three entries, two spellings, one UUID: a single record must result, under the text that
    // came first.
    QTest::newRow("a server list repeating a UUID")
        << "" << QStringList{"x", "x:upper", "x"} << "a=LOCAL b=LOCAL x=REMOTE";
    QTest::newRow("a server record listed again")
        << "x held" << QStringList{"x"} << "a=LOCAL b=LOCAL x=REMOTE";
}

void tst_sync_recordings::reconcile()
{
    QFETCH(QString, before);
    QFETCH(QStringList, server);
    QFETCH(QString, expected);
    const QUuid x = QUuid::createUuid();
    // Made before any of the changes below, so it already holds a and b. Whatever is added or
    // damaged from here on can reach it only through reconcileRecords().
    r_point point(p->get(), p->point(0));
    QCOMPARE(point.records.size(), 2);

    // Covers "c", "c missing" and "c short". All three add the row together with an intact file,
    // and the last two then damage the file.
    if (before.startsWith("c")) {
        p->addRecording(0, "c", 30);
        if (before == "c missing")
            QVERIFY(QFile::remove(p->wavPath(0, "c")));
        if (before == "c short") {
            QFile file(p->wavPath(0, "c"));
            QVERIFY(file.resize(file.size() - 1));
        }
    }
    if (before == "b missing")
        QVERIFY(QFile::remove(p->wavPath(0, "b")));
    if (before == "bad rows") {
        // Files in place, rows whose "uuid" is empty or no UUID.
        for (const QString& id : {QString(), QStringLiteral("not-a-uuid")}) {
            // The id goes into the file name and the row's key, giving "record_bad.wav" and
            // "record_badnot-a-uuid.wav". With one name for both, the second copy would fail
            // because QFile::copy does not overwrite.
            const QString name = "record_bad" + id + ".wav";
            QVERIFY(QFile::copy(p->wavPath(0, "a"), p->pointFolder(0) + name));
            const QJsonObject row = patched(p->rows.value("a"), {{"uuid", id}, {"recordFileName", name}});
            p->get()->localStorage->insertRecord(p->content.pointUuids.at(0).toString(), "bad" + id,
                                                 records_item::optionsText(row),
                                                 QDateTime::currentDateTime());
        }
        // Recordings a and b plus the two bad rows. This shows that the store does return the bad
        // rows, so it is the reconciliation that leaves them out.
        QCOMPARE(rowsOf(*p, 0).size(), 4);
    }
    if (before == "a differs") {
        r_record* a = point.records.value(p->rows.value("a")["uuid"].toString());
        a->setRemoteData(serverRecord(a->uuid, "record_a.wav", 1, QJsonObject{{"playerComment", "?"}}));
        QCOMPARE(a->state, NOT_EQ);
    }
    if (before == "x held")
        point.setRecordsSyncState({serverRecord(x.toString(), "x.wav", 1, {})});

    // The server's texts of the UUIDs.
    QJsonArray list;
    for (const QString& entry : server) {
        // "a:upper" splits into the name "a" and the form "upper"; a plain "x" has an empty form
        // and keeps the braced lower-case text. x has no row in the project, so its UUID comes
        // from the local variable.
        const QString name = entry.section(':', 0, 0);
        const QString form = entry.section(':', 1);
        const QUuid id = name == "x" ? x : QUuid::fromString(p->rows.value(name)["uuid"].toString());
        QString text = id.toString();
        if (form == "upper")
            text = text.toUpper();
        else if (form == "bare")
            text = id.toString(QUuid::WithoutBraces);
        list.append(serverRecord(text, "record_" + name + ".wav", 1, QJsonObject{{"uuid", text}}));
    }

    QSignalSpy changed(&point, &r_base::changed);
    point.reconcileRecords(list);
    // One signal for the whole list, however many records were added, changed or dropped.
    // Listeners that rebuild a view would otherwise do so once for each record.
    QCOMPARE(changed.count(), 1);

    QMap<QString, QString> states;
    for (const QString& entry : expected.split(' ')) {
        const QString name = entry.section('=', 0, 0);
        // Local recordings keep their own key; server-only ones the server's first text.
        const QString key = name == "x" ? x.toString() : p->rows.value(name)["uuid"].toString();
        states.insert(key, entry.section('=', 1));
    }
    QMap<QString, QString> found;
    for (auto it = point.records.cbegin(); it != point.records.cend(); ++it)
        found.insert(it.key(), stateNames.value(int(it.value()->state)));
    QCOMPARE(found, states);
    // The local side of a record made from a row is that row.
    if (before == "c") {
        const QJsonObject row = p->rows.value("c");
        QCOMPARE(point.records.value(row["uuid"].toString())->localJson, row);
    }
    // Reconciling again with the same list changes nothing.
    point.reconcileRecords(list);
    // Without this, a record that the second pass dropped would still be in the map from the first
    // pass and the loss would go unseen.
    found.clear();
    for (auto it = point.records.cbegin(); it != point.records.cend(); ++it)
        found.insert(it.key(), stateNames.value(int(it.value()->state)));
    QCOMPARE(found, states);
}

void tst_sync_recordings::reconcileDropsServerOnlyRecords()
{
    const QUuid x = QUuid::createUuid();
    const QString a = p->rows.value("a")["uuid"].toString();
    // A QPointer turns null when its object is destroyed, so the test can tell a record that was
    // only taken out of the map from one that was deleted.
    QPointer<r_record> server;
    {
        r_point point(p->get(), p->point(0));
        point.reconcileRecords(
            {serverRecord(x.toString(), "x.wav", 1, {}), serverRecord(a, "record_a.wav", 1, {})});
        server = point.records.value(x.toString());
        QVERIFY(server);
        QCOMPARE(point.records.value(a)->state, BOTH);

        QSignalSpy changed(&point, &r_base::changed);
        // An empty list means that the server has nothing. Server-only x leaves the map, and a
        // falls back from BOTH to LOCAL, which gives two LOCAL records together with b.
        point.reconcileRecords(QJsonArray());
        QCOMPARE(changed.count(), 1);
        QStringList kept{a, p->rows.value("b")["uuid"].toString()};
        kept.sort(); // the map is ordered by key
        QCOMPARE(point.records.keys(), kept);
        QCOMPARE(point.getRecordsCountBySyncState(LOCAL), 2);
        // Out of the map but alive, as a child of the point record, and no
        // longer relayed.
        QVERIFY(server);
        QCOMPARE(server->parent(), &point);
        // Sent by hand to test the connection: the count stays at 1 because the point no longer
        // passes on signals of a dropped record.
        emit server->changed();
        QCOMPARE(changed.count(), 1);
    }
    // The point owned the record, so leaving the block destroyed both. Until then a pointer held
    // elsewhere stays usable.
    QVERIFY(!server);
}

void tst_sync_recordings::reconcileServerPoint()
{
    // A point known to the server only has no rows to read.
    r_point point(p->get(), QJsonObject{{"point_uuid", p->content.pointUuids.at(0).toString()},
                                        {"point_options_json", QJsonObject{{"label", "P0"}}}});
    const QString a = p->rows.value("a")["uuid"].toString();
    // Recording a does have a row and a file in this project, but the point record was made from a
    // server element. It has no local point, so a counts as REMOTE and gets no point item.
    point.reconcileRecords({serverRecord(a, "record_a.wav", 1, {})});
    QCOMPARE(point.records.keys(), QStringList{a});
    QCOMPARE(point.records.value(a)->state, REMOTE);
    QVERIFY(!point.records.value(a)->pointItem);
}

void tst_sync_recordings::checkedMetadataRefused_data()
{
    QTest::addColumn<QJsonObject>("elementPatch");
    QTest::addColumn<QJsonObject>("optionsPatch");
    QTest::addColumn<QStringList>("optionsRemoved");
    QTest::addColumn<bool>("withPoint");
    // Puts the same text into the element and the options. The two then agree, and the refusal can
    // come only from the name itself and not from a mismatch between them.
    const auto name = [](const QString& text) {
        return std::pair(QJsonObject{{"file_name", text}}, QJsonObject{{"recordFileName", text}});
    };
    for (const QString& text :
         {QStringLiteral("/"), QStringLiteral("\\"), QStringLiteral("."), QStringLiteral(".."), QString(),
          QStringLiteral("../record_d.wav"), QStringLiteral("sub\\record_d.wav")}) {
        const auto [element, options] = name(text);
        QTest::addRow("file name \"%s\"", qPrintable(text)) << element << options << QStringList() << true;
    }
    QTest::newRow("size 0") << QJsonObject{{"size", 0}} << QJsonObject{{"recordFileSize", 0}} << QStringList()
                            << true;
    QTest::newRow("options name in another case")
        << QJsonObject() << QJsonObject{{"recordFileName", "RECORD_D.WAV"}} << QStringList() << true;
    QTest::newRow("options size missing")
        << QJsonObject() << QJsonObject() << QStringList{"recordFileSize"} << true;
    // "+1" is a marker, because the size is not known until the test has recorded the file. The
    // test replaces it by the element's size plus one.
    QTest::newRow("options size one byte more")
        << QJsonObject() << QJsonObject{{"recordFileSize", "+1"}} << QStringList() << true;
    QTest::newRow("options name another UUID")
        << QJsonObject() << QJsonObject{{"uuid", QUuid::createUuid().toString()}} << QStringList() << true;
    QTest::newRow("record UUID that is no UUID")
        << QJsonObject{{"record_uuid", "pump"}} << QJsonObject{{"uuid", "pump"}} << QStringList() << true;
    // The nil UUID is well formed, so a check that only parses the text would accept it. It has to
    // be refused as a value, even when the options repeat it.
    QTest::newRow("nil record UUID") << QJsonObject{{"record_uuid", QUuid().toString()}}
                                     << QJsonObject{{"uuid", QUuid().toString()}} << QStringList() << true;
    QTest::newRow("no local point") << QJsonObject() << QJsonObject() << QStringList() << false;
}

void tst_sync_recordings::checkedMetadataRefused()
{
    QFETCH(QJsonObject, elementPatch);
    QFETCH(QJsonObject, optionsPatch);
    QFETCH(QStringList, optionsRemoved);
    QFETCH(bool, withPoint);
    download d(*p);
    QJsonObject options = d.options;
    for (auto it = optionsPatch.begin(); it != optionsPatch.end(); ++it) {
        if (it.value() == QJsonValue("+1"))
            options.insert(it.key(), d.element["size"].toInteger() + 1);
        else
            options.insert(it.key(), it.value());
    }
    for (const QString& key : optionsRemoved)
        options.remove(key);
    QJsonObject element = patched(d.element, elementPatch);
    // Inserted after the element's patch, so the altered options are what the record sees.
    element.insert("record_options_json", options);

    const QMap<QString, QByteArray> files = snapshot(p->project->folder());
    const QJsonArray rows = rowsOf(*p, 0);
    r_record record(p->get(), withPoint ? p->point(0) : nullptr, element);
    QSignalSpy changed(&record, &r_base::changed);
    // A text left from before must be replaced by the new error. The call with a null pointer
    // further down shows that the caller may also do without the text.
    QString error = "earlier";
    QVERIFY(!record.saveToLocalChecked(&error));
    QCOMPARE(error, QStringLiteral("The downloaded record metadata is invalid."));
    QVERIFY(!record.saveToLocalChecked(nullptr));
    // The refusal comes before any write: no sidecar, no folder and no row. This snapshot also
    // covers the downloaded file and its old sidecar, which stay as they are.
    QCOMPARE(snapshot(p->project->folder()), files);
    QCOMPARE(rowsOf(*p, 0), rows);
    QCOMPARE(record.state, REMOTE);
    QVERIFY(record.localJson.isEmpty());
    QCOMPARE(changed.count(), 0);
}

// In each of these rows the metadata is valid and only the file is wrong. The size alone does not
// decide: the symbolic link leads to a file of the right size and is refused all the same.
void tst_sync_recordings::checkedFileRefused_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("one byte short") << "short";
    QTest::newRow("one byte long") << "long";
    QTest::newRow("missing") << "missing";
    QTest::newRow("a symbolic link to the right file") << "symlink";
    QTest::newRow("a folder") << "folder";
}

void tst_sync_recordings::checkedFileRefused()
{
    QFETCH(QString, damage);
    download d(*p);
    QFile file(d.path);
    if (damage == "short")
        QVERIFY(file.resize(file.size() - 1));
    else if (damage == "long")
        QVERIFY(file.resize(file.size() + 1));
    else if (damage == "missing" || damage == "folder")
        QVERIFY(file.remove());
    else if (damage == "symlink")
        QVERIFY(file.rename(p->project->folder() + "elsewhere.wav") &&
                QFile::link(p->project->folder() + "elsewhere.wav", d.path));
    if (damage == "folder")
        QVERIFY(QDir().mkpath(d.path));

    // Taken after the damage, so the comparison below shows only what the save itself did. The
    // unchanged sidecar proves that the file is checked before the sidecar is written.
    const QMap<QString, QByteArray> files = snapshot(p->project->folder());
    const QJsonArray rows = rowsOf(*p, 0);
    r_record record(p->get(), p->point(0), d.element);
    QSignalSpy changed(&record, &r_base::changed);
    QString error;
    QVERIFY(!record.saveToLocalChecked(&error));
    QCOMPARE(error, QStringLiteral("The downloaded record is missing or its size is incorrect."));
    QCOMPARE(snapshot(p->project->folder()), files);
    QCOMPARE(rowsOf(*p, 0), rows);
    QCOMPARE(record.state, REMOTE);
    QCOMPARE(changed.count(), 0);
}

void tst_sync_recordings::checkedConfirms()
{
    // The server sends the UUID braced in upper case and options that would
    // make the recording a link to a folder of its choice.
    download d(*p);
    const QString key = d.uuid.toString().toUpper();
    QJsonObject element = d.element;
    element.insert("record_uuid", key);
    // The server's options try three things here: the type, the folder and the spelling of the
    // UUID. The checks on the row show that the save sets these itself and keeps the others, such
    // as the comment.
    element.insert("record_options_json",
                   patched(d.options, {{"recordType", 1}, {"recordPath", "/etc/"}, {"uuid", key}}));
    QVERIFY(QFile::exists(d.path + ".info"));

    r_record record(p->get(), p->point(0), element);
    QSignalSpy changed(&record, &r_base::changed);
    QSignalSpy recordsChanged(p->point(0)->recordsModel, &records_model::recordsChanged);
    QString error = "earlier";
    QVERIFY(record.saveToLocalChecked(&error));
    QVERIFY(error.isEmpty());

    const QJsonObject row = rowOf(*p, 0, d.uuid);
    // The row holds the UUID in its usual lower-case form, not the upper-case text the server
    // sent, so later lookups by text find it.
    QCOMPARE(row["uuid"].toString(), d.uuid.toString());
    // The default of -1 tells a missing value from a stored 0.
    QCOMPARE(row["recordType"].toInt(-1), 0);
    QCOMPARE(row["recordPath"].toString(), p->pointFolder(0));
    QVERIFY(row["recordPath"].toString().endsWith('/'));
    QCOMPARE(row["recordFileName"].toString(), downloaded);
    QCOMPARE(row["playerComment"], d.options["playerComment"]);
    // The sidecar the recorder left was replaced by the server's.
    QCOMPARE(readBytes(d.path + ".info"), indented(d.info));

    QCOMPARE(record.state, BOTH);
    QCOMPARE(record.localSize, record.remoteSize);
    QCOMPARE(record.localSize, QFileInfo(d.path).size());
    // The local side is the row as read back from storage, with the corrected path and type, not
    // the options that the server sent.
    QCOMPARE(record.localJson, row);
    QCOMPARE(record.localOptionsJson, row);
    QCOMPARE(record.localInfoJson, d.info);
    QCOMPARE(record.localFileName, downloaded);
    QCOMPARE(record.localDate, QDateTime::fromSecsSinceEpoch(1709251300));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(recordsChanged.count(), 1);
    QVERIFY(p->point(0)->recordsModel->getRecordByUUID(d.uuid));
    // Recordings a and b and the confirmed one. The model of the open point is updated along with
    // the store, without loading the project again.
    QCOMPARE(p->point(0)->recordsModel->rowCount(), 3);
}

void tst_sync_recordings::checkedSidecarUnwritable()
{
    download d(*p);
    // A folder in place of the sidecar makes opening it for writing fail on any system, without
    // relying on permissions, which do not stop a test run as root.
    QVERIFY(QFile::remove(d.path + ".info") && QDir().mkpath(d.path + ".info"));
    const QJsonArray rows = rowsOf(*p, 0);
    r_record record(p->get(), p->point(0), d.element);
    QString error;
    QVERIFY(!record.saveToLocalChecked(&error));
    QVERIFY2(error.startsWith("Unable to open the record information file: "), qPrintable(error));
    // Something must follow the fixed part, so that the user learns the reason.
    QVERIFY(error.size() > QStringLiteral("Unable to open the record information file: ").size());
    // The sidecar is written before the row. When it fails there must be no row, or the store
    // would list a recording that was not confirmed.
    QCOMPARE(rowsOf(*p, 0), rows);
    QCOMPARE(record.state, REMOTE);
}

// The disk fills while the sidecar is written (a file size limit stands in
// for it): the save fails with the write's error, the old sidecar and the
// rows stay as they were. A buffered save file committed the cut sidecar.
void tst_sync_recordings::checkedSidecarDiskFull()
{
    download d(*p);
    const QByteArray before = readBytes(d.path + ".info");
    const QJsonArray rows = rowsOf(*p, 0);
    r_record record(p->get(), p->point(0), d.element);
    QString error;
    bool saved = true;
    {
        struct rlimit old
        {
        };
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        // With the signal ignored, a write beyond the limit returns an error, as a full disk does.
        // With the default action it would end the whole test program, which is what the child in
        // the kill test relies on.
        const auto previous = signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Only the soft limit is lowered. The hard limit stays, because a process without
        // privileges could not raise it again afterwards. 64 bytes are too few for the sidecar.
        small.rlim_cur = 64;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        // The result is only stored here and checked after the limit is restored. A check that
        // failed in between would return from the test with the limit still set, and the test's
        // own output to a file could hit it as well.
        saved = record.saveToLocalChecked(&error);
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, previous);
    }
    QVERIFY(!saved);
    // "save" and not "open": the file could be opened, and the error arose when the content was
    // written.
    QVERIFY2(error.startsWith("Unable to save the record information file: "), qPrintable(error));
    QCOMPARE(readBytes(d.path + ".info"), before);
    QCOMPARE(rowsOf(*p, 0), rows);
    QCOMPARE(record.state, REMOTE);
}

void tst_sync_recordings::checkedReadBackUnderLock()
{
    download d(*p);
    // A second connection holds the write lock beyond the store's busy
    // timeout (shortened from 5 s for the test; the outcome is the same).
    QSqlQuery(p->database()).exec(QStringLiteral("PRAGMA busy_timeout=200"));
    storage_test::raw_connection holder(storage_test::databasePath(p->project->dir.path()));
    // IMMEDIATE takes the write lock at once, where a plain BEGIN would wait for the first write.
    // Other connections can still read, so the save can look for its row and find none.
    QVERIFY(holder.exec("BEGIN IMMEDIATE"));
    // Sets each date to itself: a real write inside the transaction that leaves the values
    // unchanged.
    QVERIFY(holder.exec("UPDATE records SET recordDate=recordDate"));

    r_record record(p->get(), p->point(0), d.element);
    QSignalSpy changed(&record, &r_base::changed);
    QString error;
    QVERIFY(!record.saveToLocalChecked(&error));
    QCOMPARE(error, QStringLiteral("Unable to confirm the downloaded record in local storage."));
    // The sidecar written before the row stays; the record is not confirmed.
    QCOMPARE(readBytes(d.path + ".info"), indented(d.info));
    QVERIFY(rowOf(*p, 0, d.uuid).isEmpty());
    QCOMPARE(record.state, REMOTE);
    QVERIFY(record.localJson.isEmpty());
    QCOMPARE(changed.count(), 0);

    // Once the lock is gone the same confirmation goes through.
    QVERIFY(holder.exec("ROLLBACK"));
    // The same record object is used again, so a failed confirmation must leave it fit for another
    // attempt. The second pass also clears the error text of the first.
    QVERIFY(record.saveToLocalChecked(&error));
    QVERIFY(error.isEmpty());
    QCOMPARE(record.state, BOTH);
    QVERIFY(!rowOf(*p, 0, d.uuid).isEmpty());
}

// "written" tells whether the save goes through. Wrong options are overridden and the save
// succeeds, while a bad file name or UUID in the element itself stops it, since the paths and the
// row are built from these.
void tst_sync_recordings::uncheckedServerOptions_data()
{
    QTest::addColumn<QJsonObject>("elementPatch");
    QTest::addColumn<QJsonObject>("optionsPatch");
    QTest::addColumn<bool>("written");
    QTest::newRow("recordPath /etc") << QJsonObject() << QJsonObject{{"recordPath", "/etc"}} << true;
    QTest::newRow("recordType 1") << QJsonObject() << QJsonObject{{"recordType", 1}} << true;
    QTest::newRow("a foreign UUID") << QJsonObject() << QJsonObject{{"uuid", QUuid::createUuid().toString()}}
                                    << true;
    QTest::newRow("options name with separators")
        << QJsonObject() << QJsonObject{{"recordFileName", "../../../etc/passwd"}} << true;
    // "upper" is a marker. The UUID is created in the test, which then inserts its upper-case
    // text.
    QTest::newRow("record UUID braced in upper case")
        << QJsonObject{{"record_uuid", "upper"}} << QJsonObject() << true;
    for (const QString& name :
         {QStringLiteral("../evil.wav"), QStringLiteral("sub/evil.wav"), QStringLiteral("sub\\evil.wav"),
          QStringLiteral(".."), QStringLiteral("."), QString(), QString::fromUtf8("evil\0.wav", 9)}) {
        // The row name passes through a C string, which would end at the null character. The name
        // under test keeps it, thanks to the explicit length of 9: four letters, the null
        // character and ".wav".
        QString shown = name;
        shown.replace(QChar(0), QLatin1String("\\0"));
        QTest::addRow("file name \"%s\"", qPrintable(shown))
            << QJsonObject{{"file_name", name}} << QJsonObject{{"recordFileName", name}} << false;
    }
    QTest::newRow("record UUID that is no UUID")
        << QJsonObject{{"record_uuid", "pump"}} << QJsonObject() << false;
    QTest::newRow("nil record UUID") << QJsonObject{{"record_uuid", QUuid().toString()}} << QJsonObject()
                                     << false;
}

void tst_sync_recordings::uncheckedServerOptions()
{
    QFETCH(QJsonObject, elementPatch);
    QFETCH(QJsonObject, optionsPatch);
    QFETCH(bool, written);
    // No WAV file named record_u.wav exists in this test. The unchecked save works from the
    // server's element alone, so the rows marked as written succeed without the recording.
    const QUuid id = QUuid::createUuid();
    const QJsonObject options = patched(QJsonObject{{"uuid", id.toString()},
                                                    {"recordFileName", "record_u.wav"},
                                                    {"recordFileSize", 64},
                                                    {"playerComment", "server"},
                                                    {"timestamp", 1709251400}},
                                        optionsPatch);
    const QJsonObject info{{"playerComment", "server"}, {"hw", QJsonArray{}}};
    if (elementPatch.value("record_uuid") == QJsonValue("upper"))
        elementPatch.insert("record_uuid", id.toString().toUpper());
    const QJsonObject element =
        patched(serverRecord(id.toString(), "record_u.wav", 64, options, info), elementPatch);

    const QMap<QString, QByteArray> files = snapshot(p->project->folder());
    const QJsonArray rows = rowsOf(*p, 0);
    r_record record(p->get(), p->point(0), element);
    QSignalSpy changed(&record, &r_base::changed);
    record.saveToLocal();

    // saveToLocal() returns nothing, so a refusal shows only in what did not happen: files, rows,
    // state and signal are all as before.
    if (!written) {
        QCOMPARE(snapshot(p->project->folder()), files);
        QCOMPARE(rowsOf(*p, 0), rows);
        QCOMPARE(record.state, REMOTE);
        QCOMPARE(changed.count(), 0);
        return;
    }
    // Exactly one new file, the sidecar in the point's folder.
    QMap<QString, QByteArray> expectedFiles = files;
    // The sidecar's name comes from the element's file_name. With "../../../etc/passwd" in the
    // options it is still record_u.wav.info in the point's folder.
    const QString sidecar =
        QDir(p->project->folder()).relativeFilePath(p->pointFolder(0) + "record_u.wav.info");
    expectedFiles.insert(sidecar, indented(info));
    QCOMPARE(snapshot(p->project->folder()), expectedFiles);

    QCOMPARE(rowsOf(*p, 0).size(), rows.size() + 1);
    const QJsonObject row = rowOf(*p, 0, id);
    // In the foreign UUID row the options name another recording. The row must carry the element's
    // UUID, or a server could overwrite the row of a recording of its choice.
    QCOMPARE(row["uuid"].toString(), id.toString());
    QCOMPARE(row["recordType"].toInt(-1), 0);
    QCOMPARE(row["recordPath"].toString(), p->pointFolder(0));
    QCOMPARE(row["recordFileName"].toString(), QStringLiteral("record_u.wav"));
    QCOMPARE(row["playerComment"].toString(), QStringLiteral("server"));
    QCOMPARE(record.state, BOTH);
    QCOMPARE(record.localJson, row);
    QCOMPARE(record.localOptionsJson, row);
    QCOMPARE(record.localInfoJson, info);
    // The size the server stated, taken over without looking at a file.
    QCOMPARE(record.localSize, 64);
    QCOMPARE(changed.count(), 1);
}

void tst_sync_recordings::killedSaveKeepsOldSidecar_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("unchecked") << "unchecked";
    QTest::newRow("checked") << "checked";
}

void tst_sync_recordings::killedSaveKeepsOldSidecar()
{
    QFETCH(QString, mode);
    download d(*p);
    const QString sidecar = d.path + ".info";
    // The old content is repeated 64 times, so it is longer and easily told from a fresh sidecar.
    // If the save wrote into the file directly, it would be cut or overwritten and could not
    // match.
    const QByteArray old = readBytes(sidecar).repeated(64);
    QVERIFY(writeBytes(sidecar, old));
    const QString folder = p->pointFolder(0);
    // Hidden files are included here and below, because a temporary file may have a hidden name
    // and would be missed otherwise.
    const QStringList known = QDir(folder).entryList(QDir::Files | QDir::Hidden);

    QProcess* child = startChild(this, mode, *p, d.element);
    QVERIFY(child->waitForStarted(10000));
    QVERIFY2(child->waitForFinished(120000), child->readAllStandardError().constData());
    const QByteArray out = child->readAllStandardOutput();
    // Both parts are needed: "saving" shows that the child got through its preparation, and the
    // missing "saved" that the save did not return.
    QVERIFY2(out.startsWith("saving") && !out.contains("saved"),
             (out + child->readAllStandardError()).constData());
    // QProcess reports CrashExit when a signal ended the child. A child that returned one of its
    // own exit codes would be a NormalExit.
    QCOMPARE(child->exitStatus(), QProcess::CrashExit);

    // Ended in the middle of the write: the old sidecar is whole, and nothing
    // after the sidecar was reached, so there is no row of the recording.
    QCOMPARE(readBytes(sidecar), old);
    QVERIFY(rowOf(*p, 0, d.uuid).isEmpty());
    // At most the temporary file of the ended save remains.
    const QStringList now = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    QStringList extra;
    for (const QString& name : now) {
        if (!known.contains(name))
            extra.append(name);
    }
    // Killed in the middle, the child has no chance to remove its temporary file, so one leftover
    // is allowed. More than one would mean that the save leaves other files in the folder too.
    QVERIFY2(extra.size() <= 1, qPrintable(extra.join(", ")));
}

int main(int argc, char** argv)
{
    // Decided before the test object exists, so the child never runs the tests and cannot start
    // children of its own. Its return value becomes the exit code.
    if (qEnvironmentVariableIsSet(childVariable)) {
        QGuiApplication app(argc, argv);
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        return runChild();
    }
    QGuiApplication app(argc, argv);
    tst_sync_recordings test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sync_recordings.moc"
