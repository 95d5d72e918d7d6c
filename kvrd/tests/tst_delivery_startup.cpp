// The delivery queue's file rules, WAV completeness, start-up recovery of
// interrupted recordings, adoption of older recordings and retention.

#include "delivery_test_support.h"
#include "storage_test_support.h"

#include <QCryptographicHash>
#include <QtEndian>

using delivery_test::fixture;
using kvrd::engine::completeWav;
using kvrd::engine::daemon_record_migrator;
using kvrd_test::delivery_peer;

namespace {

// A header of the recorder's layout for a file of `size` bytes; fields
// patched by the caller.
QByteArray header(qint64 size, quint16 align = 8)
{
    // Zero-filling matters: whatever is not set below, such as bytes 4 to 7 and 120 to 123, reads
    // as 0. The writes go through raw pointers with no bounds check, so `size` must be at least
    // 120 to hold the last tag.
    QByteArray b(size, '\0');
    auto tag = [&b](int at, const char* t) {
        memcpy(b.data() + at, t, 4);
    };
    tag(0, "RIFF");
    tag(8, "WAVE");
    tag(12, "JUNK");
    tag(56, "ds64");
    tag(92, "fmt ");
    tag(116, "data");
    // Both sizes follow from `size`: for 188 bytes the RIFF size is 188 - 8 = 180 and the data
    // size is 188 - 124 = 64, the samples starting at byte 124. Callers that want a damaged header
    // overwrite these two fields afterwards.
    qToLittleEndian<qint64>(size - 8, b.data() + 64);
    qToLittleEndian<quint64>(quint64(size - 124), b.data() + 72);
    qToLittleEndian<quint16>(align, b.data() + 112);
    return b;
}

// Lower-case hex of the whole file, which is read into memory at once. A file that cannot be
// opened gives an empty string, not a failed test.
QString sha256Of(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly)
               ? QString::fromLatin1(
                     QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex())
               : QString();
}

// A registered recording's WAV is complete but the writer never patched its
// sizes: both 64-bit sizes are zero, as before finish_writing.
void unpatch(const QString& wav)
{
    QFile f(wav);
    // ReadWrite keeps the existing contents; WriteOnly alone would truncate the file and turn this
    // into a different kind of damage. A failed QVERIFY here leaves only this helper, though the
    // test is still marked as failed.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(64));
    // Bytes 64 to 79, the two adjacent 8-byte sizes. Tags, block alignment and samples stay
    // intact, so the zero sizes alone make the file incomplete.
    f.write(QByteArray(16, '\0'));
}

} // namespace

// Each data row gets a fixture of its own. Most tests first lay down entries, files or database
// rows as an earlier run would have left them, then start the queue and read the stored entries
// back. Where a test needs the entries to hold still, it stops the queue and calls
// prepareRecord(), start() or tick() itself.
class tst_delivery_startup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void completeWavHeaders_data();
    void completeWavHeaders();
    void entryPaths_data();
    void entryPaths();
    void linkedPointFolderIsRefused();
    void recovery_data();
    void recovery();
    void recoveryOfAnotherProjectKeepsTheQueueNotReady();
    void adoption_data();
    void adoption();
    void nothingIsAdoptedWithoutDelivery();
    void retentionErasesNeverSentEntries_data();
    void retentionErasesNeverSentEntries();
    void retentionNeverRemovesProtectedEntries();
    void sentEntriesAtTheLimitWaitForAConfirmedCancel();
    void erasingKeepsTheEntryWhileTheRowStays();

private:
    // A registered recording ("recording") with its WAV and sidecar written;
    // the entry's record UUID.
    QString interrupted(QString* wav = nullptr);

    // Holds the project, the point, the queue and the settable clock `now`. It lives from init()
    // to cleanup(), so nothing stored by one row can reach the next.
    std::unique_ptr<fixture> f;
};

void tst_delivery_startup::init()
{
    f = std::make_unique<fixture>();
}

