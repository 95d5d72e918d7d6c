// The point recorder: recordings end to end, refusals and failed
// finalisations, the database refusing the row, retention and threads.

#include "points_test_support.h"
#include "records_test_support.h"

#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/project.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/engine/daemon_recorder.h>
#include <kvrd/storage/local_storage.h>

#include <kvr_core/device.h>
#include <kvr_hw/adc.h>
#include <kvr_hw/analog_input.h>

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

// A driver without a thread of its own: the test pushes interleaved frames
// and every complete block is delivered inside that call, in the caller's
// thread, under the device's input lock.
class sync_driver : public kvr::hw::adc
{
    Q_OBJECT
public:
    explicit sync_driver(int channels) : adc(nullptr, true) { set_channel_count(channels); }
    ~sync_driver() override { adc::stop(); }
    bool start(QString id, double rate) override
    {
        set_id(id);
        set_ai();
        kvr_device()->set_id(id);
        set_rate(rate);
        apply_config();
        return true;
    }
    QString type() const override { return QStringLiteral("sync test"); }
    // seconds of frames at the current rate.
    void feed(double seconds)
    {
        const int frames = int(std::lround(seconds * rate()));
        std::vector<double> values(size_t(frames) * size_t(channel_count()), 0.5);
        set_ai_data(values.data(), int(values.size()));
    }

protected:
    void run() override {}
};

constexpr double rate = 1000.0;
constexpr int channelCount = 4;

quint64 u64At(const QByteArray& bytes, int offset)
{
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | quint8(bytes.at(offset + i));
    return v;
}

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
    void refusalsAndFailedFinalisations_data();
    void refusalsAndFailedFinalisations();
    void startWhileRecordingChangesNothing();
    void lockedDatabaseFailsTheFinalisation();

private:
    // A point recording the device positions given (ports 0..3).
    void makePoint(const QList<int>& positions = {0, 2});
    std::unique_ptr<daemon_recorder> makeRecorder(int preHistory = 0);
    QString pointFolder() const { return prj->projectDir + "records/" + point->uuid.toString(); }

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<kvrd::data::project> prj;
    QString connection;
    std::unique_ptr<sync_driver> driver;
    std::unique_ptr<points_item> point;
};

void tst_daemon_recorder::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    prj = std::make_unique<kvrd::data::project>(dir->path() + '/', "pump");
    QDir(dir->path()).mkdir("records");
    const QStringList before = QSqlDatabase::connectionNames();
    prj->localStorage->init(dir->path() + '/', "pump", false);
    connection = storage_test::connectionOf(before);
    driver = std::make_unique<sync_driver>(channelCount);
    driver->start("dev", rate);
    makePoint();
}

void tst_daemon_recorder::cleanup()
{
    point.reset();
    driver.reset();
    prj.reset();
    points_test::flushDeferred();
    dir.reset();
}

void tst_daemon_recorder::makePoint(const QList<int>& positions)
{
    auto* device = points_test::addDevice(*prj->devicesModel, {0, 1, 2, 3, 7});
    point = std::make_unique<points_item>(
        prj->projectDir, points_test::pointJson("P1", QUuid::createUuid(), device, positions),
        prj->devicesModel, prj->localStorage);
}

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
    connect(rec.get(), &daemon_recorder::finishedRecord, this, [&](points_item* p, records_item* item) {
        QCOMPARE(p, point.get());
        stored = item->getOptions();
        storedName = item->recordFileName;
    });

    QVERIFY(rec->startRecord(0, "bearing"));
    QVERIFY(rec->isRecording());
    const QString wav = rec->path();
    const QFileInfo info(wav);
    QCOMPARE(info.absolutePath(), QFileInfo(pointFolder()).absoluteFilePath());
    const QRegularExpression name("^record_\\d{4}-\\d\\d-\\d\\d_\\d\\d_\\d\\d_\\d\\d_([0-9a-f]{8}-[0-9a-f]{4}"
                                  "-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})\\.wav$");
    const auto match = name.match(info.fileName());
    QVERIFY2(match.hasMatch(), qPrintable(info.fileName()));
    const QUuid uuid = QUuid::fromString(match.captured(1));

    driver->feed(1.5);
    rec->stopRecord();
    rec->stopRecord(); // a second stop does nothing
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(failed.count(), 0);
    QVERIFY(!rec->isRecording());

    // The header's sizes agree with the file: two columns of float32.
    const QByteArray bytes = readAll(wav);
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
    rec->setPreHistory(1.0);
    QSignalSpy finished(rec.get(), &daemon_recorder::finishedRecord);
    driver->feed(2.0); // the history fills
    QVERIFY(rec->startRecord(1.0, QString(), kvrd::customTypes::localFile, QString()));
    std::thread data([this] { driver->feed(3.0); });
    data.join();
    QVERIFY(finished.wait(5000));
    const QByteArray bytes = readAll(rec->path());
    // One second of history and one of the recording, two columns.
    QCOMPARE(u64At(bytes, 72), quint64(2000 * 2 * 4));
    QCOMPARE(u64At(bytes, 64), quint64(bytes.size() - 8));
    QVERIFY(!rec->isRecording());
}

enum class fault
{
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
    if (f == fault::folderIsFile)
        QVERIFY(records_test::writeFile(pointFolder(), "not a folder"));

    auto rec = makeRecorder();
    QSignalSpy finished(rec.get(), &daemon_recorder::finishedRecord);
    QSignalSpy failed(rec.get(), &daemon_recorder::recordFailed);
    QSignalSpy finalFailed(rec.get(), &daemon_recorder::finalizationFailed);
    const double time = f == fault::negativeTime ? -1.0
                        : f == fault::nanTime    ? std::numeric_limits<double>::quiet_NaN()
                                                 : 0.0;
    const bool started = rec->startRecord(time, QString(), kvrd::customTypes::localFile, QString());
    QCOMPARE(started, finalisation);
    if (finalisation) {
        const QString wav = rec->path();
        if (f != fault::stopBeforeFirstBlock)
            driver->feed(0.5);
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
        if (f != fault::stopBeforeFirstBlock)
            QVERIFY(QFile::exists(wav));
    }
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
    QVERIFY(holder.exec("BEGIN IMMEDIATE"));
    QVERIFY(holder.exec("UPDATE records SET recordDate=recordDate"));
    rec->stopRecord();
    QVERIFY(finalFailed.wait(5000));
    QCOMPARE(failed.count(), 1);
    QVERIFY(!failed.at(0).at(0).toString().isEmpty());
    QCOMPARE(failed.at(0).at(0).toString(), finalFailed.at(0).at(0).toString());
    QCOMPARE(finished.count(), 0);
    QVERIFY(!rec->isRecording());
    QVERIFY(QFile::exists(wav));
    QVERIFY(QFile::exists(wav + ".info"));
    QVERIFY(holder.exec("ROLLBACK"));
    kvrd::data::recordModels::records_model fresh(prj->projectDir, point->uuid, prj->localStorage);
    QCOMPARE(fresh.items().size(), 0);
}

QTEST_GUILESS_MAIN(tst_daemon_recorder)
#include "tst_daemon_recorder.moc"
