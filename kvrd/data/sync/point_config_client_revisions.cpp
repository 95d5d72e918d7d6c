// The work directory: its binding to one point, the revision directories,
// commit of a prepared revision, the applied project and pruning.
#include "kvrd/data/sync/point_config_client.h"

#include "kvrd/data/pointModels/points_item.h"
#include "kvrd/data/pointModels/points_model.h"
#include "kvrd/data/project.h"
#include "kvrd/storage/local_storage.h"
#include "point_config_checks.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace kvrd::data::sync {

namespace {

using checks = point_config_checks;

void setText(QString* target, const QString& text)
{
    if (target)
        *target = text;
}

bool makeSafeDirectory(const QString& path)
{
    return checks::noSymlinkPath(path) && QDir().mkpath(path);
}

bool containsSymlink(const QString& directory)
{
    QDirIterator walk(directory, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        if (walk.fileInfo().isSymLink())
            return true;
    }
    return false;
}

// Writes until every byte is written or a write fails. A short write (at a
// file size limit, for one) reports no error of its own; the next write then
// fails and leaves the reason ("File too large") in the file's error text.
bool writeAll(QSaveFile& file, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

QString headText(const QJsonObject& head, QLatin1String key)
{
    return head.value(key).toString();
}

// The snapshot of publication bytes that passed validation.
QJsonObject snapshotOf(const QByteArray& bytes)
{
    return QJsonDocument::fromJson(bytes).object().value(QLatin1String("snapshot_json")).toObject();
}

bool readyToRun(const QString& state, const QJsonObject& snapshot)
{
    if (state == QLatin1String("ACTIVE"))
        return true;
    if (state != QLatin1String("INCOMPLETE"))
        return false;
    const QJsonArray missing = snapshot.value(QLatin1String("missing")).toArray();
    const QJsonObject only = missing.first().toObject();
    return missing.size() == 1 &&
           only.value(QLatin1String("kind")).toString() == QLatin1String("DAEMON_CONFIG") &&
           only.value(QLatin1String("name")) == QJsonValue(QString()) &&
           snapshot.value(QLatin1String("point_options_json"))
               .toObject()
               .value(QLatin1String("daemonConfigName"))
               .toString()
               .isEmpty();
}

} // namespace

bool point_config_client::initialize(const QString& workDir, const QUuid& projectUuid, const QUuid& pointUuid,
                                     QString* error)
{
    const bool first = _storage == nullptr;
    const auto fail = [&](const QString& message) {
        // Only a first call can leave the client unusable; a repeated call on
        // a working client is merely refused.
        if (first)
            _initializeError = message;
        setText(error, message);
        return false;
    };
    if (!first || projectUuid.isNull() || pointUuid.isNull() || QDir::isRelativePath(workDir))
        return fail(tr("Invalid work directory or project/point identity."));

    _workDir = QDir::cleanPath(workDir);
    _projectUuid = projectUuid;
    _pointUuid = pointUuid;
    if (!makeSafeDirectory(_workDir))
        return fail(tr("Cannot create a work directory without symbolic links."));
    for (const QString& sub : {QStringLiteral("state"), QStringLiteral("config/revisions"),
                               QStringLiteral("records/") + _pointUuid.toString()}) {
        if (!makeSafeDirectory(_workDir + QLatin1Char('/') + sub))
            return fail(tr("Cannot prepare the daemon work directory."));
    }
    if (!checks::noSymlinkPath(_workDir + QStringLiteral("/state/daemon-project_local_storage.sqlite")))
        return fail(tr("The local database path must not be a symbolic link."));

    _storage = new kvrd::storage::local_storage(this);
    _storage->init(_workDir + QStringLiteral("/state/"), QStringLiteral("daemon-project"), false);
    QString message;
    if (!_storage->initializeDaemonIdentity(_projectUuid.toString(), _pointUuid.toString(), message))
        return fail(message.isEmpty() ? tr("Cannot open the local database.") : message);
    QJsonObject head;
    if (!_storage->readDaemonPublication(_projectUuid.toString(), _pointUuid.toString(), head, message))
        return fail(message);
    if (!head.isEmpty() && !checks::validHead(head, _projectUuid, _pointUuid))
        return fail(tr("The applied publication state is invalid."));

    _appliedHead = head;
    _appliedIntact = true;
    if (!head.isEmpty() && headText(head, QLatin1String("state")) != QLatin1String("DELETED")) {
        QByteArray bytes;
        _appliedIntact = _verifyStored(head, bytes, message);
        if (!_appliedIntact)
            _log(tr("The applied configuration needs recovery: %1").arg(message));
    }
    _initializeError.clear();
    _pruneObsolete();
    setText(error, QString());
    return true;
}

bool point_config_client::_verifyStored(const QJsonObject& head, QByteArray& bytes, QString& error) const
{
    QMap<QString, QByteArray> files;
    return _storage->readDaemonArtifact(headText(head, QLatin1String("revision")),
                                        headText(head, QLatin1String("digest")), bytes, error) &&
           _validate(head, bytes, files, error) && _checkFiles(head, files, error);
}

bool point_config_client::_materialize(const QJsonObject& head, const QMap<QString, QByteArray>& files,
                                       QString& error)
{
    if (headText(head, QLatin1String("state")) == QLatin1String("DELETED"))
        return true;
    const QString revisions = _workDir + QStringLiteral("/config/revisions");
    const QString target = _revisionDirectory(head);
    QString ignored;
    if (_checkFiles(head, files, ignored)) {
        if (!checks::syncDirectory(target) || !checks::syncDirectory(revisions)) {
            error = tr("Cannot flush the existing configuration directory.");
            return false;
        }
        return true;
    }

    const QFileInfo existing(target);
    if (existing.exists() || existing.isSymLink()) {
        const QString quarantine =
            target + QStringLiteral(".invalid-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (!checks::noSymlinkPath(target) || !QDir().rename(target, quarantine)) {
            error = tr("Cannot quarantine the incomplete configuration directory.");
            return false;
        }
    }

    // A link planted at config/revisions would carry the files outside the
    // work directory.
    if (!checks::noSymlinkPath(revisions)) {
        error = tr("Cannot prepare a configuration directory.");
        return false;
    }
    QTemporaryDir temporary(revisions + QStringLiteral("/.prepare-XXXXXX"));
    if (!temporary.isValid()) {
        error = tr("Cannot prepare a configuration directory.");
        return false;
    }
    const QString root = temporary.path();
    QSet<QString> written;
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        const QString path = root + QLatin1Char('/') + it.key();
        const QString parent = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(parent)) {
            error = tr("Cannot create a configuration subdirectory.");
            return false;
        }
        QSaveFile file(path);
        file.setDirectWriteFallback(false);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || !writeAll(file, it.value()) ||
            !file.commit()) {
            error = tr("Cannot save a configuration file: %1").arg(file.errorString());
            return false;
        }
        for (QString folder = parent; folder.size() >= root.size();
             folder = QFileInfo(folder).absolutePath()) {
            written.insert(folder);
            if (folder == root)
                break;
        }
    }
    written.insert(root);
    QStringList folders(written.cbegin(), written.cend());
    std::sort(folders.begin(), folders.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& folder : std::as_const(folders)) {
        if (!checks::syncDirectory(folder)) {
            error = tr("Cannot flush the configuration directory.");
            return false;
        }
    }
    if (!QDir().rename(root, target)) {
        error = tr("Cannot publish the local configuration directory.");
        return false;
    }
    temporary.setAutoRemove(false);
    if (!checks::syncDirectory(revisions)) {
        error = tr("Cannot flush the revision directory.");
        return false;
    }
    return _checkFiles(head, files, error);
}

