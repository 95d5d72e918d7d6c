// The recording operations of the project session on one point: reference
// resolution, the metadata map, edits with their clamping, the re-read, the
// rescan of both folders, deletion of one or all recordings with their
// results, refused database writes, unsafe stored names and the folder opener.
#include "records_session_support.h"

#include "vovezero/bridge/kvrd_bridge.h"
#include "vovezero/editor/project_editor.h"
#include "vovezero/recorder/recorder_controller.h"

#include <kvrd/data/mainModel/main_model.h>
#include <kvrd/data/mainModel/main_model_item.h>

#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>

using namespace records_session;

namespace {

// Compared for equality with the session's replies, so a change of wording in the session must be
// repeated here.
const QString notFoundText = QStringLiteral("Запись больше не найдена в проекте.");
const QString exchangeText = QStringLiteral("Сначала завершите или отмените получение данных.");

// The expected key lists in the tests are written in this order, which is QString's plain code
// unit order: "recordType" comes before "recordUUID", and "tachoChannel" before
// "tachoChannelName".
QStringList sortedKeys(const QVariantMap& map)
{
    QStringList keys = map.keys();
    keys.sort();
    return keys;
}

} // namespace

// Receives the URLs that the session hands to the desktop.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Grows by one entry for each URL handed over, so an unchanged size shows that a request was
    // turned down before it reached the desktop.
    QList<QUrl> urls;
public slots:
    // Called by its name through QDesktopServices::setUrlHandler, so it has to stay a slot that
    // takes a single QUrl.
    void open(const QUrl& url) { urls << url; }
};

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. The class keeps no state of its own: each test builds a new Fixture, so
// the tests can run alone or in any order.
class tst_point_records : public QObject
{
    Q_OBJECT

private slots:
    void reference_data();
    void reference();
    void metadataFile_data();
    void metadataFile();
    void updateValues_data();
    void updateValues();
    void updateWritesSidecarAndRow();
    void guards();
    void refusedUpdate();
    void recordListFollowsChanges();
    void rereadAfterOutsideEdit();
    void rereadFailures();
    void rescanRecoversUnbracedFolder();
    void deleteRecordWithResults();
    void deleteRecordFiles_data();
    void deleteRecordFiles();
    void refusedDelete();
    void deletePointRecords();
    void deletePointRecordsEdges();
    void refusedDeleteAll();
    void unsafeStoredNames_data();
    void unsafeStoredNames();
    void showRecordDirectory();
};

// "own", "braced" and "other" are placeholders that the test swaps for real UUIDs, because those
// exist only after the fixture has added its recordings. Any other text goes into the reference as
// it stands.
void tst_point_records::reference_data()
{
    QTest::addColumn<QString>("recordUuid");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("found");
    QTest::newRow("bare uuid") << "own" << QString() << true;
    QTest::newRow("braced uuid") << "braced" << QString() << true;
    QTest::newRow("empty uuid, exact name") << QString() << "a.wav" << true;
    QTest::newRow("malformed uuid, exact name") << "zz-not-a-uuid"
                                                << "a.wav" << true;
    // A well-formed UUID that matches no recording still falls back to the file name, just like an
    // empty or malformed one.
    QTest::newRow("unknown uuid, exact name") << "other"
                                              << "a.wav" << true;
    // The fallback compares names exactly: "A.wav" must not find "a.wav", since the two may be
    // different files.
    QTest::newRow("name in other letter case") << QString() << "A.wav" << false;
    QTest::newRow("nothing") << QString() << QString() << false;
}

void tst_point_records::reference()
{
    QFETCH(QString, recordUuid);
    QFETCH(QString, fileName);
    QFETCH(bool, found);
    Fixture f;
    // Added before the wanted recording, so that a lookup which merely took the first one of the
    // point would return the wrong UUID.
    f.addRecording(0, "b.wav");
    const QUuid own = f.addRecording(0, "a.wav");
    if (recordUuid == "own")
        recordUuid = bare(own);
    else if (recordUuid == "braced")
        recordUuid = own.toString();
    else if (recordUuid == "other")
        recordUuid = bare(QUuid::createUuid());
    // The point is given here with braces, and the rows that expect success show that this form is
    // accepted.
    QVariantMap reference{{"pointUUID", f.points[0].toString()},
                          {"recordUUID", recordUuid},
                          {"recordOptions", QVariantMap{{"recordFileName", fileName}}}};
    const QVariantMap reply = f.session->recordMetadata(reference);
    QCOMPARE(reply.value("success").toBool(), found);
    // The reply carries the UUID of the recording that was found, without braces, whichever form
    // was asked for. In the rows resolved by name this also proves that the UUID from the request
    // is not simply echoed.
    if (found)
        QCOMPARE(reply.value("recordUUID").toString(), bare(own));
    else
        QCOMPARE(reply.value("error").toString(), notFoundText);

    // The same recording under another point, or no point, is not found.
    reference["pointUUID"] = bare(f.points[1]);
    QVERIFY(!f.session->recordMetadata(reference).value("success").toBool());
    // Text that cannot be parsed as a UUID must end in the same refusal as a wrong point, even
    // though the file name would match.
    reference["pointUUID"] = "garbage";
    QVERIFY(!f.session->recordMetadata(reference).value("success").toBool());
    QVERIFY(!f.session->showRecordDirectory(reference));
}

// The word "recorder" is a marker for a full recording made by the fixture. A null array means
// that no file is written, and other bytes become the whole content of the WAV.
void tst_point_records::metadataFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("readable");
    QTest::newRow("system recording") << QByteArray("recorder") << true << true;
    QTest::newRow("missing") << QByteArray() << false << false;
    // The length is passed explicitly because the literal holds zero bytes; without it the array
    // would end after "RIFF". A header needs 12 bytes, four each for tag, size and form type, so
    // 11 is one short.
    QTest::newRow("11 bytes") << QByteArray("RIFF\0\0\0\0WAV", 11) << true << false;
    QTest::newRow("tag AVI ") << QByteArray("RIFF\0\0\0\0AVI ", 12) << true << false;
    QTest::newRow("RIFX") << QByteArray("RIFX\0\0\0\0WAVE", 12) << true << true;
    QTest::newRow("RF64") << QByteArray("RF64\0\0\0\0WAVE", 12) << true << true;
    // No chunk follows the header, yet the file counts as readable: the flag depends on the first
    // 12 bytes and does not promise that there are samples to play.
    QTest::newRow("RIFF header only") << QByteArray("RIFF\0\0\0\0WAVE", 12) << true << true;
}

