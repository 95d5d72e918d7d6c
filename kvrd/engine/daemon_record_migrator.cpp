/*
 * Delivers a point's finished recordings to a server, one at a time, from a queue kept in local
 * storage. prepareRecord() adds an entry before recording starts, completeRecord() releases it,
 * and a one-second timer lets tick() pick the next one due. The client's signals then carry it
 * through hashed(), linked() and completed(), which share activeEntry and activeOperation. The
 * entry is saved before each step with an outside effect, so a restart continues from the stored
 * state. The local file is deleted only after a server answer that allows it, or to finish a
 * deletion already begun.
 */
#include "kvrd/engine/daemon_record_migrator.h"

#include "data/sync/delivery_seams.h"
#include "data/sync/url_redactor.h"
#include "kvrd/data/pointModels/points_item.h"
#include "kvrd/data/project.h"
#include "kvrd/data/recordModels/records_item.h"
#include "kvrd/data/recordModels/records_model.h"
#include "kvrd/storage/local_storage.h"
#include "kvrd_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <climits>

namespace kvrd::engine {

using kvrd::data::sync::delivery_seams;
using kvrd::data::sync::record_upload_client;

namespace {

const QString tag = QStringLiteral("daemon_record_migrator");

namespace key {
// These names are stored in the queue entries, so renaming one would hide that value in entries
// already saved.
const QString recordUuid = QStringLiteral("record_uuid");
const QString relativeFile = QStringLiteral("relative_file");
const QString payload = QStringLiteral("payload");
const QString state = QStringLiteral("state");
const QString attempts = QStringLiteral("attempts");
const QString nextAttempt = QStringLiteral("next_attempt");
const QString lastError = QStringLiteral("last_error");
const QString transport = QStringLiteral("delivery_transport");
const QString url = QStringLiteral("delivery_url");
const QString daemonWork = QStringLiteral("delivery_daemon_work");
const QString urlSource = QStringLiteral("delivery_url_source");
const QString protocol = QStringLiteral("delivery_protocol");
const QString sha256 = QStringLiteral("file_sha256");
const QString link = QStringLiteral("upload_link");
const QString hold = QStringLiteral("delivery_hold");
const QString retentionCancel = QStringLiteral("retention_cancel");
const QString quarantine = QStringLiteral("identity_quarantine");
} // namespace key

namespace state {
// The usual way is recording, pending, sending, deleting. A blocked entry is left alone by tick(),
// a cancelling one is being withdrawn from its destination, and these texts are stored too.
const QString recording = QStringLiteral("recording");
const QString pending = QStringLiteral("pending");
const QString sending = QStringLiteral("sending");
const QString cancelling = QStringLiteral("cancelling");
const QString blocked = QStringLiteral("blocked");
const QString deleting = QStringLiteral("deleting");
} // namespace state

// A boolean key counts only as a JSON boolean.
bool isTrue(const QJsonObject& object, const QString& name)
{
    const QJsonValue v = object.value(name);
    return v.isBool() && v.toBool();
}

bool isFalse(const QJsonObject& object, const QString& name)
{
    const QJsonValue v = object.value(name);
    return v.isBool() && !v.toBool();
}

qint64 integer(const QJsonObject& object, const QString& name)
{
    // A missing or non-integer value reads as 0, so an entry without attempts counts as never sent
    // and one without next_attempt is due at once.
    return object.value(name).toInteger();
}

bool isFingerprint(const QString& text)
{
    // Lower-case hexadecimal only, 64 digits as in a SHA-256; the same hash in capitals does not
    // match.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return pattern.match(text).hasMatch();
}

// Tolerant parse, decoded path without trailing "/", no fragment.
QUrl comparable(const QString& text)
{
    // With this, "/up/", "/up" and "/up#x" on one host compare as equal. The query is kept, so a
    // different query is a different destination.
    QUrl url(text, QUrl::TolerantMode);
    QString path = url.path(QUrl::FullyDecoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path, QUrl::DecodedMode);
    url.setFragment(QString());
    return url;
}

} // namespace

// Accepts just one header layout, with the chunks at fixed offsets and the samples from byte 124.
// A WAV file with its chunks elsewhere is refused even if it is valid.
bool completeWav(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    const QByteArray head = file.read(128);
    if (size < 128 || head.size() < 128)
        return false;
    const char* h = head.constData();
    const auto tagAt = [h](int offset, const char* name) {
        return std::equal(name, name + 4, h + offset);
    };
    if (!tagAt(0, "RIFF") || !tagAt(8, "WAVE") || !tagAt(12, "JUNK") || !tagAt(56, "ds64") ||
        !tagAt(92, "fmt ") || !tagAt(116, "data"))
        return false;
    // The 64-bit sizes come from the ds64 chunk. A file of 1124 bytes needs a RIFF size of 1116
    // and a data size of 1000; a block size of 4 then passes, while 16 fails because 8 bytes of a
    // broken block remain.
    const qint64 riffSize = qFromLittleEndian<qint64>(h + 64);
    const quint64 dataSize = qFromLittleEndian<quint64>(h + 72);
    const quint16 blockAlign = qFromLittleEndian<quint16>(h + 112);
    return riffSize == size - 8 && dataSize == quint64(size - 124) && dataSize != 0 && blockAlign != 0 &&
           dataSize % blockAlign == 0;
}

daemon_record_migrator::daemon_record_migrator(kvrd::data::project* project,
                                               kvrd::data::pointModels::points_item* point, QObject* parent)
    : QObject(parent), project(project), point(point), client(new record_upload_client(this))
{
    timer.setInterval(1000);
    connect(&timer, &QTimer::timeout, this, [this] { tick(); });
    // Each of these handlers takes the entry to work on from activeEntry, so it must be set before
    // the client is started.
    connect(client, &record_upload_client::fileHashed, this,
            [this](const QString& sha256, const QString& error) { hashed(sha256, error); });
    connect(client, &record_upload_client::uploadPrepared, this,
            [this](const QString& link) { linked(link); });
    connect(client, &record_upload_client::finished, this,
            [this](bool valid, int status, const QJsonObject& response, const QString& error) {
                completed(valid, status, response, error);
            });
}

daemon_record_migrator::~daemon_record_migrator()
{
    stop();
}

void daemon_record_migrator::configureDelivery(bool work, const QString& syncUrl)
{
    // Affects entries that have no saved attempt yet. One already sent keeps its saved address
    // until the server has answered for it.
    daemonWork = work;
    daemonSyncUrl = syncUrl;
}

// Empty means that nothing is delivered: an unknown mode, an unknown address source, or the
// daemon's address while daemonWork is off.
QString daemon_record_migrator::destinationUrl() const
{
    const QString& mode = point->recordDeliveryMode;
    if (mode == QStringLiteral("MIGRATOR_SHARED"))
        return point->migratorUrl;
    if (mode != QStringLiteral("HTTP_UPLOAD"))
        return QString();
    if (point->syncUploadUrlSource == QStringLiteral("CUSTOM_URL"))
        return point->syncUploadCustomUrl;
    if (point->syncUploadUrlSource == QStringLiteral("DAEMON_SYNC_URL") && daemonWork)
        return daemonSyncUrl;
    return QString();
}

bool daemon_record_migrator::deliveryEnabled() const
{
    // An empty destination has no host and so disables delivery, as does a scheme other than http
    // or https.
    const QUrl url(destinationUrl(), QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QStringLiteral("http") || url.scheme() == QStringLiteral("https"));
}

bool daemon_record_migrator::sameDestination(const QJsonObject& entry) const
{
    if (entry.value(key::transport).toString() != point->recordDeliveryMode)
        return false;
    if (comparable(entry.value(key::url).toString()) != comparable(destinationUrl()))
        return false;
    // The daemonWork flag is part of the destination only in shared mode; for HTTP_UPLOAD a change
    // of it alone does not count.
    return point->recordDeliveryMode != QStringLiteral("MIGRATOR_SHARED") ||
           entry.value(key::daemonWork).toBool(false) == daemonWork;
}

// Turns the entry into a fresh one for the current destination. With attempts back at 0, send()
// hashes and sends it instead of asking for a status. The saved hash stays, so hashed() can still
// notice a changed file. The caller has to save the result; on false the entry is unchanged.
bool daemon_record_migrator::assignDestination(QJsonObject& entry) const
{
    if (!deliveryEnabled())
        return false;
    entry.insert(key::transport, point->recordDeliveryMode);
    entry.insert(key::url, destinationUrl());
    entry.insert(key::daemonWork, daemonWork);
    entry.insert(key::urlSource, point->syncUploadUrlSource);
    entry.insert(key::protocol, 1);
    entry.insert(key::attempts, 0);
    entry.insert(key::nextAttempt, 0);
    entry.insert(key::state, state::pending);
    for (const QString& name : {key::link, key::hold, key::retentionCancel, key::lastError})
        entry.remove(name);
    return true;
}

QString daemon_record_migrator::pointText() const
{
    return point->uuid.toString();
}

QString daemon_record_migrator::path(const QJsonObject& entry) const
{
    // The path comes from stored data and later decides what is uploaded and deleted, so it must
    // name a .wav file directly in this point's records folder. "records/", the point's uuid and
    // "/a.wav" pass; a subfolder, a ".." part or an absolute path gives an empty result.
    const QString relative = entry.value(key::relativeFile).toString();
    const QString folderName = QStringLiteral("records/") + pointText();
    const QString prefix = folderName + QLatin1Char('/');
    if (relative.isEmpty() || QDir::isAbsolutePath(relative) || !relative.startsWith(prefix) ||
        QDir::cleanPath(relative) != relative)
        return QString();
    if (relative.mid(prefix.size()).contains(QLatin1Char('/')) || relative.contains(QLatin1Char('\\')) ||
        !relative.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive))
        return QString();
    // canonicalFilePath() is empty for a folder that does not exist, so a missing project or point
    // folder also gives an empty path.
    const QString projectCanonical = QFileInfo(project->projectDir).canonicalFilePath();
    if (projectCanonical.isEmpty())
        return QString();
    const QString absolute = QDir(project->projectDir).absoluteFilePath(relative);
    const QFileInfo file(absolute);
    // The point's own folder, reached without a symbolic link on the way:
    // a linked folder would let deletion and upload reach files elsewhere.
    const QString folderCanonical = QFileInfo(file.absolutePath()).canonicalFilePath();
    if (folderCanonical.isEmpty() || folderCanonical != projectCanonical + QLatin1Char('/') + folderName)
        return QString();
    // The file itself may be missing, which prepareRecord() relies on, as it asks for the path
    // before the recording exists.
    if (file.isSymLink() || (file.exists() && !file.isFile()))
        return QString();
    return absolute;
}

