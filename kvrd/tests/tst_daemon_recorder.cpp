// The point recorder: recordings end to end, refusals and failed
// finalisations, the database refusing the row, retention and threads.

#include "points_test_support.h"
#include "records_test_support.h"
#include "sync_driver.h"

#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/project.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/engine/daemon_recorder.h>
#include <kvrd/storage/local_storage.h>

#include <kvr_core/device.h>
#include <kvr_hw/adc.h>
#include <kvr_hw/analog_input.h>
#include <kvr_hw/generator.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

using kvrd::data::pointModels::points_item;
using kvrd::data::recordModels::records_item;
using kvrd::engine::daemon_recorder;

namespace {

using kvrd_test::sync_driver;

// Frames per second, the base of the sizes expected below: feed(1.5) delivers 1500 frames.
constexpr double rate = 1000.0;
// The driver has inputs for ports 0 to 3. The test device also lists port 7, which therefore has
// no input behind it.
constexpr int channelCount = 4;

// Reads a little-endian number by starting at the highest byte: E0 2E followed by six zeros gives
// 0x2EE0, which is 12000. The cast to quint8 keeps bytes from 0x80 up from being sign-extended.
// Eight bytes must be present from offset on.
quint64 u64At(const QByteArray& bytes, int offset)
{
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | quint8(bytes.at(offset + i));
    return v;
}

// A file that cannot be opened looks the same as an empty one, so the size checks of the callers
// are what reveals it.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class tst_daemon_recorder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recordsUntilStopped();
    void timedRecordWithPreHistoryEndsInTheDataThread();
    void sidecarNamesThePointsChannels();
    void refusalsAndFailedFinalisations_data();
    void refusalsAndFailedFinalisations();
    void startWhileRecordingChangesNothing();
    void lockedDatabaseFailsTheFinalisation();
    void retention_data();
    void retention();
    void concurrentStartsAcceptOne();
    void rateChangeBeforeAStartStillRecords();
    void destructionMidRecordingKeepsTheFile();
    void rebuiltInputsRefuseAStart();
    void generatorRecordsInItsOwnThread();

private:
    // A point recording the device positions given (ports 0..3).
    void makePoint(const QList<int>& positions = {0, 2});
    std::unique_ptr<daemon_recorder> makeRecorder(int preHistory = 0);
    // An older recording of the point in folder (the point's own by default)
    // as name.wav with its sidecar, stored days ago.
    QUuid addOld(const QString& name, int days, int type = 0, const QString& folder = QString(),
                 const QString& storedName = QString());
    // The folder name is the point's identifier with braces, while the file names of recordings
    // use the form without them. projectDir has to end in a slash for this to be a valid path.
    QString pointFolder() const { return prj->projectDir + "records/" + point->uuid.toString(); }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<kvrd::data::project> prj;
    // The name of the storage's own database connection, needed to change a setting on exactly
    // that connection.
    QString connection;
    std::unique_ptr<sync_driver> driver;
    std::unique_ptr<points_item> point;
};

// Runs before each test and each data row, so every one of them starts with an empty project,
// database and point.
void tst_daemon_recorder::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    prj = std::make_unique<kvrd::data::project>(dir->path() + '/', "pump");
    QDir(dir->path()).mkdir("records");
    // The connection names are collected before the storage opens its own; connectionOf gets this
    // earlier list to find the new one.
    const QStringList before = QSqlDatabase::connectionNames();
    prj->localStorage->init(dir->path() + '/', "pump", false);
    connection = storage_test::connectionOf(before);
    driver = std::make_unique<sync_driver>(channelCount);
    driver->start("dev", rate);
    makePoint();
}

void tst_daemon_recorder::cleanup()
{
    // The point holds pointers into the project, so it goes first. The project follows the driver,
    // deferred deletions are flushed while the folder still exists, and the folder with the
    // database and recordings goes last. The recorders are local to the tests and are gone by now.
    point.reset();
    driver.reset();
    prj.reset();
    points_test::flushDeferred();
    dir.reset();
}

