/*
 * Checks with Qt Test how an analog input turns raw interleaved samples into a published block,
 * and how its settings are described, changed, announced, saved and loaded. Tests build their own
 * device and input through the fixture, so no settings carry over from one to the next. Conversion
 * tests set the factors first, then call set_data and read the block back through the input's
 * iterators. Settings tests go through the setters, set_parameter, the JSON descriptor, the state
 * object or XML, and compare the getters or signal counts afterwards. Table-driven tests take
 * their rows from the slot with the same name plus _data.
 */
#include "kvr_hw/analog_input.h"

#include <kvr_core/device.h>

#include <QDomDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using kvr::hw::analog_input;

// Lets std::vector<double> be a column type in the QTest tables, where rows are stored and fetched
// by metatype.
Q_DECLARE_METATYPE(std::vector<double>)

namespace {

// An input attached to a device, as a driver creates it.
struct fixture
{
    // The two flags say which modes the input can offer. They shape the entries that settings()
    // returns, as descriptor_modes() checks, but they do not stop set_iepe or set_coupling from
    // working: xml_round_trip() uses both on an input built with the flags off.
    explicit fixture(bool iepe_capable = false, bool coupling_capable = false)
    {
        // The rate is set on the device alone; construction() expects the input to report the same
        // 1000.
        dev.set_rate(1000);
        input = new analog_input(QStringLiteral("intput 0"), iepe_capable, coupling_capable, &dev);
        dev.add_ai(input);
    }
    // Declared before the pointer because the input is created with this device as its parent. The
    // fixture never deletes the input itself.
    kvr::device dev;
    analog_input* input = nullptr;
};

// Copies the published block, so the result no longer depends on the input's own storage.
std::vector<double> block_of(const analog_input* input)
{
    return std::vector<double>(input->begin(), input->end());
}

} // namespace

// Qt Test runs the private slots as test functions and pairs a test with its _data slot by name,
// so the two must be renamed together.
class tst_analog_input : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void conversion_data();
    void conversion();
    void conversion_matches_two_passes_data();
    void conversion_matches_two_passes();
    void descriptor_modes_data();
    void descriptor_modes();
    void descriptor_labels();
    void coupling_setting_data();
    void coupling_setting();
    void parameters_by_name();
    void setters_notify_only_on_change();
    void xml_round_trip();
    void xml_defaults_and_bad_text();
    void state();
};

void tst_analog_input::construction()
{
    fixture f;
    QCOMPARE(f.input->name(), QStringLiteral("intput 0"));
    QCOMPARE(f.input->parent_node(), &f.dev);
    QCOMPARE(f.dev.child(0), f.input);
    QCOMPARE(f.input->get_rate(), 1000.0);
    // These are the values before any setter or load() runs. They differ from what load() gives
    // for missing attributes, where sensitivity and reference become 1.
    QCOMPARE(f.input->sensitivity(), 0.001);
    QCOMPARE(f.input->gain(), 1.0);
    QCOMPARE(f.input->offset(), 0.0);
    // 1000 is the reciprocal of the initial sensitivity, 1 / 0.001.
    QCOMPARE(f.input->reference(), 1000.0);
    QVERIFY(!f.input->is_inverting());
    QVERIFY(!f.input->is_iepe());
    QVERIFY(!f.input->is_coupling());
    QCOMPARE(f.input->get_clbr_constant(), 0.0);
    // Later sensitivity changes leave the reference alone.
    f.input->set_sensitivity(0.01);
    QCOMPARE(f.input->reference(), 1000.0);
}

