// Connection of the library to simulated units: by address, by serial through
// the discovery, reconnection after the units went away, and the configuration
// reading after each connection.
#include "adc_fixture.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace adc_test;
using kvr::adc_sim::adc_simulator;
using kvr::adc_sim::fault;
using kvr::adc_sim::unit_config;

// The tests follow one pattern: start a simulator, attach a recorder to the library object before
// start(), then wait for a number of recorded events. A register event reads "reg r 101 0":
// operation, register and result, where 0 is an answered read. "config" marks the end of a
// configuration reading, and the module's fields are compared only after it.
class tst_connection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { keepDiscoveryLocal(); }
    // Several tests change KVR_ADC_DISCOVERY for the whole process. QtTest runs init() before
    // every test function and data row, so this call is repeated for each of them.
    void init() { keepDiscoveryLocal(); }

    void connectsAndReadsConfiguration_data();
    void connectsAndReadsConfiguration();
    void configurationReadOrder();
    void identityAsTheUnitsReportIt();
    void readingGoesOnPastFailedReads_data();
    void readingGoesOnPastFailedReads();
    void malformedAddressNeverConnects_data();
    void malformedAddressNeverConnects();
    void leadingZerosAreDecimal();
    void refusesRequestsWhileOffline();
    void reconnectsAfterSimulatorRestart();
    void noReconnectWhenSwitchedOff();
    void reportsNewLayoutAfterReconnect();
    void reconnectsAfterKillOfSimulatorProgram();
};

// expectedUnit is the index in the simulator's list. In the address row the serial is not used; in
// the others it drives the discovery, where 0 accepts any unit and the first one is expected.
void tst_connection::connectsAndReadsConfiguration_data()
{
    QTest::addColumn<bool>("byAddress");
    QTest::addColumn<quint16>("serial");
    QTest::addColumn<int>("expectedUnit");
    QTest::newRow("address") << true << quint16(0) << 1;
    QTest::newRow("serial") << false << quint16(3002) << 1;
    QTest::newRow("any unit") << false << quint16(0) << 0;
}

void tst_connection::connectsAndReadsConfiguration()
{
    QFETCH(bool, byAddress);
    QFETCH(quint16, serial);
    QFETCH(int, expectedUnit);

    unit_config first = unit(3001, 21);
    unit_config second = unit(3002, 22);
    // The second unit departs from the fixture's defaults, for example with 3 inputs instead of 4
    // and 25600 instead of 10000 samples per second, so values taken from the wrong unit would not
    // match.
    second.model = 12;
    second.inputs = 3;
    second.tachos = 1;
    second.rate = 25600;
    second.depth = 0;
    second.samples = 256;
    // Both calibration numbers are exact binary fractions (the scale is 2 to the power of -15), so
    // they pass through float or double unchanged and can be compared directly.
    second.calibration_offset = -0.25;
    second.calibration_scale = 3.0517578125e-05;
    adc_simulator sim;
    QVERIFY(sim.start({first, second}));
    // The endpoint is known only once the simulator runs, and it has to be in place before the
    // library starts to search.
    qputenv("KVR_ADC_DISCOVERY", sim.discovery_endpoint().toLatin1());

    std::unique_ptr<ADC::ADC> adc;
    if (byAddress) {
        // The qualified name is needed because the fetched bool byAddress hides the function of
        // the same name.
        adc = adc_test::byAddress(sim, expectedUnit);
    } else {
        adc = std::make_unique<ADC::ADC>(serial);
        quick(*adc);
    }
    recorder rec(*adc);
    adc->start();
    // The fields below are filled read by read; only the "config" event says that all of them are
    // there.
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("config")), 1, WaitMs);
    QVERIFY(adc->isOnline());
    QCOMPARE(rec.events.first(), QStringLiteral("connected"));

    const unit_config& u = expectedUnit == 0 ? first : second;
    QCOMPARE(adc->serialNumber, u.serial);
    QCOMPARE(adc->modelCode, u.model);
    // The address is filled in after a search too, not only when it was given.
    QCOMPARE(adc->currentAddress, sim.unit_address(expectedUnit));
    const ADC::modules::module_main& m = adc->mainModule;
    QCOMPARE(m.inputChannels, u.inputs);
    QCOMPARE(m.tachoChannels, u.tachos);
    QCOMPARE(m.sampleRate, u.rate);
    QCOMPARE(m.depthCode, u.depth);
    QCOMPARE(m.samplesPerPacket, u.samples);
    QCOMPARE(m.state, ADC::modules::module_main::StateStopped);
    QCOMPARE(m.channels.size(), u.inputs + u.tachos);
    for (int i = 0; i < m.channels.size(); ++i) {
        // The channel list has the inputs first. For the second unit entries 0 to 2 are inputs and
        // entry 3 is the tacho, whose calibration is not compared.
        const bool input = i < u.inputs;
        QCOMPARE(m.channels[i].kind, input ? ADC::ADCChannel::KindInput : ADC::ADCChannel::KindTacho);
        if (input) {
            QCOMPARE(m.channels[i].calibrationOffset, u.calibration_offset);
            QCOMPARE(m.channels[i].calibrationScale, u.calibration_scale);
        }
    }
}