// The positions index the port list and are not ports themselves: {0, 2} selects ports 0 and 2,
// but {4} selects port 7. A further call replaces the point and its identifier, so it has to come
// before makeRecorder, which passes the raw pointer on.
void tst_daemon_recorder::makePoint(const QList<int>& positions)
{
    auto* device = points_test::addDevice(*prj->devicesModel, {0, 1, 2, 3, 7});
    point = std::make_unique<points_item>(
        prj->projectDir, points_test::pointJson("P1", QUuid::createUuid(), device, positions),
        prj->devicesModel, prj->localStorage);
}

// The recorder gets plain pointers to the driver, project and point, so each test has to let go of
// it before cleanup destroys them.
std::unique_ptr<daemon_recorder> tst_daemon_recorder::makeRecorder(int preHistory)
{
    return std::make_unique<daemon_recorder>(driver.get(), prj.get(), point.get(), preHistory);
}

void tst_daemon_recorder::recordsUntilStopped()
{
    auto rec = makeRecorder();
    QSignalSpy finished(rec.get(), &daemon_recorder::finishedRecord);
    QSignalSpy failed(rec.get(), &daemon_recorder::recordFailed);
    QString storedName;
    QJsonObject stored;
    // The values are copied out inside the slot, while the item is certain to exist, and compared
    // after the wait.
    connect(rec.get(), &daemon_recorder::finishedRecord, this, [&](points_item* p, records_item* item) {
        QCOMPARE(p, point.get());
        stored = item->getOptions();
        storedName = item->recordFileName;
    });

    // A duration of 0 sets no limit: the recording runs until stopRecord.
    QVERIFY(rec->startRecord(0, "bearing"));
    QVERIFY(rec->isRecording());
    const QString wav = rec->path();
    const QFileInfo info(wav);
    QCOMPARE(info.absolutePath(), QFileInfo(pointFolder()).absoluteFilePath());
    // The identifier is captured from the name because the stored row has to carry the same one. A
    // recording can thus be matched to its file by name alone.
    const QRegularExpression name("^record_\\d{4}-\\d\\d-\\d\\d_\\d\\d_\\d\\d_\\d\\d_([0-9a-f]{8}-[0-9a-f]{4}"
                                  "-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})\\.wav$");
    const auto match = name.match(info.fileName());
    QVERIFY2(match.hasMatch(), qPrintable(info.fileName()));
    const QUuid uuid = QUuid::fromString(match.captured(1));

    driver->feed(1.5);
    rec->stopRecord();
    rec->stopRecord(); // a second stop does nothing
    // QSignalSpy::wait counts only signals that arrive while it waits. Its success shows that the
    // completion came through the event loop and not from inside stopRecord.
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(failed.count(), 0);
    QVERIFY(!rec->isRecording());

    // The header's sizes agree with the file: two columns of float32.
    const QByteArray bytes = readAll(wav);
    // The number at offset 64 is the file size less 8, the one at 72 the size of the samples; 124
    // bytes of the file are not samples. Here 1500 frames of two 4-byte columns make 12000, the
    // file has 12124 bytes and offset 64 holds 12116.
    QCOMPARE(u64At(bytes, 64), quint64(bytes.size() - 8));
    QCOMPARE(u64At(bytes, 72), quint64(bytes.size() - 124));
    QCOMPARE(u64At(bytes, 72), quint64(1500 * 2 * 4));
    QVERIFY(QFile::exists(wav + ".info"));

    // The stored row: the file name's identity, columns as ports.
    QCOMPARE(storedName, info.fileName());
    QCOMPARE(stored.value("uuid").toString(), uuid.toString());
    QCOMPARE(stored.value("recordType").toInt(), 0);
    QCOMPARE(stored.value("recordFileSize").toInteger(), qint64(bytes.size()));
    const QJsonArray signalsJson = stored.value("signalsModel").toArray();
    QCOMPARE(signalsJson.size(), 2);
    // The recording numbers its channels by column in the file. The second one came from device
    // port 2 but is stored with port 1; only its name, "ch2", still tells where it came from.
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(signalsJson.at(i)["portNumber"].toInt(), i);
        QCOMPARE(signalsJson.at(i)["scaleFactor"].toDouble(), 1.0);
    }
    QCOMPARE(signalsJson.at(1)["name"].toString(), QString("ch2"));
    QCOMPARE(point->recordsModel->items().size(), 1);
    QCOMPARE(point->recordsModel->items().first()->uuid, uuid);
    // The database holds it: a fresh model of the point lists it.
    kvrd::data::recordModels::records_model fresh(prj->projectDir, point->uuid, prj->localStorage);
    QVERIFY(fresh.getRecordByUUID(uuid));
}