// The rows follow ((±raw) / sensitivity / gain - offset / scale) * scale, applied to each sample
// at index, index + stride, index + 2 * stride and so on. In the first row, index 1 and stride 2
// pick 2, 4 and 6, and dividing by 0.5 and then by 2 leaves them unchanged.
void tst_analog_input::conversion_data()
{
    QTest::addColumn<std::vector<double>>("raw");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("stride");
    QTest::addColumn<double>("sensitivity");
    QTest::addColumn<double>("gain");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("inverting");
    QTest::addColumn<std::vector<double>>("expected");

    const std::vector<double> six{1, 2, 3, 4, 5, 6};
    QTest::newRow("second of two inputs")
        << six << 1 << 2 << 0.5 << 2.0 << 0.0 << 1.0 << false << std::vector<double>{2, 4, 6};
    // For the first sample: 1 becomes -1, the shift is 1 / 2 = 0.5, and (-1 - 0.5) * 2 = -3. The
    // offset is thus in scaled units, since -1 * 2 - 1 gives the same.
    QTest::newRow("inverted, offset, scaled")
        << six << 0 << 2 << 1.0 << 1.0 << 1.0 << 2.0 << true << std::vector<double>{-3, -7, -11};
    QTest::newRow("third of three inputs")
        << six << 2 << 3 << 1.0 << 1.0 << 0.0 << 1.0 << false << std::vector<double>{3, 6};
    // (5 / 3) / 10 and 5 / (3 * 10) differ in the last bit.
    QTest::newRow("divides by sensitivity, then gain")
        << std::vector<double>{5} << 0 << 1 << 3.0 << 10.0 << 0.0 << 1.0 << false
        << std::vector<double>{0.16666666666666669};
    // With 6 samples the valid indexes are 0 to 5, so index 6 finds no sample and the block is
    // empty.
    QTest::newRow("index beyond the block")
        << six << 6 << 7 << 1.0 << 1.0 << 0.0 << 1.0 << false << std::vector<double>{};
    // A stride of 0 would never advance through the samples; the expected result is an empty
    // block.
    QTest::newRow("no stride") << six << 0 << 0 << 1.0 << 1.0 << 0.0 << 1.0 << false << std::vector<double>{};
}

void tst_analog_input::conversion()
{
    QFETCH(std::vector<double>, raw);
    QFETCH(int, index);
    QFETCH(int, stride);
    QFETCH(double, sensitivity);
    QFETCH(double, gain);
    QFETCH(double, offset);
    QFETCH(double, scale);
    QFETCH(bool, inverting);
    QFETCH(std::vector<double>, expected);

    fixture f;
    f.input->set_sensitivity(sensitivity);
    f.input->set_gain(gain);
    f.input->set_offset(offset);
    f.input->set_scale(scale);
    f.input->set_inverting(inverting);
    // A derived channel under the input gets the published block.
    auto* derived = new kvr::analog_data(static_cast<kvr::analog_data*>(f.input), false);
    // Attached after the setters, so the count covers set_data alone.
    QSignalSpy published(f.input, &kvr::analog_data::data_changed);

    // The raw block holds the samples of several interleaved inputs, so converting one input must
    // not write into it. The copy is compared at the end.
    const std::vector<double> untouched = raw;
    f.input->set_data(raw.data(), int(raw.size()), index, stride);
    // Exactly one signal is expected in every row, also in those where the block comes out empty.
    QCOMPARE(published.count(), 1);
    const std::vector<double> got = block_of(f.input);
    // A failed QCOMPARE leaves the test function, so the loop below never reads past the end of
    // expected.
    QCOMPARE(got.size(), expected.size());
    // Compared with == because QCOMPARE on two doubles allows a small relative error, which would
    // hide the last-bit difference that the division-order row is about. A failure prints 17
    // digits, enough to tell any two doubles apart.
    for (size_t i = 0; i < got.size(); ++i)
        QVERIFY2(got[i] == expected[i], qPrintable(QString::number(got[i], 'g', 17)));
    // Comparing whole vectors uses their operator==, so this check is exact too.
    QCOMPARE(std::vector<double>(derived->begin(), derived->end()), expected);
    QCOMPARE(raw, untouched);
}