void tst_connection::configurationReadOrder()
{
    adc_simulator sim;
    QVERIFY(sim.start({unit(3101, 23)}));
    auto adc = byAddress(sim, 0);
    recorder rec(*adc);
    // Register 101 is known by the time its completion is reported.
    quint16 serialAtReport = 0;
    connect(adc.get(), &ADC::ADC::ADC_registerOperationFinished, adc.get(),
            [&](quint16, ADC::ADC::RegisterOperation, quint16 reg) {
                // The slot runs directly inside the signal, so it sees the field as it is at the
                // moment of the report and not as it is after the whole reading.
                if (reg == 101)
                    serialAtReport = adc->serialNumber;
            });
    adc->start();
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("config")), 1, WaitMs);

    // The order matters where a read builds on an earlier one: the channel table in 350 comes
    // after the input count in 300, and without that count the list stays empty, as
    // readingGoesOnPastFailedReads shows.
    const QList<quint16> order = {100, 101, 300, 301, 303, 304, 305, 306, 350, 0, 2, 3, 4, 5, 6, 7};
    QStringList expected{QStringLiteral("connected")};
    for (quint16 reg : order)
        expected << QStringLiteral("reg r %1 0").arg(reg);
    expected << QStringLiteral("config");
    // The whole list is compared, 1 + 16 + 1 events, so an additional, missing or repeated read
    // fails as well.
    QCOMPARE(rec.events, expected);
    QCOMPARE(serialAtReport, quint16(3101));

    // The same sequence seen from the unit's side: exactly these requests arrived, none of them a
    // write.
    const auto log = sim.request_log(0);
    QCOMPARE(log.size(), order.size());
    for (int i = 0; i < log.size(); ++i) {
        QCOMPARE(log[i].reg, order[i]);
        QVERIFY(!log[i].write);
        // The first entry has no predecessor; from the second on the numbers must grow strictly.
        if (i > 0)
            QVERIFY(log[i].order > log[i - 1].order);
    }
    // The network registers as the unit holds them.
    for (const completion& c : rec.completions)
        if (c.reg <= 7)
            QCOMPARE(c.data, sim.register_value(0, c.reg));
}

// Serial 0 and duplicate serials are the units' to report; the library passes
// them on as read (the cluster driver judges them).
void tst_connection::identityAsTheUnitsReportIt()
{
    adc_simulator sim;
    QVERIFY(sim.start({unit(0, 71), unit(3801, 72), unit(3801, 73)}));
    qputenv("KVR_ADC_DISCOVERY", sim.discovery_endpoint().toLatin1());
    // This unit is reached by address, since serial 0 in a search stands for any unit and could
    // find one of the others.
    auto zero = byAddress(sim, 0);
    ADC::ADC duplicate(3801);
    quick(duplicate);
    recorder zeroRec(*zero);
    recorder duplicateRec(duplicate);
    zero->start();
    duplicate.start();
    QTRY_VERIFY_WITH_TIMEOUT(zeroRec.count(QStringLiteral("config")) == 1 &&
                                 duplicateRec.count(QStringLiteral("config")) == 1,
                             WaitMs);
    QCOMPARE(zero->serialNumber, quint16(0));
    QCOMPARE(duplicate.serialNumber, quint16(3801));
    // Which of the two units with this serial is found is left open, so either address is right.
    QVERIFY(duplicate.currentAddress == sim.unit_address(1) ||
            duplicate.currentAddress == sim.unit_address(2));

    // A serial that no unit has: no connection, and the discovery keeps asking.
    ADC::ADC missing(3999);
    quick(missing);
    QSignalSpy connected(&missing, &ADC::ADC::ADC_connected);
    missing.start();
    // Covers one whole discovery wait and two reconnect intervals. Two kinds of other units are
    // listening all this time, and none may be taken in place of the missing one.
    QTest::qWait(ADC::ADC::DiscoveryWaitMs + 2 * ReconnectMs);
    QCOMPARE(connected.count(), 0);
}

