#pragma once

// A new project on disk for the diagnostic runner's tests (the project
// model's "new project" constructor and a database from the project store),
// with its scripts folder and WAV recordings written by the system's writer.

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>
#include <kvr_hw/recorder_wav.h>
#include <kvr_script/engine.h>
#include <kvrd/data/project.h>
#include <kvrd/storage/local_storage.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <memory>
#include <vector>

namespace runner_test {

// A device fed by hand: channel c of frame f holds f + c / 4.
class RampDevice : public kvr::device
{
public:
    RampDevice(double rate, int channels)
    {
        set_name(QStringLiteral("source"));
        set_id(QStringLiteral("source"));
        set_rate(rate);
        for (int i = 0; i < channels; ++i) {
            auto* ch = new kvr::analog_data(this);
            ch->set_name(QStringLiteral("ch%1").arg(i));
            add_ai(ch);
        }
    }
    ~RampDevice() override { prepare_deleting(); }

    kvr::analog_data* channel(int i) const { return ai(size_t(i)); }

    void deliverRamp(int n)
    {
        lock_ai();
        std::vector<double> block(static_cast<size_t>(n));
        for (size_t c = 0; c < count_ai(); ++c) {
            for (int i = 0; i < n; ++i)
                block[size_t(i)] = double(frame + quint64(i)) + double(c) * 0.25;
            ai(c)->set_data(block.begin(), block.end());
        }
        frame += quint64(n);
        emit_received_data();
        unlock_ai();
    }