bool point_config_client::commitPrepared(QString* error)
{
    if (!_initializeError.isEmpty()) {
        setText(error, _initializeError);
        return false;
    }
    if (_preparedHead.isEmpty()) {
        setText(error, tr("No configuration is prepared."));
        return false;
    }
    QString message;
    QByteArray bytes;
    if (!_verifyStored(_preparedHead, bytes, message) ||
        !_storage->commitDaemonPublication(_preparedHead, message)) {
        setText(error, message);
        return false;
    }
    _appliedHead = _preparedHead;
    _preparedHead = QJsonObject();
    _appliedIntact = true;
    _pruneObsolete();
    _log(tr("Applied point configuration revision %1, state %2.").arg(appliedRevision(), appliedState()));
    setText(error, QString());
    if (_running)
        QTimer::singleShot(0, this, [this] { _request(false); });
    return true;
}

kvrd::data::project* point_config_client::loadAppliedProject(QString* error, bool* ready)
{
    _sourceProjectFileName.clear();
    if (ready)
        *ready = false;
    if (!_initializeError.isEmpty()) {
        setText(error, _initializeError);
        return nullptr;
    }
    if (_appliedHead.isEmpty() || appliedState() == QLatin1String("DELETED")) {
        setText(error, QString());
        return nullptr;
    }
    QString message;
    QByteArray bytes;
    _appliedIntact = _verifyStored(_appliedHead, bytes, message);
    if (!_appliedIntact) {
        setText(error, message);
        return nullptr;
    }

    const QString directory = _revisionDirectory(_appliedHead);
    auto* loaded = new kvrd::data::project(directory, QStringLiteral("daemon-project"), _workDir);
    pointModels::points_item* point = nullptr;
    if (loaded->loadProject() && loaded->projectUUID == _projectUuid && loaded->pointsModel)
        point = loaded->pointsModel->getPointByUuid(_pointUuid);
    if (!point) {
        delete loaded;
        _appliedIntact = false;
        setText(error, tr("Cannot load the applied point configuration."));
        return nullptr;
    }

    const QJsonObject snapshot = snapshotOf(bytes);
    if (ready)
        *ready = readyToRun(appliedState(), snapshot);
    _sourceProjectFileName = snapshot.value(QLatin1String("project_options_json"))
                                 .toObject()
                                 .value(QLatin1String("sourceProjectFileName"))
                                 .toString();

    _inUse[directory] += 1;
    connect(loaded, &QObject::destroyed, this, [this, directory] { _releaseProject(directory); });
    _probe(&_network, false, QString(), point->itemToJson());
    setText(error, QString());
    return loaded;
}