void tst_daemon_recorder::timedRecordWithPreHistoryEndsInTheDataThread()
{
    auto rec = makeRecorder();
    // Set before the feed, since the history has to be in place to collect the blocks. Two seconds
    // are fed and one is kept, so the older second has to drop out.
    rec->setPreHistory(1.0);
    QSignalSpy finished(rec.get(), &daemon_recorder::finishedRecord);
    driver->feed(2.0); // the history fills
    QVERIFY(rec->startRecord(1.0, QString(), kvrd::customTypes::localFile, QString()));
    // Three seconds are fed but only one is wanted. The recording has to end by itself inside
    // feed, in the thread that delivers the data, and ignore the rest. Joining before the wait
    // works because the completion is delivered later by this thread's event loop.
    std::thread data([this] { driver->feed(3.0); });
    data.join();
    QVERIFY(finished.wait(5000));
    const QByteArray bytes = readAll(rec->path());
    // One second of history and one of the recording, two columns.
    QCOMPARE(u64At(bytes, 72), quint64(2000 * 2 * 4));
    QCOMPARE(u64At(bytes, 64), quint64(bytes.size() - 8));
    QVERIFY(!rec->isRecording());
}

// The sidecar and the stored recording name each column by the point's
// channel ("ch0", "ch2"), not by the driver's input; the rest of each channel
// object is the input's state as before. A writer rebuilt for a new
// pre-history names them the same.
void tst_daemon_recorder::sidecarNamesThePointsChannels()
{
    auto rec = makeRecorder();
    // Changing the pre-history after construction covers the rebuilt writer as well as the names.
    rec->setPreHistory(0.5);
    QStringList stored;
    connect(rec.get(), &daemon_recorder::finishedRecord, this,
            [&](points_item*, records_item* item) { stored = item->getPlayerChannelNames(); });
    QSignalSpy finished(rec.get(), &daemon_recorder::finishedRecord);
    driver->feed(1.0);
    QVERIFY(rec->startRecord(0, QString()));
    driver->feed(1.0);
    rec->stopRecord();
    QVERIFY(finished.wait(5000));

    const QJsonObject sidecar = QJsonDocument::fromJson(readAll(rec->path() + ".info")).object();
    const QJsonArray channels = sidecar["hw"]["channels"].toArray();
    QCOMPARE(channels.size(), 2);
    QCOMPARE(channels.at(0)["name"].toString(), QString("ch0"));
    QCOMPARE(channels.at(1)["name"].toString(), QString("ch2"));
    // The node and the sensitivity come from the input. They show that only the name was replaced
    // and the rest of the object was left in place.
    QVERIFY2(channels.at(1)["node"].toString().contains("analog_input"),
             qPrintable(channels.at(1)["node"].toString()));
    QVERIFY(channels.at(1).toObject().contains("sensitivity"));
    QCOMPARE(stored, (QStringList{"ch0", "ch2"}));
    // The input's own name differs from the channel's. If the two were equal, the name checks
    // above would pass without any replacement.
    QVERIFY(driver->ai(2)->name() != QString("ch2"));
}

enum class fault
{
    // The first four faults make startRecord refuse. From stopBeforeFirstBlock on, the start
    // succeeds and the failure comes when the stopped recording is finalised.
    noInputs,
    negativeTime,
    nanTime,
    folderIsFile,
    stopBeforeFirstBlock,
    sidecarRemoved,
    sidecarArray,
    sidecarGarbage,
};

