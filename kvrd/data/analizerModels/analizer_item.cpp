/*
 * Holds one result row as typed fields parsed from JSON, and can read that row again from storage
 * or write it back. Construction and reload both go through _parse, so a row is interpreted the
 * same way however it arrives. The tag decides which storage calls are used: a row tagged
 * analizerTag() is found by point and record, other rows by point, object, record and tag. The
 * masterValues hash is only created and freed here; analizer_points_model fills it.
 */
#include "kvrd/data/analizerModels/analizer_item.h"

#include "kvrd/storage/local_storage.h"
#include "kvrd_log.h"

#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace kvrd::data::analizerModels {

namespace {

QDateTime isoDate(const QJsonValue& value)
{
    // ISODateWithMs reads the form without milliseconds too.
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

// An integral number within 32 bits, else 0.
qint32 length32(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // The range is tested before the cast, since converting a double that does not fit in qint32
    // is undefined behaviour. 12.5 and 3000000000 both give 0, while 2147483647 passes.
    if (!std::isfinite(number) || number != std::floor(number) ||
        number < double(std::numeric_limits<qint32>::min()) ||
        number > double(std::numeric_limits<qint32>::max()))
        return 0;
    return qint32(number);
}

QString textOf(const QJsonValue& options, QLatin1String key)
{
    const QJsonValue value = options.toObject().value(key);
    return value.isString() ? value.toString() : analizer_item::tr("not specified");
}

// toObject() gives an empty object for other JSON types, so such a value is written as an empty
// object, not as empty text.
QString indented(const QJsonValue& value)
{
    return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented));
}

} // namespace

analizer_item::analizer_item(kvrd::storage::local_storage* storage, const QJsonObject& result,
                             kvrd::data::masterValue::master_value_model* model, QObject* parent)
    : QObject(parent), masterValueModel(model), masterValues(new QHash<QString, QPointF>), storage(storage)
{
    _parse(result);
}

analizer_item::~analizer_item()
{
    delete masterValues;
    kvrd::log::debug(u"analizer_item", QStringLiteral("analizer_item::destructor"));
}

// Overwrites the parsed fields in full: a key missing from the row resets its field to a default,
// so nothing of an earlier row remains there. masterValues is not touched;
// analizer_points_model::reloadItem recalculates it afterwards.
void analizer_item::_parse(const QJsonObject& result)
{
    resultID = result.value(QLatin1String("resultID")).toInt(0);
    calcDate = isoDate(result.value(QLatin1String("calcDate")));
    recordDate = isoDate(result.value(QLatin1String("recordDate")));
    resultLength = length32(result.value(QLatin1String("resultLength")));
    debugLength = length32(result.value(QLatin1String("debugLength")));
    const QJsonValue tagValue = result.value(QLatin1String("tag"));
    tag = tagValue.isString() ? tagValue.toString() : QString();
    resultJSON = result.value(QLatin1String("resultJSON"));
    // The presence of the key decides, even if its value is null.
    hasReport = resultJSON.isObject() && resultJSON.toObject().contains(QLatin1String("docx"));
    debugJSON = result.value(QLatin1String("debugJSON"));
    objectOptions = result.value(QLatin1String("objectOptions"));
    recordOptions = result.value(QLatin1String("recordOptions"));
    pointOptions = result.value(QLatin1String("pointOptions"));
    recordFileName = textOf(recordOptions, QLatin1String("recordFileName"));
    playerComment = textOf(recordOptions, QLatin1String("playerComment"));
    objectName = textOf(objectOptions, QLatin1String("name"));
    pointLabel = textOf(pointOptions, QLatin1String("label"));
    recordUUID = result.value(QLatin1String("recordUUID")).toString();
    pointUUID = result.value(QLatin1String("pointUUID")).toString();
    objectUUID = result.value(QLatin1String("objectUUID")).toString();
}

void analizer_item::reloadItem()
{
    // Without storage the parsed fields are emptied: resultID becomes 0 and the dates become
    // invalid.
    if (!storage) {
        _parse(QJsonObject());
        return;
    }
    // An analyser row has no object and no tag column: the pointResults
    // query would never find it.
    if (tag == analizerTag())
        _parse(storage->selectAnalizerPointResult(pointUUID, recordUUID));
    else
        _parse(storage->loadPointLastResult(pointUUID, objectUUID, recordUUID, tag));
}

void analizer_item::updateDebugJSON(const QJsonValue& debug)
{
    // The new value is kept in memory even when there is no storage to write it to.
    debugJSON = debug;
    if (!storage)
        return;
    const QString result = indented(resultJSON);
    const QString debugText = indented(debugJSON);
    const QString point = indented(pointOptions);
    const QString record = indented(recordOptions);
    if (tag == analizerTag()) {
        storage->insertAnalizerPointResult(pointUUID, recordUUID, result, debugText, point, record,
                                           recordDate, calcDate);
    } else {
        storage->insertPointResult(objectUUID, pointUUID, recordUUID, tag, result, debugText,
                                   indented(objectOptions), point, record, recordDate, calcDate);
    }
}

} // namespace kvrd::data::analizerModels