bool daemon_record_migrator::identityMatches(const QJsonObject& payload, const QJsonObject& entry,
                                             const QString& file) const
{
    // The file name is compared along with the three uuids, so the payload of one recording cannot
    // go out with the file of another.
    return payload.value(QStringLiteral("project_uuid")).toString() == project->projectUUID.toString() &&
           payload.value(QStringLiteral("point_uuid")).toString() == pointText() &&
           payload.value(QStringLiteral("record_uuid")).toString() ==
               entry.value(key::recordUuid).toString() &&
           payload.value(QStringLiteral("file_name")).toString() == QFileInfo(file).fileName();
}

void daemon_record_migrator::start()
{
    if (running)
        return;
    // Set before tick(), which returns at once when running is false.
    running = true;
    timer.start();
    tick();
}

void daemon_record_migrator::stop()
{
    // Cleared first, so a client signal that still arrives makes hashed() or completed() return
    // without touching the entry. An entry stored as "sending" stays so, and after the next start
    // the server is asked for its status.
    running = false;
    timer.stop();
    client->stop();
    activeRecordUuid.clear();
}

bool daemon_record_migrator::prepareRecord(const QString& recordUuid, const QString& relativeFile,
                                           const QJsonObject& payload)
{
    // Before startup is done the queue has not been recovered, so new recordings are turned away.
    if (!startupDone || !deliveryEnabled())
        return false;
    QJsonObject entry{{key::recordUuid, recordUuid},
                      {key::relativeFile, relativeFile},
                      {key::payload, payload},
                      {key::state, state::recording},
                      {key::attempts, 0},
                      {key::nextAttempt, 0},
                      {key::lastError, QString()},
                      {key::transport, point->recordDeliveryMode},
                      {key::url, destinationUrl()},
                      {key::daemonWork, daemonWork},
                      {key::protocol, 1}};
    // The standard text only: rows and payloads are compared as text.
    if (QUuid::fromString(recordUuid).isNull() || QUuid::fromString(recordUuid).toString() != recordUuid)
        return false;
    const QString file = path(entry);
    // The entry is registered before the recording is written; a file already under this name
    // would be other data.
    if (file.isEmpty() || QFileInfo(file).exists() || QFileInfo(file).isSymLink())
        return false;
    // Runs before the insert, so a refusal here leaves nothing of this recording in the queue.
    if (!trim(1))
        return false;
    if (!project->localStorage || !project->localStorage->insertMigration(pointText(), recordUuid, entry)) {
        report(tr("Cannot register the recording in the migration queue."));
        return false;
    }
    return true;
}

