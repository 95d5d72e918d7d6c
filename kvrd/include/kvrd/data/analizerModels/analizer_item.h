#pragma once

#include "kvrd/kvrd_global.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointF>
#include <QString>

namespace kvrd::storage {
class local_storage;
}

namespace kvrd::data::masterValue {
class master_value_model;
}

namespace kvrd::data::analizerModels {

// One stored result as the result browser shows it: a row of `pointResults`
// (a diagnostic script's result under a tag) or of `analizerResults` (the
// point analyser's result, tag "Analizer"), read from the result object the
// project store answers, together with the option snapshots stored beside it.
//
// Reading never fails: a missing or mistyped member gives the default of its
// field ("not specified" for the four texts taken from the option snapshots).
// The table model (analizer_points_model) owns the items, reads and writes
// their fields and fills masterValues; the storage and the master-value model
// are borrowed. GUI thread only.
class KVRD_EXPORT analizer_item : public QObject
{
    Q_OBJECT

public:
    analizer_item(kvrd::storage::local_storage* storage, const QJsonObject& result,
                  kvrd::data::masterValue::master_value_model* model, QObject* parent = nullptr);
    ~analizer_item() override;

    // Sets every field from resultID to objectUUID; the master values, their
    // model and the storage stay.
    void _parse(const QJsonObject& result);
    // Reads the row again: an "Analizer" item from `analizerResults` (point,
    // recording), any other from the newest `pointResults` row of (point,
    // object, recording, tag). No row parses as an empty object.
    void reloadItem();
    // Replaces the debug output and writes the whole row back (REPLACE INTO
    // the item's table). A debug value that is not an object is kept here but
    // stored as "{}"; resultID is not changed.
    void updateDebugJSON(const QJsonValue& debugJSON);

    qint32 resultID = 0;
    QDateTime calcDate;
    QDateTime recordDate;
    qint32 resultLength = 0;
    qint32 debugLength = 0;
    QString tag;
    bool hasReport = false;
    QJsonValue resultJSON = QJsonValue(QJsonValue::Undefined);
    QJsonValue debugJSON = QJsonValue(QJsonValue::Undefined);
    QJsonValue objectOptions = QJsonValue(QJsonValue::Undefined);
    QJsonValue recordOptions = QJsonValue(QJsonValue::Undefined);
    QJsonValue pointOptions = QJsonValue(QJsonValue::Undefined);
    QString recordFileName;
    QString playerComment;
    QString objectName;
    QString pointLabel;
    QString recordUUID;
    QString pointUUID;
    QString objectUUID;
    kvrd::data::masterValue::master_value_model* masterValueModel = nullptr;
    // Master-value key to (0, value); owned, filled by the table model.
    QHash<QString, QPointF>* masterValues = nullptr;
    kvrd::storage::local_storage* storage = nullptr;

    // The tag of `analizerResults` rows.
    static QString analizerTag() { return QStringLiteral("Analizer"); }
};

} // namespace kvrd::data::analizerModels