void tst_point_records::metadataFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, exists);
    QFETCH(bool, readable);
    Fixture f;
    QUuid uuid;
    if (bytes == "recorder") {
        records_test::recording r;
        r.comment = "north bearing";
        uuid = f.addLocalWav(0, "rec.wav", r);
    } else {
        // The last argument is the comment stored with the recording, which the final check
        // expects back even where the file is missing or unreadable.
        uuid = f.addRecording(0, "rec.wav", 0, QString(), "typed");
        // Tests for null, not for empty: the "missing" row must leave the path without a file,
        // which a zero-length file would not do.
        if (!bytes.isNull())
            QVERIFY(session_test::writeFile(f.pointFolder(0) + "rec.wav", bytes));
    }
    const QVariantMap map = f.session->recordMetadata(f.reference(0, uuid));
    // The whole key set is compared, in each row. A key added to or dropped from the map fails
    // here, and so does one left out because the file is missing.
    QCOMPARE(sortedKeys(map),
             QStringList({"channelCount", "channelNames", "channels", "comment", "duration", "fileExists",
                          "fileName", "filePath", "fileReadable", "pointUUID", "recordTime", "recordType",
                          "recordUUID", "success", "tacho", "useForDiagn"}));
    QCOMPARE(map.value("fileExists").toBool(), exists);
    QCOMPARE(map.value("fileReadable").toBool(), readable);
    QCOMPARE(map.value("pointUUID").toString(), bare(f.points[0]));
    // The path is filled in whether or not a file lies there; fileExists is what tells the two
    // cases apart.
    QCOMPARE(map.value("filePath").toString(), f.pointFolder(0) + "rec.wav");
    QCOMPARE(map.value("fileName").toString(), "rec.wav");
    QCOMPARE(map.value("recordType").toInt(), 0);
    // Two channels are expected even in the row without a file, so the count cannot depend on
    // reading the WAV.
    QCOMPARE(map.value("channelCount").toInt(), 2);
    QCOMPARE(sortedKeys(map.value("tacho").toMap()),
             QStringList({"isTachoEnabled", "maxTacho", "minTacho", "recalcTacho", "tachoChannel",
                          "tachoChannelName", "tachoFromInfo", "tachoState", "tachoValue"}));
    if (bytes == "recorder") {
        QCOMPARE(map.value("comment").toString(), "north bearing");
        // 7500 / 3000 is 2.5 seconds, and the expected 2 shows that the fraction is dropped, not
        // rounded up.
        QCOMPARE(map.value("duration").toInt(), 2); // 7500 frames at 3000 Hz
        QCOMPARE(map.value("channelNames").toStringList(), QStringList({"A1", "A2"}));
        // Out of range, value(1) gives an empty variant, so a list that is too short fails the
        // comparisons below instead of crashing the test.
        const QVariantMap second = map.value("channels").toList().value(1).toMap();
        QCOMPARE(second.value("units").toString(), "mm/s");
        QCOMPARE(second.value("portNumber").toInt(), 1);
        QCOMPARE(second.value("scaleFactor").toDouble(), 2.0);
        QVERIFY(map.value("useForDiagn").toBool());
    } else {
        QCOMPARE(map.value("comment").toString(), "typed");
    }
}

// Each row gives the number of channels before the edit, the edit itself, the tacho values
// expected in the reply and the channel names expected afterwards.
void tst_point_records::updateValues_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<QVariantMap>("tacho");
    QTest::addColumn<QStringList>("names");

    // What the reply holds when the edit leaves the tacho settings alone. "keep" is a name the
    // test plants beforehand and that no channel bears, so finding it again proves the name was
    // not touched.
    const QVariantMap defaults{{"tachoState", 0},      {"tachoChannel", 0},         {"tachoValue", 0.0},
                               {"minTacho", 0.0},      {"maxTacho", 1000.0},        {"isTachoEnabled", false},
                               {"recalcTacho", false}, {"tachoChannelName", "keep"}};
    // Each number here breaks a limit on its own or together with another: the state and the
    // channel are too high, the value is negative and the maximum lies below the minimum. No
    // channel name is given, because it follows from the chosen channel.
    const QVariantMap wild{{"tachoState", 7},    {"tachoChannel", 9}, {"tachoValue", -5},
                           {"minTacho", 10},     {"maxTacho", 3},     {"isTachoEnabled", true},
                           {"recalcTacho", true}};
    const QStringList four{"c0", "c1", "c2", "c3"};
    // State 7 is cut to 2 and channel 9 to 3, the last index of four channels. Value -5 is raised
    // to 0, and the maximum 3 is raised to the minimum 10. The name is then read at index 3,
    // giving "c3".
    QVariantMap clamped{{"tachoState", 2},     {"tachoChannel", 3},       {"tachoValue", 0.0},
                        {"minTacho", 10.0},    {"maxTacho", 10.0},        {"isTachoEnabled", true},
                        {"recalcTacho", true}, {"tachoChannelName", "c3"}};
    QTest::newRow("clamped on 4 channels") << 4 << QVariantMap{{"tacho", wild}} << clamped << four;
    // With no channels there is no last index to clamp to, so the index becomes 0 and must not
    // turn into -1.
    clamped["tachoChannel"] = 0;
    clamped["tachoChannelName"] = "keep"; // no channel 0 in an empty list
    QTest::newRow("clamped on 0 channels") << 0 << QVariantMap{{"tacho", wild}} << clamped << QStringList();
    // An empty map is no edit: the name stays "keep" even though channel 0 exists and is called
    // "c0".
    QTest::newRow("empty tacho map") << 4 << QVariantMap{{"tacho", QVariantMap()}, {"comment", "c"}}
                                     << defaults << four;

    // The channel list is replaced first, so the name comes from the new list.
    const QVariantList channels{
        QVariantMap{{"portNumber", 5}, {"units", "g"}, {"name", "x"}, {"scaleFactor", 3}},
        QVariantMap{{"portNumber", 6}, {"units", "g"}, {"name", "y"}, {"scaleFactor", 1}}};
    // Index 1 is "y" in the new list but "c1" in the old one, so the expected name shows which
    // list was consulted. The settings absent from the edit keep their defaults.
    QVariantMap chosen = defaults;
    chosen["tachoChannel"] = 1;
    chosen["tachoChannelName"] = "y";
    chosen["tachoValue"] = 25.0;
    chosen["maxTacho"] = 3000.0;
    QTest::newRow("channels then tacho")
        << 4
        << QVariantMap{{"channels", channels},
                       {"tacho", QVariantMap{{"tachoChannel", 1}, {"tachoValue", 25}, {"maxTacho", 3000}}}}
        << chosen << QStringList({"x", "y"});
}

