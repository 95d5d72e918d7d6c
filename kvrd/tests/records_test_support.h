#pragma once
// Helpers of the recording tests: real WAV files written by the system's own
// recorder over a test device, hand-made sidecars and recording JSON.

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>
#include <kvr_hw/player_info_file.h>
#include <kvr_hw/recorder_wav.h>

#include <QFile>

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTest>
#include <algorithm>

#include <memory>
#include <vector>

namespace records_test {

// One channel of the test device.
struct channel
{
    QString name;
    QString unit;
    double scale = 1.0;
};

// What a recording is made of.
struct recording
{
    QString device = QStringLiteral("Vib-4");
    double rate = 3000.0;
    // Every step-th frame is stored: the file's rate is rate / step.
    int step = 1;
    quint64 frames = 7500;
    QString comment;
    std::vector<channel> channels = {{QStringLiteral("A1"), QStringLiteral("m/s2"), 0.5},
                                     {QStringLiteral("A2"), QStringLiteral("mm/s"), 2.0}};
};

// Records the channels of a test device into dir/name.wav with its ".info"
// sidecar, fed block by block as a driver delivers, and answers the WAV path.
inline QString record(const QString& dir, const QString& name, const recording& r = recording())
{
    kvr::device device;
    device.set_name(r.device);
    device.set_rate(r.rate);
    std::vector<kvr::analog_data*> inputs;
    for (const channel& c : r.channels) {
        auto* input = new kvr::analog_data(&device);
        input->set_name(c.name);
        input->set_unit(c.unit);
        input->set_scale(c.scale);
        device.add_ai(input);
        inputs.push_back(input);
    }
    kvr::hw::recorder_wav recorder(inputs, 0.0);
    recorder.set_samples_step(r.step);
    if (!recorder.start(0, r.comment, dir, name))
        return QString();
    const quint64 block = 500;
    std::vector<double> values(block);
    for (quint64 done = 0; done < r.frames; done += block) {
        const quint64 n = std::min(block, r.frames - done);
        device.lock_ai();
        for (size_t c = 0; c < inputs.size(); ++c) {
            for (quint64 i = 0; i < n; ++i)
                values[i] = double(done + i) * 1e-3 + double(c);
            inputs[c]->set_data(values.begin(), values.begin() + qsizetype(n));
        }
        device.emit_received_data();
        device.unlock_ai();
    }
    recorder.finish_writing(true);
    return dir + u'/' + name + QStringLiteral(".wav");
}

inline QJsonObject readJson(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline bool writeJson(const QString& path, const QJsonObject& object)
{
    return writeFile(path, QJsonDocument(object).toJson());
}

inline QJsonObject parse(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

// base with every key of patch put over it.
inline QJsonObject patched(QJsonObject base, const QJsonObject& patch)
{
    for (auto it = patch.begin(); it != patch.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

} // namespace records_test