    quint64 frame = 0;
};

inline QString writeRecording(const QString& dir, const QString& name, double rate, int channels,
                              quint64 frames)
{
    RampDevice source(rate, channels);
    std::vector<kvr::analog_data*> inputs;
    for (int c = 0; c < channels; ++c)
        inputs.push_back(source.channel(c));
    kvr::hw::recorder_wav writer(inputs, 0.0);
    if (!writer.start(0, QString(), dir, name))
        return QString();
    const int block = int(rate / 10);
    for (quint64 done = 0; done < frames; done += quint64(block))
        source.deliverRamp(int(std::min<quint64>(quint64(block), frames - done)));
    writer.finish_writing(true);
    return QDir(dir).filePath(name + QStringLiteral(".wav"));
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A new project "proj" in a temporary folder with "scripts/" and the
// recording "two.wav" (1000 Hz, 2 channels, 3 s).
struct Project
{
    QTemporaryDir dir;
    QString folder;
    QString wav;
    QUuid pointUuid = QUuid::createUuid();
    QUuid recordUuid = QUuid::createUuid();
    std::unique_ptr<kvrd::data::project> project;

    Project()
    {
        folder = dir.path() + u'/';
        QDir(folder).mkpath(QStringLiteral("scripts"));
        QDir(folder).mkpath(QStringLiteral("hw"));
        kvr::scr::engine::hw_path = folder + QStringLiteral("hw");
        project = std::make_unique<kvrd::data::project>(folder, QStringLiteral("proj"), QJsonObject(),
                                                        QUuid::createUuid().toString());
        project->localStorage->init(folder, QStringLiteral("proj"), false);
        wav = writeRecording(dir.path(), QStringLiteral("two"), 1000, 2, 3000);
    }

    QString scriptPath(const QString& name) const { return folder + QStringLiteral("scripts/") + name; }
    bool script(const QString& name, const QByteArray& text) const
    {
        return writeFile(scriptPath(name), text);
    }

    // The record reference of a recording in the project folder.
    QJsonObject record(const QString& fileName = QStringLiteral("two.wav"),
                       const QJsonObject& extra = {}) const
    {
        QJsonObject options{{"recordFileName", fileName}, {"recordPath", folder}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            options.insert(it.key(), it.value());
        return QJsonObject{{"pointUUID", pointUuid.toString()},
                           {"recordUUID", recordUuid.toString()},
                           {"recordOptions", options}};
    }
};

} // namespace runner_test

// ---------------------------------------------------------------------------
// Batch runs over the result bridge's plant project (Station > Pump > P0, P1;
// a top-level P2), with real recordings, a script "run.js" and the object's
// classifier settings.

#include "kvrd_bridge_test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace batch_test {

// One interval of one second, then the end: the last value of channel 0.
inline const QByteArray oneSecond = "kvr.diagnostic.interval = 1;\n"
                                    "function diagnose() {\n"
                                    "    kvr.results = {last: kvr.analog_inputs[0].back_value};\n"
                                    "    kvr.diagnostic.stop();\n"
                                    "}\n";

struct Plant : bridge_test::Project
{
    Plant()
    {
        QDir(folder()).mkpath(QStringLiteral("scripts"));
        QDir(folder()).mkpath(QStringLiteral("hw"));
        kvr::scr::engine::hw_path = folder() + QStringLiteral("hw");
        runner_test::writeFile(scriptPath(QStringLiteral("run.js")), oneSecond);
    }

    QString scriptPath(const QString& name) const { return folder() + QStringLiteral("scripts/") + name; }
    QString pointText(int i) const { return points[i].toString(); }

    // A recording of point i used for diagnostics; a real WAV of `frames`
    // frames at 1000 Hz unless withFile is false.
    QUuid record(int i, const QString& name, int day, bool withFile = true, int frames = 2000) const
    {
        QDir().mkpath(pointFolder(i));
        if (withFile)
            runner_test::writeRecording(pointFolder(i), name, 1000, 2, quint64(frames));
        kvrd::data::recordModels::records_item item;
        item.recordFileName = name + QStringLiteral(".wav");
        item.recordPath = pointFolder(i);
        item.timestamp = bridge_test::at(day);
        item.isUseForDiagn = true;
        point(i)->recordsModel->addItem(&item);
        return item.uuid;
    }

    // The record reference the runner's selection calls take.
    QJsonObject reference(int i, const QUuid& record, const QString& name) const
    {
        return QJsonObject{{"recordUUID", record.toString(QUuid::WithoutBraces)},
                           {"pointUUID", points[i].toString(QUuid::WithoutBraces)},
                           {"recordOptions", QJsonObject{{"recordFileName", name + QStringLiteral(".wav")},
                                                         {"recordPath", pointFolder(i)}}}};
    }

    // Classifier settings of point i on the pump: one parameter read from
    // the result key `path` against a model around 1000 ("last" of run.js
    // is 999), for the script `script`.
    void classifier(int i, bool enabled, const QString& path = QStringLiteral("last"),
                    const QString& script = QStringLiteral("run.js")) const
    {
        const QJsonObject own{
            {"classifier_enabled", enabled},
            {"classifier_script", script},
            {"classifier_model",
             QJsonObject{{"version", 2}, {"training_data", QJsonArray{QJsonArray{990, 999, 1010}}}}},
            {"name_params_arr", QJsonArray{"last"}},
            {"weights", QJsonArray{1}},
            {"deviation_limits", QJsonArray{10}},
            {"classifier_result_paths", QJsonArray{path}}};
        const QJsonObject custom{
            {"classifier_points", QJsonObject{{points[i].toString(QUuid::WithoutBraces), own}}}};
        pumpNode()->customOptionsString =
            QString::fromUtf8(QJsonDocument(custom).toJson(QJsonDocument::Compact));
    }

    // The first column of every row of a query on a connection of its own.
    QStringList column(const QString& sql) const
    {
        QStringList out;
        const QString name = QStringLiteral("test-") + QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(databasePath());
            QSqlQuery query(db);
            if (db.open() && query.exec(sql))
                while (query.next())
                    out.append(query.value(0).toString());
        }
        QSqlDatabase::removeDatabase(name);
        return out;
    }

    QJsonObject json(const QString& sql) const
    {
        return QJsonDocument::fromJson(column(sql).value(0).toUtf8()).object();
    }
};

} // namespace batch_test
