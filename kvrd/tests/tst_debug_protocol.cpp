// The shared rules of the debug console protocol: endpoint derivation, value
// forms and the envelope check of received messages.
#include "../data/sync/debug_protocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using kvrd::data::sync::debug_protocol;

class tst_debug_protocol : public QObject
{
    Q_OBJECT

private slots:
    void endpoint_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("endpoint");
        const QString longHost = QStringLiteral("http://h.test/") + QString(2048 - 14, u'p');
        QTest::newRow("empty path") << "http://h.test"
                                    << "ws://h.test/debug/ws";
        QTest::newRow("root path") << "http://h.test/"
                                   << "ws://h.test/debug/ws";
        QTest::newRow("https and port") << "https://h.test:8443"
                                        << "wss://h.test:8443/debug/ws";
        QTest::newRow("prefix") << "https://h.test/sync/api"
                                << "wss://h.test/sync/api/debug/ws";
        QTest::newRow("prefix, trailing slashes") << "https://h.test/sync//"
                                                  << "wss://h.test/sync/debug/ws";
        QTest::newRow("2048 units") << longHost << "ws://h.test/" + QString(2048 - 14, u'p') + "/debug/ws";
        QTest::newRow("2049 units") << longHost + "p"
                                    << "";
        QTest::newRow("leading blank") << " http://h.test"
                                       << "";
        QTest::newRow("trailing blank") << "http://h.test/ "
                                        << "";
        QTest::newRow("user") << "http://user@h.test/"
                              << "";
        QTest::newRow("user and password") << "https://user:secret@h.test/"
                                           << "";
        QTest::newRow("query") << "http://h.test/?a=1"
                               << "";
        QTest::newRow("empty query") << "http://h.test/?"
                                     << "";
        QTest::newRow("fragment") << "http://h.test/#top"
                                  << "";
        QTest::newRow("ws scheme") << "ws://h.test/"
                                   << "";
        QTest::newRow("ftp scheme") << "ftp://h.test/"
                                    << "";
        QTest::newRow("no host") << "http:///path"
                                 << "";
        QTest::newRow("not a URL") << "http://h test/"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void endpoint()
    {
        QFETCH(QString, base);
        QFETCH(QString, endpoint);
        QCOMPARE(debug_protocol::serviceEndpoint(base).toString(QUrl::FullyEncoded), endpoint);
    }

    void sameService()
    {
        QVERIFY(debug_protocol::sameService("https://h.test/sync", "https://h.test/sync/"));
        QVERIFY(debug_protocol::sameService("https://h.test", "https://h.test/"));
        QVERIFY(!debug_protocol::sameService("https://h.test/sync", "http://h.test/sync"));
        QVERIFY(!debug_protocol::sameService("https://h.test/a", "https://h.test/b"));
        QVERIFY(!debug_protocol::sameService("", ""));
    }

