// Identity of a cluster driver, the device id grammar, the refusal of invalid
// ids by start() and the mode path of an input.
#include "trellis_analog_input.h"
#include "trellis_device.h"

#include <kvr_core/device.h>

#include <QDomDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>

#include <tuple>
#include <vector>

class tst_trellis_device : public QObject
{
    Q_OBJECT

private slots:
    void identity();
    void logical_id_follows_the_saved_element();
    void selectors_data();
    void selectors();
    void start_refuses_data();
    void start_refuses();
    void start_from_another_thread_changes_nothing();
    void set_mode_data();
    void set_mode();
    void russian_texts_data();
    void russian_texts();
};

namespace {

// Both ends are included; serials(1, 32) gives 32 entries.
QStringList serials(int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list.append(QString::number(i));
    return list;
}

// Accepts lower-case digits only and no braces; the anchors rule out text before or after the id.
const QRegularExpression
    logicalForm(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));

} // namespace

void tst_trellis_device::identity()
{
    Trellis_device a;
    Trellis_device b;
    QCOMPARE(a.type(), QStringLiteral("Trellis"));
    QCOMPARE(a.channel_count(), 0);
    QCOMPARE(a.statusText(), QStringLiteral("Not connected"));
    QVERIFY2(logicalForm.match(a.logicalId()).hasMatch(), qPrintable(a.logicalId()));
    QCOMPARE(a.logicalId(), a.uuid().toString(QUuid::WithoutBraces));
    // Two devices made in the same program must not share an id.
    QVERIFY(a.logicalId() != b.logicalId());
}

void tst_trellis_device::logical_id_follows_the_saved_element()
{
    QDomDocument doc;
    QDomElement element = doc.createElement("device");
    doc.appendChild(element);
    QString saved;
    {
        Trellis_device original;
        original.kvr_device()->save(element);
        saved = element.attribute("uuid");
        QVERIFY(saved.startsWith('{'));
        // The saved attribute is in braces. mid(1, 36) takes what is between them: 32 digits and 4
        // hyphens.
        QCOMPARE(original.logicalId(), saved.mid(1, 36));
    }
    Trellis_device loaded;
    // The node's signals serve as requests. The id is compared right after the emit, so the
    // request has to be handled before it returns.
    emit loaded.kvr_device()->load_device(element);
    QCOMPARE(loaded.logicalId(), saved.mid(1, 36));

    // Another program may have written the digits in upper case.
    element.setAttribute("uuid", "{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}");
    // Loads a second time into the same device: the new id must replace the one loaded before, and
    // come out in lower case.
    emit loaded.kvr_device()->load_device(element);
    QCOMPARE(loaded.logicalId(), QStringLiteral("0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d"));
}