// A fault is placed either by register, with request 0, or by the number of the request, with
// register -1. The last number of the report is the result: 0 answered, 1 refused, 2 no answer, 3
// cancelled by the loss of the connection.
void tst_connection::readingGoesOnPastFailedReads_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("request");
    QTest::addColumn<QString>("report");
    QTest::newRow("serial refused") << int(fault::fail) << 101 << 0 << QStringLiteral("reg r 101 1");
    QTest::newRow("inputs unanswered") << int(fault::no_answer) << 300 << 0 << QStringLiteral("reg r 300 2");
    // The unit does answer, so the read is reported with result 0, yet the table has the wrong
    // length and no channels are taken from it.
    QTest::newRow("short channel table")
        << int(fault::wrong_length) << 350 << 0 << QStringLiteral("reg r 350 0");
    // The third register in the reading order is 300, which is why the cancelled read names it.
    QTest::newRow("disconnect at request 3")
        << int(fault::disconnect) << -1 << 3 << QStringLiteral("reg r 300 3");
}

// A read that fails is reported and the reading goes on; what it would have
// given stays unset. A connection lost midway starts the reading again.
void tst_connection::readingGoesOnPastFailedReads()
{
    QFETCH(int, kind);
    QFETCH(int, reg);
    QFETCH(int, request);
    QFETCH(QString, report);
    adc_simulator sim;
    QVERIFY(sim.start({unit(3851, 74)}));
    // Armed before start(), so that the very first reading meets the fault.
    sim.arm(0, fault{fault::kind(kind), reg, request, fault::read, 1});
    auto adc = byAddress(sim, 0);
    recorder rec(*adc);
    adc->start();
    QTRY_VERIFY_WITH_TIMEOUT(rec.count(QStringLiteral("config")) == 1, WaitMs);
    QVERIFY(rec.events.contains(report));
    // What remains after taking off the connection events and the single "config" are the register
    // reads. An undisturbed connection has 18 events: 18 - 1 - 0 - 1 = 16.
    const qsizetype reads = rec.events.count() - rec.count(QStringLiteral("connected")) -
                            rec.count(QStringLiteral("disconnected")) - 1;
    if (kind == fault::disconnect) {
        // Two reads done, the third cancelled, then a whole reading on the next connection.
        QCOMPARE(rec.count(QStringLiteral("connected")), 2);
        // Index 0 is "connected", 1 to 3 are the reads of 100, 101 and 300, so the cancelled read
        // is reported before the disconnection.
        QCOMPARE(rec.events.indexOf(QStringLiteral("disconnected")), 4);
        QCOMPARE(reads, 3 + 16);
        QCOMPARE(adc->serialNumber, quint16(3851));
        return;
    }
    QCOMPARE(reads, 16);
    // Each failed read costs only its own value: 0 stays where the serial or the input count was
    // not delivered.
    QCOMPARE(adc->serialNumber, reg == 101 ? quint16(0) : quint16(3851));
    QCOMPARE(adc->mainModule.inputChannels, reg == 300 ? quint16(0) : quint16(4));
    // Four inputs and one tacho make 5 channels. The list needs both the count and the table, so
    // it stays empty when either of them failed.
    QCOMPARE(adc->mainModule.channels.size(), reg == 300 || reg == 350 ? 0 : 5);
    // None of the rows that get here disturbs the sample rate, so it shows that the reading went
    // on.
    QCOMPARE(adc->mainModule.sampleRate, quint32(10000));
}

// Covers too few and too many parts, a part above 255, a letter, a space, a trailing dot,
// hexadecimal, a part of four digits and a single number. 2130706456 is 127 * 2^24 + 24, which a
// lenient parser would take for 127.0.0.24.
void tst_connection::malformedAddressNeverConnects_data()
{
    QTest::addColumn<QString>("address");
    for (const char* text : {"127.0.0", "127.0.0.24.1", "127.0.0.300", "127.0.0.x", " 127.0.0.24",
                             "127.0.0.24.", "0x7f.0.0.24", "127.0.0.0024", "2130706456"})
        QTest::newRow(text) << QString::fromLatin1(text);
}

