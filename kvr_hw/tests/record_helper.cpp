// Records the ramp of a test device into a WAV file until the recorder
// finishes by itself, then reports what it did on standard output. The WAV
// writer tests start it with a file size limit to see a full disk.
//
// Usage: record_helper <dir> <channels> <rate> <max seconds> <log dir>
// Exit codes: 0 finished by itself, 2 still recording after max seconds,
// 1 bad arguments.

#include "kvr_hw/recorder_wav.h"

#include "recording_fixture.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6)
        return 1;
    const QString dir = args.at(1);
    const int channels = args.at(2).toInt();
    const double rate = args.at(3).toDouble();
    const double seconds = args.at(4).toDouble();
    kvr::logger::initChecked(args.at(5), 1, kvr::logger::megabytes, 0);

    int code = 2;
    {
        fixture::source s(rate, channels);
        kvr::hw::recorder_wav r(s.inputs, 0.0);
        bool finished = false;
        QObject::connect(&r, &kvr::hw::recorder::finished, [&finished] { finished = true; });
        if (!r.start(0, QStringLiteral("full disk"), dir, QStringLiteral("full")))
            return 1;
        const auto block = quint64(rate / 10);
        for (double t = 0; t < seconds && !finished; t += 0.1)
            s.feed(block);
        QTextStream(stdout) << "finished " << (finished ? 1 : 0) << " frames " << r.samples() << '\n';
        if (finished)
            code = 0;
    }
    kvr::logger::shutdown();
    return code;
}