void tst_point_records::updateValues()
{
    QFETCH(int, channels);
    QFETCH(QVariantMap, values);
    QFETCH(QVariantMap, tacho);
    QFETCH(QStringList, names);
    Fixture f;
    const QUuid uuid = f.addRecording(0, "r.wav");
    records_item* record = f.model(0)->getRecordByUUID(uuid);
    // Set directly on the recording in the model, as the starting point from which the clamping
    // takes its limit.
    record->playerChannelsCount = channels;
    QVariantList list;
    // Two expected names mark the row whose edit replaces the channels. That row must still start
    // from the four old names, otherwise old and new list could not be told apart.
    for (const QString& name : names.size() == 2 ? QStringList({"c0", "c1", "c2", "c3"}) : names)
        list << QVariantMap{{"name", name}};
    if (channels == 4)
        QVERIFY(f.session->updateRecordMetadata(f.reference(0, uuid), {{"channels", list}})
                    .value("success")
                    .toBool());
    // Planted after the channels have been named, so that nothing but the edit under test can
    // change it.
    record->tachoOptions->tachoChannelName = "keep";

    const QVariantMap reply = f.session->updateRecordMetadata(f.reference(0, uuid), values);
    QVERIFY2(reply.value("success").toBool(), qPrintable(reply.value("error").toString()));
    const QVariantMap got = reply.value("tacho").toMap();
    // Runs over the expected keys, so further keys of the reply, such as tachoFromInfo, are not
    // checked here.
    for (auto it = tacho.begin(); it != tacho.end(); ++it)
        QCOMPARE(got.value(it.key()), it.value());
    QCOMPARE(reply.value("channelNames").toStringList(), names);
    // The database holds what the reply shows.
    const QJsonObject stored = f.storedJson(0, uuid).value("tachoOptions").toObject();
    QCOMPARE(stored.toVariantMap().value("tachoChannelName"), got.value("tachoChannelName"));
    QCOMPARE(stored.value("maxTacho").toDouble(), got.value("maxTacho").toDouble());
}

void tst_point_records::updateWritesSidecarAndRow()
{
    Fixture f;
    const QUuid uuid = f.addLocalWav(0, "r.wav");
    const QString sidecar = f.pointFolder(0) + "r.wav.info";
    QFile::remove(sidecar); // created when missing
    // Counts the signal and keeps its argument, while the lambdas below record the order in which
    // the three signals arrive.
    QSignalSpy collection(f.session.get(), &ProjectSession::recordCollectionChanged);
    QStringList order;
    connect(f.session.get(), &ProjectSession::dirtyChanged, [&] { order << "dirty"; });
    connect(f.session.get(), &ProjectSession::recordCollectionChanged, [&] { order << "collection"; });
    connect(f.session.get(), &ProjectSession::projectChanged, [&] { order << "project"; });

    const QVariantMap reply = f.session->updateRecordMetadata(
        f.reference(0, uuid), {{"comment", "после ремонта"}, {"useForDiagn", false}});
    QVERIFY(reply.value("success").toBool());
    QCOMPARE(reply.value("comment").toString(), "после ремонта");
    QCOMPARE(reply.value("useForDiagn").toBool(), false);
    QCOMPARE(records_test::readJson(sidecar).value("comment").toString(), "после ремонта");
    QCOMPARE(f.storedJson(0, uuid).value("playerComment").toString(), "после ремонта");
    QCOMPARE(f.storedJson(0, uuid).value("isUseForDiagn").toBool(), false);
    // Comparing the full list checks two things at once: the order, with the dirty flag raised
    // before listeners are told to read again, and that each signal came exactly once.
    QCOMPARE(order, QStringList({"dirty", "collection", "project"}));
    // The signal names the point, not the recording, and gives its UUID without braces.
    QCOMPARE(collection.takeFirst().at(0).toString(), bare(f.points[0]));
    QVERIFY(f.session->dirty());

    // A link gets a sidecar only beside an existing regular file.
    QTemporaryDir outside;
    // Type 1 with a folder of its own makes the recording a link to a file outside the project.
    // Here the file does not exist, so the edit must succeed without leaving anything in that
    // folder.
    const QUuid link = f.addRecording(0, "gone.wav", 1, outside.path() + u'/');
    QVERIFY(
        f.session->updateRecordMetadata(f.reference(0, link), {{"comment", "x"}}).value("success").toBool());
    QVERIFY(QDir(outside.path()).isEmpty());
    // A directory bearing the WAV's name exists but is not a regular file. A check for mere
    // existence would pass here and put dir.wav.info beside it.
    QVERIFY(QDir(outside.path()).mkdir("dir.wav"));
    const QUuid dirLink = f.addRecording(0, "dir.wav", 1, outside.path() + u'/');
    QVERIFY(f.session->updateRecordMetadata(f.reference(0, dirLink), {{"comment", "x"}})
                .value("success")
                .toBool());
    QVERIFY(!QFileInfo::exists(outside.path() + "/dir.wav.info"));
}

void tst_point_records::guards()
{
    Fixture f;
    const QUuid uuid = f.addRecording(0, "r.wav");
    const QVariantMap ref = f.reference(0, uuid);
    // Simulates a running data exchange, during which the operations that change recordings or
    // read them anew must refuse.
    f.session->editor()->setTestExchangeBusy(true);
    // The edit is an empty map, so the refusal cannot come from its values. All five calls have
    // been made before the first reply is compared.
    for (const QVariantMap& reply :
         {f.session->updateRecordMetadata(ref, {}), f.session->refreshRecordMetadata(ref),
          f.session->refreshPointRecords(bare(f.points[0])), f.session->deleteRecord(ref),
          f.session->deletePointRecords(bare(f.points[0]))})
        QCOMPARE(reply.value("error").toString(), exchangeText);
    // Reading and showing check no exchange.
    QVERIFY(f.session->recordMetadata(ref).value("success").toBool());
    // Switched off so that the refusals below stem from the arguments and not from the exchange.
    f.session->editor()->setTestExchangeBusy(false);

    // A text that is no UUID and a valid UUID of no known point get the same answer.
    QCOMPARE(f.session->refreshPointRecords("nonsense").value("error").toString(), "Выберите точку.");
    QCOMPARE(f.session->deletePointRecords(bare(QUuid::createUuid())).value("error").toString(),
             "Выберите точку.");
    QCOMPARE(
        f.session->updateRecordMetadata(f.reference(0, QUuid::createUuid()), {}).value("error").toString(),
        notFoundText);

    f.session->closeProject();
    // Without a project the wording differs: editing, deleting and rescanning say that no project
    // is open, whereas reading and re-reading one recording report it as not found. The old
    // reference must not crash any of them.
    QCOMPARE(f.session->updateRecordMetadata(ref, {}).value("error").toString(), "Проект не открыт.");
    QCOMPARE(f.session->refreshRecordMetadata(ref).value("error").toString(), notFoundText);
    QCOMPARE(f.session->deleteRecord(ref).value("error").toString(), "Проект не открыт.");
    QCOMPARE(f.session->deletePointRecords(bare(f.points[0])).value("error").toString(), "Проект не открыт.");
    QCOMPARE(f.session->refreshPointRecords(bare(f.points[0])).value("error").toString(),
             "Проект не открыт.");
    QCOMPARE(f.session->recordMetadata(ref).value("error").toString(), notFoundText);
}

