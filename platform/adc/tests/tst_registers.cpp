// Register requests against simulated units: tags, the statuses that scripted
// faults give, the bounded queue, the network registers with the commit, and the
// channel mode.
#include "adc_fixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace adc_test;
using kvr::adc_sim::adc_simulator;
using kvr::adc_sim::fault;
using kvr::adc_sim::unit_config;

namespace {

// Requests of the configuration reading; a test's own requests follow them.
constexpr int ConfigRequests = 16;

// Takes ints because a braced list of char would reject a value such as 0xe8 as narrowing where
// char is signed; each value is then cut to one byte.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

} // namespace

class tst_registers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { keepDiscoveryLocal(); }
    // A completion that cannot cross threads, or any other complaint, fails the test.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void tagsMatchRequests();
    void faultStatus_data();
    void faultStatus();
    void lateAnswerIsIgnored();
    void fullQueueRefuses();
    void inFlightRequestsCancelledAtDisconnect();
    void networkCommit_data();
    void networkCommit();
    void channelMode();

private:
    // The order of the members matters: they are destroyed last to first, so the recorder goes
    // before the ADC it was built on, and the ADC before the simulator it talks to.
    struct connected
    {
        adc_simulator sim;
        std::unique_ptr<ADC::ADC> adc;
        std::unique_ptr<recorder> rec;
    };
    // Returns bool for the caller to wrap in QVERIFY, which cannot be used here because it returns
    // without a value. The name hides QObject::connect inside this class, so signal connections
    // have to be written with QObject:: in front.
    static bool connect(connected& c, const unit_config& u);
};

bool tst_registers::connect(connected& c, const unit_config& u)
{
    if (!c.sim.start({u}))
        return false;
    c.adc = byAddress(c.sim, 0);
    // The recorder is attached before start(), so it sees the configuration reading from its first
    // request. Tests count on that when they skip ConfigRequests entries or expect a second
    // "config" event after a reconnect.
    c.rec = std::make_unique<recorder>(*c.adc);
    c.adc->start();
    return QTest::qWaitFor([&] { return c.rec->count(QStringLiteral("config")) == 1; }, WaitMs);
}

void tst_registers::tagsMatchRequests()
{
    connected c;
    QVERIFY(connect(c, unit(4001, 31)));
    // Completions also reach a receiver through the event queue, as the module control takes them.
    QList<quint16> queued;
    QObject::connect(
        c.adc.get(), &ADC::ADC::ADC_registerOperationFinished, this, [&](quint16 tag) { queued << tag; },
        Qt::QueuedConnection);
    const QList<quint16> reads = {101, 403, 502, 509, 2};
    QList<quint16> tags;
    for (quint16 reg : reads)
        tags << c.adc->requestRegisterRead(reg);
    tags << c.adc->requestRegisterWrite(405, bytes({1}));
    for (qsizetype i = 0; i < tags.size(); ++i) {
        // Tag 0 means that the request was refused, so an accepted one must have another value,
        // and no two of these six may share a tag.
        QVERIFY(tags[i] != 0);
        QCOMPARE(tags.count(tags[i]), 1);
    }
    // Waiting for the last tag is enough because requests complete in the order they were made;
    // the loop below fails if an earlier one is still open.
    QTRY_VERIFY_WITH_TIMEOUT(c.rec->of(tags.last()) != nullptr, WaitMs);
    for (qsizetype i = 0; i < reads.size(); ++i) {
        const completion* done = c.rec->of(tags[i]);
        QVERIFY(done);
        QCOMPARE(done->reg, reads[i]);
        QCOMPARE(done->operation, int(ADC::ADC::Read));
        QCOMPARE(done->status, int(ADC::ADC::Success));
        QCOMPARE(done->data, c.sim.register_value(0, reads[i]));
    }
    const completion* write = c.rec->of(tags.last());
    QCOMPARE(write->operation, int(ADC::ADC::Write));
    QCOMPARE(write->status, int(ADC::ADC::Success));
    QCOMPARE(c.sim.register_value(0, 405), bytes({1}));
    // The unit logs the configuration requests too. After dropping those 16, exactly the five
    // reads and the write must remain, with nothing repeated or added.
    const auto log = c.sim.request_log(0).mid(ConfigRequests);
    QCOMPARE(log.size(), tags.size());
    QCOMPARE(log.last().data, bytes({1}));
    // Queued deliveries arrive in a later pass of the event loop than the signal itself, so they
    // get a wait of their own.
    QTRY_COMPARE_WITH_TIMEOUT(queued.size(), tags.size(), WaitMs);
    for (quint16 tag : tags)
        QVERIFY(queued.contains(tag));
}

