// Child program of the delivery restart tests: runs a point's delivery queue
// over a project folder until it is killed.
//   delivery_child <project folder> <transport> <url> <action>
// Actions: "run" (start the queue), "record" (also make one recording and
// complete it), "interrupt" (register one and leave its WAV being written:
// the writer patches its sizes every second of samples), "interrupt-torn"
// (the same with samples on disk past the last patch), "interrupt-complete"
// (register one whose WAV and sidecar were finished, never completed in the
// queue). The child prints "READY" once the action is done.

#include "delivery_test_support.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>
#include <kvr_hw/recorder_wav.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>
#include <QThread>

#include <cstdio>

namespace {

// Registers a recording as the recorder does before its writer starts.
QString registerOne(delivery_test::fixture& f, QString& name)
{
    const QUuid uuid = QUuid::createUuid();
    name = "record_2026-01-03_00_00_00_" + uuid.toString(QUuid::WithoutBraces);
    const QJsonObject start = f.startPayload(uuid.toString(), name + ".wav");
    return f.queue->prepareRecord(uuid.toString(), f.relative(name + ".wav"), start) ? uuid.toString()
                                                                                     : QString();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5)
        return 2;
    delivery_test::fixture f(args.at(1));
    // The child lives on the real clock: its waits must pass.
    kvrd::data::sync::delivery_seams::clock = nullptr;
    f.deliverTo(args.at(2), args.at(3));
    if (!f.startQueue())
        return 3;
    const QString action = args.at(4);

    // Kept alive until the kill: a writer in the middle of its file.
    kvr::device device;
    std::unique_ptr<kvr::hw::recorder_wav> writer;
    if (action == "record") {
        if (f.record().isEmpty())
            return 4;
    } else if (action.startsWith("interrupt")) {
        QString name;
        if (registerOne(f, name).isEmpty())
            return 5;
        if (action == "interrupt-complete") {
            if (records_test::record(f.folder(), name).isEmpty())
                return 6;
        } else {
            device.set_rate(1000);
            auto* input = new kvr::analog_data(&device);
            device.add_ai(input);
            writer = std::make_unique<kvr::hw::recorder_wav>(std::vector<kvr::analog_data*>{input}, 0.0);
            if (!writer->start(0, "interrupted", f.folder(), name))
                return 7;
            std::vector<double> values(500, 0.5);
            for (int block = 0; block < 10; ++block) {
                device.lock_ai();
                input->set_data(values.begin(), values.end());
                device.emit_received_data();
                device.unlock_ai();
            }
            // The writer runs on its own thread: wait until every sample is on
            // disk under a patched size (complete, and the size steady), so the
            // kill finds the state each case names whatever the machine's load.
            const QString path = f.folder() + "/" + name + ".wav";
            QElapsedTimer waited;
            waited.start();
            qint64 lastSize = -1;
            int steady = 0;
            while (steady < 3 && waited.elapsed() < 20000) {
                QThread::msleep(100);
                const qint64 size = QFileInfo(path).size();
                steady = size == lastSize && kvrd::engine::completeWav(path) ? steady + 1 : 0;
                lastSize = size;
            }
            if (steady < 3)
                return 9;
            if (action == "interrupt-torn") {
                QFile wav(f.folder() + "/" + name + ".wav");
                if (!wav.open(QIODevice::Append) || wav.write(QByteArray(1000, '\0')) != 1000)
                    return 8;
            }
        }
    }
    std::fputs("READY\n", stdout);
    std::fflush(stdout);
    return app.exec();
}