void tst_delivery_startup::cleanup()
{
    // Runs after a failed row too, so the old fixture is gone before init() builds the next one.
    f.reset();
}

// Stores the entry first and writes the files second. An empty result means the entry could not be
// stored; then no WAV exists and `wavOut` is left untouched.
QString tst_delivery_startup::interrupted(QString* wavOut)
{
    const QUuid uuid = QUuid::createUuid();
    // The date is fixed, so only the UUID keeps two recordings in the same folder apart;
    // recovery() makes two.
    const QString name = "record_2026-01-02_03_04_05_" + uuid.toString(QUuid::WithoutBraces);
    const QJsonObject start = f->startPayload(uuid.toString(), name + ".wav");
    // What registration leaves behind before any attempt: state "recording", no attempts, no
    // error. The transport and URL are stored in the entry itself.
    QJsonObject entry{{"record_uuid", uuid.toString()},
                      {"relative_file", f->relative(name + ".wav")},
                      {"payload", start},
                      {"state", "recording"},
                      {"attempts", 0},
                      {"next_attempt", 0},
                      {"last_error", ""},
                      {"delivery_transport", "MIGRATOR_SHARED"},
                      {"delivery_url", "http://127.0.0.1:9/"},
                      {"delivery_daemon_work", false},
                      {"delivery_protocol", 1}};
    if (!f->put(entry))
        return QString();
    // Takes the name without its suffix and writes both name.wav and name.wav.info.
    const QString wav = records_test::record(f->folder(), name);
    if (wavOut)
        *wavOut = wav;
    return uuid.toString();
}

void tst_delivery_startup::completeWavHeaders_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("complete");
    // 188 bytes: RIFF size 180, data size 64, which is eight whole blocks of 8 bytes.
    QTest::newRow("consistent") << header(124 + 64) << true;
    // 124 header bytes and a single block of 4.
    QTest::newRow("smallest") << header(128, 4) << true;
    // One byte below the minimum. With alignment 1 the 3 data bytes are whole blocks and both
    // sizes agree with the file, so only the length can rule it out.
    QTest::newRow("127 bytes") << header(127, 1) << false;
    QByteArray b = header(124 + 64);
    // 188 where 180 is expected; the data size stays right, which shows that the RIFF size is
    // checked separately.
    qToLittleEndian<qint64>(124 + 64, b.data() + 64);
    QTest::newRow("RIFF size is the file size") << b << false;
    b = header(124 + 64);
    // The header claims no samples although 64 bytes follow it.
    qToLittleEndian<quint64>(0, b.data() + 72);
    QTest::newRow("data size 0") << b << false;
    b = header(124 + 64);
    qToLittleEndian<qint64>(0, b.data() + 64);
    qToLittleEndian<quint64>(0, b.data() + 72);
    QTest::newRow("sizes never written") << b << false;
    // 12 data bytes in blocks of 8 make one and a half blocks. The sizes themselves are
    // consistent.
    QTest::newRow("partial block") << header(124 + 12, 8) << false;
    // The alignment is a divisor in any whole-block test, so 0 has to be turned away before it is
    // used.
    QTest::newRow("block alignment 0") << header(124 + 64, 0) << false;
    // One row per tag, each spoiling only the first letter, so every tag is shown to be checked on
    // its own. The first element spells out std::pair because the list's type cannot be deduced
    // from bare braces.
    for (const auto& [at, name] :
         {std::pair{0, "RIFF"}, {8, "WAVE"}, {12, "JUNK"}, {56, "ds64"}, {92, "fmt "}, {116, "data"}}) {
        b = header(124 + 64);
        b[at] = 'x';
        QTest::newRow(qPrintable(QStringLiteral("no %1").arg(name))) << b << false;
    }
    b = header(124 + 64);
    // The file is now 189 bytes long while its header still describes 188: sizes must match the
    // file exactly, not merely fit inside it.
    b.append("x");
    QTest::newRow("appended to") << b << false;
}