    void valueForms_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<bool>("valid");
        QTest::newRow("identifier, one unit") << "identifier" << QJsonValue("a") << true;
        QTest::newRow("identifier, 128 units") << "identifier" << QJsonValue(QString(128, u'x')) << true;
        QTest::newRow("identifier, 129 units") << "identifier" << QJsonValue(QString(129, u'x')) << false;
        QTest::newRow("identifier, empty") << "identifier" << QJsonValue("") << false;
        QTest::newRow("identifier, CR") << "identifier" << QJsonValue("a\rb") << false;
        QTest::newRow("identifier, LF") << "identifier" << QJsonValue("a\nb") << false;
        QTest::newRow("identifier, NUL") << "identifier" << QJsonValue(QString("a") + QChar(0)) << false;
        QTest::newRow("identifier, tab and space") << "identifier" << QJsonValue("a b\tc") << true;
        QTest::newRow("identifier, number") << "identifier" << QJsonValue(7) << false;
        const QString hex = QStringLiteral("0123456789abcdef").repeated(3);
        QTest::newRow("token") << "token" << QJsonValue(hex) << true;
        QTest::newRow("token, upper case") << "token" << QJsonValue(hex.toUpper()) << false;
        QTest::newRow("token, 47 digits") << "token" << QJsonValue(hex.left(47)) << false;
        QTest::newRow("token, 49 digits") << "token" << QJsonValue(hex + "0") << false;
        QTest::newRow("token, not hex") << "token" << QJsonValue(hex.left(47) + "g") << false;
        QTest::newRow("integer, 0") << "integer" << QJsonValue(0) << true;
        QTest::newRow("integer, 2^53-1") << "integer" << QJsonValue(qint64(9007199254740991)) << true;
        QTest::newRow("integer, 2^53") << "integer" << QJsonValue(9007199254740992.0) << false;
        QTest::newRow("integer, negative") << "integer" << QJsonValue(-1) << false;
        QTest::newRow("integer, fraction") << "integer" << QJsonValue(1.5) << false;
        QTest::newRow("integer, string") << "integer" << QJsonValue("1") << false;
        QTest::newRow("integer, bool") << "integer" << QJsonValue(true) << false;
        QTest::newRow("integer(32), 32") << "integer32" << QJsonValue(32) << true;
        QTest::newRow("integer(32), 33") << "integer32" << QJsonValue(33) << false;
        QTest::newRow("uuid, braced")
            << "uuid" << QJsonValue("{3f2d1c0b-9a8e-4d7c-b6a5-f4e3d2c1b0a9}") << true;
        QTest::newRow("uuid, bare upper case")
            << "uuid" << QJsonValue("3F2D1C0B-9A8E-4D7C-B6A5-F4E3D2C1B0A9") << true;
        QTest::newRow("uuid, garbage") << "uuid" << QJsonValue("3f2d1c0b") << false;
        QTest::newRow("uuid, number") << "uuid" << QJsonValue(1) << false;
    }
    void valueForms()
    {
        QFETCH(QString, form);
        QFETCH(QJsonValue, value);
        QFETCH(bool, valid);
        bool result = false;
        if (form == "identifier")
            result = debug_protocol::identifier(value);
        else if (form == "token")
            result = debug_protocol::tokenValid(value);
        else if (form == "integer")
            result = debug_protocol::integer(value).has_value();
        else if (form == "integer32")
            result = debug_protocol::integer(value, 32).has_value();
        else if (form == "uuid")
            result = !debug_protocol::uuid(value).isNull();
        QCOMPARE(result, valid);
    }

    void uuidText()
    {
        const QUuid id = QUuid::fromString(QStringLiteral("{3F2D1C0B-9A8E-4D7C-B6A5-F4E3D2C1B0A9}"));
        QCOMPARE(debug_protocol::uuidText(id), QStringLiteral("3f2d1c0b-9a8e-4d7c-b6a5-f4e3d2c1b0a9"));
    }

    void envelope_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("valid") << "{\"type\":\"ack\",\"version\":1,\"serverEpoch\":\"e\"}" << true;
        QTest::newRow("valid error")
            << "{\"type\":\"error\",\"version\":1,\"serverEpoch\":\"e\",\"code\":\"X\"}" << true;
        QTest::newRow("version 1.0 is the number 1") << "{\"version\":1.0,\"serverEpoch\":\"e\"}" << true;
        QTest::newRow("version 1.5") << "{\"version\":1.5,\"serverEpoch\":\"e\"}" << false;
        QTest::newRow("version string") << "{\"version\":\"1\",\"serverEpoch\":\"e\"}" << false;
        QTest::newRow("version 2") << "{\"version\":2,\"serverEpoch\":\"e\"}" << false;
        QTest::newRow("no version") << "{\"type\":\"error\",\"serverEpoch\":\"e\"}" << false;
        QTest::newRow("no epoch") << "{\"type\":\"error\",\"version\":1}" << false;
        QTest::newRow("epoch 128")
            << QString("{\"version\":1,\"serverEpoch\":\"%1\"}").arg(QString(128, u'e')) << true;
        QTest::newRow("epoch 129")
            << QString("{\"version\":1,\"serverEpoch\":\"%1\"}").arg(QString(129, u'e')) << false;
        QTest::newRow("epoch number") << "{\"version\":1,\"serverEpoch\":5}" << false;
        QTest::newRow("array") << "[{\"version\":1,\"serverEpoch\":\"e\"}]" << false;
        QTest::newRow("not JSON") << "{\"version\":1,\"serverEpoch\":\"e\"" << false;
        // Size limits: UTF-16 units and UTF-8 bytes, each at 1048576.
        const QString head = "{\"version\":1,\"serverEpoch\":\"e\",\"pad\":\"";
        const QString tail = "\"}";
        const qsizetype room = 1048576 - head.size() - tail.size();
        QTest::newRow("1048576 units") << head + QString(room, u'x') + tail << true;
        QTest::newRow("1048577 units") << head + QString(room + 1, u'x') + tail << false;
        QTest::newRow("UTF-8 over 1048576 bytes")
            << head + QString(room / 2 + 1, QChar(0x00e9)) + QString(room % 2, u'x') + tail << false;
    }
    void envelope()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(debug_protocol::envelope(text).has_value(), valid);
    }
};

QTEST_GUILESS_MAIN(tst_debug_protocol)
#include "tst_debug_protocol.moc"
