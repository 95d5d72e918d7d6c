// The record scan and the record import of a recorder's device folder, in
// the background form (the editor's chained jobs on the real task pool) and
// the synchronous one, with device folders built on disk.

#include "editor/device_exchange_jobs.h"
#include "project_editor_test_support.h"

#include "vovezero/common/background_tasks.h"

#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/data/signalModels/tacho_options.h>

#include <QProcess>
#include <QtTest>

#include <atomic>
#include <sys/stat.h>

using namespace editor_test;
using kvrd::data::recordModels::records_item;
using kvrd::data::recordModels::records_model;

namespace {

// Set once by initTestCase before the tests run. The default argument wav("a") of putRecord is
// evaluated at every call, so it reads the value set there.
QString templates;

// The template recordings: "a" and "b" are small and differ, "big" spans
// several copy chunks.
QString wav(const QString& name)
{
    return templates + u'/' + name + QStringLiteral(".wav");
}

// Puts a recording (template WAV and a sidecar) into a folder.
void putRecord(const QString& folder, const QString& fileName, const QString& source = wav("a"),
               bool sidecar = true)
{
    // A failed QVERIFY returns from this helper alone: the running test is marked as failed, but
    // its body goes on after the call.
    QVERIFY(QDir().mkpath(folder));
    // QFile::copy does not overwrite, so an earlier file of that name has to go first. The result
    // is ignored because usually there is nothing to remove.
    QFile::remove(folder + u'/' + fileName);
    QVERIFY(QFile::copy(source, folder + u'/' + fileName));
    // The sidecar keeps the full file name and adds to it: "r.wav" gets "r.wav.info". Tests pass
    // false to get a recording without one.
    if (sidecar)
        QVERIFY(session_test::writeFile(folder + u'/' + fileName + QStringLiteral(".info"),
                                        R"({"comment": "device", "extended": {"freq": 25.0}})"));
}

// Serves the device and the project alike, since both keep recordings under records/<point uuid>.
// A device folder may have the uuid with or without braces; the tests look for project files in
// the braced form.
QString deviceFolder(const QString& root, const QUuid& point, bool braces = true)
{
    return root + QStringLiteral("/records/") +
           point.toString(braces ? QUuid::WithBraces : QUuid::WithoutBraces);
}

// Keeps the order of the reply, so the callers can check the order of the scan as well as its
// content.
QStringList fileNames(const QVariantMap& scan)
{
    QStringList names;
    for (const QVariant& file : scan.value("files").toList())
        names.append(file.toMap().value("fileName").toString());
    return names;
}

// The looked-up point is dereferenced without a check, so the uuid has to be one the fixture's
// project holds and the project has to be open.
records_model* recordsOf(const Fixture& f, const QUuid& point)
{
    return f.project()->pointsModel->getPointByUuid(point)->recordsModel;
}

// Returns the reply map carried by the oldest signal and takes it off the spy, so one spy can
// serve several operations in a row. A signal that has already come is returned without waiting.
// After 20 seconds without one the map is empty, and its values then read as false, 0 or an empty
// string; a test therefore needs at least one check that such a map fails.
QVariantMap waitFor(QSignalSpy& spy)
{
    if (spy.isEmpty() && !spy.wait(20000))
        return {};
    return spy.takeFirst().at(0).toMap();
}

// Holds both pool threads until released.
struct PoolHold
{
    BackgroundTasks* tasks;
    // The two flags are shared with the jobs because the destructor does not wait for them: a job
    // may still be in its loop, reading the flag, after this object is gone.
    std::shared_ptr<std::atomic<bool>> release = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> running = std::make_shared<std::atomic<int>>(0);

    explicit PoolHold(BackgroundTasks* pool) : tasks(pool)
    {
        for (int i = 0; i < 2; ++i)
            tasks->submit(QStringLiteral("hold"),
                          [release = release, running = running](const BackgroundTasks::CancelFlag&,
                                                                 const BackgroundTasks::Progress&) {
                              ++*running;
                              // The job ignores the cancel flag it is handed, so nothing but the
                              // release flag ends it.
                              while (!release->load())
                                  QThread::msleep(2);
                              return BackgroundTasks::Result{{QStringLiteral("success"), true}};
                          });
        // Returning before both jobs run would leave a thread free, and a job submitted next could
        // start at once instead of staying in the queue.
        QTRY_COMPARE(running->load(), 2);
    }
    // Releasing in the destructor also frees the threads when a failed check leaves the test
    // early.
    ~PoolHold() { release->store(true); }
};

// The message of the background import. The synchronous import words the same conflict
// differently, as syncImportWithConflict shows.
const QString conflictText = QStringLiteral("Ошибка копирования или конфликт файла назначения: %1");

} // namespace

// Qt Test runs initTestCase first and then the other private slots in the order declared here. A
// slot ending in _data fills the rows for the slot of the same name, which then runs once per row.
// Apart from the template recordings the tests share no state: each builds its own fixture or
// temporary folders.
class TestProjectEditorExchange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scanFindsNewRecordings();
    void scanFailures();
    void scanRefusedWhileBusy();
    void cancelBeforeStart_data();
    void cancelBeforeStart();
    void importWithConflict();
    void importReimportsKeptFiles();
    void importAllFailing_data();
    void importAllFailing();
    void importDeletesFromDevice();
    void importFromProjectFolder();
    void emptyImportEmitsNothing();
    void syncImportWithConflict();
    void syncImportCaseTwinFolder();
    void recordJobCancelMidCopy();
    void recordJobFileAppended();
    void recordJobRefusesLinksAndSpecialFiles_data();
    void recordJobRefusesLinksAndSpecialFiles();
    void deletionKeepsTouchedFile();
    void verifiedCopyCases();
    void tmpfsVolumeAndProjectFolder();
};