void tst_delivery_startup::completeWavHeaders()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, complete);
    const QString path = f->dir->filePath("crafted.wav");
    QVERIFY(records_test::writeFile(path, bytes));
    // completeWav() needs only a path, so no queue is made and the file can lie outside the
    // records folder.
    QCOMPARE(completeWav(path), complete);
}

void tst_delivery_startup::entryPaths_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<bool>("accepted");
    // The UUID is written with its braces, as in the folder name; a row below shows that the form
    // without them is refused.
    const QString p = "records/" + delivery_test::pointUuid.toString() + "/";
    QTest::newRow("plain") << p + "a.wav" << true;
    QTest::newRow("upper-case suffix") << p + "a.WAV" << true;
    // No such file is created by the test. A path must be accepted before its file exists, because
    // prepareRecord() is given the name before the WAV is there.
    QTest::newRow("not yet written") << p + "new.wav" << true;
    // This and the next two rows lead to the real a.wav once resolved. They are refused for their
    // spelling, so one file cannot be named in several ways.
    QTest::newRow("dot dot") << p + "../" + delivery_test::pointUuid.toString() + "/a.wav" << false;
    QTest::newRow("dot") << p + "./a.wav" << false;
    QTest::newRow("doubled separator") << p + "/a.wav" << false;
    QTest::newRow("sub-folder") << p + "sub/a.wav" << false;
    QTest::newRow("backslash") << p + "a\\b.wav" << false;
    QTest::newRow("other point") << "records/" + QUuid().toString() + "/a.wav" << false;
    QTest::newRow("point without braces")
        << "records/" + delivery_test::pointUuid.toString(QUuid::WithoutBraces) + "/a.wav" << false;
    QTest::newRow("upper-case prefix")
        << "Records/" + delivery_test::pointUuid.toString() + "/a.wav" << false;
    QTest::newRow("not a WAV") << p + "a.wav.info" << false;
    // The link points to a.wav in the same folder, a file that is accepted under its own name;
    // being a link is enough for refusal.
    QTest::newRow("symbolic link") << p + "alias.wav" << false;
    QTest::newRow("folder") << p + "dir.wav" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_delivery_startup::entryPaths()
{
    QFETCH(QString, relative);
    QFETCH(bool, accepted);
    QDir folder(f->folder());
    // The sub-folder, the folder named like a WAV and the files below really exist, so those rows
    // are refused by the rule and not because something is missing.
    QVERIFY(folder.mkpath("sub"));
    QVERIFY(folder.mkpath("dir.wav"));
    QDir(f->prj->projectDir).mkpath("records/" + QUuid().toString());
    QVERIFY(records_test::writeFile(folder.filePath("a.wav"), "x"));
    QVERIFY(records_test::writeFile(folder.filePath("a.WAV"), "x"));
    QVERIFY(records_test::writeFile(folder.filePath("sub/a.wav"), "x"));
    QFile::link(folder.filePath("a.wav"), folder.filePath("alias.wav"));
    daemon_record_migrator* q = f->makeQueue();
    // path() reads just "relative_file" from the entry and answers with an absolute path, or with
    // an empty string for a refusal.
    const QString path = q->path(QJsonObject{{"relative_file", relative}});
    QCOMPARE(!path.isEmpty(), accepted);
    if (accepted)
        QCOMPARE(path, QDir(f->prj->projectDir).absoluteFilePath(relative));
    // An absolute path to the same file is refused too.
    QVERIFY(q->path(QJsonObject{{"relative_file", folder.filePath("a.wav")}}).isEmpty());
}