void tst_point_records::refusedUpdate()
{
    Fixture f;
    const QUuid uuid = f.addLocalWav(0, "r.wav");
    const QString sidecar = f.pointFolder(0) + "r.wav.info";
    // Kept as raw bytes, so that even a rewrite with equal values but another layout would be
    // noticed.
    const QByteArray sidecarBefore = session_test::readFile(sidecar);
    const QJsonObject rowBefore = f.storedJson(0, uuid);
    // The trigger makes SQLite itself abort the UPDATE, so the session meets a genuine database
    // error. Its text "frozen" can then be looked for in the reply.
    QVERIFY(f.exec(
        {"CREATE TRIGGER no_update BEFORE UPDATE ON records BEGIN SELECT RAISE(ABORT, 'frozen'); END"}));
    QSignalSpy collection(f.session.get(), &ProjectSession::recordCollectionChanged);

    // Changes four separate parts of the recording in one edit, so that a part forgotten when the
    // values are put back shows up in the checks below.
    const QVariantMap reply =
        f.session->updateRecordMetadata(f.reference(0, uuid), {{"comment", "new"},
                                                               {"useForDiagn", false},
                                                               {"channels", QVariantList()},
                                                               {"tacho", QVariantMap{{"tachoState", 1}}}});
    QVERIFY(!reply.value("success").toBool());
    // The database's own message is passed on to the caller, unlike in a refused deletion, which
    // answers with a fixed sentence.
    QVERIFY2(reply.value("error").toString().contains("frozen"), qPrintable(reply.value("error").toString()));
    // Left as it was: the recording in memory, its sidecar, its row, the flag.
    const QVariantMap now = f.session->recordMetadata(f.reference(0, uuid));
    QCOMPARE(now.value("comment").toString(), QString());
    QCOMPARE(now.value("useForDiagn").toBool(), true);
    // The edit asked for an empty channel list, so two names here mean that the old list was put
    // back.
    QCOMPARE(now.value("channelNames").toStringList(), QStringList({"A1", "A2"}));
    QCOMPARE(now.value("tacho").toMap().value("tachoState").toInt(), 0);
    QCOMPARE(session_test::readFile(sidecar), sidecarBefore);
    QCOMPARE(f.storedJson(0, uuid), rowBefore);
    QCOMPARE(collection.count(), 0);
    QVERIFY(!f.session->dirty());

    // A row that is gone counts as refused too: exactly one row must change.
    QVERIFY(f.exec({"DROP TRIGGER no_update", "DELETE FROM records"}));
    QVERIFY(!f.session->updateRecordMetadata(f.reference(0, uuid), {{"comment", "new"}})
                 .value("success")
                 .toBool());
    QCOMPARE(f.session->recordMetadata(f.reference(0, uuid)).value("comment").toString(), QString());
    QCOMPARE(session_test::readFile(sidecar), sidecarBefore);
    // The trigger acts on UPDATE alone, so the recording added next can still be inserted.
    QVERIFY(f.exec(
        {"CREATE TRIGGER no_update BEFORE UPDATE ON records BEGIN SELECT RAISE(ABORT, 'frozen'); END"}));
    f.addLocalWav(0, "second.wav");
    const QUuid kept = f.model(0)->getRecordByFilename("second.wav")->uuid;

    // The re-read is refused the same way and keeps the model.
    const QVariantMap reread = f.session->refreshRecordMetadata(f.reference(0, kept));
    QVERIFY(!reread.value("success").toBool());
    QVERIFY(reread.value("error").toString().contains("frozen"));
    // The spy has not been cleared since the start of the test, so zero covers both refused edits
    // and the refused re-read.
    QCOMPARE(collection.count(), 0);
}

// The bridge's record list of a point, asked again after each change, shows
// it: an edit of a recording in place, a file removed or rewritten while the
// database stays as it was, and a recording added.
void tst_point_records::recordListFollowsChanges()
{
    // Two recordings, so that each step can change one of them and the other shows that its entry
    // is still right.
    Fixture f;
    const QUuid first = f.addLocalWav(0, "a.wav");
    const QUuid second = f.addLocalWav(0, "b.wav");
    KvrdBridge* bridge = f.session->qmlBridge();
    kvrd::data::mainModel::main_model_item* object = nullptr;
    kvrd::data::mainModel::main_model_item* node = nullptr;
    // The point is looked up inside its object, so the object has to be found first; both calls
    // hand back their result through the pointer argument.
    f.project()->mainModel->getObjectByUUID(f.pump, &object);
    QVERIFY(object);
    f.project()->mainModel->getPointByUUID(f.points[0], object, &node);
    QVERIFY(node);
    QSignalSpy ready(bridge, &KvrdBridge::recordsReady);
    // The record options of each recording in the list, by its UUID.
    const auto list = [&] {
        // Emptied before each request, so that the one signal awaited below belongs to this
        // request and not to an earlier one.
        ready.clear();
        const QString id = bridge->requestRecords(node, "T1", 10);
        // On failure QTRY_COMPARE leaves the enclosing function with a bare return, which does not
        // compile in a lambda that returns a map. The inner lambda returns nothing and takes that
        // return; the failure is still recorded, and the code after it must cope with an empty
        // spy.
        [&] {
            QTRY_COMPARE(ready.size(), 1);
        }();
        QMap<QUuid, QJsonObject> options;
        // An answer bearing another request's id is not used. The empty map then makes the
        // caller's comparison fail.
        if (ready.isEmpty() || ready.first().at(0).toString() != id)
            return options;
        const QJsonArray rows =
            ready.first().at(1).toJsonObject().value("data").toObject().value("results").toArray();
        for (const QJsonValue& row : rows)
            options.insert(QUuid::fromString(row.toObject().value("recordUUID").toString()),
                           row.toObject().value("recordOptions").toObject());
        return options;
    };

    QCOMPARE(list().size(), 2);
    QCOMPARE(list().value(first).value("fileReadable").toBool(), true);

    QVERIFY(f.session->updateRecordMetadata(f.reference(0, first), {{"comment", "после ремонта"}})
                .value("success")
                .toBool());
    QCOMPARE(list().value(first).value("playerComment").toString(), "после ремонта");

    // No signal and no database change accompanies the removal, so the next list is right only if
    // the disk is consulted again for it.
    QVERIFY(QFile::remove(f.pointFolder(0) + "a.wav"));
    QMap<QUuid, QJsonObject> rows = list();
    QCOMPARE(rows.value(first).value("fileExists").toBool(), false);
    QCOMPARE(rows.value(second).value("fileReadable").toBool(), true);

    const QString rewritten = f.pointFolder(0) + "b.wav";
    // Remembered so that the rewritten file can be given a time that surely differs from this one.
    const QDateTime modified = QFileInfo(rewritten).lastModified();
    {
        QFile file(rewritten);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(file.write("not a sound file at all") > 0);
        file.close();
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Moves the time 5 seconds past the old one. A rewrite straight after creation might
        // otherwise carry the same timestamp on a coarse file system. It is set in a second
        // opening, after the data has been written and closed, so that no later write replaces it.
        QVERIFY(file.setFileTime(modified.addSecs(5), QFileDevice::FileModificationTime));
    }
    rows = list();
    QCOMPARE(rows.value(second).value("fileExists").toBool(), true);
    // The file exists, but its text does not begin with a WAV header, so the two flags must part
    // here.
    QCOMPARE(rows.value(second).value("fileReadable").toBool(), false);

    const QUuid third = f.addLocalWav(0, "c.wav");
    rows = list();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.value(third).value("fileReadable").toBool(), true);
}