void tst_trellis_device::selectors_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("serial") << "12345" << true << QStringList{"12345"};
    // Blanks and tabs around a selector are dropped, and a serial is reduced to its plain decimal
    // form, so 0008 becomes 8.
    QTest::newRow("blanks and leading zeros") << "  7 ,\t0008 " << true << QStringList{"7", "8"};
    QTest::newRow("plus sign") << "+7" << true << QStringList{"7"};
    // 0 is accepted as a single serial but refused as either end of a range, as the rows further
    // down show.
    QTest::newRow("serial 0") << "0" << true << QStringList{"0"};
    QTest::newRow("highest serial") << "65535" << true << QStringList{"65535"};
    QTest::newRow("range and serial") << "101-103,200" << true << QStringList{"101", "102", "103", "200"};
    // The range is expanded in the order written, so 5-3 gives 5, 4, 3 and the order of the
    // selectors is kept.
    QTest::newRow("descending range") << "5-3" << true << QStringList{"5", "4", "3"};
    QTest::newRow("one-serial range") << "4-4" << true << QStringList{"4"};
    QTest::newRow("range with blanks") << " 2 - 3 " << true << QStringList{"2", "3"};
    QTest::newRow("range to the top") << "65534-65535" << true << QStringList{"65534", "65535"};
    QTest::newRow("address") << "192.168.1.20" << true << QStringList{"192.168.1.20"};
    QTest::newRow("address then serial") << "10.0.0.1,12" << true << QStringList{"10.0.0.1", "12"};
    // The limit of 32 counts selectors after expansion: 1-30 with two single serials is exactly
    // 32, while 1-32 with one more is 33 and refused.
    QTest::newRow("32 selectors") << "1-32" << true << serials(1, 32);
    QTest::newRow("32 after expansion") << "1-30,40,41" << true
                                        << (serials(1, 30) << "40"
                                                           << "41");
    // The lambda is called on the spot to build the reversed list inside the row.
    QTest::newRow("descending 32") << "32-1" << true << [] {
        QStringList l = serials(1, 32);
        std::reverse(l.begin(), l.end());
        return l;
    }();
    QTest::newRow("serial and address differ") << "1,0.0.0.1" << true << QStringList{"1", "0.0.0.1"};
    QTest::newRow("bare large number is an address") << "3232235796" << true << QStringList{"192.168.1.20"};
    // In the short form the last part fills the remaining bytes, so 127.1 is 127.0.0.1. The list
    // holds the full form.
    QTest::newRow("short address form") << "127.1" << true << QStringList{"127.0.0.1"};
    QTest::newRow("zero components") << "0.0.0.0" << true << QStringList{"0.0.0.0"};

    QTest::newRow("empty") << "" << false << QStringList();
    QTest::newRow("blank") << "  " << false << QStringList();
    QTest::newRow("empty middle part") << "1,,2" << false << QStringList();
    QTest::newRow("trailing comma") << "1," << false << QStringList();
    QTest::newRow("range end 0") << "0-3" << false << QStringList();
    QTest::newRow("range end 0 at the top") << "3-0" << false << QStringList();
    QTest::newRow("open range") << "3-" << false << QStringList();
    QTest::newRow("negative") << "-5" << false << QStringList();
    QTest::newRow("three pieces") << "1-2-3" << false << QStringList();
    QTest::newRow("range above 65535") << "65535-65536" << false << QStringList();
    QTest::newRow("range of addresses") << "10.0.0.1-10.0.0.2" << false << QStringList();
    // Too large for a serial, and not taken as an address either, unlike the ten-digit number
    // above.
    QTest::newRow("above 65535") << "70000" << false << QStringList();
    QTest::newRow("duplicate after normalisation") << "1,01" << false << QStringList();
    QTest::newRow("duplicate in a range") << "1-3,2" << false << QStringList();
    QTest::newRow("duplicate address") << "10.0.0.1,10.0.0.1" << false << QStringList();
    QTest::newRow("duplicate in address forms") << "127.0.0.1,127.1" << false << QStringList();
    QTest::newRow("33 selectors") << "1-33" << false << QStringList();
    QTest::newRow("33 after expansion") << "1-32,40" << false << QStringList();
    QTest::newRow("IPv6") << "::1" << false << QStringList();
    QTest::newRow("mapped IPv6") << "::ffff:10.0.0.1" << false << QStringList();
    QTest::newRow("text") << "unit" << false << QStringList();
    QTest::newRow("other separator") << "1;2" << false << QStringList();
    QTest::newRow("component above 255") << "1.2.3.256" << false << QStringList();
    // 4294967296 is 2 to the power of 32, one more than a 32-bit address can hold.
    QTest::newRow("number beyond an address") << "4294967296" << false << QStringList();
    // Qt reads these as 8.0.0.1 and 127.0.0.1.
    QTest::newRow("octal component") << "010.0.0.1" << false << QStringList();
    QTest::newRow("octal last component") << "10.0.0.010" << false << QStringList();
    QTest::newRow("hexadecimal component") << "0x7f.0.0.1" << false << QStringList();
    QTest::newRow("upper-case hexadecimal") << "0X7F.0.0.1" << false << QStringList();
    // A leading zero is harmless in a serial such as 0008 but ambiguous in an address, where it
    // can mean octal, so the number is refused.
    QTest::newRow("octal bare number") << "04294967295" << false << QStringList();
    QTest::newRow("hexadecimal bare number") << "0x7f000001" << false << QStringList();
}

void tst_trellis_device::selectors()
{
    QFETCH(QString, id);
    QFETCH(bool, valid);
    QFETCH(QStringList, expected);

    // The list starts with an entry so that an accepted id must replace the old content and not
    // append to it. After a refusal the content is not checked.
    QList<QString> list{"stale"};
    QCOMPARE(Trellis_device::parseSelectors(id, list), valid);
    if (valid)
        QCOMPARE(list, expected);
}

void tst_trellis_device::start_refuses_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("text");

    QTest::newRow("invalid") << "1,,2"
                             << "Invalid or duplicate ADC selectors";
    QTest::newRow("duplicate") << "1-3,2"
                               << "Invalid or duplicate ADC selectors";
    QTest::newRow("octal address") << "010.0.0.1"
                                   << "Invalid or duplicate ADC selectors";
}

void tst_trellis_device::start_refuses()
{
    QFETCH(QString, id);
    QFETCH(QString, text);

    Trellis_device d;
    QSignalSpy status(d.kvr_device(), &kvr::device::status_changed);
    QVERIFY(!d.start(id, 25600));
    QCOMPARE(d.kvr_device()->status_(), 3);
    // A refusal is reported exactly once, not once for each bad selector.
    QCOMPARE(status.count(), 1);
    QCOMPARE(d.statusText(), text);
    QVERIFY(!d.isRunning());
    // Nothing of the refused id is taken over.
    QCOMPARE(d.id(), QString());
    QCOMPARE(d.channel_count(), 0);

    // The node's start request reaches the same refusal.
    emit d.kvr_device()->start(id, 25600);
    QVERIFY(!d.isRunning());
    QCOMPARE(d.statusText(), text);
}