void tst_delivery_startup::linkedPointFolderIsRefused()
{
    QTemporaryDir elsewhere;
    QVERIFY(records_test::writeFile(elsewhere.filePath("a.wav"), "x"));
    // The real folder has to go first, since a link cannot be created over an existing name.
    QVERIFY(QDir(f->folder()).removeRecursively());
    QVERIFY(QFile::link(elsewhere.path(), f->folder()));
    daemon_record_migrator* q = f->makeQueue();
    QVERIFY(q->path(QJsonObject{{"relative_file", f->relative("a.wav")}}).isEmpty());
    // Inside the project, too: the point folder must be the real one.
    QVERIFY(QFile::remove(f->folder()));
    const QString other = f->prj->projectDir + "records/other";
    QVERIFY(QDir().mkpath(other));
    QVERIFY(QFile::link(other, f->folder()));
    // There is no a.wav in this folder, but that is not the reason: entryPaths() shows that a
    // missing file is accepted. Only the linked folder is left to explain the refusal.
    QVERIFY(q->path(QJsonObject{{"relative_file", f->relative("a.wav")}}).isEmpty());
}

void tst_delivery_startup::recovery_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("recovered");
    QTest::newRow("complete") << "complete" << true;
    QTest::newRow("sizes never written") << "unpatched" << false;
    QTest::newRow("no sidecar") << "noinfo" << false;
    QTest::newRow("sidecar not JSON") << "badinfo" << false;
    // Valid JSON, but the sidecar must be an object.
    QTest::newRow("sidecar an array") << "arrayinfo" << false;
    QTest::newRow("WAV missing") << "missing" << false;
    QTest::newRow("unsafe path") << "unsafe" << false;
}

void tst_delivery_startup::recovery()
{
    QFETCH(QString, kind);
    QFETCH(bool, recovered);
    f->deliverTo("MIGRATOR_SHARED", "http://127.0.0.1:9/");
    QString wav;
    const QString uuid = interrupted(&wav);
    QVERIFY(!uuid.isEmpty());
    if (kind == "unpatched")
        unpatch(wav);
    else if (kind == "noinfo")
        QVERIFY(QFile::remove(wav + ".info"));
    else if (kind == "badinfo")
        QVERIFY(records_test::writeFile(wav + ".info", "{\"hw\":"));
    else if (kind == "arrayinfo")
        QVERIFY(records_test::writeFile(wav + ".info", "[]"));
    else if (kind == "missing")
        QVERIFY(QFile::remove(wav));
    else if (kind == "unsafe") {
        // The detour through ".." still ends at the intact WAV, so the recording is blocked for
        // its stored path alone.
        QJsonObject e = f->entry(uuid);
        e.insert("relative_file",
                 f->relative("../" + delivery_test::pointUuid.toString() + "/" + QFileInfo(wav).fileName()));
        QVERIFY(f->put(e));
    }
    // A quarantined interrupted recording stays as it is.
    QString quarantinedWav;
    // Its files are complete, so without the quarantine flag it would be recovered like the
    // "complete" row. The whole entry is compared later, so not one field may change.
    const QString quarantined = interrupted(&quarantinedWav);
    QJsonObject q = f->entry(quarantined);
    q.insert("identity_quarantine", true);
    QVERIFY(f->put(q));

    // Must exist before the queue starts, because recovery logs during the start.
    storage_test::log_capture log;
    QVERIFY(f->startQueue());
    // Read straight after the start, with no event loop in between: recovery has to be finished by
    // the time startQueue() returns.
    const QJsonObject e = f->entry(uuid);
    QCOMPARE(f->entry(quarantined), q);
    if (!recovered) {
        QCOMPARE(e.value("state").toString(), "blocked");
        QCOMPARE(e.value("last_error").toString(), "The interrupted recording could not be recovered.");
        // Exactly one warning also shows that the quarantined recording is passed over silently.
        QCOMPARE(log.matching(QtWarningMsg, "The interrupted recording could not be recovered: ").size(), 1);
        return;
    }
    QCOMPARE(e.value("state").toString(), "pending");
    QCOMPARE(
        log.matching(QtWarningMsg, "Recovered a registered recording after interruption; its duration may be "
                                   "shorter: " +
                                       QRegularExpression::escape(wav))
            .size(),
        1);
    const QJsonObject payload = e.value("payload").toObject();
    // The payload as it was at registration, rebuilt from the same UUID and file name to tell kept
    // fields from those taken from the file.
    const QJsonObject start = f->startPayload(uuid, QFileInfo(wav).fileName());
    const QJsonObject options = payload.value("record_options_json").toObject();
    // Chosen at the start: channels, tacho, type, diagnostics flag.
    for (const char* k : {"signalsModel", "tachoOptions", "recordType", "isUseForDiagn"})
        QCOMPARE(options.value(k), start.value("record_options_json").toObject().value(k));
    // From the file: its size, rate and length.
    QCOMPARE(options.value("recordFileSize").toInteger(), QFileInfo(wav).size());
    QCOMPARE(options.value("playerRate").toInt(), 3000);
    QCOMPARE(options.value("uuid").toString(), uuid);
    QCOMPARE(payload.value("file_name").toString(), QFileInfo(wav).fileName());
    QCOMPARE(payload.value("record_info_json").toObject(), records_test::readJson(wav + ".info"));
    QVERIFY(payload.value("record_date").toInteger() != 1700000000);
    QCOMPARE(payload.value("project_uuid"), start.value("project_uuid"));
}

