/*
 * Writes a small, consistent project to disk as raw JSON and reads such files back, without using
 * the project class. The content struct builds a device, its points and the object tree in memory,
 * tied together by shared UUIDs. Its write() then stores them beside a project file whose bytes
 * the caller supplies, for example the serialized props(). Between the two steps a test can change
 * the JSON.
 */
#pragma once
// Helpers of the project tests: the four files of a project written by hand.

#include "points_test_support.h"

#include <kvrd/data/project.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QUuid>

namespace project_test {

// Does not create folders: the parent must exist, or the answer is false.
inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened gives the same empty array as an empty file.
inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives an empty object for a missing file, for invalid JSON and also for a top-level array, which
// is what the three model files hold.
inline QJsonObject readObject(const QString& path)
{
    return QJsonDocument::fromJson(readBytes(path)).object();
}

// A project file with every key.
inline QJsonObject props(const QUuid& uuid = QUuid::createUuid())
{
    return QJsonObject{{"projectTitle", "Pump station"},
                       {"version", 3},
                       {"lastTag", "T7"},
                       {"autoStartRecorder", true},
                       {"expendTreeOnStart", false},
                       {"vacuumOnStart", false},
                       {"useSync", true},
                       {"syncURL", "http://127.0.0.1:9/api/sync"},
                       {"projectUUID", uuid.toString()},
                       {"reportOptions", QJsonObject{{"logo", "a.png"}}}};
}

// One device, `points` points on it and a group > object holding the first.
struct content
{
    // With 2 points the array holds P0 and P1, but the tree refers to P0 only. With 0 points the
    // array and the object's items are both empty.
    explicit content(int points = 1)
    {
        const QJsonArray channels{QJsonObject{{"portNumber", 0}, {"name", "ch0"}, {"units", "m/s2"}}};
        device =
            QJsonObject{{"alias", "Stand"},  {"deviceName", "Rivulet"},       {"deviceId", "42"},
                        {"isMobile", false}, {"uuid", deviceUuid.toString()}, {"signalsModel", channels}};
        for (int i = 0; i < points; ++i) {
            const QUuid uuid = QUuid::createUuid();
            // Kept so that the tree node below, and the tests, can refer to the same points.
            pointUuids.append(uuid);
            QJsonObject point{{"label", QStringLiteral("P%1").arg(i)},
                              {"uuid", uuid.toString()},
                              {"isDeviceSelected", true},
                              {"deviceUuid", deviceUuid.toString()},
                              {"comment", QStringLiteral("bearing housing, the drive end, vertical")},
                              {"channelsToWrite", QJsonArray{0}}};
            pointsArray.append(point);
        }
        // Built even without points: value(0) then gives a null UUID instead of failing on the
        // empty list, and the node is left out of the object below.
        const QJsonObject pointNode{{"name", "P0"},
                                    {"nodeType", 2},
                                    {"uuid", pointUuids.value(0).toString()},
                                    {"items", QJsonArray{}}};
        const QJsonObject object{{"name", "Pump"},
                                 {"nodeType", 1},
                                 {"uuid", QUuid::createUuid().toString()},
                                 {"items", points > 0 ? QJsonArray{pointNode} : QJsonArray{}}};
        tree = QJsonArray{QJsonObject{{"name", "Station"},
                                      {"nodeType", 0},
                                      {"uuid", QUuid::createUuid().toString()},
                                      {"items", QJsonArray{object}}}};
    }

    // Writes the project file (as given) and the model files but `skip`.
    bool write(const QString& folder, const QString& name, const QByteArray& projectFile,
               const QString& skip = QString()) const
    {
        // Plain concatenation, so folder must end with a slash: "/tmp/x/" and "pump" give
        // "/tmp/x/pump.kvrd".
        const QString base = folder + name;
        // The bytes are not parsed, so broken or truncated content can be written too.
        bool ok = writeBytes(base + ".kvrd", projectFile);
        const QList<std::pair<QString, QJsonDocument>> files{
            {"_devices_model.json", QJsonDocument(QJsonArray{device})},
            {"_points_model.json", QJsonDocument(pointsArray)},
            {"_model.json", QJsonDocument(tree)}};
        for (const auto& [suffix, document] : files) {
            // The whole suffix is compared, so "_model.json" skips the tree alone and not
            // "_points_model.json". An empty skip matches none, and a skipped file that already
            // exists stays. The write stands before "&& ok", so one failure does not stop the
            // later files.
            if (suffix != skip)
                ok = writeBytes(base + suffix, document.toJson()) && ok;
        }
        return ok;
    }

    // Set before the constructor body runs, which puts it into the device and every point.
    QUuid deviceUuid = QUuid::createUuid();
    QJsonObject device;
    QList<QUuid> pointUuids;
    QJsonArray pointsArray;
    QJsonArray tree;
};

} // namespace project_test
