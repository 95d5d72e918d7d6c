/*
 * Drives one analog input, attached to a kvr::device, through its setters and checks the settings
 * entries, the icon and the change signals that follow. init() and cleanup() run around every test
 * function and data row, so a row starts from an input that no setter has touched. Two helpers
 * turn icon resources into bytes and recorded signals into parameter names, so that both can be
 * compared directly.
 */
#include "rivulet_analog_input.h"

#include <kvr_core/device.h>

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// A name that cannot be opened gives an empty array, not an error. A missing icon then shows up as
// a failed comparison, for example an image size of 0x0 instead of 16x16.
QByteArray resource(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Takes the first argument of each recorded emission, in order and with repeats kept, so comparing
// the list checks the number and order of announcements as well as the names.
QStringList announced(const QSignalSpy& spy)
{
    QStringList names;
    for (const QList<QVariant>& args : spy)
        names << args.at(0).toString();
    return names;
}

} // namespace

class tst_rivulet_analog_input : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void new_input_entries();
    void icons_are_discs_of_their_colour_data();
    void icons_are_discs_of_their_colour();
    void port_state_selects_icon_data();
    void port_state_selects_icon();
    void setters_announce_only_changes();

private:
    std::unique_ptr<kvr::device> m_device;
    // Not deleted by the test. It points to the input handed to m_device, so it must not be used
    // once the device is reset.
    Rivulet_analog_input* m_input = nullptr;
};

void tst_rivulet_analog_input::init()
{
    m_device = std::make_unique<kvr::device>();
    // The spelling of the name is part of the test: new_input_entries() expects name() to return
    // exactly this text.
    m_input = new Rivulet_analog_input(QStringLiteral("intput 0"), m_device.get());
    m_device->add_ai(m_input);
}

void tst_rivulet_analog_input::cleanup()
{
    m_device.reset();
    m_input = nullptr;
}

void tst_rivulet_analog_input::new_input_entries()
{
    const QJsonObject s = m_input->settings();
    // A missing key yields an empty object, so it fails the comparison below without a separate
    // check.
    const auto entry = [&](const char* key) {
        return s.value(QLatin1String(key)).toObject();
    };
    // The whole object is compared, so an extra or missing field fails as well as a wrong value.
    QCOMPARE(entry("90_portState"), (QJsonObject{{"value", "UNDEFINED"}, {"label", "Port state"}}));
    QCOMPARE(entry("91_adcOnline"), (QJsonObject{{"value", "OFFLINE"}, {"label", "ADC state"}}));
    QCOMPARE(entry("92_adcSN"), (QJsonObject{{"value", 0}, {"label", "ADC S/N"}}));
    QCOMPARE(entry("93_adcPort"), (QJsonObject{{"value", 0}, {"label", "ADC port"}}));
    // Built with both capability flags false: no IEPE or AC/DC entry, but the
    // base entries are there.
    QVERIFY(s.contains("20_sensitivity"));
    for (auto it = s.begin(); it != s.end(); ++it)
        QVERIFY2(!it.key().contains("iepe") && !it.key().contains("coupling"), qPrintable(it.key()));
    // The icon stays the base's until a port state arrives.
    QVERIFY(m_input->icon() != resource(":/stream/channel_undefined"));
    QCOMPARE(m_input->name(), QStringLiteral("intput 0"));
}

void tst_rivulet_analog_input::icons_are_discs_of_their_colour_data()
{
    QTest::addColumn<QString>("name");
    // QRgb is laid out as 0xAARRGGBB; the leading FF makes the expected fill fully opaque.
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("ok") << ":/stream/channel_ok" << QRgb(0xFF00FF21);
    QTest::newRow("warning") << ":/stream/channel_warning" << QRgb(0xFFFFFF00);
    QTest::newRow("failed") << ":/stream/channel_failed" << QRgb(0xFFFF0000);
    QTest::newRow("undefined") << ":/stream/channel_undefined" << QRgb(0xFFFFFFFF);
}

void tst_rivulet_analog_input::icons_are_discs_of_their_colour()
{
    QFETCH(QString, name);
    QFETCH(QRgb, colour);
    // The resource names have no suffix and the data is loaded from memory, so the format is
    // named. Data that is not PNG gives a null image, which the size check rejects.
    const QImage image = QImage::fromData(resource(name), "PNG");
    QCOMPARE(image.size(), QSize(16, 16));
    QVERIFY(image.hasAlphaChannel());
    // Pixel (8, 8) lies in the middle of the 16x16 image, inside the fill; the corner (0, 0) lies
    // outside the disc.
    QCOMPARE(image.pixel(8, 8), colour);
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    // A dark rim between the fill and the transparent ground.
    QVERIFY(qGray(image.pixel(8, 0)) < 100 && qAlpha(image.pixel(8, 0)) > 0);
}