void tst_delivery_startup::recoveryOfAnotherProjectKeepsTheQueueNotReady()
{
    f->deliverTo("MIGRATOR_SHARED", "http://127.0.0.1:9/");
    const QString uuid = interrupted();
    QJsonObject e = f->entry(uuid);
    QJsonObject payload = e.value("payload").toObject();
    // The files are intact; only the project named in the payload differs from the open one.
    payload.insert("project_uuid", QUuid::createUuid().toString());
    e.insert("payload", payload);
    QVERIFY(f->put(e));
    daemon_record_migrator* q = f->makeQueue();
    // The spy is attached between making and starting the queue; a signal sent during start()
    // would otherwise be missed.
    QSignalSpy ready(q, &daemon_record_migrator::ready);
    q->start();
    // A further pass must not make the queue ready either.
    q->tick();
    QCOMPARE(ready.count(), 0);
    QCOMPARE(f->entry(uuid).value("state").toString(), "recording");
    // Not ready: new recordings are refused.
    QVERIFY(!q->prepareRecord(QUuid::createUuid().toString(), f->relative("n.wav"), QJsonObject()));
}

void tst_delivery_startup::adoption_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("state"); // empty: not adopted
    QTest::newRow("good") << "good"
                          << "pending";
    QTest::newRow("sidecar not JSON") << "badinfo"
                                      << "blocked";
    QTest::newRow("no sidecar") << "noinfo"
                                << "blocked";
    QTest::newRow("sizes never written") << "unpatched"
                                         << "blocked";
    QTest::newRow("file elsewhere (a link)") << "elsewhere"
                                             << "";
    QTest::newRow("file gone") << "missing"
                               << "";
    // The entry already there must be neither replaced nor doubled, so it keeps its "blocked"
    // state although the files are good.
    QTest::newRow("already queued") << "queued"
                                    << "blocked";
}