bool daemon_record_migrator::completeRecord(const QString& recordUuid, const QJsonObject& payload)
{
    QJsonArray entries;
    if (!load(entries))
        return false;
    for (const QJsonValue& value : std::as_const(entries)) {
        QJsonObject entry = value.toObject();
        if (entry.value(key::recordUuid).toString() != recordUuid)
            continue;
        const QString file = path(entry);
        // Only an entry still in "recording" can be completed, so a second call returns false. The
        // file is checked as it stands on disk, so its sizes must have been written by then.
        if (entry.value(key::state).toString() != state::recording || file.isEmpty() || !completeWav(file) ||
            !identityMatches(payload, entry, file))
            return false;
        entry.insert(key::payload, payload);
        entry.insert(key::state, state::pending);
        if (!save(entry))
            return false;
        // Put off to the event loop, so the caller returns before any hashing or sending starts.
        QTimer::singleShot(0, this, [this] { tick(); });
        return true;
    }
    return false;
}

void daemon_record_migrator::abandonRecord(const QString& recordUuid, const QString& message)
{
    QJsonArray entries;
    if (!load(entries))
        return;
    for (const QJsonValue& value : std::as_const(entries)) {
        QJsonObject entry = value.toObject();
        if (entry.value(key::recordUuid).toString() != recordUuid ||
            entry.value(key::state).toString() != state::recording)
            continue;
        // The entry is blocked and not removed: the file stays on disk, tick() passes it over and
        // panelStatus() counts it as failed.
        entry.insert(key::state, state::blocked);
        entry.insert(key::lastError, kvrd::data::sync::url_redactor::redact(message));
        save(entry);
    }
}

