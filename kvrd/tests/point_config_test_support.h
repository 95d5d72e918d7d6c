/*
 * Builds a JSON publication from editable parts, derives its head and the peer's answer from the
 * same bytes, and opens the client's private steps to tests. A test creates a publication, changes
 * its fields as needed and only then asks for bytes, head or answer, since these are computed anew
 * from the current fields on each call. The access class keeps no state of its own, so its calls
 * act directly on the client. The free helpers hash bytes, write files and list a folder for
 * comparison.
 */
#pragma once
// Helpers of the point configuration tests: a publication built from parts,
// its head, the peer's publication answers and access to the client's
// private steps.

#include "storage_test_support.h"

#include <kvrd/data/sync/point_config_client.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUuid>

namespace kvrd::data::sync {

// The client's private steps, for the tests.
class point_config_client_test_access
{
public:
    // The client is not owned and must outlive this object.
    explicit point_config_client_test_access(point_config_client& client) : c(client) {}

    QString revisionDirectory(const QJsonObject& head) const { return c._revisionDirectory(head); }
    bool validate(const QJsonObject& head, const QByteArray& bytes, QMap<QString, QByteArray>& files,
                  QString& error) const
    {
        return c._validate(head, bytes, files, error);
    }
    bool checkFiles(const QJsonObject& head, const QMap<QString, QByteArray>& files, QString& error) const
    {
        return c._checkFiles(head, files, error);
    }
    bool materialize(const QJsonObject& head, const QMap<QString, QByteArray>& files, QString& error)
    {
        return c._materialize(head, files, error);
    }
    void pruneObsolete() { c._pruneObsolete(); }
    kvrd::storage::local_storage* storage() const { return c._storage; }
    QString sourceProjectFileName() const { return c._sourceProjectFileName; }
    bool appliedIntact() const { return c._appliedIntact; }
    int retryDelay() const { return c._retryMs; }
    int requestTimeout() const { return c._requestTimeoutMs; }
    int maxRetryDelay() const { return c._maxRetryMs; }
    void retry(const QString& message) { c._retry(message); }

    // Validates, writes and stores a publication and makes it the prepared
    // one, as a received publication would be.
    bool prepare(const QJsonObject& head, const QByteArray& bytes, QString& error)
    {
        // Starts empty, is filled by _validate and is then what _materialize writes, so the order
        // of the chain matters. The first step that fails ends it with false, and files already
        // written are not removed here.
        QMap<QString, QByteArray> files;
        if (!c._validate(head, bytes, files, error) || !c._materialize(head, files, error) ||
            !c._storage->storeDaemonArtifact(head.value("revision").toString(),
                                             head.value("digest").toString(), bytes, error))
            return false;
        // Reached only when all three steps succeeded; a failed call does not put its head here.
        c._preparedHead = head;
        return true;
    }

private:
    point_config_client& c;
};

} // namespace kvrd::data::sync

namespace point_config_test {

using kvrd::data::sync::point_config_client;
using kvrd::data::sync::point_config_client_test_access;

// Lowercase hex, 64 characters, the form in which the head carries its digest.
inline QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// One publication of a point, built from its parts; the defaults form a
// valid "ACTIVE" publication with one script and one daemon configuration.
struct publication
{
    QUuid project;
    QUuid point;
    QUuid device = QUuid::createUuid();
    QString state = QStringLiteral("ACTIVE");
    QJsonObject projectOptions{{"projectTitle", "Pump station"}, {"sourceProjectFileName", "pump.kvrd"}};
    QJsonObject pointOptions;
    // A QJsonValue rather than an object, so it can also hold null or another type.
    QJsonValue deviceOptions;
    QJsonArray files;
    QJsonArray missing;
    QString script = QStringLiteral("print('run');\n");

