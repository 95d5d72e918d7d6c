// A zevaziru service simulator for manual runs of the stream driver: HTTP on
// 127.0.0.1:7000, slot 0 streaming on 127.0.0.1:7001.
//   zevaziru-simulator [channels [rate [sine|counter]]]
#include "zevaziru_simulator.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int channels = args.value(1, QStringLiteral("8")).toInt();
    const double rate = args.value(2, QStringLiteral("51200")).toDouble();
    const auto signal = args.value(3) == QLatin1String("counter") ? Zevaziru_slot_server::Signal::counter
                                                                  : Zevaziru_slot_server::Signal::sine;
    QTextStream err(stderr);
    if (channels < 1 || channels > 1024 || !(rate > 0)) {
        err << "usage: zevaziru-simulator [channels 1..1024 [rate [sine|counter]]]\n";
        return 2;
    }
    Zevaziru_simulator sim(7000);
    if (!sim.http_port()) {
        err << "127.0.0.1:7000 is taken\n";
        return 1;
    }
    const int port = sim.call([&](Zevaziru_service& s) {
        s.set_rate(rate);
        return s.add_slot(channels, signal, 7001);
    });
    if (port <= 0) {
        err << "127.0.0.1:7001 is taken\n";
        return 1;
    }
    err << "zevaziru simulator: http 127.0.0.1:7000, slot 0 on 127.0.0.1:7001, " << channels
        << " channels at " << rate << " Hz\n";
    err.flush();
    return app.exec();
}