void tst_point_records::rereadAfterOutsideEdit()
{
    Fixture f;
    records_test::recording r;
    r.comment = "old";
    const QUuid uuid = f.addLocalWav(0, "r.wav", r);
    // Sets values that the outside edit does not touch. The re-read must treat them differently:
    // the diagnosis flag survives, while the tacho settings go back to their defaults.
    QVERIFY(f.session
                ->updateRecordMetadata(
                    f.reference(0, uuid),
                    {{"useForDiagn", false},
                     {"tacho", QVariantMap{{"tachoState", 1}, {"tachoValue", 50}, {"isTachoEnabled", true}}}})
                .value("success")
                .toBool());
    // Someone edits the sidecar outside the program.
    const QString sidecar = f.pointFolder(0) + "r.wav.info";
    // Read, changed and written back whole, so that the other fields of the sidecar stay as the
    // fixture wrote them.
    QJsonObject info = records_test::readJson(sidecar);
    info["comment"] = "edited outside";
    QJsonObject extended = info.value("extended").toObject();
    extended["freq"] = 24.5;
    info["extended"] = extended;
    QVERIFY(records_test::writeJson(sidecar, info));

    QSignalSpy collection(f.session.get(), &ProjectSession::recordCollectionChanged);
    const QVariantMap reply = f.session->refreshRecordMetadata(f.reference(0, uuid));
    QVERIFY2(reply.value("success").toBool(), qPrintable(reply.value("error").toString()));
    QCOMPARE(reply.value("comment").toString(), "edited outside");
    // The recording is brought up to date in place: it keeps its UUID, so results and references
    // that use it remain valid.
    QCOMPARE(reply.value("recordUUID").toString(), bare(uuid));
    QCOMPARE(reply.value("recordType").toInt(), 0);
    QCOMPARE(reply.value("useForDiagn").toBool(), false);
    const QVariantMap tacho = reply.value("tacho").toMap();
    QCOMPARE(tacho.value("tachoState").toInt(), 0);
    QCOMPARE(tacho.value("isTachoEnabled").toBool(), false);
    QCOMPARE(tacho.value("tachoValue").toDouble(), 0.0);
    // The frequency from the sidecar, 24.5, appears as tachoFromInfo while tachoValue stays 0: it
    // is offered beside the setting and not copied into it.
    QCOMPARE(tacho.value("tachoFromInfo").toDouble(), 24.5);
    QCOMPARE(collection.count(), 1);
    QCOMPARE(f.storedJson(0, uuid).value("playerComment").toString(), "edited outside");
    // Still a single row, so the re-read did not add the file as a second recording.
    QCOMPARE(f.model(0)->rowCount(), 1);
}

void tst_point_records::rereadFailures()
{
    Fixture f;
    const QUuid uuid = f.addLocalWav(0, "r.wav");
    QVERIFY(session_test::writeFile(f.pointFolder(0) + "r.wav", "RIFF\0\0\0\0JUNKxxxx"));
    QSignalSpy collection(f.session.get(), &ProjectSession::recordCollectionChanged);
    // An unreadable and a missing WAV get the same answer. In both cases the sidecar is still
    // there, so it is not enough by itself for a re-read.
    QCOMPARE(f.session->refreshRecordMetadata(f.reference(0, uuid)).value("error").toString(),
             "Не удалось прочитать WAV или файл info.");
    QFile::remove(f.pointFolder(0) + "r.wav");
    QCOMPARE(f.session->refreshRecordMetadata(f.reference(0, uuid)).value("error").toString(),
             "Не удалось прочитать WAV или файл info.");
    // A failed re-read must neither make listeners reload nor mark the project as changed.
    QCOMPARE(collection.count(), 0);
    QVERIFY(!f.session->dirty());
}