QJsonObject daemon_record_migrator::panelStatus() const
{
    QJsonArray entries;
    // Null tells the panel that the queue could not be read, which differs from a count of 0.
    if (!load(entries))
        return QJsonObject{{QStringLiteral("pending"), QJsonValue::Null},
                           {QStringLiteral("failed"), QJsonValue::Null}};
    int pending = 0;
    int failed = 0;
    for (const QJsonValue& value : std::as_const(entries)) {
        const QJsonObject entry = value.toObject();
        const QString s = entry.value(key::state).toString();
        if (s == state::recording || s == state::deleting)
            continue;
        // The error is tested before the state, so a pending entry waiting for its next try after
        // one failure counts as failed, not as pending.
        if (s == state::blocked || !entry.value(key::lastError).toString().isEmpty())
            ++failed;
        else if (s == state::pending || s == state::sending || s == state::cancelling)
            ++pending;
    }
    return QJsonObject{{QStringLiteral("pending"), pending}, {QStringLiteral("failed"), failed}};
}

void daemon_record_migrator::tick()
{
    // The active fields describe a single operation, so nothing new starts while the client is at
    // work.
    if (!running || client->isBusy())
        return;
    if (!startupDone) {
        // On failure the next tick tries both again, and neither ready() nor any delivery comes
        // before they succeed.
        if (!recover() || !adoptLocalRecords())
            return;
        startupDone = true;
        emit ready();
        // A slot connected to ready() may have called stop().
        if (!running)
            return;
    }
    if (deliveryEnabled())
        trim(0);
    // Checked again, because the calls above may have given the client work.
    if (client->isBusy())
        return;
    QJsonArray entries;
    if (!load(entries))
        return;
    const bool enabled = deliveryEnabled();
    const qint64 now = delivery_seams::now();
    for (const QJsonValue& value : std::as_const(entries)) {
        const QJsonObject entry = value.toObject();
        if (isTrue(entry, key::quarantine))
            continue;
        const QString s = entry.value(key::state).toString();
        // Comes before the test of enabled, so a deletion that was interrupted is finished even
        // when delivery is switched off.
        if (s == state::deleting) {
            erase(entry);
            continue;
        }
        if (!enabled || s == state::recording || s == state::blocked)
            continue;
        // The queue keeps its order: at time 50, a first entry due at 100 makes a second one due
        // at 0 wait as well. If the first is on hold it is skipped and the second goes out.
        if (integer(entry, key::nextAttempt) > now) {
            if (isTrue(entry, key::hold))
                continue;
            break;
        }
        send(entry, s == state::cancelling);
        // send() can also end without a request, for example when it blocks the entry; the loop
        // then tries the next one in the same tick.
        if (client->isBusy())
            break;
    }
}