// The text is read as four decimal numbers or not at all (no inet_aton forms).
void tst_connection::malformedAddressNeverConnects()
{
    QFETCH(QString, address);
    adc_simulator sim;
    QVERIFY(sim.start({unit(3201, 24)}));
    ADC::ADC adc(0);
    quick(adc);
    adc.setConnectionAddress(address);
    adc._setConnectionPort(sim.unit_port(0));
    QSignalSpy connected(&adc, &ADC::ADC::ADC_connected);
    adc.start();
    // Three intervals leave room for repeated attempts, not just the first.
    QTest::qWait(3 * ReconnectMs);
    QCOMPARE(connected.count(), 0);
    // The unit confirms it from its side: no request ever reached it.
    QVERIFY(sim.request_log(0).isEmpty());
}

// "127.0.0.010" is 127.0.0.10, where inet_aton would read 127.0.0.8.
void tst_connection::leadingZerosAreDecimal()
{
    adc_simulator sim;
    QVERIFY(sim.start({unit(3251, 10)}));
    ADC::ADC adc(0);
    quick(adc);
    adc.setConnectionAddress(QStringLiteral("127.0.0.010"));
    adc._setConnectionPort(sim.unit_port(0));
    recorder rec(adc);
    adc.start();
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("config")), 1, WaitMs);
    // The address is reported in plain form, without the leading zeros of the text that was set.
    QCOMPARE(adc.currentAddress, QStringLiteral("127.0.0.10"));
    QCOMPARE(adc.serialNumber, quint16(3251));
}

void tst_connection::refusesRequestsWhileOffline()
{
    adc_simulator sim;
    QVERIFY(sim.start({unit(3301, 25)}));
    auto adc = byAddress(sim, 0);
    // Request numbers are never 0 for an accepted request, so 0 tells the caller that nothing was
    // sent and no completion will match it.
    QCOMPARE(adc->requestRegisterRead(101), quint16(0));
    QCOMPARE(adc->requestRegisterWrite(405, QByteArray(1, '\1')), quint16(0));
    recorder rec(*adc);
    adc->start();
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("config")), 1, WaitMs);
    QVERIFY(adc->requestRegisterRead(101) != 0);
    adc->stop();
    // stop() takes effect at once, without a turn of the event loop. The read requested just
    // before is still open at this point, and "disconnected" must nevertheless be the last event.
    QVERIFY(!adc->isOnline());
    QCOMPARE(adc->requestRegisterRead(101), quint16(0));
    QCOMPARE(rec.events.last(), QStringLiteral("disconnected"));
}

void tst_connection::reconnectsAfterSimulatorRestart()
{
    unit_config u = unit(3401, 26);
    adc_simulator sim;
    QVERIFY(sim.start({u}));
    // The simulator chose this port on its first start. It is fixed for the second one, because
    // the library keeps trying the address and port it was given.
    u.port = sim.unit_port(0);
    auto adc = byAddress(sim, 0);
    recorder rec(*adc);
    adc->start();
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("config")), 1, WaitMs);

    sim.stop();
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("disconnected")), 1, WaitMs);
    // A state read earlier says nothing about a unit that is gone, so it must not be kept.
    QCOMPARE(adc->mainModule.state, ADC::modules::module_main::StateUnknown);
    // Attempts fail while nothing listens; the next simulator is found again.
    QTest::qWait(3 * ReconnectMs);
    QVERIFY(sim.start({u}));
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("config")), 2, WaitMs);
    // Exactly two: the attempts made while nothing was listening must not be reported as
    // connections.
    QCOMPARE(rec.count(QStringLiteral("connected")), 2);
    QCOMPARE(adc->serialNumber, quint16(3401));
}

void tst_connection::noReconnectWhenSwitchedOff()
{
    adc_simulator sim;
    QVERIFY(sim.start({unit(3501, 27)}));
    auto adc = byAddress(sim, 0);
    // Set before start(), so that it already holds for the first loss.
    adc->_setAutoReconnect(false);
    recorder rec(*adc);
    adc->start();
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("config")), 1, WaitMs);
    // Only the connection is cut and the simulator goes on listening, so an attempt during the
    // wait below would succeed and be counted.
    sim.disconnect_unit(0);
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("disconnected")), 1, WaitMs);
    QTest::qWait(5 * ReconnectMs);
    QCOMPARE(rec.count(QStringLiteral("connected")), 1);
    // start() tries again, once: a second loss is final too.
    adc->start();
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("config")), 2, WaitMs);
    sim.disconnect_unit(0);
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("disconnected")), 2, WaitMs);
    QTest::qWait(5 * ReconnectMs);
    QCOMPARE(rec.count(QStringLiteral("connected")), 2);
    // Switched on again, it comes back by itself.
    adc->_setAutoReconnect(true);
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("config")), 3, WaitMs);
}