void tst_point_records::rescanRecoversUnbracedFolder()
{
    Fixture f;
    QSignalSpy collection(f.session.get(), &ProjectSession::recordCollectionChanged);
    // A point without recordings is no error. Listeners are told even though nothing was found,
    // but the project is not marked as changed.
    QVariantMap reply = f.session->refreshPointRecords(f.points[0].toString());
    QCOMPARE(reply, QVariantMap({{"success", true}, {"count", 0}, {"recovered", 0}}));
    QCOMPARE(collection.count(), 1);
    QVERIFY(!f.session->dirty());

    f.addLocalWav(0, "known.wav");
    // The folder name is the point's UUID without braces, whereas the point's regular folder has
    // them. Files lying here are outside the place where the project keeps its own.
    const QString unbraced = f.folder() + "records/" + bare(f.points[0]) + u'/';
    QVERIFY(!Fixture::writeWav(unbraced, "lost1.wav").isEmpty());
    // The extension in capitals must be recognised as well, and the name must keep it.
    QVERIFY(!Fixture::writeWav(unbraced, "lost2.WAV").isEmpty());
    // Not a WAV, so it must be counted neither as a recording nor as recovered.
    QVERIFY(session_test::writeFile(unbraced + "notes.txt", "x"));
    // An unregistered file in the braced folder is registered where it lies.
    QVERIFY(!Fixture::writeWav(f.pointFolder(0), "stray.wav").isEmpty());
    // Drops the signal of the first rescan, so that the count below covers the second one alone.
    collection.clear();

    reply = f.session->refreshPointRecords(bare(f.points[0]));
    // One known recording plus lost1.wav, lost2.WAV and stray.wav make 4 in total, of which 3 are
    // new.
    QCOMPARE(reply, QVariantMap({{"success", true}, {"count", 4}, {"recovered", 3}}));
    QCOMPARE(collection.count(), 2); // the import's and the rescan's
    // Recovery copies and does not move: the originals remain in the unbraced folder and the
    // copies lie in the braced one, sidecar included.
    QVERIFY(QFileInfo::exists(unbraced + "lost1.wav"));
    QVERIFY(QFileInfo::exists(unbraced + "lost2.WAV"));
    QVERIFY(QFileInfo::exists(f.pointFolder(0) + "lost1.wav"));
    QVERIFY(QFileInfo::exists(f.pointFolder(0) + "lost2.WAV.info"));
    // Recovered files are registered as the project's own, with type 0, and not as links to the
    // folder they came from.
    for (const records_item* record : f.model(0)->items())
        QCOMPARE(record->recordType, 0);
    QVERIFY(f.session->dirty());

    // Again: nothing new.
    reply = f.session->refreshPointRecords(bare(f.points[0]));
    QCOMPARE(reply, QVariantMap({{"success", true}, {"count", 4}, {"recovered", 0}}));
}

void tst_point_records::deleteRecordWithResults()
{
    Fixture f;
    const QUuid keep = f.addLocalWav(0, "keep.wav");
    const QUuid gone = f.addLocalWav(0, "gone.wav");
    // An object unknown to the project tree, which stands for results stored under an object that
    // the caller names in the reference.
    const QUuid other = QUuid::createUuid();
    // Gives each of the two recordings four point results (two for the pump, one for the unknown
    // object, one for the fan) and one analyzer result.
    for (const QUuid& record : {keep, gone}) {
        f.addResults(0, f.pump, record, "rms");
        f.addResults(0, f.pump, record, "peak");
        f.addResults(0, other, record, "rms");
        f.addResults(0, f.fan, record, "rms"); // an object that does not hold the point
        f.addAnalyzerResult(0, record);
    }
    QSignalSpy collection(f.session.get(), &ProjectSession::recordCollectionChanged);
    const int refreshes = f.session->recorder()->refreshCount();
    // While recording, one recording may still go.
    f.session->recorder()->setTestState({.recording = true});

    QVariantMap ref = f.reference(0, gone);
    // The deletion covers results of the object that holds the point and of the object named here.
    // Of the four rows the pump's two and this object's one go, which leaves the fan's.
    ref["objectUUID"] = other.toString();
    QCOMPARE(f.session->deleteRecord(ref), QVariantMap({{"success", true}}));
    QVERIFY(!QFileInfo::exists(f.pointFolder(0) + "gone.wav"));
    QVERIFY(!QFileInfo::exists(f.pointFolder(0) + "gone.wav.info"));
    QVERIFY(QFileInfo::exists(f.pointFolder(0) + "keep.wav"));
    QCOMPARE(f.model(0)->rowCount(), 1);
    const QString g = gone.toString();
    QCOMPARE(f.count("SELECT count(*) FROM pointResults WHERE recordUUID='" + g + "'"), 1); // the fan's
    QCOMPARE(f.count("SELECT count(*) FROM analizerResults WHERE recordUUID='" + g + "'"), 0);
    // The neighbouring recording has the same objects and the same kinds of result, so its four
    // rows prove that the deletion also selects by recording.
    QCOMPARE(f.count("SELECT count(*) FROM pointResults WHERE recordUUID='" + keep.toString() + "'"), 4);
    QCOMPARE(f.count("SELECT count(*) FROM records"), 1);
    QCOMPARE(collection.count(), 1);
    // The recorder is refreshed exactly once for the deletion, even while it is recording.
    QCOMPARE(f.session->recorder()->refreshCount(), refreshes + 1);
    QVERIFY(f.session->dirty());
}

// Each row states what should be left on disk after the recording has gone from the project. In
// the first three the files stay, because they lie outside the project or another recording still
// needs them.
void tst_point_records::deleteRecordFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("wavStays");
    QTest::addColumn<bool>("sidecarStays");
    QTest::newRow("link") << "link" << true << true;
    QTest::newRow("shared with another recording") << "shared" << true << true;
    QTest::newRow("shared through a ./ path") << "shared-dot" << true << true;
    QTest::newRow("name differing in letter case") << "case" << false << false;
    QTest::newRow("missing sidecar") << "nosidecar" << false << false;
}

void tst_point_records::deleteRecordFiles()
{
    QFETCH(QString, kind);
    QFETCH(bool, wavStays);
    QFETCH(bool, sidecarStays);
    Fixture f;
    QTemporaryDir outside;
    QString folder = f.pointFolder(0);
    QUuid target;
    if (kind == "link") {
        folder = outside.path() + u'/';
        // Writes the WAV together with its sidecar, so the link row can check that neither is
        // removed.
        QVERIFY(!Fixture::writeWav(folder, "a.wav").isEmpty());
        target = f.addRecording(0, "a.wav", 1, folder);
    } else {
        target = f.addLocalWav(0, "a.wav");
        if (kind == "shared")
            f.addRecording(0, "a.wav");
        // The stored names "a.wav" and "./a.wav" differ as text but lead to the same file.
        // Comparing the bare names would miss this and delete a file that the other recording
        // still uses.
        if (kind == "shared-dot")
            f.addRecording(0, "./a.wav");
        // Has its own checks and returns early, because two files have to be looked at here
        // instead of one.
        if (kind == "case") {
            // Distinct files on Linux: both go with their own recordings.
            f.addLocalWav(0, "A.wav");
            QVERIFY(f.session->deleteRecord(f.reference(0, target)).value("success").toBool());
            QVERIFY(!QFileInfo::exists(folder + "a.wav"));
            QVERIFY(QFileInfo::exists(folder + "A.wav"));
            return;
        }
        // With the sidecar already absent there is nothing to remove, which must not be taken for
        // a failed removal.
        if (kind == "nosidecar")
            QVERIFY(QFile::remove(folder + "a.wav.info"));
    }
    QCOMPARE(f.session->deleteRecord(f.reference(0, target)), QVariantMap({{"success", true}}));
    QCOMPARE(QFileInfo::exists(folder + "a.wav"), wavStays);
    QCOMPARE(QFileInfo::exists(folder + "a.wav.info"), sidecarStays);
    QVERIFY(!f.model(0)->getRecordByUUID(target));
}