void daemon_record_migrator::send(QJsonObject entry, bool cancel)
{
    if (isTrue(entry, key::quarantine) || client->isBusy())
        return;
    const QString file = path(entry);
    if (file.isEmpty() || !identityMatches(entry.value(key::payload).toObject(), entry, file)) {
        retry(entry, tr("The queued recording identity does not match this project and point."), true);
        return;
    }
    // Never sent so far, so the current destination is taken and saved. Hashing runs first, and
    // hashed() goes on from there.
    if (integer(entry, key::attempts) <= 0) {
        if (!assignDestination(entry) || !save(entry))
            return;
        activeRecordUuid = entry.value(key::recordUuid).toString();
        activeEntry = entry;
        if (!client->hashFile(file)) {
            activeRecordUuid.clear();
            retry(entry, tr("The completed recording is unavailable for hashing."), true);
        }
        return;
    }
    // Without the original address or hash the server cannot be asked about this recording, so it
    // is blocked rather than sent anew, which could deliver it twice.
    if (entry.value(key::url).toString().isEmpty() || !isFingerprint(entry.value(key::sha256).toString())) {
        entry.insert(key::hold, true);
        retry(entry, tr("The original delivery address or hash is unknown; the recording remains local."),
              true);
        return;
    }
    // A sent entry is asked for its status before anything is sent again.
    request(entry, cancel ? record_upload_client::Cancel : record_upload_client::Status);
}

void daemon_record_migrator::hashed(const QString& sha256, const QString& error)
{
    QJsonObject entry = activeEntry;
    activeRecordUuid.clear();
    if (!running)
        return;
    // The first hash is accepted as it is; on a resend it must equal the saved one. A file changed
    // in between is blocked and not sent under its old identity.
    if (!sha256.isEmpty() &&
        (!entry.contains(key::sha256) || entry.value(key::sha256).toString() == sha256)) {
        entry.insert(key::sha256, sha256);
        if (save(entry))
            request(entry, record_upload_client::Send);
        return;
    }
    retry(entry, error.isEmpty() ? tr("The completed recording no longer matches its saved hash.") : error,
          true);
}

void daemon_record_migrator::request(QJsonObject entry, Operation operation)
{
    if (!running || client->isBusy())
        return;
    if (operation == record_upload_client::Send) {
        // The attempt is counted and saved before any data leaves. If the program ends during the
        // upload, the stored count is at least 1 and the next run asks for the status instead of
        // sending again. The cap keeps the number within int.
        entry.insert(key::attempts, std::min<qint64>(integer(entry, key::attempts) + 1, INT_MAX));
        entry.insert(key::state, state::sending);
    }
    if (!save(entry))
        return;
    // Set before the client starts, since its signals work on these fields.
    activeOperation = operation;
    activeRecordUuid = entry.value(key::recordUuid).toString();
    activeEntry = entry;
    // The destination saved in the entry, never the current one.
    if (!client->send(operation, entry.value(key::transport).toString(), entry.value(key::url).toString(),
                      entry.value(key::daemonWork).toBool(false), entry.value(key::payload).toObject(),
                      entry.value(key::sha256).toString(), path(entry), entry.value(key::link).toString())) {
        activeRecordUuid.clear();
        retry(entry, tr("The saved delivery destination is invalid."), true);
    }
}