void tst_rivulet_analog_input::port_state_selects_icon_data()
{
    QTest::addColumn<QStringList>("states");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QStringList>("announced");

    const QStringList one{"portState"};
    QTest::newRow("IEPE_OK") << QStringList{"IEPE_OK"} << ":/stream/channel_ok" << one;
    QTest::newRow("UNCONTROLLED") << QStringList{"UNCONTROLLED"} << ":/stream/channel_ok" << one;
    QTest::newRow("TACHO") << QStringList{"TACHO"} << ":/stream/channel_ok" << one;
    QTest::newRow("IEPE_DISABLED") << QStringList{"IEPE_DISABLED"} << ":/stream/channel_ok" << one;
    // The second call repeats the stored state, so two calls give one announcement.
    QTest::newRow("IEPE_SHORT twice")
        << QStringList{"IEPE_SHORT", "IEPE_SHORT"} << ":/stream/channel_warning" << one;
    QTest::newRow("IEPE_OPEN") << QStringList{"IEPE_OPEN"} << ":/stream/channel_warning" << one;
    QTest::newRow("UNDEFINED after IEPE_OK")
        << QStringList{"IEPE_OK", "UNDEFINED"} << ":/stream/channel_undefined"
        << QStringList{"portState", "portState"};
    // Case-sensitive: an unknown text is stored and keeps the icon.
    QTest::newRow("unknown keeps the icon")
        << QStringList{"IEPE_SHORT", "iepe_ok"} << ":/stream/channel_warning"
        << QStringList{"portState", "portState"};
    // A new input already holds UNDEFINED, so this call is no change. The empty icon text tells
    // the test to expect the icon the input had before.
    QTest::newRow("UNDEFINED first changes nothing") << QStringList{"UNDEFINED"} << "" << QStringList{};
}

void tst_rivulet_analog_input::port_state_selects_icon()
{
    QFETCH(QStringList, states);
    QFETCH(QString, icon);
    QFETCH(QStringList, announced);

    // Must be read before the first setPortState(), which may replace the icon.
    const QByteArray base_icon = m_input->icon();
    QSignalSpy params(m_input, &kvr::data_model_node::parameter_changed);
    QSignalSpy icons(m_input, &kvr::data_model_node::node_icon_changed);
    for (const QString& s : states)
        m_input->setPortState(s);
    // The fetched column named announced hides the helper function, hence the leading colons.
    QCOMPARE(::announced(params), announced);
    QCOMPARE(m_input->icon(), icon.isEmpty() ? base_icon : resource(icon));
    QCOMPARE(m_input->settings().value("90_portState").toObject().value("value").toString(), states.last());
    QCOMPARE(m_input->port_state(), states.last());
    if (icon.isEmpty())
        QCOMPARE(icons.count(), 0);
}

void tst_rivulet_analog_input::setters_announce_only_changes()
{
    QSignalSpy params(m_input, &kvr::data_model_node::parameter_changed);
    m_input->setAdcOnline(true);
    m_input->setAdcOnline(true);
    m_input->setAdcSN(4711);
    m_input->setAdcSN(4711);
    // The port starts at 0, so -1 is a real change and also shows that a negative port is stored
    // as given.
    m_input->setAdcPort(-1);
    m_input->setAdcPort(-1);
    m_input->setAdcSN(0);
    // Seven calls give four announcements. The last one comes from setting the serial number from
    // 4711 back to 0: the comparison is with the stored value, not with the initial one.
    QCOMPARE(announced(params), (QStringList{"adcOnline", "adcSN", "adcPort", "adcSN"}));

    const QJsonObject s = m_input->settings();
    QCOMPARE(s.value("91_adcOnline").toObject().value("value").toString(), QStringLiteral("ONLINE"));
    QCOMPARE(s.value("92_adcSN").toObject().value("value").toInt(), 0);
    QCOMPARE(s.value("93_adcPort").toObject().value("value").toInt(), -1);
}

QTEST_MAIN(tst_rivulet_analog_input)
#include "tst_rivulet_analog_input.moc"