void TestProjectEditorExchange::initTestCase()
{
    // A run inside a private mount namespace shares its parent's templates.
    if (const QString shared = qEnvironmentVariable("EXCHANGE_TEMPLATES"); !shared.isEmpty()) {
        // The child process started by tmpfsVolumeAndProjectFolder takes this way. Writing the
        // templates again would put them on its small tmpfs and use up the space the test measures
        // against.
        templates = shared;
        return;
    }
    // Static, so that the folder outlives this function; a QTemporaryDir deletes its folder when
    // it is destroyed, and the templates are needed until the last test.
    static QTemporaryDir dir;
    QVERIFY(dir.isValid());
    templates = dir.path();
    // The script takes three arguments per recording, the path first. "a" and "b" differ just in
    // the third; the conflict tests depend on their contents being different.
    const int rc = QProcess::execute(QStringLiteral("python3"),
                                     {QStringLiteral(EXCHANGE_TEST_DATA "/make_wav.py"), wav("a"), "100", "3",
                                      wav("b"), "100", "5", wav("big"), "400000", "7"});
    QCOMPARE(rc, 0);
    // recordJobCancelMidCopy and recordJobFileAppended step in at the first progress report of a
    // copy, so there have to be further chunks after it.
    QVERIFY(QFileInfo(wav("big")).size() > 3 * vovezero::exchange::verifiedCopyChunk);
}

void TestProjectEditorExchange::scanFindsNewRecordings()
{
    Fixture f;
    QTemporaryDir device;
    const QString root = device.path();
    // Recordings of the bearing point in both folder forms; a duplicate by
    // exact name and its case twin; no sidecar; look-alike names; links.
    const QString braced = deviceFolder(root, bearingPoint);
    putRecord(braced, "new.wav");
    // The device's "dup.wav" holds other data than the project's, which is a copy of "a". It still
    // counts as a duplicate, so the scan goes by name and not by content.
    putRecord(braced, "dup.wav", wav("b"));
    putRecord(braced, "Dup.wav");
    putRecord(braced, "nosidecar.wav", wav("a"), false);
    putRecord(braced, "x.wav.bak");
    QVERIFY(session_test::writeFile(braced + "/orphan.wav.info", "{}"));
    // Covers two things at once: the folder name without braces and an extension in capitals.
    putRecord(deviceFolder(root, bearingPoint, false), "UPPER.WAV");
    // The link gets a sidecar too, so it cannot be passed over for lack of one. If it were,
    // missingInfo would be 2 and not 1.
    QVERIFY(QFile::link(braced + "/new.wav", braced + "/link.wav"));
    QVERIFY(session_test::writeFile(braced + "/link.wav.info", "{}"));
    putRecord(deviceFolder(root, gearPoint), "gear.wav");
    // A point folder that is a link is never entered.
    QVERIFY(QDir().mkpath(root + "/records"));
    QVERIFY(QFile::link(braced, deviceFolder(root, alphaPoint)));

    // The project already has "dup.wav" for the bearing point.
    const QString project = deviceFolder(f.dir.path(), bearingPoint);
    putRecord(project, "dup.wav");
    {
        // The file and the record both end with this block; the lookup after it has to find the
        // entry all the same.
        QFile file(project + "/dup.wav");
        records_item record(&file);
        recordsOf(f, bearingPoint)->addItem(&record);
    }
    QVERIFY(recordsOf(f, bearingPoint)->getRecordByFilename("dup.wav"));

    QSignalSpy scanned(f.editor(), &ProjectEditor::deviceScanFinished);
    QSignalSpy imported(f.editor(), &ProjectEditor::deviceImportFinished);
    QVERIFY(f.editor()->startDeviceScan(QUrl::fromLocalFile(root)));
    // Checked before the event loop runs again: the busy state and the status text are set by the
    // time startDeviceScan returns.
    QVERIFY(f.editor()->exchangeBusy());
    QCOMPARE(f.editor()->exchangeStatus(), QStringLiteral("Поиск новых записей на устройстве…"));
    const QVariantMap background = waitFor(scanned);
    QVERIFY2(background.value("success").toBool(), qPrintable(background.value("error").toString()));
    QVERIFY(!f.editor()->exchangeBusy());
    QCOMPARE(imported.size(), 0);

    // A scan adds nothing to the project, so the second form can run on the same fixture and has
    // to give the same files and counts.
    const QVariantMap sync = f.editor()->scanDeviceRecords(QUrl::fromLocalFile(root));
    QVERIFY(sync.value("success").toBool());
    for (const QVariantMap& reply : {background, sync}) {
        // Points in label order ("Gear" before "Подшипник 1"), braced folder first.
        QStringList names = fileNames(reply);
        QCOMPARE(names.first(), QStringLiteral("gear.wav"));
        QCOMPARE(names.last(), QStringLiteral("UPPER.WAV"));
        // The ends of the list are checked before this sort, which loses the scan's order. The
        // sort is case-sensitive, hence the capitals first in the expected list.
        names.sort();
        QCOMPARE(names, (QStringList{"Dup.wav", "UPPER.WAV", "gear.wav", "new.wav"}));
        // The four are new.wav, Dup.wav and UPPER.WAV of the bearing point and gear.wav. The
        // duplicate is dup.wav, the missing sidecar that of nosidecar.wav. The .bak file, the
        // orphan sidecar, the linked WAV and the linked point folder enter none of the three
        // numbers.
        QCOMPARE(reply.value("count").toLongLong(), 4);
        QCOMPARE(reply.value("duplicates").toInt(), 1);
        QCOMPARE(reply.value("missingInfo").toInt(), 1);
    }
    // The full order: Gear's recording first, then the bearing point's braced folder with Dup.wav
    // before new.wav, and its folder without braces last.
    QCOMPARE(fileNames(sync), (QStringList{"gear.wav", "Dup.wav", "new.wav", "UPPER.WAV"}));
    const QVariantMap first = sync.value("files").toList().at(0).toMap();
    QCOMPARE(first.value("pointUuid").toString(), bare(gearPoint));
    QCOMPARE(first.value("pointLabel").toString(), QStringLiteral("Gear"));
    QCOMPARE(first.value("sourcePath").toString(), deviceFolder(root, gearPoint) + "/gear.wav");
    QCOMPARE(first.value("size").toLongLong(), QFileInfo(wav("a")).size());

    // After a scan the total holds the number of recordings found while the progress reads zero.
    QCOMPARE(f.editor()->exchangeTotal(), 4);
    QCOMPARE(f.editor()->exchangeProgress(), 0.0);
    QCOMPARE(f.editor()->exchangeStatus(), QStringLiteral("Найдено новых записей: 4"));
    // Without "device.json" the background target is empty, the synchronous one names the folder.
    QVERIFY(background.value("target").toMap().isEmpty());
    const QVariantMap target = sync.value("target").toMap();
    QCOMPARE(target.value("model").toString(), QStringLiteral("Выбранная папка"));
    QCOMPARE(target.value("label").toString(), QDir::toNativeSeparators(root));
    // With a description both carry it.
    QVERIFY(session_test::writeFile(root + "/device.json", R"({"model": "R", "sn": "7"})"));
    QCOMPARE(f.editor()->scanDeviceRecords(QUrl::fromLocalFile(root)).value("target").toMap().value("label"),
             QVariant(QStringLiteral("R [sn: 7]")));
}