void tst_registers::faultStatus_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("reg");
    QTest::addColumn<int>("request");
    QTest::addColumn<int>("direction");
    QTest::addColumn<bool>("write");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("stored");

    // stored is what register 403 holds before the request and next is what faultStatus() writes
    // to it, so the last column of a row tells whether the unit took the write.
    const QByteArray stored = bytes({0xe8, 0x03, 0, 0});
    const QByteArray next = bytes({0x88, 0x13, 0, 0});
    // A kind of -1 arms no fault. In the status column 0 is success, 1 a refusal by the unit, 2 a
    // timeout and 3 a cancellation.
    QTest::newRow("read done") << -1 << -1 << 0 << int(fault::any) << false << 0 << stored << stored;
    QTest::newRow("write done") << -1 << -1 << 0 << int(fault::any) << true << 0 << QByteArray() << next;
    QTest::newRow("read refused") << int(fault::fail) << 403 << 0 << int(fault::read) << false << 1
                                  << QByteArray() << stored;
    QTest::newRow("write refused") << int(fault::fail) << 403 << 0 << int(fault::write) << true << 1
                                   << QByteArray() << stored;
    // A fault armed for writes leaves reads alone.
    QTest::newRow("write fault, read")
        << int(fault::fail) << 403 << 0 << int(fault::write) << false << 0 << stored << stored;
    // Request numbers include the configuration reading and start at 1: with 16 requests behind
    // it, the test's own request is number 17 and is hit. The register -1 matches any register.
    QTest::newRow("by request number") << int(fault::fail) << -1 << ConfigRequests + 1 << int(fault::any)
                                       << false << 1 << QByteArray() << stored;
    // Number 18 would be the request after the test's own, so the fault stays armed and the read
    // succeeds.
    QTest::newRow("other request number")
        << int(fault::fail) << -1 << ConfigRequests + 2 << int(fault::any) << false << 0 << stored << stored;
    QTest::newRow("no answer") << int(fault::no_answer) << 403 << 0 << int(fault::any) << false << 2
                               << QByteArray() << stored;
    // An unanswered write is not carried out either: the register keeps its old content.
    QTest::newRow("no answer to a write")
        << int(fault::no_answer) << 403 << 0 << int(fault::any) << true << 2 << QByteArray() << stored;
    // This row and the next two expect status 0: the library hands on the data as it arrived,
    // judging neither length nor value. Only the answer is altered, not the register.
    QTest::newRow("wrong length") << int(fault::wrong_length) << 403 << 0 << int(fault::any) << false << 0
                                  << bytes({0xe8, 0x03, 0}) << stored;
    QTest::newRow("out of range") << int(fault::out_of_range) << 403 << 0 << int(fault::any) << false << 0
                                  << bytes({0xff, 0xff, 0xff, 0xff}) << stored;
    QTest::newRow("read-back differs") << int(fault::readback_differs) << 403 << 0 << int(fault::any) << false
                                       << 0 << bytes({0xe9, 0x03, 0, 0}) << stored;
    QTest::newRow("disconnect") << int(fault::disconnect) << 403 << 0 << int(fault::any) << false << 3
                                << QByteArray() << stored;
}

void tst_registers::faultStatus()
{
    QFETCH(int, kind);
    QFETCH(int, reg);
    QFETCH(int, request);
    QFETCH(int, direction);
    QFETCH(bool, write);
    QFETCH(int, status);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, stored);

    connected c;
    QVERIFY(connect(c, unit(4101, 32)));
    // Armed after the configuration has been read, so the fault cannot hit one of those requests.
    // The final 1 lets it fire a single time.
    if (kind >= 0)
        c.sim.arm(0, fault{fault::kind(kind), reg, request, fault::direction(direction), 1});
    QElapsedTimer clock;
    clock.start();
    const quint16 tag =
        write ? c.adc->requestRegisterWrite(403, bytes({0x88, 0x13, 0, 0})) : c.adc->requestRegisterRead(403);
    QVERIFY(tag != 0);
    QTRY_VERIFY_WITH_TIMEOUT(c.rec->of(tag) != nullptr, WaitMs);
    // Copied, since further completions can be recorded while the test goes on waiting below.
    const completion done = *c.rec->of(tag);
    QCOMPARE(done.status, status);
    QCOMPARE(done.reg, quint16(403));
    QCOMPARE(done.operation, int(write ? ADC::ADC::Write : ADC::ADC::Read));
    QCOMPARE(done.data, data);
    // The clock was started before the request was made, so the elapsed time can fall short of the
    // timeout only by the imprecision of the timers; 20 ms are allowed for that.
    if (status == ADC::ADC::Timeout)
        QVERIFY(clock.elapsed() >= RequestTimeoutMs - 20);
    if (status == ADC::ADC::Cancelled) {
        QTRY_COMPARE_WITH_TIMEOUT(c.rec->count(QStringLiteral("disconnected")), 1, WaitMs);
        // The cancelled request has to be reported directly before the disconnect, with no event
        // between the two.
        const QStringList events = c.rec->sinceConfig();
        QCOMPARE(events.indexOf(QStringLiteral("reg r 403 3")) + 1,
                 events.indexOf(QStringLiteral("disconnected")));
        // The second configuration shows that the library reconnected by itself. It also has to be
        // complete before the repeated read below, which needs a connection.
        QTRY_COMPARE_WITH_TIMEOUT(c.rec->count(QStringLiteral("config")), 2, WaitMs);
    }
    QCOMPARE(c.sim.register_value(0, 403), stored);
    // The fault fired once: the same request now succeeds.
    if (kind >= 0 && status != 0) {
        const quint16 again = c.adc->requestRegisterRead(403);
        QTRY_VERIFY_WITH_TIMEOUT(c.rec->of(again) != nullptr, WaitMs);
        QCOMPARE(c.rec->of(again)->status, 0);
    }
}