void daemon_record_migrator::linked(const QString& link)
{
    QJsonObject entry = activeEntry;
    if (!record_upload_client::isValidLink(link)) {
        // The client is stopped first because it is still waiting in the upload; the entry is then
        // blocked.
        client->stop();
        activeRecordUuid.clear();
        retry(entry, tr("The server returned an invalid upload link."), true);
        return;
    }
    // Stored before the upload goes on, so that later requests for this entry, also after a
    // restart, pass the same link to the client.
    entry.insert(key::link, link);
    if (!save(entry)) {
        // Stored as "sending": a later tick asks the server for its status.
        client->stop();
        activeRecordUuid.clear();
        return;
    }
    activeEntry = entry;
    client->continueUpload(link);
}

void daemon_record_migrator::completed(bool valid, int httpStatus, const QJsonObject& response,
                                       const QString& error)
{
    QJsonObject entry = activeEntry;
    activeRecordUuid.clear();
    if (!running)
        return;
    const QString status = response.value(QStringLiteral("status")).toString();
    // Each flag is read in two ways because a missing or non-boolean field must count as neither
    // true nor false. Such an answer matches no branch that needs the flag and ends in the retry
    // below.
    const bool deleteSafe = isTrue(response, QStringLiteral("source_delete_safe"));
    const bool notDeleteSafe = isFalse(response, QStringLiteral("source_delete_safe"));
    const bool changeSafe = isTrue(response, QStringLiteral("destination_change_safe"));
    const bool notChangeSafe = isFalse(response, QStringLiteral("destination_change_safe"));
    const bool sendAnswer = status == QStringLiteral("accepted") || status == QStringLiteral("retained_out");
    const bool statusAnswer =
        status == QStringLiteral("COMMITTED") || status == QStringLiteral("RETAINED_OUT");
    const bool isSend = activeOperation == record_upload_client::Send;
    const bool isStatus = activeOperation == record_upload_client::Status;

    // A send is confirmed by the lower-case answers and a status request by the upper-case ones; a
    // cancel may get either, as the delivery can have finished before it arrived.
    const bool confirmed = isSend ? sendAnswer : isStatus ? statusAnswer : (sendAnswer || statusAnswer);
    // Leads to deletion of the local file, so confirmation and an explicit source_delete_safe are
    // both needed. For a status or cancel the answer must also say that the destination may not be
    // changed.
    if (valid && confirmed && deleteSafe && (isSend || notChangeSafe)) {
        erase(entry);
        return;
    }
    // The server has given up this recording without keeping it. It is then deleted if it was
    // being withdrawn for retention, held if the settings still name that server, or queued afresh
    // for the new destination.
    if (!isSend && valid && (status == QStringLiteral("FENCED") || status == QStringLiteral("cancelled")) &&
        notDeleteSafe && changeSafe) {
        if (isTrue(entry, key::retentionCancel)) {
            erase(entry);
        } else if (sameDestination(entry)) {
            entry.insert(key::hold, true);
            retry(entry,
                  tr("The previous destination fenced this recording; automatic delivery to it is disabled."),
                  true);
        } else if (assignDestination(entry)) {
            save(entry);
        }
        return;
    }
    // The server knows the recording as unfinished or not at all, and it still has a claim on it.
    if (isStatus && valid && (status == QStringLiteral("PENDING") || status == QStringLiteral("ABSENT")) &&
        notDeleteSafe && notChangeSafe) {
        entry.remove(key::hold);
        if (!sameDestination(entry)) {
            // The old destination must release the recording before a new one gets it; otherwise
            // both could end up with it.
            request(entry, record_upload_client::Cancel);
            return;
        }
        // Not delivered there: the same file is sent again once its hash matches.
        activeRecordUuid = entry.value(key::recordUuid).toString();
        activeEntry = entry;
        const QString file = path(entry);
        if (file.isEmpty() || !client->hashFile(file)) {
            activeRecordUuid.clear();
            entry.insert(key::hold, true);
            retry(entry, tr("Delivery is unconfirmed and the local recording is unavailable."), false);
        }
        return;
    }
    // Other 4xx answers would not change by repeating, so they put the entry on hold. 408, 423 and
    // 429 (timeout, locked, too many requests) are temporary: 404 holds the entry, while 429 and
    // 503 follow the usual back-off.
    const bool refused =
        httpStatus >= 400 && httpStatus <= 499 && httpStatus != 408 && httpStatus != 423 && httpStatus != 429;
    if (refused || !sameDestination(entry))
        entry.insert(key::hold, true);
    retry(entry, error.isEmpty() ? tr("The server did not confirm the recording delivery outcome.") : error,
          false);
}