void TestProjectEditorExchange::scanFailures()
{
    Fixture f;
    QTemporaryDir device;
    const QString root = device.path();
    // Both forms answer alike; a disagreement is answered as "<forms differ>".
    const auto both = [&](const QString& path) {
        // A new spy for every call, so a reply to an earlier path cannot be taken for this one.
        // The return value of startDeviceScan is not needed, because a path it turns down is
        // answered through the signal as well.
        QSignalSpy scanned(f.editor(), &ProjectEditor::deviceScanFinished);
        f.editor()->startDeviceScan(QUrl::fromLocalFile(path));
        const QVariantMap background = waitFor(scanned);
        const QVariantMap sync = f.editor()->scanDeviceRecords(QUrl::fromLocalFile(path));
        // The target is left out of the comparison: without "device.json" it is empty in the
        // background form and names the folder in the synchronous one.
        for (const char* key : {"success", "error", "count"}) {
            if (background.value(key) != sync.value(key))
                return QVariantMap{{"error", QStringLiteral("<forms differ>")}};
        }
        return sync;
    };
    QCOMPARE(both(root + "/missing").value("error").toString(),
             QStringLiteral("Папка устройства недоступна."));
    // No records folder, then "records" as a plain file: nothing to find.
    QVariantMap empty = both(root);
    QVERIFY(empty.value("success").toBool());
    QCOMPARE(empty.value("count").toLongLong(), 0);
    QVERIFY(session_test::writeFile(root + "/records", "x"));
    QVERIFY(both(root).value("success").toBool());
    // A "records" link is refused by both forms.
    QTemporaryDir elsewhere;
    putRecord(deviceFolder(elsewhere.path(), bearingPoint), "r.wav");
    // The plain file from the step before has to go, since QFile::link fails on a name already
    // taken. The link leads to a folder with a proper recording, so a scan that followed it would
    // succeed with one file.
    QVERIFY(QFile::remove(root + "/records"));
    QVERIFY(QFile::link(elsewhere.path() + "/records", root + "/records"));
    QCOMPARE(both(root).value("error").toString(),
             QStringLiteral("Папка records устройства не должна быть ссылкой."));

    // No points: success without files and without progress reports.
    putRecord(deviceFolder(elsewhere.path(), bearingPoint), "r.wav");
    QList<int> reports;
    // The job function is called directly, without the editor and the pool. The folder does hold a
    // recording, so the empty result comes from the empty list of points.
    const auto reply = vovezero::exchange::scanDeviceFolder(
        elsewhere.path(), QVariantList(), std::make_shared<std::atomic<bool>>(false),
        [&](int percent, const QString&) { reports.append(percent); });
    QVERIFY(reply.value("success").toBool());
    QCOMPARE(reply.value("files").toList().size(), 0);
    QVERIFY(reports.isEmpty());

    f.session->closeProject();
    QCOMPARE(f.editor()->scanDeviceRecords(QUrl::fromLocalFile(root)).value("error").toString(),
             QStringLiteral("Нет открытого проекта."));
}

// The busy state is forced by the test hook, with no job behind it, so nothing can finish in
// between and the checks do not depend on timing.
void TestProjectEditorExchange::scanRefusedWhileBusy()
{
    Fixture f;
    QTemporaryDir device;
    f.editor()->setTestExchangeBusy(true);
    QSignalSpy scanned(f.editor(), &ProjectEditor::deviceScanFinished);
    QSignalSpy imported(f.editor(), &ProjectEditor::deviceImportFinished);
    QVERIFY(!f.editor()->startDeviceScan(QUrl::fromLocalFile(device.path())));
    QVERIFY(!f.editor()->startDeviceImport(QUrl::fromLocalFile(device.path()), true));
    const QString busy = QStringLiteral("Дождитесь завершения получения данных или отмените операцию.");
    // A refused start returns false and still emits its finished signal with the error, before it
    // returns; that is why the spies are read here without waiting.
    QCOMPARE(scanned.size(), 1);
    QCOMPARE(scanned.at(0).at(0).toMap().value("error").toString(), busy);
    QCOMPARE(imported.at(0).at(0).toMap().value("error").toString(), busy);
    QCOMPARE(
        f.editor()->importDeviceRecords(QUrl::fromLocalFile(device.path()), false).value("error").toString(),
        busy);
    // A refusal leaves the state of the running operation alone: still busy, and the status text
    // is not replaced by the error.
    QVERIFY(f.editor()->exchangeBusy());
    QCOMPARE(f.editor()->exchangeStatus(), QString());
}

void TestProjectEditorExchange::cancelBeforeStart_data()
{
    QTest::addColumn<bool>("import");
    QTest::newRow("scan") << false;
    QTest::newRow("import") << true;
}

