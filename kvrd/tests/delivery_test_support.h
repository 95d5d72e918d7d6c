/*
 * Builds everything a delivery test needs in one object: storage on disk, a point with a fixed
 * identity, and a migrator queue whose time is a plain member that the test moves. A test sets the
 * destination, makes or starts the queue, then makes recordings, which need the queue to exist
 * already. Each recording passes through the queue twice, registered before its WAV is written and
 * completed after, while the entry helpers read the outcome back from storage and not from the
 * queue. The clock and time scale are process-wide, so two fixtures must not overlap.
 */
#pragma once
// Helpers of the record delivery tests: a project with its database and one
// point, its delivery queue on a frozen clock, and recordings registered and
// completed the way the recorder does it.

#include "../data/sync/delivery_seams.h"
#include "peers/delivery_peer.h"
#include "records_test_support.h"

#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/project.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/recordModels/records_model.h>
#include <kvrd/engine/daemon_record_migrator.h>
#include <kvrd/storage/local_storage.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <memory>

namespace delivery_test {

using kvrd::data::sync::delivery_seams;
using kvrd::engine::daemon_record_migrator;

// Fixed, so that a second process given the same folder addresses the same point and record paths.
inline const QUuid projectUuid{"{5c0f1c2e-1d3b-4a55-9a0e-6b8c3a7d2e10}"};
inline const QUuid pointUuid{"{0b6f6a0e-7c1d-4f3e-8a2b-9d4e5f607182}"};

// The point JSON the tests and the restart child share.
inline QJsonObject pointJson(const QString& mode, const QString& url)
{
    return QJsonObject{
        {"label", "P1"},      {"uuid", pointUuid.toString()},        {"recordDeliveryMode", mode},
        {"migratorUrl", url}, {"syncUploadUrlSource", "CUSTOM_URL"}, {"syncUploadCustomUrl", url}};
}

struct fixture
{
    explicit fixture(const QString& folder = QString())
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        // Reads the member at each call, so assigning now moves the queue's time. The lambda holds
        // this, which stays valid because the unique_ptr members and the declared destructor leave
        // the fixture neither copyable nor movable.
        delivery_seams::clock = [this] {
            return now;
        };
        // A folder of its own only when none is given: the child process is
        // killed at the end of its test and could never remove one.
        if (folder.isEmpty())
            dir = std::make_unique<QTemporaryDir>();
        const QString base = folder.isEmpty() ? dir->path() : folder;
        // folder() and wavOf() append to projectDir without a separator, so it has to end in a
        // slash.
        prj = std::make_unique<kvrd::data::project>(base + '/', "pump");
        prj->projectUUID = projectUuid;
        QDir(base).mkpath("records/" + pointUuid.toString());
        prj->localStorage->init(base + '/', "pump", false);
        point = std::make_unique<kvrd::data::pointModels::points_item>(
            prj->projectDir, pointJson("LOCAL", QString()), prj->devicesModel, prj->localStorage);
        point->uuid = pointUuid;
    }
    ~fixture()
    {
        // The queue was given raw pointers to the project and the point, so it goes first. Left to
        // the members' own destruction, it would outlive the clock reset below.
        queue.reset();
        point.reset();
        prj.reset();
        delivery_seams::clock = nullptr;
        delivery_seams::timeScale = 1.0;
    }

    // Delivery to url over a transport ("MIGRATOR_SHARED" or "HTTP_UPLOAD").
    void deliverTo(const QString& mode, const QString& url)
    {
        point->recordDeliveryMode = mode;
        point->migratorUrl = url;
        point->syncUploadUrlSource = QStringLiteral("CUSTOM_URL");
        point->syncUploadCustomUrl = url;
    }

    daemon_record_migrator* makeQueue()
    {
        // Ownership stays here: the returned pointer is dead after the next makeQueue() or the
        // fixture's end.
        queue = std::make_unique<daemon_record_migrator>(prj.get(), point.get());
        return queue.get();
    }
    // A started queue whose start-up has run.
    bool startQueue()
    {
        if (!queue)
            makeQueue();
        // Attached before start(), because ready may be emitted inside that call; then the count
        // is already 1 and waiting for another signal would time out.
        QSignalSpy ready(queue.get(), &daemon_record_migrator::ready);
        queue->start();
        return ready.count() == 1 || ready.wait(3000);
    }