void tst_point_records::refusedDelete()
{
    Fixture f;
    const QUuid uuid = f.addLocalWav(0, "a.wav");
    f.addResults(0, f.pump, uuid, "rms");
    // Refuses the row itself, so the failure comes late, after the files have been dealt with.
    QVERIFY(
        f.exec({"CREATE TRIGGER no_delete BEFORE DELETE ON records BEGIN SELECT RAISE(ABORT, 'kept'); END"}));
    QSignalSpy collection(f.session.get(), &ProjectSession::recordCollectionChanged);
    QCOMPARE(f.session->deleteRecord(f.reference(0, uuid)).value("error").toString(),
             "Не удалось удалить запись из проекта.");
    // The row and the results stay; the files were already gone.
    QVERIFY(f.model(0)->getRecordByUUID(uuid));
    // The result row survives although the refusal concerned the records table, so the two
    // deletions stand or fall together.
    QCOMPARE(f.count("SELECT count(*) FROM pointResults"), 1);
    QCOMPARE(collection.count(), 0);

    // The sidecar that cannot go stops the deletion before anything else.
    const QUuid second = f.addLocalWav(0, "b.wav");
    QVERIFY(QFile::remove(f.pointFolder(0) + "b.wav.info"));
    // A directory with content takes the place of the sidecar. Removing it as a file fails on any
    // account, even one whose rights would override file permissions.
    QVERIFY(QDir().mkpath(f.pointFolder(0) + "b.wav.info/x"));
    QCOMPARE(f.session->deleteRecord(f.reference(0, second)).value("error").toString(),
             "Не удалось удалить файл описания записи: " +
                 QDir::toNativeSeparators(f.pointFolder(0) + "b.wav.info"));
    // The sidecar is tried first, and its failure ends the deletion while the WAV is still whole.
    QVERIFY(QFileInfo::exists(f.pointFolder(0) + "b.wav"));
    // A WAV that cannot go after its sidecar went.
    QVERIFY(QDir(f.pointFolder(0) + "b.wav.info").removeRecursively());
    // The roles are swapped: the sidecar becomes a plain file again and the WAV's name now belongs
    // to a directory that cannot be removed.
    QVERIFY(QFile::remove(f.pointFolder(0) + "b.wav"));
    QVERIFY(QDir().mkpath(f.pointFolder(0) + "b.wav/x"));
    QVERIFY(session_test::writeFile(f.pointFolder(0) + "b.wav.info", "{}"));
    QCOMPARE(f.session->deleteRecord(f.reference(0, second)).value("error").toString(),
             "Файл info удалён, но не удалось удалить WAV: " +
                 QDir::toNativeSeparators(f.pointFolder(0) + "b.wav"));
    // The sidecar is not restored when the WAV refuses to go, which is why the message mentions
    // both. The recording stays in the project, so the deletion can be tried again.
    QVERIFY(!QFileInfo::exists(f.pointFolder(0) + "b.wav.info"));
    QVERIFY(f.model(0)->getRecordByUUID(second));
}

void tst_point_records::deletePointRecords()
{
    Fixture f;
    QTemporaryDir outside;
    QVERIFY(!Fixture::writeWav(outside.path(), "link.wav").isEmpty());
    // Four recordings over three WAV files: two of them share a.wav, A.wav differs in letter case
    // only, and the last is a link to a file outside.
    const QList<QUuid> records{f.addLocalWav(0, "a.wav"), f.addLocalWav(0, "A.wav"),
                               f.addRecording(0, "a.wav"),
                               f.addRecording(0, "link.wav", 1, outside.path() + u'/')};
    for (const QUuid& record : records) {
        f.addResults(0, f.pump, record, "rms");
        f.addAnalyzerResult(0, record);
    }
    // Another point with a recording and a result of its own, neither of which may be touched.
    f.addLocalWav(1, "other.wav");
    f.addResults(1, f.fan, QUuid::createUuid(), "rms");
    QSignalSpy collection(f.session.get(), &ProjectSession::recordCollectionChanged);
    const int refreshes = f.session->recorder()->refreshCount();

    const QVariantMap reply = f.session->deletePointRecords(f.points[0].toString());
    QCOMPARE(
        reply,
        QVariantMap(
            {{"success", true}, {"count", qint64(4)}, {"warnings", QStringList()}, {"failed", qint64(0)}}));
    // The comparison of the maps does not settle the type, since QVariant treats equal numbers of
    // different integer types as equal. The type is therefore checked separately.
    QCOMPARE(reply.value("count").metaType().id(), QMetaType::LongLong);
    // The shared a.wav goes too, because no recording that uses it remains. Its second user causes
    // no warning, as the reply above has none.
    QCOMPARE(QDir(f.pointFolder(0)).entryList(QDir::Files), QStringList());
    QCOMPARE(QDir(outside.path()).entryList(QDir::Files), QStringList({"link.wav", "link.wav.info"}));
    QCOMPARE(f.model(0)->rowCount(), 0);
    QCOMPARE(f.count("SELECT count(*) FROM pointResults WHERE pointUUID='" + f.points[0].toString() + "'"),
             0);
    QCOMPARE(f.count("SELECT count(*) FROM analizerResults"), 0);
    // The one row left belongs to the other point.
    QCOMPARE(f.count("SELECT count(*) FROM pointResults"), 1);
    QCOMPARE(f.model(1)->rowCount(), 1);
    // One signal and one recorder refresh for the whole point, not one for each of the four
    // recordings.
    QCOMPARE(collection.count(), 1);
    QCOMPARE(f.session->recorder()->refreshCount(), refreshes + 1);

    // A file that cannot go is a warning, and the rows go all the same.
    f.addLocalWav(0, "b.wav");
    QVERIFY(QFile::remove(f.pointFolder(0) + "b.wav.info"));
    QVERIFY(QDir().mkpath(f.pointFolder(0) + "b.wav.info/x"));
    const QVariantMap warned = f.session->deletePointRecords(bare(f.points[0]));
    QCOMPARE(warned.value("failed").toLongLong(), 1);
    QCOMPARE(
        warned.value("warnings").toStringList(),
        QStringList({"Не удалось удалить " + QDir::toNativeSeparators(f.pointFolder(0) + "b.wav.info")}));
    // The WAV is removed even though its sidecar could not be. Deleting a single recording stops
    // at that moment instead.
    QVERIFY(!QFileInfo::exists(f.pointFolder(0) + "b.wav"));
    QCOMPARE(f.model(0)->rowCount(), 0);
}