void TestProjectEditorExchange::cancelBeforeStart()
{
    QFETCH(bool, import);
    Fixture f;
    QTemporaryDir device;
    putRecord(deviceFolder(device.path(), bearingPoint), "r.wav");
    QSignalSpy scanned(f.editor(), &ProjectEditor::deviceScanFinished);
    QSignalSpy imported(f.editor(), &ProjectEditor::deviceImportFinished);
    {
        // With both threads held, the job stays queued and the cancel is sure to come before it
        // starts.
        PoolHold hold(f.session->backgroundTasks());
        const QUrl url = QUrl::fromLocalFile(device.path());
        QVERIFY(import ? f.editor()->startDeviceImport(url, true) : f.editor()->startDeviceScan(url));
        f.editor()->cancelDeviceExchange();
        QCOMPARE(f.editor()->exchangeStatus(), QStringLiteral("Отмена получения данных…"));
        // Cancelling is a request. The editor remains busy until the finished signal, which cannot
        // come before the end of this block releases the threads, so the wait stands after it.
        QVERIFY(f.editor()->exchangeBusy());
    }
    const QVariantMap reply = waitFor(import ? imported : scanned);
    QVERIFY(!f.editor()->exchangeBusy());
    QVERIFY(reply.value("cancelled").toBool());
    // The two operations report a cancel differently. A cancelled import is a success with what it
    // has got so far, here nothing; a cancelled scan has no result to give and is no success.
    if (import) {
        QVERIFY(reply.value("success").toBool());
        QCOMPARE(reply.value("count").toInt(), 0);
        QCOMPARE(scanned.size(), 0);
    } else {
        QVERIFY(!reply.value("success").toBool());
        QCOMPARE(imported.size(), 0);
    }
    // The import was started with deletion on, so the recording still being there shows that the
    // cancel came before any deletion.
    QVERIFY(QFileInfo::exists(deviceFolder(device.path(), bearingPoint) + "/r.wav"));
    QVERIFY(!QFileInfo::exists(deviceFolder(f.dir.path(), bearingPoint) + "/r.wav"));
}

void TestProjectEditorExchange::importWithConflict()
{
    Fixture f;
    QTemporaryDir device;
    const QString source = deviceFolder(device.path(), bearingPoint);
    for (const char* name : {"r1.wav", "r2.wav", "r3.wav"})
        putRecord(source, name);
    // A different file of the second's name is in the project already.
    const QString project = deviceFolder(f.dir.path(), bearingPoint);
    // Same name, other content and no sidecar. The missing sidecar is what allows the later check
    // that the import did not put the device's one beside a foreign WAV.
    putRecord(project, "r2.wav", wav("b"), false);

    QSignalSpy changed(f.session.get(), &ProjectSession::projectChanged);
    QSignalSpy collection(f.session.get(), &ProjectSession::recordCollectionChanged);
    QSignalSpy dirty(f.session.get(), &ProjectSession::dirtyChanged);
    QSignalSpy imported(f.editor(), &ProjectEditor::deviceImportFinished);
    QVERIFY(f.editor()->startDeviceImport(QUrl::fromLocalFile(device.path()), false));
    const QVariantMap reply = waitFor(imported);
    QVERIFY(reply.value("success").toBool());
    QCOMPARE(reply.value("error").toString(), QString());
    QCOMPARE(reply.value("count").toInt(), 2);
    QCOMPARE(reply.value("failed").toInt(), 1);
    QCOMPARE(reply.value("deleted").toInt(), 0);
    QCOMPARE(reply.value("cancelled").toBool(), false);
    // A partial failure is a success with warnings: error stays empty, and the file that was not
    // copied is named here.
    QCOMPARE(reply.value("warnings").toStringList(), QStringList{conflictText.arg("r2.wav")});
    QCOMPARE(f.editor()->exchangeStatus(), QStringLiteral("Получено записей: 2 из 3"));
    // Processed counts the failed recording too: 2 imported and 1 failed make 3.
    QCOMPARE(f.editor()->exchangeProcessed(), 3);
    QVERIFY(!f.editor()->exchangeBusy());

    records_model* records = recordsOf(f, bearingPoint);
    QCOMPARE(records->items().size(), 2);
    const records_item* first = records->getRecordByFilename("r1.wav");
    QVERIFY(first);
    // The device's sidecar has reached the record: tacho is enabled and its state is marked as
    // coming from the info file.
    QCOMPARE(first->recordType, int(kvrd::customTypes::localFile));
    QVERIFY(first->tachoOptions->isTachoEnabled);
    QCOMPARE(first->tachoOptions->tachoState, kvrd::customTypes::fromInfo);
    QCOMPARE(session_test::readFile(project + "/r1.wav"), session_test::readFile(wav("a")));
    QCOMPARE(session_test::readFile(project + "/r2.wav"), session_test::readFile(wav("b")));
    // The conflicting WAV got no sidecar of the device's recording.
    QVERIFY(!QFileInfo::exists(project + "/r2.wav.info"));

    // The whole import is announced once. Two recordings were added to one point, yet there is one
    // projectChanged, one recordCollectionChanged carrying that point, and one dirtyChanged.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(collection.size(), 1);
    QCOMPARE(collection.at(0).at(0).toString(), bare(bearingPoint));
    QCOMPARE(dirty.size(), 1);
    QVERIFY(f.session->dirty());
}

void TestProjectEditorExchange::importReimportsKeptFiles()
{
    Fixture f;
    QTemporaryDir device;
    const QString source = deviceFolder(device.path(), bearingPoint);
    putRecord(source, "r1.wav");
    putRecord(source, "r2.wav", wav("b"));
    QSignalSpy imported(f.editor(), &ProjectEditor::deviceImportFinished);
    QVERIFY(f.editor()->startDeviceImport(QUrl::fromLocalFile(device.path()), false));
    QCOMPARE(waitFor(imported).value("count").toInt(), 2);

    // The project entry goes, its files stay: the identical files count as copied.
    records_model* records = recordsOf(f, bearingPoint);
    // Removes the entry from the model and leaves the files on disk, so r1.wav is new to the next
    // scan although its target already exists.
    QVERIFY(records->deleteItem(records->getRecordByFilename("r1.wav")));
    QVERIFY(f.editor()->startDeviceImport(QUrl::fromLocalFile(device.path()), false));
    const QVariantMap again = waitFor(imported);
    // r1.wav meets an identical target, which is accepted as copied, and gets its entry back.
    // r2.wav still has its entry and is the one duplicate.
    QCOMPARE(again.value("count").toInt(), 1);
    QCOMPARE(again.value("failed").toInt(), 0);
    QCOMPARE(again.value("duplicates").toInt(), 1);
    QVERIFY(records->getRecordByFilename("r1.wav"));
    QCOMPARE(records->items().size(), 2);
}