void point_config_client::_releaseProject(const QString& directory)
{
    auto it = _inUse.find(directory);
    if (it != _inUse.end() && --it.value() <= 0)
        _inUse.erase(it);
    _pruneObsolete();
}

QJsonObject point_config_client::appliedPointOptions(QString* error)
{
    setText(error, QString());
    if (!_initializeError.isEmpty()) {
        setText(error, _initializeError);
        return {};
    }
    if (_appliedHead.isEmpty() || appliedState() == QLatin1String("DELETED"))
        return {};
    QString message;
    QByteArray bytes;
    if (!_verifyStored(_appliedHead, bytes, message)) {
        setText(error, message);
        return {};
    }
    return snapshotOf(bytes).value(QLatin1String("point_options_json")).toObject();
}

void point_config_client::_pruneObsolete()
{
    if (!_storage)
        return;
    QString message;
    const auto revisionOf = [](const QJsonObject& head) {
        return head.isEmpty() ? QStringLiteral("0") : headText(head, QLatin1String("revision"));
    };
    if (!_storage->pruneDaemonArtifacts(
            revisionOf(_appliedHead), headText(_appliedHead, QLatin1String("digest")),
            revisionOf(_preparedHead), headText(_preparedHead, QLatin1String("digest")), message)) {
        _log(tr("Cannot prune old configuration artifacts: %1").arg(message));
        return;
    }
    const QString revisions = _workDir + QStringLiteral("/config/revisions");
    if (!checks::noSymlinkPath(revisions))
        return;

    static const QRegularExpression prunable(QStringLiteral(
        "^(?:[1-9][0-9]{0,18}-[0-9a-f]{64}(?:\\.invalid-[0-9a-f-]{36})?|\\.prepare-[A-Za-z0-9]{6})$"));
    const QString appliedName =
        _appliedHead.isEmpty() ? QString() : QFileInfo(_revisionDirectory(_appliedHead)).fileName();
    const QString preparedPath = _preparedHead.isEmpty() ? QString() : _revisionDirectory(_preparedHead);
    const QFileInfoList entries =
        QDir(revisions).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString path = entry.absoluteFilePath();
        const bool keep = (!appliedName.isEmpty() && entry.fileName() == appliedName) ||
                          path == preparedPath || _inUse.contains(path) ||
                          !prunable.match(entry.fileName()).hasMatch() || !checks::noSymlinkPath(path) ||
                          containsSymlink(path);
        if (!keep && !QDir(path).removeRecursively())
            _log(tr("Cannot remove an obsolete configuration directory: %1").arg(entry.fileName()));
    }
    checks::syncDirectory(revisions);
}

QString point_config_client::appliedState() const
{
    return headText(_appliedHead, QLatin1String("state"));
}

QString point_config_client::appliedDigest() const
{
    return headText(_appliedHead, QLatin1String("digest"));
}

QString point_config_client::appliedRevision() const
{
    return _appliedHead.isEmpty() ? QStringLiteral("0") : headText(_appliedHead, QLatin1String("revision"));
}

QString point_config_client::preparedRevision() const
{
    return headText(_preparedHead, QLatin1String("revision"));
}

} // namespace kvrd::data::sync