void daemon_record_migrator::retry(QJsonObject entry, const QString& message, bool block)
{
    static constexpr qint64 backOff[] = {5, 10, 20, 40, 60};
    const QString text = kvrd::data::sync::url_redactor::redact(message);
    // A pending entry keeps its attempts, so after a failed send the next try starts with a status
    // request.
    if (block)
        entry.insert(key::state, state::blocked);
    else if (isTrue(entry, key::retentionCancel))
        entry.insert(key::state, state::cancelling);
    else
        entry.insert(key::state, state::pending);
    // The first attempt waits 5, the third 20, and from the fifth on 60. With 0 attempts the index
    // would be -1 and is raised to 0. An entry on hold waits 60 at once.
    const qint64 index = std::clamp<qint64>(integer(entry, key::attempts) - 1, 0, 4);
    const qint64 delay = isTrue(entry, key::hold) ? 60 : backOff[index];
    entry.insert(key::nextAttempt, delivery_seams::now() + delay);
    entry.insert(key::lastError, text);
    save(entry);
    report(text);
}

bool daemon_record_migrator::erase(QJsonObject entry)
{
    if (isTrue(entry, key::quarantine))
        return false;
    const QString file = path(entry);
    if (file.isEmpty())
        return false;
    // Saved before anything is removed. If a later step fails or the program ends, the entry is
    // still "deleting" and tick() calls this method again, so each step must cope with work
    // already done.
    entry.insert(key::state, state::deleting);
    if (!save(entry))
        return false;
    for (const QString& target : {file, file + QStringLiteral(".info")}) {
        const QFileInfo info(target);
        // A file that is already gone is no error, which lets a repeated pass go on. A symbolic
        // link stops the deletion.
        if (info.isSymLink() || (info.exists() && !QFile::remove(target))) {
            report(tr("Cannot delete a queued recording file: %1").arg(target));
            return false;
        }
    }
    const QString recordUuid = entry.value(key::recordUuid).toString();
    if (kvrd::data::recordModels::records_model* model = point->recordsModel) {
        const QList<kvrd::data::recordModels::records_item*>& items = model->items();
        for (qsizetype row = 0; row < items.size(); ++row) {
            if (items.at(row)->uuid.toString() != recordUuid)
                continue;
            // A row that stays in the database keeps the entry "deleting".
            if (!model->deleteItem(int(row)))
                return false;
            // Leaves the loop at once, because the deletion changes the list being walked. A
            // recording without a row simply passes through.
            break;
        }
    }
    // The queue entry goes last, since it is what makes tick() repeat an unfinished deletion.
    if (!project->localStorage || !project->localStorage->removeMigration(pointText(), recordUuid))
        return false;
    report(tr("Removed a local recording from the migration queue: %1").arg(file));
    return true;
}

bool daemon_record_migrator::load(QJsonArray& entries) const
{
    if (!project->localStorage || !project->localStorage->loadMigrations(pointText(), entries)) {
        report(tr("Cannot read the daemon migration queue."));
        return false;
    }
    return true;
}

bool daemon_record_migrator::save(const QJsonObject& entry)
{
    // Replaces the stored entry found by its record uuid. Callers work on a copy, so after a
    // failed save the earlier stored state is what the next tick loads.
    if (!project->localStorage || !project->localStorage->updateMigration(
                                      pointText(), entry.value(key::recordUuid).toString(), entry)) {
        report(tr("Cannot save the daemon migration queue."));
        return false;
    }
    return true;
}

void daemon_record_migrator::report(const QString& text) const
{
    kvrd::log::warning(tag, kvrd::data::sync::url_redactor::redact(text));
}

} // namespace kvrd::engine