void TestProjectEditorExchange::importAllFailing_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("run to the end") << false;
    QTest::newRow("cancelled at the second") << true;
}

void TestProjectEditorExchange::importAllFailing()
{
    QFETCH(bool, cancel);
    Fixture f;
    QTemporaryDir device;
    const QString source = deviceFolder(device.path(), bearingPoint);
    const QString project = deviceFolder(f.dir.path(), bearingPoint);
    // The project already has a different file under both names, so neither copy can succeed.
    for (const char* name : {"r1.wav", "r2.wav"}) {
        putRecord(source, name);
        putRecord(project, name, wav("b"), false);
    }
    if (cancel) {
        // Cancels as soon as the status announces the second recording. By then the first has
        // failed and been counted, and the second has not, which gives the single failure expected
        // below.
        connect(f.editor(), &ProjectEditor::exchangeProgressChanged, f.editor(), [&] {
            if (f.editor()->exchangeStatus().startsWith(QStringLiteral("Получение 2 из 2")))
                f.editor()->cancelDeviceExchange();
        });
    }
    QSignalSpy imported(f.editor(), &ProjectEditor::deviceImportFinished);
    QVERIFY(f.editor()->startDeviceImport(QUrl::fromLocalFile(device.path()), false));
    const QVariantMap reply = waitFor(imported);
    QCOMPARE(reply.value("count").toInt(), 0);
    QCOMPARE(reply.value("cancelled").toBool(), cancel);
    if (cancel) {
        // A cancel outweighs the failures: the reply is a success even though nothing was
        // imported.
        QVERIFY(reply.value("success").toBool());
        QCOMPARE(reply.value("failed").toInt(), 1);
        QCOMPARE(f.editor()->exchangeStatus(),
                 QStringLiteral("Получение отменено. Уже полученные записи сохранены."));
    } else {
        // Run to the end with nothing imported, the import is a failure, and its error is the
        // warnings joined by line breaks.
        QVERIFY(!reply.value("success").toBool());
        QCOMPARE(reply.value("failed").toInt(), 2);
        QCOMPARE(reply.value("error").toString(),
                 conflictText.arg("r1.wav") + u'\n' + conflictText.arg("r2.wav"));
    }
    QVERIFY(!f.session->dirty());
}

void TestProjectEditorExchange::importDeletesFromDevice()
{
    Fixture f;
    QTemporaryDir device;
    const QString source = deviceFolder(device.path(), bearingPoint);
    putRecord(source, "r1.wav");
    putRecord(source, "r2.wav", wav("b"));
    // The device folder has no braces. The copy still lands in the project's braced folder, where
    // the sidecar is looked for below.
    putRecord(deviceFolder(device.path(), gearPoint, false), "g.wav");
    QSignalSpy imported(f.editor(), &ProjectEditor::deviceImportFinished);
    QVERIFY(f.editor()->startDeviceImport(QUrl::fromLocalFile(device.path()), true));
    const QVariantMap reply = waitFor(imported);
    QCOMPARE(reply.value("count").toInt(), 3);
    QCOMPARE(reply.value("deleted").toInt(), 3);
    // An empty list means that the sidecars were deleted along with the recordings.
    QCOMPARE(QDir(source).entryList(QDir::Files), QStringList());
    QCOMPARE(QDir(deviceFolder(device.path(), gearPoint, false)).entryList(QDir::Files), QStringList());
    QVERIFY(QFileInfo::exists(deviceFolder(f.dir.path(), gearPoint) + "/g.wav.info"));

    // The synchronous form deletes too.
    putRecord(source, "r3.wav");
    const QVariantMap sync = f.editor()->importDeviceRecords(QUrl::fromLocalFile(device.path()), true);
    QCOMPARE(sync.value("count").toInt(), 1);
    QCOMPARE(sync.value("deleted").toInt(), 1);
    QCOMPARE(QDir(source).entryList(QDir::Files), QStringList());
}

void TestProjectEditorExchange::importFromProjectFolder()
{
    Fixture f;
    // Recordings already in the project's folder but not in its records.
    const QString folder = deviceFolder(f.dir.path(), bearingPoint);
    putRecord(folder, "here.wav");
    putRecord(folder, "sync.wav", wav("b"));
    QSignalSpy imported(f.editor(), &ProjectEditor::deviceImportFinished);
    // The project folder itself is given as the device, with deletion on. Source and target are
    // then the same file, and deleting the source would destroy the only copy, so deleted has to
    // stay 0.
    QVERIFY(f.editor()->startDeviceImport(QUrl::fromLocalFile(f.dir.path()), true));
    QVariantMap reply = waitFor(imported);
    QCOMPARE(reply.value("count").toInt(), 2);
    QCOMPARE(reply.value("deleted").toInt(), 0);
    QVERIFY(QFileInfo::exists(folder + "/here.wav"));
    QVERIFY(QFileInfo::exists(folder + "/here.wav.info"));

    // Dropping the entry makes sync.wav importable again. here.wav keeps its entry from the first
    // import, so the synchronous import counts one recording.
    QVERIFY(
        recordsOf(f, bearingPoint)->deleteItem(recordsOf(f, bearingPoint)->getRecordByFilename("sync.wav")));
    reply = f.editor()->importDeviceRecords(QUrl::fromLocalFile(f.dir.path()), true);
    QCOMPARE(reply.value("count").toInt(), 1);
    QCOMPARE(reply.value("deleted").toInt(), 0);
    QCOMPARE(session_test::readFile(folder + "/sync.wav"), session_test::readFile(wav("b")));
}