    // The member defaults are set before this body runs, so device and script already have their
    // values when they are copied into the JSON. They are copies: changing point, device or script
    // later leaves pointOptions, deviceOptions and files as they were.
    publication(const QUuid& projectUuid, const QUuid& pointUuid) : project(projectUuid), point(pointUuid)
    {
        pointOptions = QJsonObject{{"label", "P1"},
                                   {"uuid", point.toString()},
                                   {"comment", "drive end"},
                                   {"isDeviceSelected", true},
                                   {"deviceUuid", device.toString()},
                                   {"daemonScriptName", "main.js"},
                                   {"daemonConfigName", "run.json"},
                                   {"channelsToWrite", QJsonArray{0}}};
        deviceOptions =
            QJsonObject{{"alias", "Stand"},
                        {"deviceName", "Rivulet"},
                        {"deviceId", "42"},
                        {"isMobile", false},
                        {"uuid", device.toString()},
                        {"signalsModel", QJsonArray{QJsonObject{{"portNumber", 0}, {"name", "ch0"}}}}};
        // These names match daemonScriptName and daemonConfigName above; renaming only one side
        // leaves the point naming a file that the publication does not hold.
        files = QJsonArray{file("scripts", "main.js", script),
                           file("daemonConfigs", "run.json", "{\"rate\": 8000}")};
    }

    static QJsonObject file(const QString& location, const QString& name, const QString& content)
    {
        return {{"location", location}, {"file_name", name}, {"file_content", content}};
    }

    // The outer UUIDs come from the fields, while the one inside point_options_json was copied at
    // construction, so the two can be made to differ.
    QJsonObject snapshot() const
    {
        return {{"project_uuid", project.toString()},
                {"point_uuid", point.toString()},
                {"project_options_json", projectOptions},
                {"point_options_json", pointOptions},
                {"device_options_json", deviceOptions},
                {"files", files},
                {"missing", missing}};
    }
    // A "DELETED" publication carries a null snapshot whatever the parts hold; any other state,
    // even an unknown one, carries the full snapshot.
    QJsonObject document() const
    {
        return {{"state", state},
                {"snapshot_format_version", 1},
                {"snapshot_json",
                 state == QLatin1String("DELETED") ? QJsonValue(QJsonValue::Null) : QJsonValue(snapshot())}};
    }
    // QJsonObject keeps its keys sorted, so unchanged fields give identical bytes on every call.
    // The digests rely on that.
    QByteArray bytes() const { return QJsonDocument(document()).toJson(QJsonDocument::Compact); }
    // The digest covers data as passed, which need not be this publication's own bytes, so a head
    // can be paired with altered content. UUIDs and state still come from the fields.
    QJsonObject head(const QString& revision, const QByteArray& data) const
    {
        return {{"project_uuid", project.toString()},
                {"point_uuid", point.toString()},
                {"revision", revision},
                {"state", state},
                {"digest", sha256(data)},
                {"snapshot_format_version", 1}};
    }
    QJsonObject head(const QString& revision) const { return head(revision, bytes()); }
    // The getPointPublication answer of this publication.
    QJsonObject answer(const QString& revision) const
    {
        // The head and the Base64 payload each call bytes() for themselves; no field changes in
        // between, so the digest matches the decoded payload.
        QJsonObject out = head(revision);
        out.insert("success", true);
        out.insert("error", false);
        out.insert("publication_utf8_base64", QString::fromLatin1(bytes().toBase64()));
        return out;
    }
};

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    // The result is not checked here because a folder that is still missing makes the open below
    // fail.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Every entry below a directory, relative, sorted ("." and ".." excluded).
inline QStringList treeOf(const QString& root)
{
    QStringList out;
    // Hidden and System bring in dot files and broken links, and folders are entries of their own,
    // so an empty folder shows up too.
    QDirIterator walk(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    // Cuts the root and one slash: with root "/tmp/w", "/tmp/w/a/b" becomes "a/b". The root must
    // therefore come without a trailing slash, or the first character of each name is lost.
    while (walk.hasNext())
        out.append(walk.next().mid(root.size() + 1));
    // The iterator promises no order; sorting makes two listings comparable.
    out.sort();
    return out;
}

} // namespace point_config_test