void tst_analog_input::conversion_matches_two_passes_data()
{
    // A sensitivity or gain of NaN stands for random ones. Powers of two are
    // multiplied by their reciprocals, which must give the divisions' bits;
    // the reciprocal of the smallest subnormal is no double, so it divides.
    QTest::addColumn<double>("fixed_sensitivity");
    QTest::addColumn<double>("fixed_gain");
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("inverting");
    // NaN works as the marker because no row needs it as a real factor. It is unequal even to
    // itself, so the test has to look for it with std::isnan.
    const double random = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("scale 1") << random << random << 1.0 << false;
    QTest::newRow("scale 1, inverted") << random << random << 1.0 << true;
    QTest::newRow("scaled") << random << random << 1.5 << false;
    QTest::newRow("scaled, inverted") << random << random << 0.3 << true;
    QTest::newRow("gain 2") << random << 2.0 << 1.5 << false;
    QTest::newRow("gain 1, inverted") << random << 1.0 << 1.0 << true;
    // The reciprocal is exactly 1024, so multiplying by it gives the same bits as dividing.
    QTest::newRow("gain 1/1024") << random << 1.0 / 1024 << 2.5 << false;
    QTest::newRow("sensitivity 1, gain -4") << 1.0 << -4.0 << 1.0 << false;
    QTest::newRow("sensitivity 2^-20, gain 0.5") << std::ldexp(1.0, -20) << 0.5 << 3.0 << true;
    // The reciprocal 2^-1023 is below the smallest normal double, 2^-1022, but is still
    // represented exactly.
    QTest::newRow("gain 2^1023: subnormal reciprocal") << random << std::ldexp(1.0, 1023) << 1.0 << false;
    // The reciprocal would be 2^1074, while the largest double is just under 2^1024. It would
    // overflow to infinity, and multiplying a zero sample by that would give NaN where the
    // division gives zero.
    QTest::newRow("gain 2^-1074: no reciprocal")
        << random << std::numeric_limits<double>::denorm_min() << 1.0 << false;
}

