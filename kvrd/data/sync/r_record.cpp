/*
 * Holds the local and the server side of one recording and turns a downloaded file into a local
 * row. The server's element is parsed into the remote fields; the local fields come from a
 * constructor, from a stored row in refreshLocalData(), or from the remote side after a save. Both
 * save paths write the information sidecar, add the row to the point's records model and only then
 * switch to BOTH and emit changed(). The checked path expects the recording in the point's folder
 * beforehand and reads the row back from local storage before it takes that last step.
 */
#include "kvrd/data/sync/r_record.h"

#include "kvrd/data/pointModels/points_item.h"
#include "kvrd/data/project.h"
#include "kvrd/data/recordModels/records_item.h"
#include "kvrd/data/recordModels/records_model.h"
#include "kvrd/storage/local_storage.h"
#include "sync_record_support.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace kvrd::data::sync {

namespace support = record_support;
using kvrd::data::recordModels::records_item;

namespace {

const QLatin1String uuidKey("uuid");
const QLatin1String recordTypeKey("recordType");
const QLatin1String recordPathKey("recordPath");
const QLatin1String recordFileNameKey("recordFileName");
const QLatin1String recordFileSizeKey("recordFileSize");
const QLatin1String timestampKey("timestamp");

// A file name that stays inside the folder it is joined to: not empty, no
// dot segment, no separator of either system, and no zero character (which
// would cut the name short on its way to the file system).
bool isPlainName(const QString& name)
{
    // Only the whole name is compared with the dot segments: ".." is refused, "a..b" passes, and
    // "a/b" fails on its separator.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

// The file in the folder, as QDir::filePath() joins them, without a QDir.
QString joined(const QString& folder, const QString& name)
{
    // An absolute name replaces the folder, and an empty folder leaves the name as it is, without
    // a leading slash that would point to the root.
    if (folder.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QUuid uuidOf(const QString& text)
{
    // Text that does not parse gives the null UUID, which callers test for. Comparing the results
    // instead of the texts makes braces and letter case irrelevant.
    return QUuid::fromString(text);
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

// The recording must not be null: the initialisers read it directly. localOptionsJson is copied
// from localJson, so localJson has to be declared before it in the class.
r_record::r_record(kvrd::data::project* project, kvrd::data::pointModels::points_item* point,
                   const records_item* recording)
    : r_base(LOCAL), uuid(recording->uuid.toString()), localJson(recording->itemToJson()), project(project),
      pointItem(point), localDate(recording->timestamp), localFileName(recording->recordFileName),
      localSize(recording->recordFileSize), localOptionsJson(localJson)
{
    support::debug(QStringLiteral("%1 [SYNC][r_record] local created [ %2 ]").arg(support::now(), uuid));
}

// An element that is no object yields an empty uuid and default remote fields instead of failing.
// remoteJson keeps the whole element here, while takeRemote() keeps only its options object.
r_record::r_record(kvrd::data::project* project, kvrd::data::pointModels::points_item* point,
                   const QJsonValue& element)
    : r_base(REMOTE), uuid(element[QLatin1String("record_uuid")].toString()), remoteJson(element.toObject()),
      project(project), pointItem(point)
{
    _parseRemote(remoteJson);
    support::debug(QStringLiteral("%1 [SYNC][r_record] remote created [ %2 ]").arg(support::now(), uuid));
}

// Only the identity is set; the local values stay at their defaults until refreshLocalData()
// accepts a row.
r_record::r_record(kvrd::data::project* project, kvrd::data::pointModels::points_item* point,
                   const QUuid& uuid, row_tag)
    : r_base(LOCAL), uuid(uuid.toString()), project(project), pointItem(point)
{
    support::debug(
        QStringLiteral("%1 [SYNC][r_record] local created [ %2 ]").arg(support::now(), this->uuid));
}

r_record::~r_record()
{
    support::debug(QStringLiteral("%1 [SYNC][r_record] deleted [ %2 ]").arg(support::now(), uuid));
}

void r_record::_parseRemote(const QJsonObject& element)
{
    // Seconds since the epoch; a missing date becomes 0, the start of 1970 UTC, and not an invalid
    // date.
    remoteDate = QDateTime::fromSecsSinceEpoch(element.value(QLatin1String("record_date")).toInteger(0));
    remoteFileName = element.value(QLatin1String("file_name")).toString();
    remoteSize = element.value(QLatin1String("size")).toInteger(0);
    remoteLink = element.value(QLatin1String("link")).toString();
    remoteInfoJson = element.value(QLatin1String("record_info_json")).toObject();
    remoteOptionsJson = element.value(QLatin1String("record_options_json")).toObject();
}

void r_record::takeRemote(const QJsonObject& element)
{
    // From here on remoteData() returns the options object, although the other remote fields are
    // parsed from the complete element.
    remoteJson = element.value(QLatin1String("record_options_json")).toObject();
    _parseRemote(element);
}

void r_record::setRemoteData(const QJsonValue& element)
{
    takeRemote(element.toObject());
    // A record in state REMOTE has no local side to compare with.
    if (state != REMOTE)
        compareValues();
}

QByteArray r_record::localData() const
{
    return support::compactJson(localJson);
}

QByteArray r_record::remoteData() const
{
    return support::compactJson(remoteJson);
}

QString r_record::pointFolder() const
{
    // Empty when there is no project or point. Otherwise the path ends in a slash, so callers
    // append a file name directly; projectDir must itself end in one.
    if (!project || !pointItem)
        return QString();
    return project->projectDir + QStringLiteral("records/") + pointItem->uuid.toString() + QLatin1Char('/');
}

bool r_record::writeSidecar(const QString& folder, QString* error) const
{
    // The temporary file lies beside the sidecar; the sidecar is replaced only
    // by the commit's rename, never truncated and written in place. Unbuffered,
    // so that a short write shows in the count: Qt 6.4's buffered save file
    // commits a cut file when its last flush fails.
    QSaveFile file(folder + remoteFileName + QStringLiteral(".info"));
    // With the fallback off, open() fails where no temporary file can be created, instead of
    // writing into the existing sidecar.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        setError(error, tr("Unable to open the record information file: %1").arg(file.errorString()));
        return false;
    }
    const QByteArray document = QJsonDocument(remoteInfoJson).toJson(QJsonDocument::Indented);
    if (file.write(document) != document.size() || !file.commit()) {
        // The error text is taken before the writing is cancelled.
        setError(error, tr("Unable to save the record information file: %1").arg(file.errorString()));
        file.cancelWriting();
        return false;
    }
    return true;
}

QJsonObject r_record::normalisedRow(const QString& folder) const
{
    // The server's options are the base; the inserts replace what differs on this machine. The
    // identifier is rewritten in QUuid's braced form, whatever form the server sent.
    QJsonObject row = remoteOptionsJson;
    row.insert(uuidKey, uuidOf(uuid).toString());
    row.insert(recordTypeKey, int(kvrd::customTypes::localFile));
    row.insert(recordPathKey, folder);
    row.insert(recordFileNameKey, remoteFileName);
    return row;
}

QJsonObject r_record::storeRow(const QJsonObject& row) const
{
    // The item lives on the stack, so the model must not keep this pointer. Its own JSON is
    // returned instead of the given row, because that is what saveToLocalChecked() later expects
    // to find in storage. The callers have checked pointItem.
    records_item recording(row);
    const QJsonObject stored = recording.itemToJson();
    pointItem->recordsModel->addItem(&recording);
    return stored;
}

void r_record::takeLocalSide(const QJsonObject& row)
{
    localJson = row;
    localOptionsJson = row;
    localDate = remoteDate;
    localFileName = remoteFileName;
    localInfoJson = remoteInfoJson;
    localSize = remoteSize;
    state = BOTH;
    // Emitted last, so that receivers see the copied values together with the state BOTH.
    emit changed();
}

void r_record::saveToLocal()
{
    // A failed check or sidecar returns silently with the local fields and the state unchanged.
    if (!project || !pointItem || !isPlainName(remoteFileName) || uuidOf(uuid).isNull())
        return;
    const QString folder = pointFolder();
    if (!writeSidecar(folder, nullptr))
        return;
    takeLocalSide(storeRow(normalisedRow(folder)));
}

bool r_record::refreshLocalData(const QJsonObject& row)
{
    // The null test comes first: two unreadable identifiers would otherwise compare equal.
    const QUuid rowUuid = uuidOf(row.value(uuidKey).toString());
    if (rowUuid.isNull() || rowUuid != uuidOf(uuid))
        return false;

    // The fields a records_item reads from a row, by the same rules.
    const int recordType = row.value(recordTypeKey).toInt(kvrd::customTypes::localFile);
    const QString fileName = row.value(recordFileNameKey).toString();
    const qint64 size = row.value(recordFileSizeKey).toInteger(0);
    // A local file is looked up in the current project's folder and not at the stored path, so the
    // row still resolves after the project directory has moved.
    const QString folder = recordType == kvrd::customTypes::localFile && pointItem && project
                               ? pointFolder()
                               : row.value(recordPathKey).toString();

    // isFile() follows a link: a link to a regular file counts.
    const QFileInfo file(joined(folder, fileName));
    // The fields are assigned only after this test, so a refused row changes nothing.
    if (!file.isFile() || file.size() != size)
        return false;

    localJson = row;
    localOptionsJson = row;
    localDate = QDateTime::fromSecsSinceEpoch(row.value(timestampKey).toInteger(0));
    localFileName = fileName;
    localSize = size;
    return true;
}

// Works in stages: metadata, file, sidecar, row, confirmation. A failure returns false with a
// text, and the local fields and the state stay as they were.
bool r_record::saveToLocalChecked(QString* error)
{
    if (error)
        error->clear();

    const QUuid id = uuidOf(uuid);
    // The defaults make missing values fail: a missing size was parsed as 0, and -1 cannot equal a
    // positive remoteSize.
    const bool metadataValid = project && pointItem && remoteSize > 0 && isPlainName(remoteFileName) &&
                               remoteOptionsJson.value(recordFileNameKey).toString() == remoteFileName &&
                               remoteOptionsJson.value(recordFileSizeKey).toInteger(-1) == remoteSize &&
                               !id.isNull() && uuidOf(remoteOptionsJson.value(uuidKey).toString()) == id;
    if (!metadataValid) {
        setError(error, tr("The downloaded record metadata is invalid."));
        return false;
    }

    const QString folder = pointFolder();
    const QFileInfo file(folder + remoteFileName);
    // isFile() follows links, so a link has to be refused separately; refreshLocalData() accepts
    // one.
    if (file.isSymLink() || !file.isFile() || file.size() != remoteSize) {
        setError(error, tr("The downloaded record is missing or its size is incorrect."));
        return false;
    }

    if (!writeSidecar(folder, error))
        return false;

    const QJsonObject expected = storeRow(normalisedRow(folder));

    bool confirmed = false;
    // Without a local storage nothing can confirm the row, and the call fails although the model
    // has already been given the item.
    if (project->localStorage) {
        const QJsonArray rows = project->localStorage->loadRecords(pointItem->uuid.toString());
        for (const QJsonValue& row : rows) {
            const QJsonObject object = row.toObject();
            // The whole object must match, not just the identifier, so an older row of the same
            // recording does not count as confirmation.
            if (uuidOf(object.value(uuidKey).toString()) == id && object == expected) {
                confirmed = true;
                break;
            }
        }
    }
    if (!confirmed) {
        setError(error, tr("Unable to confirm the downloaded record in local storage."));
        return false;
    }

    takeLocalSide(expected);
    return true;
}

} // namespace kvrd::data::sync
