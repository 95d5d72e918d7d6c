/*
 * Represents one recording: the file properties from its base class, its tacho options and its
 * channel table. It is built either from a file, with one channel made per channelsInfo entry, or
 * from the JSON that getOptions() writes. The item owns tachoOptions and signalsModel and deletes
 * both.
 */
#include "kvrd/data/recordModels/records_item.h"

#include "kvrd/data/signalModels/records_signals_item.h"
#include "kvrd/data/signalModels/records_signals_model.h"
#include "kvrd/data/signalModels/tacho_options.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace kvrd::data::recordModels {

using kvrd::data::signalModels::records_signals_item;
using kvrd::data::signalModels::records_signals_model;
using kvrd::data::signalModels::tacho_options;

records_item::records_item(QObject* parent)
    : files_props(parent), tachoOptions(new tacho_options), signalsModel(new records_signals_model)
{
}

// The base class is built from the file before this body runs, and the body relies on the extended
// and channelsInfo values it leaves behind.
records_item::records_item(QFile* file, QObject* parent)
    : files_props(file), tachoOptions(new tacho_options), signalsModel(new records_signals_model)
{
    Q_UNUSED(parent);
    recordType = kvrd::customTypes::link;
    isUseForDiagn = true;
    tachoOptions->tachoFromInfo = getTachoFromExtended();
    for (int port = 0; port < channelsInfo.size(); ++port) {
        const QJsonObject& entry = channelsInfo.at(port);
        auto* channel = new records_signals_item;
        // The port is the position in channelsInfo, so the first entry becomes port 0.
        channel->portNumber = port;
        channel->name = entry.value(QLatin1String("name")).toString();
        channel->units = entry.value(QLatin1String("unit")).toString();
        channel->scaleFactor = entry.value(QLatin1String("scale")).toDouble(1.0);
        signalsModel->append(channel);
    }
}

// A missing tachoOptions or signalsModel key reads as an empty object or array, so both members
// exist whatever the JSON holds.
records_item::records_item(const QJsonObject& json, QObject* parent)
    : files_props(json),
      tachoOptions(new tacho_options(json.value(QLatin1String("tachoOptions")).toObject())),
      signalsModel(new records_signals_model(json.value(QLatin1String("signalsModel")).toArray()))
{
    Q_UNUSED(parent);
    const QJsonValue id = json.value(QLatin1String("uuid"));
    // Without the key, uuid keeps the value it already has; a malformed text gives a null uuid.
    if (!id.isUndefined())
        uuid = QUuid::fromString(id.toString());
    // The fallbacks differ from the file constructor: a record without these keys is a local file
    // and is not used for diagnostics, not a link that is.
    recordType = json.value(QLatin1String("recordType")).toInt(kvrd::customTypes::localFile);
    isUseForDiagn = json.value(QLatin1String("isUseForDiagn")).toBool(false);
}

records_item::~records_item()
{
    delete tachoOptions;
    delete signalsModel;
}

// The JSON constructor reads these keys back, so a renamed key must change in both places or
// stored records lose that value.
QJsonObject records_item::getOptions() const
{
    return QJsonObject{
        {QLatin1String("recordFileName"), recordFileName},
        {QLatin1String("recordPath"), recordPath},
        {QLatin1String("recordType"), recordType},
        {QLatin1String("recordFileSize"), recordFileSize},
        {QLatin1String("timestamp"), secondsOf(timestamp)},
        {QLatin1String("playerTime"), playerTime},
        {QLatin1String("playerChannelsCount"), playerChannelsCount},
        {QLatin1String("playerRate"), playerRate},
        {QLatin1String("playerComment"), playerComment},
        {QLatin1String("playerDevice"), playerDevice},
        {QLatin1String("channelsInfo"), getChannelsInfoToArray()},
        {QLatin1String("isUseForDiagn"), isUseForDiagn},
        {QLatin1String("extended"), extended},
        {QLatin1String("uuid"), uuid.toString()},
        {QLatin1String("tachoOptions"), tachoOptions->toJson()},
        {QLatin1String("signalsModel"), signalsModel->modelToJson()},
    };
}

QString records_item::optionsText() const
{
    return optionsText(getOptions());
}

QString records_item::optionsText(const QJsonObject& options)
{
    return QString::fromUtf8(QJsonDocument(options).toJson(QJsonDocument::Indented));
}

QString records_item::getRecordTypeName(kvrd::customTypes::recordType type)
{
    switch (type) {
    case kvrd::customTypes::localFile:
        return tr("Local file");
    case kvrd::customTypes::link:
        return tr("Link");
    }
    // Reached when a stored number outside the enum was cast to recordType.
    return tr("Unknown");
}

bool records_item::checkFile() const
{
    // The two parts are joined without a separator, so recordPath has to end with one.
    return QFile::exists(recordPath + recordFileName);
}

// Gives 0.0 when "freq" is missing or is not a number.
double records_item::getTachoFromExtended() const
{
    return extended.value(QLatin1String("freq")).toDouble(0.0);
}

} // namespace kvrd::data::recordModels
