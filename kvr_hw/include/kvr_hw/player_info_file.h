#pragma once

#include "kvr_hw_global.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <iterator>
#include <utility>
#include <vector>

namespace kvr::hw {

// The JSON sidecar of one recording: the recording's path with ".info"
// appended. It describes the device and the recorded channels (each channel's
// state with the chain of nodes it hangs under as "parent"), the user's comment
// and the selected time ranges in seconds. The document is loaded once by the
// constructor; nothing is written unless a setter is asked to save or save() is
// called. Keys this class does not know are kept and written back.
class KVR_HW_EXPORT player_info_file : public QObject
{
    Q_OBJECT

public:
    // (left, right) in seconds from the start of the recording.
    using time_range = std::pair<double, double>;
    using time_ranges = std::vector<time_range>;

    // Loads recording_path + ".info"; a missing, unreadable or malformed file
    // gives an empty document.
    explicit player_info_file(QString recording_path, QObject* parent = nullptr);

    // The sidecar's own path (recording path + ".info").
    QString file_path() const { return m_path; }

    QJsonObject data() const { return m_data; }
    int channels() const;
    QJsonObject channel_info(int i) const;
    QString unit(int i) const;
    int color(int i) const;
    // The state of the driver input channel i was derived from: the first
    // object along "parent" whose "node" names an analog input; empty when the
    // chain has none.
    QJsonObject get_root(int i) const;
    QString device() const;
    QString comment() const;
    // The channel's name, or "input <i>" when it has none.
    QString channel(int i) const;
    void get_ranges(std::back_insert_iterator<time_ranges> out) const;

    // Replaces channel i when it exists; otherwise only makes sure "hw" with a
    // "channels" array is present.
    void set_channel_info(int i, const QJsonObject& object, bool save);
    void set_color(int i, int color, bool save);
    void set_device(const QString& name, bool save);
    void set_comment(const QString& comment, bool save);
    void set_rate(double rate, bool save);
    void append_channel(const QJsonObject& object, bool save);
    // Sorts [first, last) in place and stores it as the ranges.
    void set_ranges(time_ranges::iterator first, time_ranges::iterator last, bool save);
    void clear(bool save);
    // Replaces the whole document (a reader that rebuilds it from its own header).
    void set_data(const QJsonObject& data, bool save);

    // Writes the document as indented UTF-8 JSON, atomically: the old file is
    // replaced only once the new one is complete. False when it could not be written.
    bool save();

    // Writes object as indented JSON to path, atomically.
    static bool write_json(const QString& path, const QJsonObject& object);

private:
    QJsonObject hw() const;
    void set_hw(const QJsonObject& hw, bool save);
    void saved_if(bool save);

    QString m_path;
    QJsonObject m_data;
};

} // namespace kvr::hw