void tst_daemon_recorder::refusalsAndFailedFinalisations_data()
{
    QTest::addColumn<int>("what");
    QTest::addColumn<QString>("message");
    // Tells the two groups apart: true means that startRecord returns true and the message arrives
    // later.
    QTest::addColumn<bool>("finalisation");
    const QString invalid = "Recording skipped: invalid duration or no selected signals.";
    QTest::newRow("no inputs") << int(fault::noInputs) << invalid << false;
    QTest::newRow("negative time") << int(fault::negativeTime) << invalid << false;
    QTest::newRow("NaN time") << int(fault::nanTime) << invalid << false;
    QTest::newRow("folder is a file")
        << int(fault::folderIsFile) << "Recording skipped: the output directory is unavailable." << false;
    QTest::newRow("stop before the first block")
        << int(fault::stopBeforeFirstBlock) << "Recording failed: the completed WAV file is invalid." << true;
    QTest::newRow("sidecar removed") << int(fault::sidecarRemoved)
                                     << "Recording failed: unable to read the record information file."
                                     << true;
    QTest::newRow("sidecar an array")
        << int(fault::sidecarArray) << "Recording failed: invalid record information." << true;
    QTest::newRow("sidecar garbage") << int(fault::sidecarGarbage)
                                     << "Recording failed: invalid record information." << true;
}

void tst_daemon_recorder::refusalsAndFailedFinalisations()
{
    QFETCH(int, what);
    QFETCH(QString, message);
    QFETCH(bool, finalisation);
    const auto f = fault(what);
    if (f == fault::noInputs)
        makePoint({4}); // port 7: beyond the driver's four inputs
    // A plain file where the point's folder should be keeps the directory from being created.
    if (f == fault::folderIsFile)
        QVERIFY(records_test::writeFile(pointFolder(), "not a folder"));

    auto rec = makeRecorder();
    QSignalSpy finished(rec.get(), &daemon_recorder::finishedRecord);
    QSignalSpy failed(rec.get(), &daemon_recorder::recordFailed);
    QSignalSpy finalFailed(rec.get(), &daemon_recorder::finalizationFailed);
    // NaN fails every ordered comparison, so a test for "less than 0" alone would let it through;
    // it needs a case of its own.
    const double time = f == fault::negativeTime ? -1.0
                        : f == fault::nanTime    ? std::numeric_limits<double>::quiet_NaN()
                                                 : 0.0;
    const bool started = rec->startRecord(time, QString(), kvrd::customTypes::localFile, QString());
    QCOMPARE(started, finalisation);
    if (finalisation) {
        const QString wav = rec->path();
        // Without a block the file gets no samples, which is the fault under test. The other cases
        // need a valid WAV file, so that the sidecar is the one thing wrong.
        if (f != fault::stopBeforeFirstBlock)
            driver->feed(0.5);
        // The sidecar is spoilt while the recording still runs, because it is read back after the
        // stop. Doing it later would race with the finalisation.
        if (f == fault::sidecarRemoved)
            QVERIFY(QFile::remove(wav + ".info"));
        if (f == fault::sidecarArray)
            QVERIFY(records_test::writeFile(wav + ".info", "[1, 2]"));
        if (f == fault::sidecarGarbage)
            QVERIFY(records_test::writeFile(wav + ".info", "{\"a\": "));
        rec->stopRecord();
        QVERIFY(failed.wait(5000));
        QCOMPARE(finalFailed.count(), 1);
        QCOMPARE(finalFailed.at(0).at(0).toString(), message);
        // A failed finalisation does not delete the samples: the WAV file stays although no
        // recording is listed.
        if (f != fault::stopBeforeFirstBlock)
            QVERIFY(QFile::exists(wav));
    }
    // This holds for both groups. A refused start reports before it returns, so no wait is needed
    // there, and neither group may report twice.
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), message);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!rec->isRecording());
    QCOMPARE(point->recordsModel->items().size(), 0);

    // Idle again: a sound recording follows when the fault is gone.
    if (f == fault::noInputs || f == fault::folderIsFile)
        return;
    QVERIFY(rec->startRecord(0, QString()));
    driver->feed(0.5);
    rec->stopRecord();
    QVERIFY(finished.wait(5000));
    QCOMPARE(point->recordsModel->items().size(), 1);
}

void tst_daemon_recorder::startWhileRecordingChangesNothing()
{
    auto rec = makeRecorder();
    QSignalSpy failed(rec.get(), &daemon_recorder::recordFailed);
    QVERIFY(rec->startRecord(0, QString()));
    const QString wav = rec->path();
    QVERIFY(!rec->startRecord(0, QString()));
    // Other arguments make no difference. A start during a recording returns false without a
    // recordFailed signal, and the running recording keeps its file.
    QVERIFY(!rec->startRecord(5.0, QString(), kvrd::customTypes::link, dir->path()));
    QCOMPARE(rec->path(), wav);
    QCOMPARE(failed.count(), 0);
    QVERIFY(rec->isRecording());
}