void tst_analog_input::conversion_matches_two_passes()
{
    QFETCH(double, fixed_sensitivity);
    QFETCH(double, fixed_gain);
    QFETCH(double, scale);
    QFETCH(bool, inverting);
    // Long random blocks of 16 interleaved inputs with the values that round
    // or propagate in their own way (signed zeros, subnormals, infinities,
    // NaN): the published block is bit for bit the two divisions followed by
    // the publishing step's separate scaling.
    constexpr int inputs = 16;
    constexpr int frames = 5120;
    // The fixed seed makes a failing run repeatable with the same standard library; the
    // distributions may give other values with another one.
    std::mt19937_64 random(169);
    std::uniform_real_distribution<double> value(-40000, 40000);
    std::uniform_real_distribution<double> factor(0.001, 20);
    const double special[] = {0.0,
                              -0.0,
                              std::numeric_limits<double>::denorm_min(),
                              -std::numeric_limits<double>::min(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::max()};
    std::vector<double> raw(size_t(inputs) * frames);
    // One value in 97 is special, cycling through the eight entries. 97 is not a multiple of the
    // 16 inputs, so the special values do not all fall on one input.
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = i % 97 == 0 ? special[(i / 97) % 8] : value(random);

    for (int block = 0; block < 4; ++block) {
        // A new input for each block, so that no factor or converted data is left from the
        // previous one.
        fixture f;
        // A random factor is drawn only when the column is not fixed, so rows with fixed factors
        // see a different random sequence from the others.
        const double sensitivity = std::isnan(fixed_sensitivity) ? factor(random) : fixed_sensitivity;
        const double gain = std::isnan(fixed_gain) ? factor(random) : fixed_gain;
        // Dividing by 1000 keeps the offset between -40 and 40.
        const double offset = value(random) / 1000;
        f.input->set_sensitivity(sensitivity);
        f.input->set_gain(gain);
        f.input->set_offset(offset);
        f.input->set_scale(scale);
        f.input->set_inverting(inverting);
        // The setter drops changes it regards as too small, as setters_notify_only_on_change()
        // shows. If it dropped this one, the expected values below would be computed with a
        // different sensitivity from the input's.
        QCOMPARE(f.input->sensitivity(), sensitivity);
        // Gives the inputs 0, 5, 10 and 15 for the four blocks.
        const int index = (block * 5) % inputs;
        f.input->set_data(raw.data(), int(raw.size()), index, inputs);

        // The conversion loop and the scaling pass as they ran apart.
        std::vector<double> expected(frames);
        // The shift is divided by the scale because the scaling pass multiplies it back. Keep the
        // operations in this order: a rearranged formula is equal on paper but can round
        // differently, and the comparison below is bitwise.
        const double shift = offset / scale;
        const double* in = raw.data() + index;
        for (int k = 0; k < frames; ++k, in += inputs)
            expected[size_t(k)] = (inverting ? -*in : *in) / sensitivity / gain - shift;
        if (scale != 1.0)
            for (double& v : expected)
                v *= scale;
        const std::vector<double> got = block_of(f.input);
        QCOMPARE(got.size(), expected.size());
        // Compares bytes because == would treat 0.0 and -0.0 as equal and a NaN as different from
        // itself.
        QVERIFY(std::memcmp(got.data(), expected.data(), got.size() * sizeof(double)) == 0);
    }
}

void tst_analog_input::descriptor_modes_data()
{
    QTest::addColumn<bool>("iepe_capable");
    QTest::addColumn<bool>("coupling_capable");
    QTest::addColumn<bool>("iepe");
    QTest::addColumn<bool>("coupling");
    QTest::addColumn<QJsonValue>("mode");
    QTest::addColumn<QJsonValue>("iepe_entry");

    const QJsonArray three{"AC/DC", "AC", "IEPE"};
    const QJsonArray two{"AC/DC", "AC"};
    // Builds the expected combobox entry. Its value is an index into items: 0 for AC/DC, 1 for AC
    // and 2 for IEPE.
    const auto mode = [](int value, const QJsonArray& items) {
        return QJsonValue(
            QJsonObject{{"type", "combobox"}, {"value", value}, {"label", "Mode"}, {"items", items}});
    };
    // QJsonObject::value returns Undefined for a key that is absent, so this value means that
    // settings() must leave the entry out.
    const QJsonValue none(QJsonValue::Undefined);
    // IEPE and coupling are both on, and IEPE decides the index: 2, not 1.
    QTest::newRow("IEPE and coupling, IEPE on") << true << true << true << true << mode(2, three) << none;
    QTest::newRow("IEPE and coupling, DC") << true << true << false << false << mode(0, three) << none;
    // Without IEPE capability the list ends after AC, so index 2 is not offered.
    QTest::newRow("coupling only, AC") << false << true << false << true << mode(1, two) << none;
    // With no coupling to choose there is no combobox, and IEPE gets a checkbox under its own key.
    QTest::newRow("IEPE only") << true << false << true << false << none
                               << QJsonValue(
                                      QJsonObject{{"type", "checkbox"}, {"value", true}, {"label", "IEPE"}});
    QTest::newRow("neither") << false << false << false << false << none << none;
}

void tst_analog_input::descriptor_modes()
{
    QFETCH(bool, iepe_capable);
    QFETCH(bool, coupling_capable);
    QFETCH(bool, iepe);
    QFETCH(bool, coupling);
    QFETCH(QJsonValue, mode);
    QFETCH(QJsonValue, iepe_entry);

    fixture f(iepe_capable, coupling_capable);
    f.input->set_iepe(iepe);
    f.input->set_coupling(coupling);
    const QJsonObject s = f.input->settings();
    QCOMPARE(s.value("26_coupling"), mode);
    QCOMPARE(s.value("25_iepe"), iepe_entry);
}

void tst_analog_input::descriptor_labels()
{
    fixture f;
    f.input->set_sensitivity(0.01);
    f.input->set_gain(2);
    f.input->set_offset(-0.5);
    f.input->set_inverting(true);
    QJsonObject s = f.input->settings();
    // The channel's own entries come first.
    QVERIFY(s.contains("00_name"));
    QVERIFY(s.contains("11_scale"));
    // The whole object is compared, so an additional or missing field fails as well. Sensitivity
    // and gain are divisors in the conversion, and their minimum of 1e-06 keeps 0 out of the
    // described range.
    QCOMPARE(s.value("20_sensitivity").toObject(), (QJsonObject{{"type", "double"},
                                                                {"value", 0.01},
                                                                {"min", 1e-06},
                                                                {"max", 1000000},
                                                                {"prec", 6},
                                                                {"label", "Sensitivity"}}));
    QCOMPARE(s.value("21_gain").toObject(), (QJsonObject{{"type", "double"},
                                                         {"value", 2},
                                                         {"min", 1e-06},
                                                         {"max", 1000000},
                                                         {"prec", 6},
                                                         {"label", "Gain"}}));
    // The offset is subtracted, not divided by, so its range includes 0 and negative values.
    QCOMPARE(s.value("22_offset").toObject(), (QJsonObject{{"type", "double"},
                                                           {"value", -0.5},
                                                           {"min", -1000000},
                                                           {"max", 1000000},
                                                           {"prec", 6},
                                                           {"label", "Offset"}}));
    // The minimum of 1e-09 needs the nine decimals given by prec; six would show it as 0.
    QCOMPARE(s.value("23_reference").toObject(), (QJsonObject{{"type", "double"},
                                                              {"value", 1000},
                                                              {"min", 1e-09},
                                                              {"max", 1000000},
                                                              {"prec", 9},
                                                              {"label", "Reference"}}));
    QCOMPARE(s.value("24_inverse").toObject(),
             (QJsonObject{{"type", "checkbox"}, {"value", true}, {"label", "Inverse"}}));

    // The unit is placed after "V/" as it stands, without brackets. Without a unit the label is
    // plain "Sensitivity", as checked above. settings() has to be called again because s is a
    // snapshot.
    f.input->set_unit("m/s^2");
    s = f.input->settings();
    QCOMPARE(s.value("20_sensitivity").toObject().value("label").toString(), "Sensitivity (V/m/s^2)");
}

void tst_analog_input::coupling_setting_data()
{
    QTest::addColumn<bool>("iepe_before");
    QTest::addColumn<bool>("coupling_before");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("iepe");
    QTest::addColumn<bool>("coupling");
    QTest::addColumn<int>("iepe_signals");
    QTest::addColumn<int>("coupling_signals");

    // The value is the combobox index: 0 turns both flags off, 1 leaves only coupling on, and 2
    // turns both on. The signal columns count the flags that really change, so a flag that already
    // has the right value stays silent.
    QTest::newRow("IEPE to DC") << true << true << QVariant(0) << false << false << 1 << 1;
    // Coupling is already on in IEPE mode, so only the IEPE flag changes.
    QTest::newRow("IEPE to AC") << true << true << QVariant(1) << false << true << 1 << 0;
    QTest::newRow("DC to IEPE") << false << false << QVariant(2) << true << true << 1 << 1;
    QTest::newRow("DC to AC") << false << false << QVariant(1) << false << true << 0 << 1;
    // An index given as text must act like the number 2.
    QTest::newRow("IEPE as text") << false << false << QVariant("2") << true << true << 1 << 1;
}

void tst_analog_input::coupling_setting()
{
    QFETCH(bool, iepe_before);
    QFETCH(bool, coupling_before);
    QFETCH(QVariant, value);
    QFETCH(bool, iepe);
    QFETCH(bool, coupling);
    QFETCH(int, iepe_signals);
    QFETCH(int, coupling_signals);

    fixture f(true, true);
    f.input->set_iepe(iepe_before);
    f.input->set_coupling(coupling_before);
    // The spies start after the initial flags are set, so they count only what set_parameter
    // causes.
    QSignalSpy iepe_spy(f.input, &analog_input::iepe_changed);
    QSignalSpy coupling_spy(f.input, &analog_input::coupling_changed);
    QVERIFY(f.input->set_parameter("coupling", value));
    QCOMPARE(f.input->is_iepe(), iepe);
    QCOMPARE(f.input->is_coupling(), coupling);
    QCOMPARE(iepe_spy.count(), iepe_signals);
    QCOMPARE(coupling_spy.count(), coupling_signals);
}

void tst_analog_input::parameters_by_name()
{
    fixture f(true, false);
    QVERIFY(f.input->set_parameter("sensitivity", 0.1));
    // Numbers may arrive as text: "4" is converted to 4.0.
    QVERIFY(f.input->set_parameter("gain", "4"));
    QVERIFY(f.input->set_parameter("offset", 0.25));
    QVERIFY(f.input->set_parameter("reference", 2));
    QVERIFY(f.input->set_parameter("inverse", true));
    QVERIFY(f.input->set_parameter("iepe", true));
    QCOMPARE(f.input->sensitivity(), 0.1);
    QCOMPARE(f.input->gain(), 4.0);
    QCOMPARE(f.input->offset(), 0.25);
    QCOMPARE(f.input->reference(), 2.0);
    QVERIFY(f.input->is_inverting());
    QVERIFY(f.input->is_iepe());

    // Text that is no number is taken as 0.
    QVERIFY(f.input->set_parameter("offset", "abc"));
    QCOMPARE(f.input->offset(), 0.0);
    // The channel's names go to the channel.
    QVERIFY(f.input->set_parameter("scale", 3));
    QCOMPARE(f.input->scale(), 3.0);
    QVERIFY(f.input->set_parameter("name", "left"));
    QCOMPARE(f.input->name(), QStringLiteral("left"));
    // The return value tells whether the name is known: neither the input nor the channel beneath
    // it accepts "frequency".
    QVERIFY(!f.input->set_parameter("frequency", 1));
}

void tst_analog_input::setters_notify_only_on_change()
{
    fixture f;
    QSignalSpy sensitivity(f.input, &analog_input::sensitivity_changed);
    QSignalSpy reference(f.input, &kvr::analog_data::reference_changed);
    QSignalSpy iepe(f.input, &analog_input::iepe_changed);

    // The difference is 1e-13, about 1e-10 of the value. QCOMPARE would tell the two apart, so the
    // next check shows that the old value was kept.
    f.input->set_sensitivity(0.0010000000001);
    QCOMPARE(f.input->sensitivity(), 0.001);
    QCOMPARE(sensitivity.count(), 0);
    f.input->set_sensitivity(0.002);
    QCOMPARE(sensitivity.count(), 1);

    // Differs from the current 1000 by 1e-10, a relative change of 1e-13, which must not be
    // announced.
    f.input->set_reference(1000.0000000001);
    QCOMPARE(reference.count(), 0);
    f.input->set_reference(1);
    QCOMPARE(reference.count(), 1);
    QCOMPARE(f.input->property("reference").toDouble(), 1.0);
    // setProperty returns false for a name the class does not declare, so this also shows that
    // reference is a declared, writable Qt property.
    QVERIFY(f.input->setProperty("reference", 5.0));
    QCOMPARE(f.input->reference(), 5.0);

    f.input->set_iepe(false);
    QCOMPARE(iepe.count(), 0);
    // Sets both flags in one call and still announces the IEPE change just once.
    f.input->set_mode(true, true);
    QCOMPARE(iepe.count(), 1);
    QVERIFY(f.input->is_coupling());
}

void tst_analog_input::xml_round_trip()
{
    fixture f;
    f.input->set_sensitivity(0.0123);
    f.input->set_gain(10);
    f.input->set_offset(-0.1);
    f.input->set_reference(0.000001);
    f.input->set_inverting(true);
    f.input->set_iepe(true);
    f.input->set_coupling(true);
    f.input->set_unit("g");
    f.input->set_color(0x123456);

    QDomDocument doc;
    QDomElement root = doc.createElement("device");
    doc.appendChild(root);
    QDomElement e = doc.createElement("child");
    root.appendChild(e);
    f.input->save(e);
    QCOMPARE(e.attribute("node"), QStringLiteral("kvr::hw::analog_input"));
    // The attribute name is part of the saved format and matches the key in state(). Saving and
    // loading must use the same spelling, or the flag is lost. True is written as 1.
    QCOMPARE(e.attribute("is_couping"), QStringLiteral("1"));

    fixture g;
    QSignalSpy sensitivity(g.input, &analog_input::sensitivity_changed);
    QSignalSpy iepe(g.input, &analog_input::iepe_changed);
    // Goes through text and a fresh parse, so the check covers what a stored document would hold
    // and not just the elements in memory.
    QDomDocument reparsed;
    reparsed.setContent(doc.toString());
    g.input->load(reparsed.documentElement().firstChildElement("child"));
    QCOMPARE(g.input->sensitivity(), 0.0123);
    QCOMPARE(g.input->gain(), 10.0);
    QCOMPARE(g.input->offset(), -0.1);
    QCOMPARE(g.input->reference(), 0.000001);
    QVERIFY(g.input->is_inverting());
    QVERIFY(g.input->is_iepe());
    QVERIFY(g.input->is_coupling());
    QCOMPARE(g.input->unit(), QStringLiteral("g"));
    QCOMPARE(g.input->color(), 0x123456);
    // Loading changed both values from their initial ones, yet must send neither signal. Code that
    // follows these signals has to read the values again after load().
    QCOMPARE(sensitivity.count(), 0);
    QCOMPARE(iepe.count(), 0);
}

void tst_analog_input::xml_defaults_and_bad_text()
{
    fixture f(true, true);
    // Turned on beforehand so that the test can show load() switching it off.
    f.input->set_iepe(true);
    QDomDocument doc;
    QDomElement e = doc.createElement("child");
    doc.appendChild(e);
    // Flags are read as numbers: "2" is nonzero and gives true, while "yes" is no number and gives
    // false.
    e.setAttribute("is_inverting", "2");
    e.setAttribute("is_iepe", "yes");
    // Unlike set_parameter, which turns such text into 0 for the offset, loading must end with a
    // gain of 1, so the conversion does not divide by 0.
    e.setAttribute("gain", "abc");
    f.input->load(e);
    // Without "sensitivity" both it and the reference load as 1.
    QCOMPARE(f.input->sensitivity(), 1.0);
    QCOMPARE(f.input->reference(), 1.0);
    QCOMPARE(f.input->gain(), 1.0);
    QCOMPARE(f.input->offset(), 0.0);
    QVERIFY(f.input->is_inverting());
    QVERIFY(!f.input->is_iepe());
    // There is no coupling attribute in the element, and the flag ends up off.
    QVERIFY(!f.input->is_coupling());
}

void tst_analog_input::state()
{
    fixture f;
    f.input->set_gain(3);
    f.input->set_iepe(true);
    QJsonObject s;
    // Fills the object passed in. The input's own values and the channel's name share one flat
    // object, so their keys must not clash.
    f.input->get_state(s);
    QCOMPARE(s.value("sensitivity"), QJsonValue(0.001));
    QCOMPARE(s.value("gain"), QJsonValue(3));
    QCOMPARE(s.value("offset"), QJsonValue(0));
    // Still the initial reference: changing the gain does not affect it.
    QCOMPARE(s.value("reference"), QJsonValue(1000));
    QCOMPARE(s.value("is_inverting"), QJsonValue(false));
    QCOMPARE(s.value("is_couping"), QJsonValue(false));
    QCOMPARE(s.value("is_iepe"), QJsonValue(true));
    QCOMPARE(s.value("name"), QJsonValue("intput 0"));
    QCOMPARE(s.value("node"), QJsonValue("kvr::hw::analog_input"));
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below must
// stay, because the class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_analog_input)
#include "tst_analog_input.moc"