void tst_delivery_startup::adoption()
{
    QFETCH(QString, kind);
    QFETCH(QString, state);
    f->deliverTo("MIGRATOR_SHARED", "http://127.0.0.1:9/");
    QTemporaryDir elsewhere;
    const QString wav =
        records_test::record(kind == "elsewhere" ? elsewhere.path() : f->folder(), "record_old");
    QFile file(wav);
    auto* item = new kvrd::data::recordModels::records_item(&file);
    QString error;
    QCOMPARE(f->point->recordsModel->addItemChecked(item, error), 0);
    // The UUID and options are taken while the files are still good; the damage below comes after
    // registration, as it would to an older recording.
    const QString uuid = item->uuid.toString();
    const QJsonObject options = item->getOptions();
    if (kind == "badinfo")
        QVERIFY(records_test::writeFile(wav + ".info", "not json"));
    else if (kind == "noinfo")
        QVERIFY(QFile::remove(wav + ".info"));
    else if (kind == "unpatched")
        unpatch(wav);
    else if (kind == "missing")
        QVERIFY(QFile::remove(wav));
    else if (kind == "queued")
        QVERIFY(f->put(QJsonObject{{"record_uuid", uuid}, {"state", "blocked"}}));

    storage_test::log_capture log;
    QVERIFY(f->startQueue());
    f->queue->stop();
    const QJsonObject e = f->entry(uuid);
    // For a recording that is not adopted the entry is an empty object, whose state reads as the
    // empty string the row expects.
    QCOMPARE(e.value("state").toString(), state);
    QCOMPARE(f->entries().size(), state.isEmpty() ? 0 : 1);
    // The entry put in by the "queued" row has no further fields to compare.
    if (state.isEmpty() || kind == "queued")
        return;
    QCOMPARE(e.value("relative_file").toString(), f->relative("record_old.wav"));
    QCOMPARE(e.value("delivery_url").toString(), "http://127.0.0.1:9/");
    const QJsonObject payload = e.value("payload").toObject();
    // keys() returns sorted names, so the list must stay in alphabetical order. A missing or an
    // extra key fails the test.
    QCOMPARE(payload.keys(), (QStringList{"file_name", "point_uuid", "project_uuid", "record_date",
                                          "record_info_json", "record_options_json", "record_uuid"}));
    QCOMPARE(payload.value("record_options_json").toObject(), options);
    QCOMPARE(payload.value("project_uuid").toString(), delivery_test::projectUuid.toString());
    if (state == "pending") {
        QCOMPARE(payload.value("record_info_json").toObject(), records_test::readJson(wav + ".info"));
        QCOMPARE(e.value("attempts").toInt(), 0);
        return;
    }
    // A damaged recording is adopted all the same, but held, so that its loss is visible and
    // retention does not erase it.
    QCOMPARE(e.value("delivery_hold").toBool(), true);
    const QString text = "The local recording is damaged or its information file is unavailable: " + wav;
    QCOMPARE(e.value("last_error").toString(), text);
    QCOMPARE(log.matching(QtWarningMsg, QRegularExpression::escape(text)).size(), 1);
    // The recorder's retention keeps it.
    QVERIFY(f->prj->localStorage->migrationIdentityBlocked(delivery_test::pointUuid.toString(), uuid));
}

void tst_delivery_startup::nothingIsAdoptedWithoutDelivery()
{
    // The same intact, registered recording as the "good" row of adoption(); only the delivery
    // setting is absent.
    const QString wav = records_test::record(f->folder(), "record_old");
    QFile file(wav);
    QString error;
    QCOMPARE(f->point->recordsModel->addItemChecked(new kvrd::data::recordModels::records_item(&file), error),
             0);
    QVERIFY(f->startQueue());
    QVERIFY(f->entries().isEmpty());
    // Adoption runs at start-up only.
    f->deliverTo("MIGRATOR_SHARED", "http://127.0.0.1:9/");
    f->queue->stop();
    // Restarting the same queue object does not count as a start-up, even though delivery is now
    // configured.
    f->queue->start();
    QVERIFY(f->entries().isEmpty());
}

void tst_delivery_startup::retentionErasesNeverSentEntries_data()
{
    // With four entries queued, the number kept is the limit, raised to at least 1, less 1 for the
    // new recording, and at most 4. Limit 2 keeps 1; limits 0 and -4 both count as 1 and keep
    // none; limit 9 keeps all four.
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("kept");
    QTest::newRow("limit 2") << 2 << 1; // one more is reserved for the new recording
    QTest::newRow("limit 0 keeps one") << 0 << 0;
    QTest::newRow("negative keeps one") << -4 << 0;
    QTest::newRow("limit above the queue") << 9 << 4;
}