void tst_connection::reportsNewLayoutAfterReconnect()
{
    unit_config u = unit(3601, 28);
    adc_simulator sim;
    QVERIFY(sim.start({u}));
    auto adc = byAddress(sim, 0);
    recorder rec(*adc);
    adc->start();
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("config")), 1, WaitMs);
    QCOMPARE(adc->mainModule.sampleRate, quint32(10000));

    u.rate = 20000;
    u.inputs = 2;
    // The unit drops its connection when it is reconfigured, which the single "disconnected" below
    // confirms; the new layout is read on the connection after that.
    sim.reconfigure(0, u);
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("config")), 2, WaitMs);
    QCOMPARE(rec.count(QStringLiteral("disconnected")), 1);
    QCOMPARE(adc->mainModule.sampleRate, quint32(20000));
    QCOMPARE(adc->mainModule.inputChannels, quint16(2));
    // Two inputs and one tacho. The new list replaces the old one of 5 channels instead of being
    // added to it.
    QCOMPARE(adc->mainModule.channels.size(), 3);
}

namespace {

// Runs the simulator as a process of its own, so that a test can end it abruptly. start() returns
// true only when the program has reported ready and named its discovery endpoint.
struct program
{
    QProcess process;
    QString discovery;

    bool start(const QStringList& args)
    {
        process.setProgram(QStringLiteral(KVR_ADC_SIM_PROGRAM));
        process.setArguments(args + QStringList{QStringLiteral("--lifetime-ms"), QStringLiteral("60000")});
        process.start();
        if (!process.waitForStarted(5000))
            return false;
        QByteArray out;
        // Output arrives in pieces of any size, so it is collected until the ready line is
        // complete. Each piece may take five seconds; a program that ends or stays silent makes
        // start() fail instead of hanging the test.
        while (!out.contains("ready\n")) {
            if (!process.waitForReadyRead(5000))
                return false;
            out += process.readAllStandardOutput();
        }
        // The prefix with its space has 10 characters, so mid(10) leaves the bare endpoint.
        for (const QByteArray& line : out.split('\n'))
            if (line.startsWith("discovery "))
                discovery = QString::fromLatin1(line.mid(10));
        return !discovery.isEmpty();
    }
    ~program()
    {
        // Also runs after a failed check, when the test function returns early. For a program that
        // was already killed both calls have nothing left to do.
        process.kill();
        process.waitForFinished(5000);
    }
};

} // namespace

void tst_connection::reconnectsAfterKillOfSimulatorProgram()
{
    program first;
    QVERIFY(first.start({QStringLiteral("--serial"), QStringLiteral("3701"),
                         QStringLiteral("--first-address"), QStringLiteral("29")}));
    qputenv("KVR_ADC_DISCOVERY", first.discovery.toLatin1());
    // Found by serial and not by address: the second program's unit listens on another port, which
    // only the discovery can tell.
    ADC::ADC adc(3701);
    quick(adc);
    recorder rec(adc);
    adc.start();
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("config")), 1, WaitMs);

    first.process.kill();
    // The old process must be gone before the second one can take over its discovery port.
    QVERIFY(first.process.waitForFinished(5000));
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("disconnected")), 1, WaitMs);

    // The new program answers the discovery on the same port, its unit on a new one.
    const QString port = first.discovery.section(u':', 1);
    program second;
    QVERIFY(
        second.start({QStringLiteral("--serial"), QStringLiteral("3701"), QStringLiteral("--first-address"),
                      QStringLiteral("29"), QStringLiteral("--discovery-port"), port}));
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("config")), 2, WaitMs);
    QCOMPARE(adc.serialNumber, quint16(3701));
    QCOMPARE(adc.currentAddress, QStringLiteral("127.0.0.29"));
}

QTEST_GUILESS_MAIN(tst_connection)
#include "tst_connection.moc"
