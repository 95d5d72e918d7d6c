#include "rivulet_address.h"

#include <QTest>

class tst_rivulet_address : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

void tst_rivulet_address::parse_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<int>("start_slot");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("canonical");
    // Both URLs as sent; empty when nothing may be sent.
    QTest::addColumn<QString>("config_url");
    QTest::addColumn<QString>("slot_url");

    const QString local_config = QStringLiteral("http://127.0.0.1:7000/zevaziruConfig");
    QTest::newRow("empty") << "" << 0 << "127.0.0.1" << 7000 << 0 << "127.0.0.1:7000::0" << local_config
                           << "http://127.0.0.1:7000/slotState?index=0";
    QTest::newRow("empty keeps the caller's slot")
        << "" << 3 << "127.0.0.1" << 7000 << 3 << "127.0.0.1:7000::3" << local_config
        << "http://127.0.0.1:7000/slotState?index=3";
    QTest::newRow("host only") << "127.0.0.1" << 5 << "127.0.0.1" << 7000 << 0 << "127.0.0.1:7000::0"
                               << local_config << "http://127.0.0.1:7000/slotState?index=0";
    QTest::newRow("host and port") << "127.0.0.1:7100" << 0 << "127.0.0.1" << 7100 << 0 << "127.0.0.1:7100::0"
                                   << "http://127.0.0.1:7100/zevaziruConfig"
                                   << "http://127.0.0.1:7100/slotState?index=0";
    QTest::newRow("full") << "10.1.2.3:7200::4" << 0 << "10.1.2.3" << 7200 << 4 << "10.1.2.3:7200::4"
                          << "http://10.1.2.3:7200/zevaziruConfig"
                          << "http://10.1.2.3:7200/slotState?index=4";
    QTest::newRow("port not a number") << "127.0.0.1:x::2" << 0 << "127.0.0.1" << 0 << 2 << "127.0.0.1:0::2"
                                       << "http://127.0.0.1:0/zevaziruConfig"
                                       << "http://127.0.0.1:0/slotState?index=2";
    QTest::newRow("slot not a number")
        << "127.0.0.1:7100::x" << 0 << "127.0.0.1" << 7100 << 0 << "127.0.0.1:7100::0"
        << "http://127.0.0.1:7100/zevaziruConfig"
        << "http://127.0.0.1:7100/slotState?index=0";
    QTest::newRow("slot beyond int") << "127.0.0.1:7100::99999999999" << 0 << "127.0.0.1" << 7100 << 0
                                     << "127.0.0.1:7100::0"
                                     << "http://127.0.0.1:7100/zevaziruConfig"
                                     << "http://127.0.0.1:7100/slotState?index=0";
    QTest::newRow("three slot parts")
        << "127.0.0.1:7100::1::2" << 0 << "127.0.0.1" << 7100 << 0 << "127.0.0.1:7100::0"
        << "http://127.0.0.1:7100/zevaziruConfig"
        << "http://127.0.0.1:7100/slotState?index=0";
    QTest::newRow("two colons keep the default port")
        << "127.0.0.1:7100:9::1" << 0 << "127.0.0.1" << 7000 << 1 << "127.0.0.1:7000::1" << local_config
        << "http://127.0.0.1:7000/slotState?index=1";
    QTest::newRow("negative slot") << "127.0.0.1::-1" << 0 << "127.0.0.1" << 7000 << -1
                                   << "127.0.0.1:7000::-1" << local_config
                                   << "http://127.0.0.1:7000/slotState?index=-1";
    QTest::newRow("host name") << "localhost:7300::1" << 0 << "localhost" << 7300 << 1 << "localhost:7300::1"
                               << "http://localhost:7300/zevaziruConfig"
                               << "http://localhost:7300/slotState?index=1";
    QTest::newRow("empty host") << ":7100::1" << 0 << "" << 7100 << 1 << ":7100::1"
                                << ""
                                << "";
    QTest::newRow("host with slash") << "evil.example/x:7000::0" << 0 << "evil.example/x" << 7000 << 0
                                     << "evil.example/x:7000::0"
                                     << ""
                                     << "";
    QTest::newRow("host with query") << "evil.example?x=1:7000::0" << 0 << "evil.example?x=1" << 7000 << 0
                                     << "evil.example?x=1:7000::0"
                                     << ""
                                     << "";
    QTest::newRow("host with user") << "user@evil.example:7000::0" << 0 << "user@evil.example" << 7000 << 0
                                    << "user@evil.example:7000::0"
                                    << ""
                                    << "";
    QTest::newRow("port out of range")
        << "127.0.0.1:70000::0" << 0 << "127.0.0.1" << 70000 << 0 << "127.0.0.1:70000::0"
        << ""
        << "";
    QTest::newRow("negative port") << "127.0.0.1:-5::0" << 0 << "127.0.0.1" << -5 << 0 << "127.0.0.1:-5::0"
                                   << ""
                                   << "";
}

void tst_rivulet_address::parse()
{
    QFETCH(QString, identifier);
    QFETCH(int, start_slot);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(int, slot);
    QFETCH(QString, canonical);
    QFETCH(QString, config_url);
    QFETCH(QString, slot_url);

    const Rivulet_address a = Rivulet_address::parse(identifier, start_slot);
    QCOMPARE(a.host, host);
    QCOMPARE(a.port, port);
    QCOMPARE(a.slot, slot);
    QCOMPARE(a.canonical(), canonical);
    QCOMPARE(a.sendable(), !config_url.isEmpty());
    if (a.sendable()) {
        QCOMPARE(a.config_url.toString(QUrl::FullyEncoded), config_url);
        QCOMPARE(a.slot_url.toString(QUrl::FullyEncoded), slot_url);
        QCOMPARE(a.config_url.host(), host.toLower());
    }
}

QTEST_APPLESS_MAIN(tst_rivulet_address)
#include "tst_rivulet_address.moc"
