#pragma once

#include "kvrd/kvrd_global.h"

#include <QColor>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QFile;

namespace kvrd::data::recordModels {

// The properties of one recording file: a WAV file with its JSON sidecar
// (the file's path followed by ".info"). Built from the file itself (the WAV
// header and the sidecar are read), from the JSON of a stored recording row,
// or as a copy of another. Only the default constructor takes a QObject
// parent; the others make the object without one.
//
// JSON keys are the member names. Reading never fails: a key that is absent
// or of another JSON type gives the member's default. "timestamp" is a 64-bit
// count of whole seconds since 1970-01-01 UTC, so recordings after January
// 2038 keep their date.
class KVRD_EXPORT files_props : public QObject
{
    Q_OBJECT

public:
    // Empty texts, zero counts, the current time, fileReadOk false.
    explicit files_props(QObject* parent = nullptr);
    explicit files_props(const QJsonObject& json);
    // A deep copy; the channel list is rebuilt as the other's channels 0 to
    // playerChannelsCount - 1, a channel the other lacks giving an empty object.
    // Both this and getPlayerChannelNames() walk at most 65535 channels, the
    // most a WAV file holds, whatever count a stored row claims.
    explicit files_props(const files_props* other);
    // The file need not be open. A WAV file that cannot be read leaves the
    // file-system fields filled, fileReadOk false, zero counts and empty texts,
    // and writes the debug line "player_file_wav: error reading file: <path>".
    explicit files_props(QFile* file);
    ~files_props() override;

    // The channel object at the index; an empty object outside the list.
    QJsonObject getChannelInfo(int index) const;
    QJsonArray getChannelsInfoToArray() const;
    // The "name" of each of the playerChannelsCount channels, or "Channel"
    // and the index ("Channel0") for a channel without a name text.
    QStringList getPlayerChannelNames() const;
    // Sets "color" of one channel object; outside the list nothing changes.
    // The sidecar is written only by saveInfo().
    void setChannelColor(int index, const QColor& color);

    // alpha << 24 | red << 16 | green << 8 | blue as a signed 32-bit value
    // (opaque colours are negative), as stored in JSON.
    static int _colorToInt(const QColor& color);
    // The birth time, else the metadata change time, else the last modification.
    static QDateTime getFileCreationTime(const QFileInfo& info);

    // 1024-based with three significant digits: "-" below 0, "<n> K" up to
    // 1 MiB, "<n> M" up to 1 GiB, "<n> G" above (1048576 bytes: "1.02e+03 K").
    QString getRecordFileSizeHR() const;

    // Writes playerComment and the channel objects into the sidecar (channels
    // beyond the sidecar's are appended) and saves it once, replacing the file
    // atomically; the sidecar's other keys are kept. Reports nothing: a
    // sidecar that cannot be written stays as it was.
    void saveInfo();

    bool fileReadOk = false;
    QString recordFileName;
    // Folder of the file, ending with "/".
    QString recordPath;
    qint64 recordFileSize = 0;
    QDateTime timestamp;
    int playerChannelsCount = 0;
    // Length in whole seconds and rate in samples per second, both truncated.
    int playerTime = 0;
    int playerRate = 0;
    QString playerComment;
    // "UNKNOWN_DEVICE" for a file whose sidecar names no device.
    QString playerDevice;
    // The sidecar's free-form "extended" object (the recorder's "freq", ...).
    QJsonObject extended;
    // One object per channel: the sidecar's "hw" / "channels" entries.
    QList<QJsonObject> channelsInfo;

    // "timestamp" of a recording JSON as local time; the epoch when absent or
    // no whole number.
    static QDateTime timestampOf(const QJsonObject& json);
    // The time as whole seconds for JSON; 0 for an invalid time.
    static qint64 secondsOf(const QDateTime& time);
};

} // namespace kvrd::data::recordModels