void TestProjectEditorExchange::emptyImportEmitsNothing()
{
    Fixture f;
    QTemporaryDir device;
    // Without a sidecar the recording is not importable, so the import has nothing to do.
    putRecord(deviceFolder(device.path(), bearingPoint), "nosidecar.wav", wav("a"), false);
    QSignalSpy changed(f.session.get(), &ProjectSession::projectChanged);
    QSignalSpy collection(f.session.get(), &ProjectSession::recordCollectionChanged);
    QSignalSpy imported(f.editor(), &ProjectEditor::deviceImportFinished);
    QVERIFY(f.editor()->startDeviceImport(QUrl::fromLocalFile(device.path()), false));
    const QVariantMap reply = waitFor(imported);
    QVERIFY(reply.value("success").toBool());
    QCOMPARE(reply.value("count").toInt(), 0);
    QCOMPARE(f.editor()->exchangeStatus(), QStringLiteral("Получено записей: 0 из 0"));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(collection.size(), 0);
    QVERIFY(!f.session->dirty());
    // The forms differ here: the background import ends as a success with a count of 0, the
    // synchronous one answers with an error.
    QCOMPARE(
        f.editor()->importDeviceRecords(QUrl::fromLocalFile(device.path()), false).value("error").toString(),
        QStringLiteral("Новых записей для импорта нет."));
}

void TestProjectEditorExchange::syncImportWithConflict()
{
    Fixture f;
    QTemporaryDir device;
    const QString source = deviceFolder(device.path(), bearingPoint);
    for (const char* name : {"r1.wav", "r2.wav", "r3.wav"})
        putRecord(source, name);
    const QString project = deviceFolder(f.dir.path(), bearingPoint);
    putRecord(project, "r2.wav", wav("b"), false);
    QSignalSpy changed(f.session.get(), &ProjectSession::projectChanged);
    QSignalSpy collection(f.session.get(), &ProjectSession::recordCollectionChanged);

    const QVariantMap reply = f.editor()->importDeviceRecords(QUrl::fromLocalFile(device.path()), true);
    QVERIFY(reply.value("success").toBool());
    QCOMPARE(reply.value("count").toInt(), 2);
    QCOMPARE(reply.value("failed").toInt(), 1);
    // Just the two recordings that were copied are deleted; the third has no copy in the project
    // and has to stay on the device.
    QCOMPARE(reply.value("deleted").toInt(), 2);
    QCOMPARE(reply.value("warnings").toStringList(),
             QStringList{QStringLiteral(
                 "Не удалось скопировать r2.wav: Файл назначения уже существует и отличается.")});
    // The project's different file is neither taken as the copy nor given a sidecar,
    // and the device keeps its recording.
    QVERIFY(!recordsOf(f, bearingPoint)->getRecordByFilename("r2.wav"));
    QVERIFY(!QFileInfo::exists(project + "/r2.wav.info"));
    QCOMPARE(session_test::readFile(project + "/r2.wav"), session_test::readFile(wav("b")));
    QVERIFY(QFileInfo::exists(source + "/r2.wav"));
    QVERIFY(!QFileInfo::exists(source + "/r1.wav"));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(collection.size(), 1);

    // All failing: the warnings are the error.
    const QVariantMap failing = f.editor()->importDeviceRecords(QUrl::fromLocalFile(device.path()), true);
    // r1.wav and r3.wav left the device with the first import, so r2.wav is the only one found and
    // its conflict makes the whole import fail.
    QVERIFY(!failing.value("success").toBool());
    QCOMPARE(failing.value("error").toString(),
             QStringLiteral("Не удалось скопировать r2.wav: Файл назначения уже существует и отличается."));
}

void TestProjectEditorExchange::syncImportCaseTwinFolder()
{
    // A device folder whose path differs from the project folder only in
    // letter case is another folder: its recording is copied and deleted.
    Fixture f;
    const QFileInfo projectDir(f.dir.path());
    QString twinName = projectDir.fileName();
    // Swaps the case of every letter and leaves other characters alone: "aB3" becomes "Ab3". The
    // check below makes sure that the name had a letter to change.
    for (QChar& c : twinName)
        c = c.isUpper() ? c.toLower() : c.toUpper();
    QVERIFY(twinName != projectDir.fileName());
    const QString twin = projectDir.absolutePath() + u'/' + twinName;
    QVERIFY(QDir().mkpath(twin));
    // The twin is an ordinary folder beside the fixture's, so no QTemporaryDir removes it. The
    // guard does, also when a check fails.
    const auto cleanup = qScopeGuard([&] { QDir(twin).removeRecursively(); });
    putRecord(deviceFolder(twin, bearingPoint), "twin.wav");

    const QVariantMap reply = f.editor()->importDeviceRecords(QUrl::fromLocalFile(twin), true);
    QCOMPARE(reply.value("count").toInt(), 1);
    // Were the paths compared without regard to case, the twin would pass for the project folder
    // and its recording would be kept, with deleted at 0 as in importFromProjectFolder.
    QCOMPARE(reply.value("deleted").toInt(), 1);
    QCOMPARE(session_test::readFile(deviceFolder(f.dir.path(), bearingPoint) + "/twin.wav"),
             session_test::readFile(wav("a")));
    QVERIFY(!QFileInfo::exists(deviceFolder(twin, bearingPoint) + "/twin.wav"));
}

void TestProjectEditorExchange::recordJobCancelMidCopy()
{
    QTemporaryDir device, project;
    putRecord(device.filePath("p"), "big.wav", wav("big"));
    // The job works from these two values alone and needs no project or point, so the folder names
    // "p" and "{x}" are arbitrary. The target folder does not exist yet; the job creates it.
    const QVariantMap entry{{"sourcePath", device.filePath("p/big.wav")}, {"fileName", "big.wav"}};
    const auto cancel = std::make_shared<std::atomic<bool>>(false);
    QList<int> percents;
    const auto reply = vovezero::exchange::importDeviceRecord(entry, project.filePath("records/{x}"), cancel,
                                                              [&](int percent, const QString& text) {
                                                                  QCOMPARE(text, QStringLiteral("big.wav"));
                                                                  percents.append(percent);
                                                                  cancel->store(true);
                                                              });
    QVERIFY(!reply.value("success").toBool());
    QVERIFY(reply.value("cancelled").toBool());
    // The cancel flag is set inside the first report. A second report would mean that the job had
    // copied on after it.
    QCOMPARE(percents.size(), 1);
    // Only the sidecar, copied before, is in the folder: no partial or temporary WAV.
    QCOMPARE(QDir(project.filePath("records/{x}")).entryList(QDir::Files | QDir::Hidden),
             QStringList{"big.wav.info"});
}

