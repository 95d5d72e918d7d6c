// Capture from simulated units wired as the cluster driver wires them: packets
// into the wrappers, whole frames out every 10 ms. The counter pattern of the
// simulator names each value's sample number and channel, so every frame shows
// whether the members stay aligned and whether anything was lost.
#include "adc_fixture.h"
#include "kvr_adc/kvr_master.h"
#include "kvr_adc/kvr_single.h"
#include "kvr_adc/kvr_slave.h"

#include <QTimer>

#include <vector>

using namespace adc_test;
using kvr::adc_sim::adc_simulator;
using kvr::adc_sim::unit_config;

namespace {

constexpr qint64 Half = qint64(1) << 23;   // 24-bit samples
constexpr qint64 Period = qint64(1) << 20; // sample numbers the pattern tells apart

// The sample number (mod Period) that a value of the counter pattern names, or -1
// when the value is not the pattern's for this channel.
qint64 sampleOf(double value, int channel)
{
    const qint64 v = qint64(value) + Half - channel;
    return v % 16 == 0 ? (v / 16) % Period : -1;
}

} // namespace

class tst_capture_sim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { keepDiscoveryLocal(); }

    void framesStayAligned_data();
    void framesStayAligned();
};

void tst_capture_sim::framesStayAligned_data()
{
    QTest::addColumn<QList<int>>("inputs");
    QTest::addColumn<QList<int>>("tachos");
    QTest::newRow("single") << QList<int>{4} << QList<int>{1};
    QTest::newRow("master and two slaves") << QList<int>{4, 2, 3} << QList<int>{1, 1, 0};
}

void tst_capture_sim::framesStayAligned()
{
    QFETCH(QList<int>, inputs);
    QFETCH(QList<int>, tachos);
    const int members = int(inputs.size());

    QList<unit_config> units;
    for (int i = 0; i < members; ++i) {
        unit_config u = unit(quint16(6001 + i), 51 + i);
        u.inputs = quint16(inputs[i]);
        u.tachos = quint16(tachos[i]);
        u.samples = 50;
        u.rate = 10000;
        units << u;
    }
    adc_simulator sim;
    QVERIFY(sim.start(units));

    std::vector<std::unique_ptr<ADC::ADC>> adcs;
    WRAPPERS::KVR::kvr_single* single = nullptr;
    WRAPPERS::KVR::kvr_master* master = nullptr;
    if (members == 1) {
        adcs.push_back(byAddress<WRAPPERS::KVR::kvr_single>(sim, 0));
        single = static_cast<WRAPPERS::KVR::kvr_single*>(adcs[0].get());
    } else {
        adcs.push_back(byAddress<WRAPPERS::KVR::kvr_master>(sim, 0));
        master = static_cast<WRAPPERS::KVR::kvr_master*>(adcs[0].get());
        for (int i = 1; i < members; ++i)
            adcs.push_back(byAddress<WRAPPERS::KVR::kvr_slave>(sim, i));
    }
    QList<ADC::ADC*> slaves;
    for (int i = 1; i < members; ++i)
        slaves << adcs[std::size_t(i)].get();

    int losses = 0;
    bool capturing = false;
    std::vector<std::unique_ptr<recorder>> recs;
    for (int i = 0; i < members; ++i) {
        ADC::ADC* adc = adcs[std::size_t(i)].get();
        recs.push_back(std::make_unique<recorder>(*adc));
        connect(adc, &ADC::ADC::ADC_dataPacketReceived, this, [&, adc, i](const QByteArray& p) {
            if (!capturing)
                return;
            const bool lost = single
                                  ? single->collectPacket(p)
                                  : (i == 0 ? master->collectPacket(p) : master->collectSlavePacket(adc, p));
            losses += lost ? 1 : 0;
        });
        adc->start();
    }
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(recs.cbegin(), recs.cend(),
                    [](const auto& r) { return r->count(QStringLiteral("config")) == 1; }),
        WaitMs);

    // Slaves first; capture is prepared when the master (or single unit) reports its start.
    for (int i = 1; i < members; ++i)
        adcs[std::size_t(i)]->startADC(ADC::SYNC_SLAVE);
    QTRY_VERIFY_WITH_TIMEOUT(
        std::all_of(recs.cbegin() + 1, recs.cend(),
                    [](const auto& r) { return r->count(QStringLiteral("started")) == 1; }),
        WaitMs);
    connect(adcs[0].get(), &ADC::ADC::ADC_started, this,
            [&] { capturing = single ? single->prepareCapture() : master->prepareCapture(slaves); });
    adcs[0]->startADC(members == 1 ? ADC::SYNC_SINGLE : ADC::SYNC_MASTER);
    QTRY_VERIFY_WITH_TIMEOUT(capturing, WaitMs);

    int stride = 0;
    for (int i = 0; i < members; ++i)
        stride += inputs[i] + tachos[i];
    std::vector<qint64> frames; // sample number of every frame, checked to be one per frame
    QString fault;
    std::vector<double> batch;
    QTimer take;
    connect(&take, &QTimer::timeout, this, [&] {
        const bool got = single ? single->run(&batch, 1) : master->run(&batch, 1);
        if (!got || !fault.isEmpty())
            return;
        for (std::size_t f = 0; f * std::size_t(stride) < batch.size() && fault.isEmpty(); ++f) {
            const double* v = batch.data() + f * std::size_t(stride);
            const qint64 n = sampleOf(v[0], 0);
            int port = 0;
            for (int m = 0; m < members; ++m) {
                for (int c = 0; c < inputs[m]; ++c, ++port)
                    if (sampleOf(v[port], c) != n)
                        fault = QStringLiteral("frame %1: member %2 input %3 is %4")
                                    .arg(f)
                                    .arg(m)
                                    .arg(c)
                                    .arg(v[port]);
                for (int t = 0; t < tachos[m]; ++t, ++port)
                    if (v[port] != double(n & 1))
                        fault = QStringLiteral("frame %1: member %2 tacho is %3").arg(f).arg(m).arg(v[port]);
            }
            frames.push_back(n);
        }
    });
    take.start(10);

    // About a second and a half, with one packet of the last member lost in between.
    QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 7000, 20000);
    sim.drop_packets(members - 1, 1);
    QTRY_VERIFY_WITH_TIMEOUT(frames.size() >= 15000, 20000);
    take.stop();
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    QCOMPARE(losses, 1);

    // Consecutive sample numbers, except one gap of exactly one packet.
    int gaps = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        const qint64 step = (frames[i] - frames[i - 1] + Period) % Period;
        if (step == 51)
            ++gaps;
        else
            QVERIFY2(step == 1, qPrintable(QStringLiteral("frame %1 steps by %2").arg(i).arg(step)));
    }
    QCOMPARE(gaps, 1);
}

QTEST_GUILESS_MAIN(tst_capture_sim)
#include "tst_capture_sim.moc"