void tst_trellis_device::start_from_another_thread_changes_nothing()
{
    Trellis_device d;
    // Starts as true, so the false checked below must come from start() itself.
    bool result = true;
    std::unique_ptr<QThread> other(QThread::create([&] { result = d.start("1,,2", 0); }));
    other->start();
    // The lambda writes to locals of this function, so the thread has to be finished before result
    // is read or anything leaves scope.
    QVERIFY(other->wait(5000));
    QVERIFY(!result);
    // In the device's own thread this id would set status 3 and the text of an invalid selector,
    // as start_refuses shows. That both are untouched proves that the thread is checked first.
    QCOMPARE(d.statusText(), QStringLiteral("Not connected"));
    QVERIFY(d.kvr_device()->status_() != 3);
}

void tst_trellis_device::set_mode_data()
{
    QTest::addColumn<bool>("couplingSupported");
    QTest::addColumn<bool>("iepe");
    QTest::addColumn<bool>("coupling");
    QTest::addColumn<bool>("effectiveCoupling");

    // A tacho port cannot switch the coupling, so the request is reduced to false while the IEPE
    // flag passes unchanged.
    QTest::newRow("tacho, IEPE and coupling") << false << true << true << false;
    QTest::newRow("tacho, coupling only") << false << false << true << false;
    QTest::newRow("analog, IEPE and coupling") << true << true << true << true;
    QTest::newRow("analog, coupling only") << true << false << true << true;
    QTest::newRow("analog, neither") << true << false << false << false;
}

void tst_trellis_device::set_mode()
{
    QFETCH(bool, couplingSupported);
    QFETCH(bool, iepe);
    QFETCH(bool, coupling);
    QFETCH(bool, effectiveCoupling);

    kvr::device node(nullptr);
    // Each entry holds port, coupling, IEPE in the order of the callback. set_mode takes IEPE
    // before coupling, so the two bools are easily swapped.
    std::vector<std::tuple<int, bool, bool>> calls;
    bool flagsAtCall = false;
    // Declared before the object is made because the callback captures it by reference and reads
    // it. The callback can only run once the constructor has returned and the pointer is set.
    Trellis_analog_input* input = nullptr;
    input = new Trellis_analog_input(
        "Input 5", &node, 5,
        [&](int port, bool c, bool i) {
            calls.emplace_back(port, c, i);
            // The cluster hears of the mode before the input stores it.
            flagsAtCall = input->is_iepe() || input->is_coupling();
        },
        couplingSupported);
    QCOMPARE(input->port(), 5);
    QCOMPARE(input->couplingSupported(), couplingSupported);

    input->set_mode(iepe, coupling);
    QCOMPARE(calls.size(), size_t(1));
    QCOMPARE(calls[0], std::make_tuple(5, effectiveCoupling, iepe));
    // Both flags are off on a new input, so finding them off during the call shows that the
    // callback ran before the new mode was stored.
    QVERIFY(!flagsAtCall);
    QCOMPARE(input->is_iepe(), iepe);
    QCOMPARE(input->is_coupling(), effectiveCoupling);

    // The coupling choice of the settings reaches the override; an analog
    // port offers it with IEPE, a tacho port only the IEPE switch.
    const QJsonObject settings = input->settings();
    QCOMPARE(settings.contains("26_coupling"), couplingSupported);
    QCOMPARE(settings.contains("25_iepe"), !couplingSupported);
    if (couplingSupported)
        QCOMPARE(settings.value("26_coupling").toObject().value("items").toArray().size(), 3);
    // Choice 2 switches IEPE on for both kinds of port, but the coupling only where it is
    // supported. A tacho port still accepts the parameter and reports (5, false, true).
    QVERIFY(input->set_parameter("coupling", 2));
    QCOMPARE(calls.size(), size_t(2));
    QCOMPARE(calls[1], std::make_tuple(5, couplingSupported, true));
    QCOMPARE(input->is_coupling(), couplingSupported);
}

void tst_trellis_device::russian_texts_data()
{
    // The source texts are lookup keys and must match the strings in the translation file
    // character for character, placeholders such as %1 included.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("russian");
    QTest::newRow("input") << "Input %1" << QString::fromUtf8("Вход %1");
    QTest::newRow("wrong thread") << "Incorrect caller thread"
                                  << QString::fromUtf8("Вызов из неверного потока");
    QTest::newRow("validation") << "Invalid module settings (%1)"
                                << QString::fromUtf8("Недопустимые настройки модулей (%1)");
    QTest::newRow("document size") << "Module settings document is too large"
                                   << QString::fromUtf8("Документ настроек модулей слишком велик");
    QTest::newRow("verified") << "Network settings verified"
                              << QString::fromUtf8("Сетевые параметры проверены");
}

void tst_trellis_device::russian_texts()
{
    QFETCH(QString, source);
    QFETCH(QString, russian);
    QTranslator translator;
    // Checked before the lookup, so a translation file that fails to load is reported as such and
    // not as a missing text.
    QVERIFY(translator.load(QStringLiteral(TRELLIS_QM_FILE)));
    // Texts are found under the context "Trellis_device". An unknown text gives an empty string,
    // so a missing translation fails the comparison.
    QCOMPARE(translator.translate("Trellis_device", source.toUtf8().constData()), russian);
}

QTEST_MAIN(tst_trellis_device)
#include "tst_trellis_device.moc"