void tst_daemon_recorder::lockedDatabaseFailsTheFinalisation()
{
    auto rec = makeRecorder();
    QSignalSpy finished(rec.get(), &daemon_recorder::finishedRecord);
    QSignalSpy failed(rec.get(), &daemon_recorder::recordFailed);
    QSignalSpy finalFailed(rec.get(), &daemon_recorder::finalizationFailed);
    QVERIFY(rec->startRecord(0, QString()));
    driver->feed(0.5);
    const QString wav = rec->path();

    // Another connection holds the write lock beyond the busy timeout
    // (shortened for the test).
    QSqlQuery(QSqlDatabase::database(connection, false)).exec("PRAGMA busy_timeout=200");
    storage_test::raw_connection holder(storage_test::databasePath(dir->path()));
    // IMMEDIATE takes the write lock at once instead of at the first write. It has to be held
    // before stopRecord, or the row could get in first.
    QVERIFY(holder.exec("BEGIN IMMEDIATE"));
    QVERIFY(holder.exec("UPDATE records SET recordDate=recordDate"));
    rec->stopRecord();
    QVERIFY(finalFailed.wait(5000));
    QCOMPARE(failed.count(), 1);
    // The text comes from the database layer, so the test asks only that there is one and that
    // both signals carry the same.
    QVERIFY(!failed.at(0).at(0).toString().isEmpty());
    QCOMPARE(failed.at(0).at(0).toString(), finalFailed.at(0).at(0).toString());
    QCOMPARE(finished.count(), 0);
    QVERIFY(!rec->isRecording());
    QVERIFY(QFile::exists(wav));
    QVERIFY(QFile::exists(wav + ".info"));
    QVERIFY(holder.exec("ROLLBACK"));
    // Shows that nothing was written. The samples and the sidecar stay on disk, but the point has
    // no row for them.
    kvrd::data::recordModels::records_model fresh(prj->projectDir, point->uuid, prj->localStorage);
    QCOMPARE(fresh.items().size(), 0);
}

// Makes a real recording of 300 frames and lets an item read its properties from the file. Only
// the type, the age and, if given, the name are then changed in the row. A stored name does not
// rename the file, so the row can point somewhere else than the file lies.
QUuid tst_daemon_recorder::addOld(const QString& name, int days, int type, const QString& folder,
                                  const QString& storedName)
{
    const QString where = folder.isEmpty() ? pointFolder() : folder;
    QDir().mkpath(where);
    records_test::recording r;
    r.frames = 300;
    const QString wav = records_test::record(where, name, r);
    QFile file(wav);
    records_item fromFile(&file);
    QJsonObject json = fromFile.getOptions();
    json.insert("recordType", type);
    json.insert("timestamp", QDateTime::currentDateTime().addDays(-days).toSecsSinceEpoch());
    if (!storedName.isEmpty())
        json.insert("recordFileName", storedName);
    records_item item(json, nullptr);
    point->recordsModel->addItem(&item);
    return item.uuid;
}

enum class kept
{
    // What is special about the oldest recording, or about the storage, when retention runs.
    plain,
    protectedOldest,
    allProtected,
    linkOldest,
    dotDotName,
    symlinkInFolder,
    refusesDeletes,
    asideTaken,
};

