// Run inside a private network namespace by tst_namespace: a simulated unit on
// the library's fixed port, reached by address with no port given. Prints "ok"
// and exits 0 once the configuration reading finished; exits 1 after 10 s.
#include "kvr_adc/adc.h"
#include "kvr_adc_sim/adc_simulator.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    kvr::adc_sim::unit_config u;
    u.serial = 8001;
    u.address = QStringLiteral("127.0.0.2");
    u.port = ADC::ADC::DefaultPort;
    kvr::adc_sim::adc_simulator sim;
    if (!sim.start({u}, ADC::ADC::DefaultDiscoveryPort) || sim.unit_port(0) != ADC::ADC::DefaultPort) {
        std::fprintf(stderr, "ns_probe: cannot bind the fixed ports\n");
        return 2;
    }
    ADC::ADC adc(0);
    adc.setConnectionAddress(QStringLiteral("127.0.0.2"));
    QObject::connect(&adc, &ADC::ADC::ADC_configReadingFinished, &app, [&] {
        std::printf("%s\n", adc.serialNumber == 8001 ? "ok" : "wrong unit");
        app.exit(adc.serialNumber == 8001 ? 0 : 1);
    });
    QTimer::singleShot(10000, &app, [&] { app.exit(1); });
    adc.start();
    return app.exec();
}