    QString folder() const { return prj->projectDir + "records/" + pointUuid.toString(); }
    QString relative(const QString& name) const { return "records/" + pointUuid.toString() + "/" + name; }

    QJsonArray entries() const
    {
        QJsonArray out;
        prj->localStorage->loadMigrations(pointUuid.toString(), out);
        return out;
    }
    // Gives the first stored entry of the record, or an empty object when there is none.
    QJsonObject entry(const QString& recordUuid) const
    {
        for (const QJsonValue& v : entries())
            if (v.toObject().value("record_uuid").toString() == recordUuid)
                return v.toObject();
        return QJsonObject();
    }
    bool put(const QJsonObject& e)
    {
        const QString uuid = e.value("record_uuid").toString();
        // The update comes first and the insert runs only if it reports failure, so one call
        // covers both a new and an existing entry.
        return prj->localStorage->updateMigration(pointUuid.toString(), uuid, e) ||
               prj->localStorage->insertMigration(pointUuid.toString(), uuid, e);
    }

    QJsonObject startPayload(const QString& recordUuid, const QString& fileName) const
    {
        return QJsonObject{
            {"project_uuid", projectUuid.toString()},
            {"point_uuid", pointUuid.toString()},
            {"record_uuid", recordUuid},
            {"file_name", fileName},
            {"record_date", 1700000000},
            {"record_options_json", QJsonObject{{"uuid", recordUuid},
                                                {"recordType", 0},
                                                {"signalsModel", QJsonArray{QJsonObject{{"name", "start"}}}},
                                                {"tachoOptions", QJsonObject{{"tachoState", 1}}},
                                                {"isUseForDiagn", true}}},
            {"record_info_json", QJsonObject()}};
    }
    // The finished payload of a WAV, as the recorder builds it.
    static QJsonObject finishedPayload(QJsonObject payload, const QString& wav)
    {
        QFile file(wav);
        const kvrd::data::recordModels::records_item item(&file);
        QJsonObject options = item.getOptions();
        // The options come from the file, so the registered UUID is put in to keep them matching
        // the payload's record_uuid.
        options.insert("uuid", payload.value("record_uuid"));
        payload.insert("record_options_json", options);
        payload.insert("record_date", item.timestamp.toSecsSinceEpoch());
        payload.insert("record_info_json", records_test::readJson(wav + ".info"));
        return payload;
    }

    // A recording registered, written and completed; its UUID text, or empty.
    QString record(quint64 frames = 3000)
    {
        const QUuid uuid = QUuid::createUuid();
        const QString name = "record_2026-01-01_00_00_00_" + uuid.toString(QUuid::WithoutBraces);
        const QJsonObject start = startPayload(uuid.toString(), name + ".wav");
        if (!queue->prepareRecord(uuid.toString(), relative(name + ".wav"), start))
            return QString();
        records_test::recording r;
        r.frames = frames;
        const QString wav = records_test::record(folder(), name, r);
        if (wav.isEmpty() || !queue->completeRecord(uuid.toString(), finishedPayload(start, wav)))
            return QString();
        // Set on success only: after a failed call it still names the previous recording.
        lastWav = wav;
        return uuid.toString();
    }

    QString wavOf(const QString& recordUuid) const
    {
        // An unknown record gives the project folder itself, since relative_file is then empty.
        return prj->projectDir + entry(recordUuid).value("relative_file").toString();
    }

    // Declared first so that it is destroyed last, after the objects that work in the folder; null
    // when the caller gave a folder.
    std::unique_ptr<QTemporaryDir> dir;
    qint64 now = 1800000000;
    std::unique_ptr<kvrd::data::project> prj;
    std::unique_ptr<kvrd::data::pointModels::points_item> point;
    std::unique_ptr<daemon_record_migrator> queue;
    QString lastWav;
};

} // namespace delivery_test