// A, B and C are the old recordings from oldest to newest, N is the one just made, and the limit
// counts N as well. Limit 2 leaves "CN". Limits of 0 and below still keep N.
void tst_daemon_recorder::retention_data()
{
    QTest::addColumn<int>("setup");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("remaining");
    QTest::newRow("limit 2") << int(kept::plain) << 2 << "CN";
    QTest::newRow("limit 0 keeps one") << int(kept::plain) << 0 << "N";
    QTest::newRow("negative limit keeps one") << int(kept::plain) << -4 << "N";
    // A protected recording is passed over but still counts. Four recordings and a limit of 2 mean
    // two removals; A is skipped, so B and C go and "AN" stays.
    QTest::newRow("protected oldest skipped") << int(kept::protectedOldest) << 2 << "AN";
    QTest::newRow("all protected") << int(kept::allProtected) << 1 << "ABCN";
    // In this row and the next two the oldest leaves the list, but its file is not the point's own
    // and has to survive.
    QTest::newRow("link's file kept") << int(kept::linkOldest) << 3 << "BCN";
    QTest::newRow("../victim kept") << int(kept::dotDotName) << 3 << "BCN";
    QTest::newRow("symbolic link's target kept") << int(kept::symlinkInFolder) << 3 << "BCN";
    QTest::newRow("refused delete keeps the files") << int(kept::refusesDeletes) << 1 << "ABCN";
    QTest::newRow("file that cannot be set aside") << int(kept::asideTaken) << 1 << "ABCN";
}