void tst_registers::lateAnswerIsIgnored()
{
    connected c;
    QVERIFY(connect(c, unit(4201, 33)));
    // A frozen unit holds its answers back while the connection stays open, so the request ends in
    // a timeout and not in a cancellation.
    c.sim.set_frozen(0, true);
    const quint16 tag = c.adc->requestRegisterRead(101);
    QTRY_VERIFY_WITH_TIMEOUT(c.rec->of(tag) != nullptr, WaitMs);
    QCOMPARE(c.rec->of(tag)->status, int(ADC::ADC::Timeout));
    const qsizetype before = c.rec->completions.size();
    c.sim.set_frozen(0, false);
    // The unit answers the old request now; only the new one is reported.
    const quint16 next = c.adc->requestRegisterRead(100);
    QTRY_VERIFY_WITH_TIMEOUT(c.rec->of(next) != nullptr, WaitMs);
    // Leaves time for a stray second report to turn up; without this pause the count could be
    // checked before the late answer had done any harm.
    QTest::qWait(50);
    QCOMPARE(c.rec->completions.size(), before + 1);
    QCOMPARE(c.rec->of(next)->status, int(ADC::ADC::Success));
    // Neither the timeout nor the stale answer may cost the connection.
    QVERIFY(c.adc->isOnline());
}

void tst_registers::fullQueueRefuses()
{
    connected c;
    QVERIFY(connect(c, unit(4301, 34)));
    c.sim.set_frozen(0, true);
    // The loop never returns to the event loop, so no request can time out and free a place: after
    // it the queue holds exactly MaxPendingRequests.
    for (int i = 0; i < ADC::ADC::MaxPendingRequests; ++i)
        QVERIFY(c.adc->requestRegisterRead(101) != 0);
    // A refusal shows only as tag 0, and reads and writes share the one limit. Refused requests
    // produce no completion, which is why the total awaited below counts just the accepted ones.
    QCOMPARE(c.adc->requestRegisterRead(101), quint16(0));
    QCOMPARE(c.adc->requestRegisterWrite(405, bytes({0})), quint16(0));
    // Every accepted request times out; then requests are taken again.
    QTRY_COMPARE_WITH_TIMEOUT(c.rec->completions.size(), ConfigRequests + ADC::ADC::MaxPendingRequests,
                              WaitMs);
    QVERIFY(c.adc->requestRegisterRead(101) != 0);
}

void tst_registers::inFlightRequestsCancelledAtDisconnect()
{
    connected c;
    QVERIFY(connect(c, unit(4401, 35)));
    c.sim.set_frozen(0, true);
    const quint16 a = c.adc->requestRegisterRead(101);
    const quint16 b = c.adc->requestRegisterWrite(405, bytes({1}));
    c.sim.disconnect_unit(0);
    QTRY_COMPARE_WITH_TIMEOUT(c.rec->count(QStringLiteral("disconnected")), 1, WaitMs);
    // Open requests are cancelled in the order they were made, and all before the disconnect is
    // announced, so a handler of that event finds nothing pending.
    QCOMPARE(c.rec->sinceConfig(), (QStringList{QStringLiteral("reg r 101 3"), QStringLiteral("reg w 405 3"),
                                                QStringLiteral("disconnected")}));
    QCOMPARE(c.rec->of(a)->status, int(ADC::ADC::Cancelled));
    QCOMPARE(c.rec->of(b)->status, int(ADC::ADC::Cancelled));
    // Without a connection a request is refused at once instead of being kept for the next one.
    QCOMPARE(c.adc->requestRegisterRead(101), quint16(0));
}

void tst_registers::networkCommit_data()
{
    QTest::addColumn<bool>("dhcp");
    QTest::newRow("static") << false;
    QTest::newRow("dhcp") << true;
}

