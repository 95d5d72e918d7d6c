// kvr_adc_sim: simulated cluster units for manual runs and for runs inside a
// network namespace. Prints "discovery 127.0.0.1:<port>" and one line
// "unit <index> serial <serial> <address>:<port>" per unit, then "ready".
#include "kvr_adc_sim/adc_simulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

// Turns the options into a list of unit configurations, starts one simulator with them and stays
// in the event loop until the lifetime ends or the process is killed. The printed addresses and
// ports are read back from the simulator, so an ephemeral port shows its real number. The units
// differ only in serial and address; what no option sets keeps the defaults of unit_config.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated ADC cluster units on loopback addresses."));
    parser.addHelpOption();
    const QCommandLineOption units({QStringLiteral("units")}, QStringLiteral("Number of units."),
                                   QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption serial({QStringLiteral("serial")}, QStringLiteral("Serial of the first unit."),
                                    QStringLiteral("serial"), QStringLiteral("1001"));
    const QCommandLineOption discovery({QStringLiteral("discovery-port")},
                                       QStringLiteral("UDP port of the discovery answerer (0: any)."),
                                       QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption port({QStringLiteral("port")},
                                  QStringLiteral("TCP port of every unit on its own address (0: any)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption base({QStringLiteral("first-address")},
                                  QStringLiteral("Last octet of the first unit's 127.0.0.x address."),
                                  QStringLiteral("octet"), QStringLiteral("2"));
    const QCommandLineOption sine({QStringLiteral("sine")},
                                  QStringLiteral("Send sines, not the counter pattern."));
    const QCommandLineOption lifetime({QStringLiteral("lifetime-ms")},
                                      QStringLiteral("Quit after this time (0: never)."),
                                      QStringLiteral("ms"), QStringLiteral("0"));
    parser.addOptions({units, serial, discovery, port, base, sine, lifetime});
    parser.process(app);

    QList<kvr::adc_sim::unit_config> configs;
    // Text that is no number reads as 0 and is raised to 1, so at least one unit starts; 100 is
    // cut to 32.
    const int count = qBound(1, parser.value(units).toInt(), 32);
    const int first = qBound(1, parser.value(base).toInt(), 254);
    for (int i = 0; i < count; ++i) {
        kvr::adc_sim::unit_config c;
        // Serials count up from the first, 1001, 1002, 1003 for three units; the cast keeps 16
        // bits, so 65535 is followed by 0.
        c.serial = quint16(parser.value(serial).toUInt() + uint(i));
        // Units past octet 254 share it: starting at 253, three units get 253, 254 and 254.
        c.address = QStringLiteral("127.0.0.%1").arg(qMin(first + i, 254));
        c.port = quint16(parser.value(port).toUInt());
        c.signal = parser.isSet(sine) ? kvr::adc_sim::signal_kind::sine : kvr::adc_sim::signal_kind::counter;
        configs.append(c);
    }
    kvr::adc_sim::adc_simulator simulator;
    if (!simulator.start(configs, quint16(parser.value(discovery).toUInt()))) {
        std::fprintf(stderr, "kvr_adc_sim: cannot bind the simulated units\n");
        return 1;
    }
    std::printf("discovery %s\n", qPrintable(simulator.discovery_endpoint()));
    for (int i = 0; i < count; ++i)
        std::printf("unit %d serial %u %s:%u\n", i, unsigned(configs[i].serial),
                    qPrintable(simulator.unit_address(i)), unsigned(simulator.unit_port(i)));
    std::printf("ready\n");
    // A piped stdout is fully buffered; without the flush a script waiting for "ready" would see
    // nothing until exit.
    std::fflush(stdout);
    // Zero, a negative number or text sets no timer.
    if (const int ms = parser.value(lifetime).toInt(); ms > 0)
        QTimer::singleShot(ms, &app, &QCoreApplication::quit);
    return app.exec();
}