void tst_daemon_recorder::retention()
{
    QFETCH(int, setup);
    QFETCH(int, limit);
    QFETCH(QString, remaining);
    const auto how = kept(setup);
    const QString outside = dir->path() + "/elsewhere";
    // The new recording's identifier is not in the map, so looking it up falls back to 'N' below.
    QMap<QUuid, QChar> labels;
    switch (how) {
    case kept::linkOldest:
        labels.insert(addOld("ext", 3, 1, outside), 'A');
        break;
    case kept::dotDotName:
        // The stored name climbs out of the point's folder to records/victim.wav.
        labels.insert(addOld("victim", 3, 0, prj->projectDir + "records", "../victim.wav"), 'A');
        break;
    case kept::symlinkInFolder: {
        QDir().mkpath(pointFolder());
        const QUuid id = addOld("target", 3, 0, outside);
        QVERIFY(QFile::link(outside + "/target.wav", pointFolder() + "/link.wav"));
        QVERIFY(QFile::link(outside + "/target.wav.info", pointFolder() + "/link.wav.info"));
        // Re-point the row at the link inside the point's folder.
        QJsonObject json = point->recordsModel->getRecordByUUID(id)->getOptions();
        json.insert("recordFileName", "link.wav");
        records_item moved(json, nullptr);
        // The item carries the same identifier as the row it is meant to change. The check for
        // three recordings below confirms that this replaced the row and did not add a second one.
        point->recordsModel->addItem(&moved);
        labels.insert(id, 'A');
        break;
    }
    default:
        labels.insert(addOld("a", 3), 'A');
    }
    labels.insert(addOld("b", 2), 'B');
    labels.insert(addOld("c", 1), 'C');
    QCOMPARE(point->recordsModel->items().size(), 3);
    const QString pointId = point->uuid.toString();
    // A migration in the state "recording" is what protects a recording from retention here.
    for (auto it = labels.cbegin(); it != labels.cend(); ++it) {
        const bool block = (how == kept::protectedOldest && it.value() == 'A') || how == kept::allProtected;
        if (block)
            QVERIFY(prj->localStorage->insertMigration(pointId, it.key().toString(),
                                                       QJsonObject{{"state", "recording"}}));
    }
    // The trigger makes the database refuse each delete of a recording while inserts still work,
    // so the new row gets in and only the retention fails.
    if (how == kept::refusesDeletes) {
        const storage_test::raw_connection schema(storage_test::databasePath(dir->path()));
        QVERIFY(schema.exec(
            "CREATE TRIGGER keep_rows BEFORE DELETE ON records BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    }
    const QList<records_item*> before = point->recordsModel->items();
    // The paths are copied as text now, because retention may remove the items behind these
    // pointers. The later checks rely on the order from oldest to newest.
    QStringList oldFiles;
    for (const records_item* r : before)
        oldFiles << r->recordPath + '/' + r->recordFileName;
    // A name retention would set the oldest's sidecar aside to, already taken.
    if (how == kept::asideTaken)
        QVERIFY(QDir().mkpath(oldFiles.first() + ".info.removing/x"));
    // QDir::System also lists links whose target is missing. Folders are left out, so the blocked
    // name made above does not count.
    const QStringList folderBefore = QDir(pointFolder()).entryList(QDir::Files | QDir::System);
    // Starts after the preparations, so warnings caused by them are not counted.
    storage_test::log_capture log;

    point->isRRDEnabled = true;
    point->RRDSize = limit;
    auto rec = makeRecorder();
    QSignalSpy finished(rec.get(), &daemon_recorder::finishedRecord);
    QVERIFY(rec->startRecord(0, QString()));
    driver->feed(0.5);
    rec->stopRecord();
    // Retention belongs to the finalisation: its result is checked right after this signal,
    // without another wait.
    QVERIFY(finished.wait(5000));

    QString got;
    for (const records_item* r : point->recordsModel->items())
        got += labels.value(r->uuid, 'N');
    QCOMPARE(got, remaining);
    // The files of a row that went are gone only where they were the point's own.
    const bool stopped = how == kept::refusesDeletes || how == kept::asideTaken;
    for (qsizetype i = 0; i < oldFiles.size(); ++i) {
        const QChar label(char16_t(u'A' + i));
        // True when the row left and the file was the point's own. With limit 2 in the plain
        // setup, A and B are missing from "CN" and their files must be gone. In the link case A is
        // missing from "BCN" too, but it is excepted here, so its file must still exist.
        const bool ownGone = !remaining.contains(label) &&
                             !(label == 'A' && how != kept::plain && how != kept::protectedOldest);
        QCOMPARE(QFileInfo::exists(oldFiles.at(i)), !ownGone);
        if (stopped)
            QVERIFY(QFileInfo::exists(oldFiles.at(i) + ".info"));
    }
    if (stopped) {
        // Every file is back under its own name; only the new recording came.
        const QStringList folderAfter = QDir(pointFolder()).entryList(QDir::Files | QDir::System);
        // The two additional files are the new WAV file and its sidecar. A sidecar left under its
        // set-aside name would change either this count or the names checked next.
        QCOMPARE(folderAfter.size(), folderBefore.size() + 2);
        for (const QString& name : folderBefore)
            QVERIFY2(folderAfter.contains(name), qPrintable(name));
        // With limit 1 three recordings are due, but there is a single warning, and B and C stay
        // although nothing blocks them: the pass ends at the first recording whose files cannot be
        // set aside. A delete refused by the database does not produce this warning.
        QCOMPARE(log.matching(QtWarningMsg, "Unable to remove an old local record\\.$").size(),
                 how == kept::asideTaken ? 1 : 0);
    }
    if (how == kept::linkOldest)
        QVERIFY(QFile::exists(outside + "/ext.wav.info"));
    if (how == kept::dotDotName)
        QVERIFY(QFile::exists(prj->projectDir + "records/victim.wav"));
    if (how == kept::symlinkInFolder) {
        QVERIFY(QFile::exists(outside + "/target.wav"));
        QVERIFY(QFile::exists(outside + "/target.wav.info"));
    }
}

void tst_daemon_recorder::concurrentStartsAcceptOne()
{
    auto rec = makeRecorder();
    QSignalSpy finished(rec.get(), &daemon_recorder::finishedRecord);
    std::atomic<int> accepted{0};
    // Both threads spin until the flag is set, so that their calls to startRecord fall as close
    // together as possible.
    std::atomic<bool> go{false};
    auto starter = [&] {
        while (!go.load())
            std::this_thread::yield();
        if (rec->startRecord(0, QString()))
            ++accepted;
    };
    std::thread a(starter);
    std::thread b(starter);
    go = true;
    a.join();
    b.join();
    QCOMPARE(accepted.load(), 1);
    // A start from another thread returns before the file is opened. The rest runs in this
    // thread's event loop, which QTRY_VERIFY keeps turning; feeding earlier would deliver samples
    // to a recording that has not begun.
    QTRY_VERIFY(!rec->path().isEmpty()); // the posted start ran
    driver->feed(0.5);
    // Stopping has to work from a foreign thread as well, with the completion still arriving here.
    std::thread stopper([&] { rec->stopRecord(); });
    stopper.join();
    QVERIFY(finished.wait(5000));
    QCOMPARE(point->recordsModel->items().size(), 1);
}

void tst_daemon_recorder::rateChangeBeforeAStartStillRecords()
{
    auto rec = makeRecorder();
    QSignalSpy finished(rec.get(), &daemon_recorder::finishedRecord);
    // The driver sets its rate again when it starts: the first writer stops for good.
    driver->start("dev", 2000.0);
    // A quarter of a second at 2000 frames per second is 500 frames. A recorder that kept the old
    // rate would stop at 250, so the size below shows which rate was used.
    QVERIFY(rec->startRecord(0.25, QString(), kvrd::customTypes::localFile, QString()));
    driver->feed(0.5);
    QVERIFY(finished.wait(5000));
    const QByteArray bytes = readAll(rec->path());
    QCOMPARE(u64At(bytes, 72), quint64(500 * 2 * 4));
}

void tst_daemon_recorder::destructionMidRecordingKeepsTheFile()
{
    auto rec = makeRecorder();
    QSignalSpy finished(rec.get(), &daemon_recorder::finishedRecord);
    QSignalSpy failed(rec.get(), &daemon_recorder::recordFailed);
    QVERIFY(rec->startRecord(0, QString()));
    driver->feed(0.5);
    const QString wav = rec->path();
    // The destructor has to finish the file by itself: afterwards the header sizes match and the
    // sidecar is there. The path was copied before, as the recorder can no longer be asked.
    rec.reset();
    // Delivers a completion that might have been posted before the destruction; neither signal may
    // come out of it.
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 0);
    QCOMPARE(failed.count(), 0);
    const QByteArray bytes = readAll(wav);
    QCOMPARE(u64At(bytes, 72), quint64(500 * 2 * 4));
    QCOMPARE(u64At(bytes, 64), quint64(bytes.size() - 8));
    QVERIFY(QFile::exists(wav + ".info"));
    // The recording is on disk but not listed, since no finalisation took place.
    QCOMPARE(point->recordsModel->items().size(), 0);
}

void tst_daemon_recorder::rebuiltInputsRefuseAStart()
{
    auto rec = makeRecorder();
    QSignalSpy failed(rec.get(), &daemon_recorder::recordFailed);
    // The driver drops the inputs beyond its new count: port 2 is gone.
    driver->set_channel_count(2);
    driver->set_ai();
    QVERIFY(!driver->ai(2));
    // Port 0 still has its input. One missing input is enough to refuse the start, so a recording
    // does not silently lose a column.
    QVERIFY(!rec->startRecord(0, QString()));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(),
             QString("Recording skipped: invalid duration or no selected signals."));
    QVERIFY(!rec->isRecording());
}

// A real driver thread: the generator delivers blocks in its own thread and
// the timed recording ends there, with its completion posted back here.
void tst_daemon_recorder::generatorRecordsInItsOwnThread()
{
    kvr::hw::generator generator;
    generator.set_config(QJsonObject{{"channels", channelCount}});
    QVERIFY(generator.start("dev", rate));
    // Built by hand, because makeRecorder connects to the fixture's driver. It is declared after
    // the generator, so it is destroyed first even when a check ends the test early.
    auto rec = std::make_unique<daemon_recorder>(&generator, prj.get(), point.get(), 0);
    QSignalSpy finished(rec.get(), &daemon_recorder::finishedRecord);
    QSignalSpy failed(rec.get(), &daemon_recorder::recordFailed);
    QVERIFY(rec->startRecord(0.5, QString(), kvrd::customTypes::localFile, QString()));
    // The data arrives in real time here, hence the longer limit.
    QVERIFY(finished.wait(10000));
    QCOMPARE(failed.count(), 0);
    QVERIFY(!rec->isRecording());
    const QString wav = rec->path();
    QCOMPARE(QFileInfo(wav).absolutePath(), QFileInfo(pointFolder()).absoluteFilePath());
    const QByteArray bytes = readAll(wav);
    // Half a second is exactly 500 frames, even though the generator delivers whole blocks: the
    // last block is cut at the requested length.
    QCOMPARE(u64At(bytes, 72), quint64(500 * 2 * 4));
    QCOMPARE(u64At(bytes, 64), quint64(bytes.size() - 8));
    QCOMPARE(point->recordsModel->items().size(), 1);
    // The recorder lets go of the generator before the generator is stopped.
    rec.reset();
    QVERIFY(generator.stop());
}

// A core application is enough: the tests need its event loop for the posted completions, but no
// window system.
QTEST_GUILESS_MAIN(tst_daemon_recorder)
#include "tst_daemon_recorder.moc"