void TestProjectEditorExchange::recordJobFileAppended()
{
    QTemporaryDir device, project;
    putRecord(device.filePath("p"), "big.wav", wav("big"));
    const QString source = device.filePath("p/big.wav");
    const QVariantMap entry{{"sourcePath", source}, {"fileName", "big.wav"}};
    bool appended = false;
    const auto reply = vovezero::exchange::importDeviceRecord(entry, project.filePath("records/{x}"),
                                                              std::make_shared<std::atomic<bool>>(false),
                                                              [&](int, const QString&) {
                                                                  // The callback runs for each report, but the source
                                                                  // must grow once. std::exchange sets the flag and
                                                                  // returns its old value, so just the first call gets
                                                                  // past this line.
                                                                  if (std::exchange(appended, true))
                                                                      return;
                                                                  QFile file(source);
                                                                  QVERIFY(file.open(QIODevice::Append));
                                                                  file.write(QByteArray(1000, 'z'));
                                                              });
    // Makes sure that the callback ran and the file did grow during the copy; without it the test
    // could fail or pass for another reason.
    QVERIFY(appended);
    QVERIFY(!reply.value("success").toBool());
    QCOMPARE(reply.value("error").toString(), QStringLiteral("Файл изменился во время копирования: big.wav"));
}

void TestProjectEditorExchange::recordJobRefusesLinksAndSpecialFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("WAV is a link") << "wav link";
    QTest::newRow("sidecar is a link") << "info link";
    QTest::newRow("sidecar is a FIFO") << "info fifo";
    QTest::newRow("point folder of the project is a link") << "target link";
    QTest::newRow("records folder of the project is a link") << "records link";
}

void TestProjectEditorExchange::recordJobRefusesLinksAndSpecialFiles()
{
    QFETCH(QString, kind);
    QTemporaryDir device, project, elsewhere;
    // Every link below leads to valid files or to a writable folder. The job would succeed if it
    // followed one, so a refusal can only be due to the link itself.
    putRecord(elsewhere.path(), "real.wav");
    const QString folder = device.filePath("p");
    putRecord(folder, "r.wav");
    const QString source = folder + "/r.wav";
    const QString targetDir = project.filePath("records/{x}");
    if (kind == "wav link") {
        QVERIFY(QFile::remove(source));
        QVERIFY(QFile::link(elsewhere.filePath("real.wav"), source));
    } else if (kind == "info link") {
        QVERIFY(QFile::remove(source + ".info"));
        QVERIFY(QFile::link(elsewhere.filePath("real.wav.info"), source + ".info"));
    } else if (kind == "info fifo") {
        // Opened blocking, a FIFO would hang the job until a writer came.
        QVERIFY(QFile::remove(source + ".info"));
        QCOMPARE(::mkfifo(QFile::encodeName(source + ".info").constData(), 0600), 0);
    } else if (kind == "target link") {
        // Here "records" is a real folder and just its last part, the point folder, is a link. The
        // last kind links "records" itself, so the check has to cover the parent as well.
        QVERIFY(QDir().mkpath(project.filePath("records")));
        QVERIFY(QFile::link(elsewhere.path(), targetDir));
    } else {
        QVERIFY(QFile::link(elsewhere.path(), project.filePath("records")));
    }
    // The empty progress callback is allowed: the job runs without reporting.
    const auto reply =
        vovezero::exchange::importDeviceRecord({{"sourcePath", source}, {"fileName", "r.wav"}}, targetDir,
                                               std::make_shared<std::atomic<bool>>(false), {});
    QCOMPARE(reply.value("error").toString(),
             QStringLiteral("Исходная запись или папка назначения недоступна."));
    // Nothing was written through a link, and the files behind it are still there.
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files), (QStringList{"real.wav", "real.wav.info"}));
}

void TestProjectEditorExchange::deletionKeepsTouchedFile()
{
    QTemporaryDir device, project;
    putRecord(device.filePath("p"), "r.wav");
    const QString source = device.filePath("p/r.wav");
    const QVariantMap entry{{"sourcePath", source}, {"fileName", "r.wav"}};
    // The reply of the copy gives what the deletion needs: the path of the copy and the
    // modification times of the source and its sidecar, as they were when copied.
    const auto reply = vovezero::exchange::importDeviceRecord(entry, project.filePath("records/{x}"),
                                                              std::make_shared<std::atomic<bool>>(false), {});
    QVERIFY2(reply.value("success").toBool(), qPrintable(reply.value("error").toString()));
    QCOMPARE(reply.value("record").toMap().value("recordFileName").toString(), QStringLiteral("r.wav"));
    const QString target = reply.value("targetPath").toString();
    const qint64 modified = reply.value("sourceModified").toLongLong();
    const qint64 infoModified = reply.value("infoModified").toLongLong();

    // Touched on the device after the copy: kept.
    QVERIFY(session_test::setModified(source, QDateTime::fromMSecsSinceEpoch(modified + 5000)));
    // The deletion gets the time remembered from the copy, while the file is now 5 seconds newer.
    // A mismatch means that the copy may no longer match the source, so the source stays.
    auto deletion = vovezero::exchange::deleteDeviceRecord(source, target, modified, infoModified, {});
    QCOMPARE(deletion.value("error").toString(),
             QStringLiteral("Исходник изменился; он оставлен на устройстве."));
    QVERIFY(QFileInfo::exists(source));
    // Unchanged: removed with its sidecar.
    deletion = vovezero::exchange::deleteDeviceRecord(source, target, modified + 5000, infoModified, {});
    // With the remembered time moved by the same 5000 ms it matches the file again and the
    // deletion goes ahead. The recording and its sidecar count as one.
    QCOMPARE(deletion.value("deleted").toInt(), 1);
    QVERIFY(!QFileInfo::exists(source) && !QFileInfo::exists(source + ".info"));
    QVERIFY(QFileInfo::exists(target) && QFileInfo::exists(target + ".info"));
    // A source that is gone fails the test too.
    deletion = vovezero::exchange::deleteDeviceRecord(source, target, modified + 5000, infoModified, {});
    QVERIFY(!deletion.value("success").toBool());
}