void tst_registers::networkCommit()
{
    QFETCH(bool, dhcp);
    connected c;
    QVERIFY(connect(c, unit(4501, 36)));
    // Both rows end at this same address: the static row writes it to register 5, the dhcp row to
    // register 2, and register 0 is written last in each.
    const QByteArray next = bytes({127, 0, 0, 46});
    QList<QPair<quint16, QByteArray>> writes;
    if (dhcp)
        writes = {{2, next}, {0, bytes({0, 0})}};
    else
        writes = {{5, next}, {6, bytes({127, 0, 0, 1})}, {7, bytes({255, 255, 255, 0})}, {0, bytes({1, 0})}};
    for (const auto& [reg, value] : writes) {
        const quint16 w = c.adc->requestRegisterWrite(reg, value);
        const quint16 r = c.adc->requestRegisterRead(reg);
        // The read was queued behind the write, so its completion implies that of the write, and w
        // can be looked up without a wait of its own.
        QTRY_VERIFY_WITH_TIMEOUT(c.rec->of(r) != nullptr, WaitMs);
        QCOMPARE(c.rec->of(w)->status, 0);
        QCOMPARE(c.rec->of(r)->data, value);
    }
    // Malformed network values are refused.
    const quint16 bad = c.adc->requestRegisterWrite(0, bytes({2, 0}));
    QTRY_VERIFY_WITH_TIMEOUT(c.rec->of(bad) != nullptr, WaitMs);
    QCOMPARE(c.rec->of(bad)->status, 1);

    // The commit has to be answered before the connection drops, otherwise it would be reported as
    // cancelled instead of with status 0.
    const quint16 commit = c.adc->requestRegisterWrite(201, bytes({1}));
    QTRY_COMPARE_WITH_TIMEOUT(c.rec->count(QStringLiteral("disconnected")), 1, WaitMs);
    QCOMPARE(c.rec->of(commit)->status, 0);
    QCOMPARE(c.sim.unit_address(0), QStringLiteral("127.0.0.46"));

    // The unit is found at its new address; the configuration reading shows the new settings.
    c.adc->stop();
    // A fresh object is built from the simulator's present address, and a fresh recorder keeps
    // completions of the first connection out of the search below.
    auto moved = byAddress(c.sim, 0);
    recorder rec(*moved);
    moved->start();
    QTRY_COMPARE_WITH_TIMEOUT(rec.count(QStringLiteral("config")), 1, WaitMs);
    QCOMPARE(moved->currentAddress, QStringLiteral("127.0.0.46"));
    for (const auto& [reg, value] : writes) {
        // No test request was made on this object, so the first completion for a register comes
        // from the configuration reading. The init-capture copies reg because C++17 does not let a
        // lambda capture a structured binding by name.
        const auto it = std::find_if(rec.completions.cbegin(), rec.completions.cend(),
                                     [reg = reg](const completion& x) { return x.reg == reg; });
        QVERIFY(it != rec.completions.cend());
        QCOMPARE(it->data, value);
    }
}

void tst_registers::channelMode()
{
    connected c;
    QVERIFY(connect(c, unit(4601, 37)));
    // Channel -1 and mode 2 are turned down by the library itself, with tag 0 and no request sent.
    // Channel 9 below does get a tag, and it is the unit that refuses it with status 1.
    QCOMPARE(c.adc->setChannelMODE(-1, 0, false), quint16(0));
    QCOMPARE(c.adc->setChannelMODE(0, 2, false), quint16(0));
    const quint16 ok = c.adc->setChannelMODE(1, 1, true);
    // Channel 9 does not exist on a unit of four inputs.
    const quint16 refused = c.adc->setChannelMODE(9, 1, true);
    QTRY_VERIFY_WITH_TIMEOUT(c.rec->of(refused) != nullptr, WaitMs);
    QCOMPARE(c.rec->of(ok)->status, 0);
    QCOMPARE(c.rec->of(ok)->reg, quint16(351));
    QCOMPARE(c.rec->of(refused)->status, 1);
    // The accepted mode also shows in the local copy, and only at index 1; channel 0 must be
    // untouched.
    QCOMPARE(c.adc->mainModule.channels[1].channelMode, quint8(1));
    QVERIFY(c.adc->mainModule.channels[1].iepe);
    QCOMPARE(c.adc->mainModule.channels[0].channelMode, quint8(0));
    QVERIFY(!c.adc->mainModule.channels[0].iepe);

    // The unit keeps the mode: a new connection reads it back.
    c.sim.disconnect_unit(0);
    QTRY_COMPARE_WITH_TIMEOUT(c.rec->count(QStringLiteral("config")), 2, WaitMs);
    QCOMPARE(c.adc->mainModule.channels[1].channelMode, quint8(1));
    QVERIFY(c.adc->mainModule.channels[1].iepe);
}

QTEST_GUILESS_MAIN(tst_registers)
#include "tst_registers.moc"