void tst_point_records::deletePointRecordsEdges()
{
    Fixture f;
    QSignalSpy collection(f.session.get(), &ProjectSession::recordCollectionChanged);
    // With nothing to delete the reply has no warnings and no failed count, and neither the signal
    // nor the dirty flag is raised.
    QCOMPARE(f.session->deletePointRecords(bare(f.points[0])),
             QVariantMap({{"success", true}, {"count", 0}}));
    QCOMPARE(collection.count(), 0);
    QVERIFY(!f.session->dirty());

    const QUuid uuid = f.addLocalWav(0, "a.wav");
    f.session->recorder()->setTestState({.recording = true});
    // A running recording blocks clearing the whole point, while deleting one chosen recording
    // stays possible, as the last check shows.
    QCOMPARE(f.session->deletePointRecords(bare(f.points[0])).value("error").toString(),
             "Перед удалением остановите запись.");
    QCOMPARE(f.model(0)->rowCount(), 1);
    QVERIFY(f.session->deleteRecord(f.reference(0, uuid)).value("success").toBool());
}

void tst_point_records::refusedDeleteAll()
{
    Fixture f;
    const QUuid uuid = f.addLocalWav(0, "a.wav");
    f.addResults(0, f.pump, uuid, "rms");
    QVERIFY(
        f.exec({"CREATE TRIGGER no_delete BEFORE DELETE ON records BEGIN SELECT RAISE(ABORT, 'kept'); END"}));
    // Taken after the fixture's files are in place and right before the call, so that a difference
    // can only come from the deletion.
    const QStringList before = session_test::treeState(f.folder());
    QSignalSpy collection(f.session.get(), &ProjectSession::recordCollectionChanged);
    const QVariantMap reply = f.session->deletePointRecords(bare(f.points[0]));
    QVERIFY(!reply.value("success").toBool());
    QCOMPARE(reply.value("error").toString(), "Не удалось удалить записи из проекта.");
    // Left as it was: rows, results and files.
    QCOMPARE(session_test::treeState(f.folder()), before);
    QVERIFY(f.model(0)->getRecordByUUID(uuid));
    QCOMPARE(f.count("SELECT count(*) FROM pointResults"), 1);
    QCOMPARE(collection.count(), 0);
    QVERIFY(!f.session->dirty());
}

// Names that do not denote a file directly inside the point's folder. "../x.wav" climbs to the
// records folder, "a/b.wav" goes down into a sub-folder, "." is the folder itself and "/x.wav"
// starts at the root.
void tst_point_records::unsafeStoredNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent") << "../x.wav";
    QTest::newRow("sub-folder") << "a/b.wav";
    QTest::newRow("dot") << ".";
    QTest::newRow("absolute") << "/x.wav";
}

void tst_point_records::unsafeStoredNames()
{
    QFETCH(QString, name);
    Fixture f;
    // Files the stored name would reach, and the point's own.
    QVERIFY(!Fixture::writeWav(f.folder() + "records/", "x.wav").isEmpty());
    QVERIFY(!Fixture::writeWav(f.pointFolder(0) + "a/", "b.wav").isEmpty());
    QVERIFY(!Fixture::writeWav(f.pointFolder(0), "own.wav").isEmpty());
    // The name is stored as it stands, as if it had come from a project written elsewhere.
    const QUuid uuid = f.addRecording(0, name);
    f.addResults(0, f.pump, uuid, "rms");
    const QStringList before = session_test::treeState(f.folder());

    // The edit itself is accepted, but no sidecar may be written for such a name: the files before
    // and after must be the same.
    QVERIFY(
        f.session->updateRecordMetadata(f.reference(0, uuid), {{"comment", "x"}}).value("success").toBool());
    QCOMPARE(session_test::treeState(f.folder()), before);
    // Recording and results leave the project although no file is removed, so such an entry can
    // still be got rid of.
    QVERIFY(f.session->deleteRecord(f.reference(0, uuid)).value("success").toBool());
    QCOMPARE(session_test::treeState(f.folder()), before);
    QCOMPARE(f.count("SELECT count(*) FROM pointResults"), 0);
    QVERIFY(!f.model(0)->getRecordByUUID(uuid));

    // Registered once more, because the deletion above has already removed the first entry.
    f.addRecording(0, name);
    const QVariantMap reply = f.session->deletePointRecords(bare(f.points[0]));
    QVERIFY(reply.value("success").toBool());
    // Clearing the point counts the skipped file as failed yet still succeeds and removes the row;
    // deleting the single recording above simply reported success.
    QCOMPARE(reply.value("failed").toLongLong(), 1);
    QCOMPARE(session_test::treeState(f.folder()), before);
    QCOMPARE(f.model(0)->rowCount(), 0);
}

void tst_point_records::showRecordDirectory()
{
    Fixture f;
    UrlCatcher catcher;
    // Takes over file URLs for the whole process, so that no file manager opens during the test
    // and the session's request ends up in the catcher.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    const QUuid local = f.addLocalWav(0, "a.wav");
    QVERIFY(f.session->showRecordDirectory(f.reference(0, local)));
    QCOMPARE(catcher.urls.size(), 1);
    // Both sides are cleaned because the point's folder ends in a slash and the URL may not.
    QCOMPARE(QDir::cleanPath(catcher.urls.value(0).toLocalFile()), QDir::cleanPath(f.pointFolder(0)));
    QVERIFY(QFileInfo(catcher.urls.value(0).toLocalFile()).isDir());

    // A link whose folder is gone, or is a file, is not handed over.
    QTemporaryDir outside;
    const QUuid gone = f.addRecording(0, "x.wav", 1, outside.path() + "/missing/");
    QVERIFY(session_test::writeFile(outside.path() + "/file", "x"));
    // The stored folder is in truth a plain file, so checking that the path exists is not enough;
    // it has to be a directory.
    const QUuid file = f.addRecording(0, "y.wav", 1, outside.path() + "/file");
    QVERIFY(!f.session->showRecordDirectory(f.reference(0, gone)));
    QVERIFY(!f.session->showRecordDirectory(f.reference(0, file)));
    // The recording exists, but under the other point, so the reference does not resolve.
    QVERIFY(!f.session->showRecordDirectory(f.reference(1, local)));
    // Still the one URL from the local recording: the three refusals above handed nothing to the
    // desktop.
    QCOMPARE(catcher.urls.size(), 1);
    // The handler is registered for the process while the catcher lives on this function's stack,
    // so it must be withdrawn before the catcher is destroyed.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// The classes with Q_OBJECT are defined in this source file and not in a header, so the generated
// moc code has to be included at its end.
QTEST_MAIN(tst_point_records)
#include "tst_point_records.moc"
