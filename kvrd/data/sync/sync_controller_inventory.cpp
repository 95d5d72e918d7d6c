// The record inventory and the migrator deliveries of the sync controller.

#include <kvrd/data/sync/sync_controller.h>

#include "sync_record_support.h"
#include "sync_time_scale.h"

#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>
#include <kvrd/data/recordModels/records_item.h>
#include <kvrd/data/sync/r_project.h>

#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QUuid>

namespace kvrd::data::sync {

namespace support = record_support;

namespace {

// The URL of base + path, or an invalid one unless it is http or https.
QUrl directUrl(const QString& base, const QString& path)
{
    QUrl url(base + path, QUrl::TolerantMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return QUrl();
    return url;
}

QByteArray queryItem(const QString& key, const QString& value)
{
    return key.toUtf8() + '=' + QUrl::toPercentEncoding(value);
}

// Aborts the reply if it has not finished when the time is up.
void limit(QNetworkReply* reply)
{
    QTimer::singleShot(sync_time_scale::interval(sync_controller::directRequestTimeoutMs), reply, [reply] {
        if (!reply->isFinished())
            reply->abort();
    });
}

} // namespace

void sync_controller::refreshRecordInventory()
{
    inventoryRequested = true;
    _startNext();
}

void sync_controller::startRecordInventory()
{
    idle = 0;
    inventoryRequested = false;
    inventoryProjectCheck = true;
    inventorySyncUrl = project->syncURL;
    inventoryRecords.clear();
    inventoryPoints.clear();
    inventoryPointUuids.clear();
    for (r_point* point : std::as_const(syncProject->points)) {
        inventoryPointUuids.append(point->uuid);
        inventoryPoints.insert(point->uuid, point);
    }
    _readNextRecordInventory();
}

void sync_controller::_readNextRecordInventory()
{
    if (project->syncURL != inventorySyncUrl) {
        _finishRecordInventory(false);
        return;
    }
    const bool projectCheck = inventoryProjectCheck;
    QString pointUuid;
    if (!projectCheck) {
        if (inventoryPointUuids.isEmpty()) {
            _finishRecordInventory(true);
            return;
        }
        pointUuid = inventoryPointUuids.takeFirst();
    }
    QUrl url = directUrl(inventorySyncUrl, projectCheck ? QStringLiteral("/getProjectInfo")
                                                        : QStringLiteral("/getRecordsMeta"));
    if (url.isEmpty()) {
        _finishRecordInventory(false);
        return;
    }
    QByteArrayList items{queryItem(QStringLiteral("project_uuid"), projectUuidText())};
    if (!projectCheck)
        items << queryItem(QStringLiteral("point_uuid"), pointUuid);
    url.setQuery(QString::fromLatin1(items.join('&')), QUrl::StrictMode);

    auto* network = new QNetworkAccessManager(this);
    QNetworkReply* const reply = network->get(QNetworkRequest(url));
    limit(reply);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, pointUuid, projectCheck] { inventoryReply(reply, pointUuid, projectCheck); });
}

void sync_controller::inventoryReply(QNetworkReply* reply, const QString& pointUuid, bool projectCheck)
{
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &parse);
    bool ok = reply->error() == QNetworkReply::NoError &&
              reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 &&
              parse.error == QJsonParseError::NoError &&
              (projectCheck ? document.isObject() : document.isArray());
    const QJsonArray list = document.array();
    QSet<QUuid> seen;
    for (const QJsonValue& element : list) {
        const QUuid uuid = QUuid::fromString(element[QLatin1String("record_uuid")].toString());
        if (!element.isObject() || uuid.isNull() || seen.contains(uuid))
            ok = false;
        seen.insert(uuid);
    }
    // The reply goes with its manager.
    reply->manager()->deleteLater();

    if (!ok) {
        _finishRecordInventory(false);
        return;
    }
    if (projectCheck)
        inventoryProjectCheck = false;
    else
        inventoryRecords.insert(pointUuid, list);
    _readNextRecordInventory();
}

void sync_controller::_finishRecordInventory(bool success)
{
    bool result = success && project->syncURL == inventorySyncUrl;
    for (auto it = inventoryPoints.cbegin(); it != inventoryPoints.cend(); ++it) {
        if (!it.value() || syncProject->points.value(it.key()) != it.value().data())
            result = false;
    }
    if (result) {
        for (auto it = inventoryRecords.cbegin(); it != inventoryRecords.cend(); ++it)
            inventoryPoints.value(it.key())->reconcileRecords(it.value());
    }
    inventoryRecords.clear();
    inventoryPoints.clear();
    inventoryPointUuids.clear();
    idle = 1;
    emit recordInventoryFinished(result);
    _startNext();
}

sync_process* sync_controller::postMigratorRecordMeta(kvrd::data::pointModels::points_item* point,
                                                      kvrd::data::recordModels::records_item* recording)
{
    if (!point || !recording) {
        support::warning(
            u"sync_controller",
            QStringLiteral("postMigratorRecordMeta: no point or recording given, nothing queued"));
        return nullptr;
    }
    QJsonObject info;
    QFile file(recording->recordPath + QLatin1Char('/') + recording->recordFileName +
               QStringLiteral(".info"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        info = QJsonDocument::fromJson(file.readAll()).object();
    return enqueue(sync_process::POST_MIGRATOR_RECORD_META,
                   {{"project_uuid", projectUuidText()},
                    {"point_uuid", point->uuid.toString(QUuid::WithBraces)},
                    {"record_uuid", recording->uuid.toString(QUuid::WithBraces)},
                    {"record_options_json", recording->itemToJson()},
                    {"record_info_json", info},
                    {"record_date", recording->timestamp.toSecsSinceEpoch()},
                    {"file_name", recording->recordFileName}});
}

QNetworkReply* sync_controller::sendMigratorPayload(const QJsonObject& payload, bool cancel)
{
    const auto* point =
        project->pointsModel
            ? project->pointsModel->getPointByUuid(payload.value(QLatin1String("point_uuid")).toString())
            : nullptr;
    if (!point)
        return nullptr;
    const QUrl url = directUrl(point->migratorUrl, cancel ? QStringLiteral("/cancelMigratorRecordMeta")
                                                          : QStringLiteral("/postMigratorRecordMeta"));
    if (url.isEmpty())
        return nullptr;
    auto* network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* const reply =
        network->post(request, QJsonDocument(payload).toJson(QJsonDocument::Compact));
    limit(reply);
    connect(reply, &QObject::destroyed, network, &QObject::deleteLater);
    return reply;
}

} // namespace kvrd::data::sync
