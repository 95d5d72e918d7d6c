#pragma once

#include "files_props.h"
#include "kvrd/data/customTypes.h"
#include "kvrd/kvrd_global.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

class QFile;

namespace kvrd::data::signalModels {
class records_signals_model;
class tacho_options;
} // namespace kvrd::data::signalModels

namespace kvrd::data::recordModels {

// One recording of a measuring point: a 32-bit float WAV file with its
// ".info" sidecar (the file properties of the base), the identity under which
// the project database stores it, whether it is a local file of the point's
// recording folder or a link to a file elsewhere, whether diagnostics use it,
// its speed reference and its recorded channels.
//
// The recording JSON (getOptions) always has all sixteen keys: the base's
// "recordFileName", "recordPath", "recordFileSize", "timestamp" (64-bit
// seconds), "playerTime", "playerChannelsCount", "playerRate",
// "playerComment", "playerDevice", "channelsInfo", "extended", and
// "recordType", "isUseForDiagn", "uuid" (braced), "tachoOptions" and
// "signalsModel". The JSON constructor rebuilds an equal recording from it (the
// time to the second). optionsText() is the one text form stored in the
// records table: every writer of a row uses it, so that the checked insert,
// which compares the stored text character for character, sees the same text.
class KVRD_EXPORT records_item : public files_props
{
    Q_OBJECT

public:
    // An empty recording under the parent: a local file not used for
    // diagnostics, with a new identity, default tacho options and no channels.
    explicit records_item(QObject* parent = nullptr);
    // A recording of an existing WAV file: a link used for diagnostics, with a
    // new identity, the tacho value taken from the sidecar's "extended" /
    // "freq", and one channel per sidecar channel (port = its position, "name",
    // "unit", "scale" or 1.0). The parent argument is ignored: the recording has
    // no QObject parent, its creator deletes it.
    records_item(QFile* file, QObject* parent = nullptr);
    // A recording from its JSON. A missing "uuid" gives a new identity, a text
    // that is no UUID the null one. The parent argument is ignored, as for the
    // file constructor.
    records_item(const QJsonObject& json, QObject* parent = nullptr);
    ~records_item() override;

    QJsonObject getOptions() const;
    QJsonObject itemToJson() const { return getOptions(); }
    // The recording JSON as stored in the records table: indented JSON text.
    QString optionsText() const;
    static QString optionsText(const QJsonObject& options);

    // "Local file", "Link"; "Unknown" for any other value.
    static QString getRecordTypeName(kvrd::customTypes::recordType type);
    // Whether a file exists at recordPath followed directly by recordFileName.
    bool checkFile() const;
    // The number "freq" of extended; 0 when absent or no number.
    double getTachoFromExtended() const;

    QUuid uuid = QUuid::createUuid();
    // kvrd::customTypes::recordType; other stored values are kept.
    int recordType = kvrd::customTypes::localFile;
    // Owned, never null, without a QObject parent.
    kvrd::data::signalModels::tacho_options* tachoOptions;
    bool isUseForDiagn = false;
    // Owned, never null, without a QObject parent.
    kvrd::data::signalModels::records_signals_model* signalsModel;

signals:
    // isUseForDiagn changed; whoever changes the flag emits it.
    void useForDiagnChanged();
};

} // namespace kvrd::data::recordModels