void tst_delivery_startup::retentionErasesNeverSentEntries()
{
    QFETCH(int, size);
    QFETCH(int, kept);
    f->deliverTo("MIGRATOR_SHARED", "http://127.0.0.1:9/");
    QVERIFY(f->startQueue());
    f->queue->stop();
    QStringList uuids;
    QStringList wavs;
    for (int i = 0; i < 4; ++i) {
        uuids << f->record();
        wavs << f->lastWav;
    }
    // Switched on only now, so that the four recordings are not trimmed while they are being
    // added.
    f->point->isRRDEnabled = true;
    f->point->RRDSize = size;
    // Registering one more makes room first; no server is asked.
    const QString next = QUuid::createUuid().toString();
    QVERIFY(f->queue->prepareRecord(next, f->relative("next.wav"), QJsonObject()));
    QCOMPARE(f->entries().size(), kept + 1);
    for (int i = 0; i < 4; ++i) {
        // The oldest go first: with one kept, i = 3 stays and 0 to 2 are erased, each with its
        // WAV, sidecar and entry.
        const bool stays = i >= 4 - kept;
        QCOMPARE(QFile::exists(wavs.at(i)), stays);
        QCOMPARE(QFile::exists(wavs.at(i) + ".info"), stays);
        QCOMPARE(f->entry(uuids.at(i)).isEmpty(), !stays);
    }
    QCOMPARE(f->entry(next).value("state").toString(), "recording");
}

void tst_delivery_startup::retentionNeverRemovesProtectedEntries()
{
    f->deliverTo("MIGRATOR_SHARED", "http://127.0.0.1:9/");
    QVERIFY(f->startQueue());
    f->queue->stop();
    const QString held = f->record();
    const QString frozen = f->record();
    QJsonObject e = f->entry(held);
    e.insert("delivery_hold", true);
    QVERIFY(f->put(e));
    e = f->entry(frozen);
    e.insert("identity_quarantine", true);
    QVERIFY(f->put(e));
    const QString recording = QUuid::createUuid().toString();
    // Registered while retention is still off. It is the third protected kind: a recording in
    // progress.
    QVERIFY(f->queue->prepareRecord(recording, f->relative("r.wav"), QJsonObject()));
    f->point->isRRDEnabled = true;
    f->point->RRDSize = 1;
    // Above the limit, and nothing may go: the new recording is refused.
    QVERIFY(!f->queue->prepareRecord(QUuid::createUuid().toString(), f->relative("s.wav"), QJsonObject()));
    // The refused recording leaves no entry behind.
    QCOMPARE(f->entries().size(), 3);
    QVERIFY(QFile::exists(f->wavOf(held)) && QFile::exists(f->wavOf(frozen)));
}