void TestProjectEditorExchange::verifiedCopyCases()
{
    QTemporaryDir dir;
    const QString source = wav("big");
    const auto copy = [&](const QString& target) {
        // Opened anew for each case, so that every copy reads the source from its beginning.
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        return vovezero::exchange::verifiedCopy(in, target, std::make_shared<std::atomic<bool>>(false),
                                                nullptr);
    };
    QVERIFY(copy(dir.filePath("fresh")));
    QCOMPARE(session_test::readFile(dir.filePath("fresh")), session_test::readFile(source));
    QVERIFY(copy(dir.filePath("fresh"))); // identical
    // Source and target are one file here. It has to be accepted without being truncated, since
    // the cases below read it again.
    QVERIFY(copy(source));                // the file itself
    // Same size, one byte different near the end; shorter; a link to the source.
    QByteArray changed = session_test::readFile(source);
    // Flips the lowest bit of the third byte from the end. The size stays the same, so only a
    // comparison that reads to the last chunk can tell the two files apart.
    changed[changed.size() - 3] = char(changed.at(changed.size() - 3) ^ 1);
    QVERIFY(session_test::writeFile(dir.filePath("changed"), changed));
    QVERIFY(!copy(dir.filePath("changed")));
    QVERIFY(session_test::writeFile(dir.filePath("short"), changed.left(10)));
    QVERIFY(!copy(dir.filePath("short")));
    // Behind the link is the source itself, so the content is identical; the copy is refused
    // because the target is a link.
    QVERIFY(QFile::link(source, dir.filePath("link")));
    QVERIFY(!copy(dir.filePath("link")));
    // A refused target is left as it was: still the ten bytes and not overwritten.
    QCOMPARE(session_test::readFile(dir.filePath("short")), changed.left(10));
}

void TestProjectEditorExchange::tmpfsVolumeAndProjectFolder()
{
    // This variable separates the two roles of the function. The parent finds it empty and starts
    // the child; the child finds its mount point in it and runs the real test.
    const QString mount = qEnvironmentVariable("EXCHANGE_TMPFS");
    if (mount.isEmpty()) {
        // Runs this function again in a private mount namespace with a 1 MiB
        // tmpfs as its temporary folder, where the project is created.
        if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-m"), QStringLiteral("true")}) != 0)
            QSKIP("no private mount namespace here");
        // The mount point belongs to the parent. The tmpfs exists in the child's namespace alone
        // and goes away with it, so the parent can remove the folder as usual.
        QTemporaryDir point;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("EXCHANGE_TMPFS"), point.path());
        env.insert(QStringLiteral("EXCHANGE_TEMPLATES"), templates);
        // Makes QTemporaryDir, and with it the fixture's project, use the tmpfs in the child.
        env.insert(QStringLiteral("TMPDIR"), point.path());
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // With sh -c the first argument after the script becomes $0, here the mount point, and the
        // second $1, here this test program. exec replaces the shell, so the exit code is the
        // program's own; 77 is kept for a failed mount, which skips the test instead of failing
        // it.
        child.start(QStringLiteral("unshare"),
                    {QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("mount -t tmpfs -o size=1m tmpfs \"$0\" || exit 77; exec \"$1\" "
                                    "tmpfsVolumeAndProjectFolder"),
                     point.path(), QCoreApplication::applicationFilePath()});
        QVERIFY(child.waitForFinished(50000));
        if (child.exitCode() == 77)
            QSKIP("tmpfs cannot be mounted here");
        // The merged output of the child becomes the failure text, so its failed check shows up in
        // the parent's log.
        QVERIFY2(child.exitCode() == 0, child.readAll().constData());
        return;
    }

    // The tmpfs is a mounted volume; with a description it is a device.
    QVERIFY(session_test::writeFile(mount + "/device.json", R"({"model": "T", "sn": "1"})"));
    Fixture f;
    QVERIFY(f.dir.path().startsWith(mount));
    bool listed = false;
    for (const QVariant& target : f.editor()->deviceTargets())
        listed = listed || target.toMap().value("rootPath").toString() == mount;
    QVERIFY(listed);

    // Recordings larger than what is left of the 1 MiB: copies fail, counted,
    // and the device keeps the files of every recording not imported.
    QTemporaryDir device(templates + QStringLiteral("/device-XXXXXX"));
    // The device folder is made among the templates, outside the tmpfs, so that its three big
    // recordings do not use up the space meant for the project.
    const QString source = deviceFolder(device.path(), bearingPoint);
    for (const char* name : {"r1.wav", "r2.wav", "r3.wav"})
        putRecord(source, name, wav("big"));
    QSignalSpy imported(f.editor(), &ProjectEditor::deviceImportFinished);
    QVERIFY(f.editor()->startDeviceImport(QUrl::fromLocalFile(device.path()), true));
    const QVariantMap reply = waitFor(imported);
    // How many copies fit depends on the space left, so the checks tie the numbers to each other.
    // If one fits, count is 1, failed 2 and deleted 1, and two WAV files stay on the device.
    QVERIFY(reply.value("failed").toInt() >= 1);
    QCOMPARE(reply.value("count").toInt() + reply.value("failed").toInt(), 3);
    QCOMPARE(reply.value("deleted").toInt(), reply.value("count").toInt());
    QCOMPARE(QDir(source).entryList({"*.wav"}, QDir::Files).size(), reply.value("failed").toInt());
    // No temporary file of a failed save stays behind.
    for (const QString& name :
         QDir(deviceFolder(f.dir.path(), bearingPoint)).entryList(QDir::Files | QDir::Hidden))
        QVERIFY2(name.endsWith(".wav") || name.endsWith(".info"), qPrintable(name));
}

// Provides a QCoreApplication, whose event loop the signal spies need, without requiring a
// display. It also accepts a test function's name as an argument, which the tmpfs test uses to run
// just itself in the child.
QTEST_GUILESS_MAIN(TestProjectEditorExchange)
#include "tst_project_editor_exchange.moc"