void tst_delivery_startup::sentEntriesAtTheLimitWaitForAConfirmedCancel()
{
    delivery_peer peer;
    QVERIFY(peer.isListening());
    f->deliverTo("MIGRATOR_SHARED", peer.url());
    QVERIFY(f->startQueue());
    f->queue->stop();
    QStringList uuids;
    for (int i = 0; i < 3; ++i) {
        const QString uuid = f->record();
        QJsonObject e = f->entry(uuid);
        // One failed attempt on each entry. The server may have received the record even so, which
        // is why the queue cannot simply erase it locally and has to cancel it there first.
        e.insert("attempts", 1);
        e.insert("delivery_url", peer.url());
        e.insert("delivery_transport", "MIGRATOR_SHARED");
        e.insert("file_sha256", sha256Of(f->wavOf(uuid)));
        e.insert("last_error", "Record delivery request failed (HTTP 500): x");
        e.insert("next_attempt", f->now + 30);
        QVERIFY(f->put(e));
        uuids << uuid;
    }
    f->point->isRRDEnabled = true;
    // Three entries at a limit of 3: a fourth recording needs one of them gone.
    f->point->RRDSize = 3;
    f->queue->start();
    QCOMPARE(peer.requests().size(), 0);
    // Not due: nothing is cancelled yet, and the recording is refused.
    QVERIFY(!f->queue->prepareRecord(QUuid::createUuid().toString(), f->relative("n.wav"), QJsonObject()));
    // The clock now equals "next_attempt" exactly, which already counts as due.
    f->now += 30;
    QVERIFY(!f->queue->prepareRecord(QUuid::createUuid().toString(), f->relative("n.wav"), QJsonObject()));
    // This call only marks the oldest entry for cancelling. It cannot wait for the server's
    // answer, so it refuses the recording once more.
    QCOMPARE(f->entry(uuids.first()).value("state").toString(), "cancelling");
    QCOMPARE(f->entry(uuids.first()).value("retention_cancel").toBool(), true);
    QVERIFY(peer.pump([&] { return f->entry(uuids.first()).isEmpty(); }, 10000));
    // The other two entries are due as well, yet the cancel is the only request made by the time
    // the first entry disappears.
    QCOMPARE(peer.endpoints(), QStringList{"cancelMigratorRecordMeta"});
    QCOMPARE(peer.requests().first().value("json").toObject().value("record_uuid").toString(), uuids.first());
    // Confirmed and erased: now there is room.
    f->queue->stop();
    // Two entries are left, and the new one brings the count back to the limit of 3.
    QVERIFY(f->queue->prepareRecord(QUuid::createUuid().toString(), f->relative("n.wav"), QJsonObject()));
    QCOMPARE(f->entries().size(), 3);
}

void tst_delivery_startup::erasingKeepsTheEntryWhileTheRowStays()
{
    // A recording of the point whose row the database refuses to delete:
    // its files go, the entry stays "deleting" and is retried.
    f->deliverTo("MIGRATOR_SHARED", "http://127.0.0.1:9/");
    const QString wav = records_test::record(f->folder(), "record_old");
    QFile file(wav);
    auto* item = new kvrd::data::recordModels::records_item(&file);
    QString error;
    QCOMPARE(f->point->recordsModel->addItemChecked(item, error), 0);
    const QString uuid = item->uuid.toString();
    // The entry comes from adoption at this start; its state is then changed by hand to that of an
    // unfinished erase.
    QVERIFY(f->startQueue());
    f->queue->stop();
    QJsonObject e = f->entry(uuid);
    e.insert("state", "deleting");
    QVERIFY(f->put(e));

    // The database keeps the row: a trigger turns its deletion away.
    QSqlDatabase db;
    // The storage's connection is found by its database file. Passing false keeps the lookup from
    // opening connections; if none matches, `db` stays invalid and the isOpen() check fails.
    for (const QString& name : QSqlDatabase::connectionNames())
        if (QSqlDatabase::database(name, false).databaseName().endsWith("pump_local_storage.sqlite"))
            db = QSqlDatabase::database(name, false);
    QVERIFY(db.isOpen());
    QSqlQuery q(db);
    // RAISE(IGNORE) skips the deletion without reporting an error, so the DELETE appears to
    // succeed. The queue therefore has to notice that the row is still there.
    QVERIFY(q.exec("CREATE TRIGGER keep_rows BEFORE DELETE ON records BEGIN SELECT RAISE(IGNORE); END"));
    f->queue->start();
    QVERIFY(!QFile::exists(wav));
    QCOMPARE(f->entry(uuid).value("state").toString(), "deleting");
    QCOMPARE(f->point->recordsModel->items().size(), 1);

    QVERIFY(q.exec("DROP TRIGGER keep_rows"));
    // The retry comes with the next tick, without moving the clock. The WAV is already gone by
    // now, and that must not stop the erase from finishing.
    f->queue->tick();
    QVERIFY(f->entry(uuid).isEmpty());
    QVERIFY(f->point->recordsModel->items().isEmpty());
}

// Runs the tests with an event loop but no GUI, which the network and pump() waits need. The moc
// include below is required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_delivery_startup)
#include "tst_delivery_startup.moc"
