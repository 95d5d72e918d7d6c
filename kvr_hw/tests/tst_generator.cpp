/*
 * Tests a software signal generator at two levels: a lone input on a bare device, for waveform
 * values, setters, settings and XML, and a running generator, for start, stop, rate and block
 * delivery. The streaming tests share one order of calls: configure and start once so that the
 * inputs exist, stop, attach a recorder, start again, wait for blocks, stop, freeze, then compare.
 * Samples reach the recorder through direct signal connections, so it guards its state with a
 * mutex while the test thread polls the block count. Expected samples are computed here
 * independently and compared with what was delivered.
 */
#include "kvr_hw/buffer.h"
#include "kvr_hw/generator.h"
#include "kvr_hw/generator_analog_input.h"

#include <kvr_core/device.h>

#include <QDomDocument>
#include <QJsonArray>
#include <QMetaType>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

using kvr::hw::generator;
using kvr::hw::generator_analog_input;
using signal_type = kvr::hw::generator_analog_input::signal_type;

namespace {

// Collects what the inputs of a generator publish, in the delivering thread,
// block by block: a block counts once the device has announced it.
class recorder
{
public:
    // Connects to the inputs that exist now, so the generator must have been started once before.
    // A later start that replaced the inputs would leave the recorder listening to the old ones.
    explicit recorder(generator& g)
    {
        const int n = int(g.kvr_device()->count_ai());
        m_data.resize(size_t(n));
        m_pending.resize(size_t(n));
        for (int i = 0; i < n; ++i) {
            kvr::hw::analog_input* input = g.ai(i);
            // Replaces the input's pending block on each signal. The values are copied out of the
            // input here, inside the direct call, and only join the record when the device
            // announces the block.
            QObject::connect(
                input, &kvr::analog_data::data_changed, &m_context,
                [this, input, i] {
                    std::lock_guard lock(m_mutex);
                    m_pending[size_t(i)].assign(input->begin(), input->end());
                },
                Qt::DirectConnection);
        }
        // Appends the pending block of every input in one locked step, so the recorded channels
        // advance together. The size is taken from input 0, which means a generator with at least
        // one input is needed.
        QObject::connect(
            g.kvr_device(), &kvr::device::recieved_data, &m_context,
            [this] {
                std::lock_guard lock(m_mutex);
                // Lets the test read sizes and data in separate calls, each with its own lock, and
                // still get results that belong to the same set of blocks.
                if (m_frozen)
                    return;
                for (size_t i = 0; i < m_data.size(); ++i)
                    m_data[i].insert(m_data[i].end(), m_pending[i].begin(), m_pending[i].end());
                m_sizes.push_back(int(m_pending[0].size()));
            },
            Qt::DirectConnection);
    }
    // Takes no further blocks.
    void freeze()
    {
        std::lock_guard lock(m_mutex);
        m_frozen = true;
    }
    int blocks() const
    {
        std::lock_guard lock(m_mutex);
        return int(m_sizes.size());
    }
    // Returns a copy made under the lock, so the caller can walk it while further blocks arrive.
    std::vector<double> data(int input) const
    {
        std::lock_guard lock(m_mutex);
        return m_data[size_t(input)];
    }
    std::vector<int> sizes() const
    {
        std::lock_guard lock(m_mutex);
        return m_sizes;
    }

private:
    // Context object of both connections: Qt drops them when it is destroyed, so they do not
    // depend on the generator's lifetime.
    QObject m_context;
    // Mutable because the const getters lock it too.
    mutable std::mutex m_mutex;
    std::vector<std::vector<double>> m_data;
    // Latest block of each input, not yet announced by the device.
    std::vector<std::vector<double>> m_pending;
    // One entry per announced block, so its length is the block count.
    std::vector<int> m_sizes;
    bool m_frozen = false;
};

// Gives null if the input is of another class; start_builds_inputs_from_config checks for that,
// while the streaming tests use the result directly.
generator_analog_input* input_of(generator& g, int i)
{
    return qobject_cast<generator_analog_input*>(g.ai(i));
}

// Sample k of a waveform at rate r, with time summed as the generator sums it.
std::vector<double> expected_samples(int kind, double f, double a, double phase, double r, size_t n)
{
    std::vector<double> v;
    // Adding dt step by step gives other rounding than k / r. It matters at a square's edge: with
    // f = 3 and phase 90, x reaches 1 at t = 0.25 (k = 250 at 1 kHz), and the last bit of t
    // decides between -a and a.
    double t = 0;
    const double dt = 1 / r;
    for (size_t k = 0; k < n; ++k, t += dt) {
        // Position in cycles, used by the square. With f = 3 and phase 90, t = 0 gives 0.25, in
        // the first half, so a; t = 0.084 gives 0.502, so -a.
        const double x = f * t + phase / 360;
        if (kind == 0)
            v.push_back(a * std::sin(2 * std::numbers::pi * f * t + phase / 180 * std::numbers::pi));
        else
            v.push_back(x - std::floor(x) < 0.5 ? a : -a);
    }
    return v;
}

// Correlation of each value with its successor: near 0 for independent values, near 1 for slowly
// changing ones. For {1, 1, -1, -1} the mean is 0, the products sum to 1 and the squares to 4,
// giving 0.25. A constant or empty vector has no result, as it divides 0 by 0.
double lag1_correlation(const std::vector<double>& v)
{
    double mean = 0;
    for (double x : v)
        mean += x;
    mean /= double(v.size());
    double num = 0;
    double den = 0;
    for (size_t i = 0; i + 1 < v.size(); ++i)
        num += (v[i] - mean) * (v[i + 1] - mean);
    for (double x : v)
        den += (x - mean) * (x - mean);
    return num / den;
}

} // namespace

// Qt Test runs the private slots as tests in the order declared; a slot ending in _data fills the
// table for the test of the same name, which then runs once per row.
class tst_generator : public QObject
{
    Q_OBJECT

private slots:
    void waveforms_data();
    void waveforms();
    void noise();
    void input_setters_data();
    void input_setters();
    void signal_setting_data();
    void signal_setting();
    void input_descriptor();
    void input_xml();
    void created_by_name();
    void start_builds_inputs_from_config();
    void rate_setting_data();
    void rate_setting();
    void enable_setting();
    void generated_blocks_are_continuous();
    void rate_change_while_running();
    void rate_beyond_the_ring();
    void restart_while_running_rebuilds_inputs();
};

void tst_generator::waveforms_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("freq");
    QTest::addColumn<double>("ampl");
    QTest::addColumn<double>("phase");
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("expected");

    // The kinds are raw signal numbers: 0 sine, 1 square, 2 triangle.
    QTest::newRow("sine at 0") << 0 << 100.0 << 2.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("sine, 90 degrees") << 0 << 100.0 << 2.0 << 90.0 << 0.0 << 2.0;
    // 100 Hz times 0.0025 s is 0.25 of a cycle, the sine's peak.
    QTest::newRow("sine, a quarter period") << 0 << 100.0 << 1.5 << 0.0 << 0.0025 << 1.5;
    QTest::newRow("sine, three quarters") << 0 << 100.0 << 1.5 << 0.0 << 0.0075 << -1.5;
    QTest::newRow("square at 0") << 1 << 100.0 << 3.0 << 0.0 << 0.0 << 3.0;
    QTest::newRow("square, 180 degrees") << 1 << 100.0 << 3.0 << 180.0 << 0.0 << -3.0;
    // 10 Hz times 0.06 s is 0.6 of a cycle, past the half where the sign flips.
    QTest::newRow("square, second half") << 1 << 10.0 << 3.0 << 0.0 << 0.06 << -3.0;
    QTest::newRow("triangle at 0") << 2 << 1.0 << 4.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("triangle, a quarter") << 2 << 1.0 << 4.0 << 0.0 << 0.25 << 4.0;
    // The triangle starts at 0 and rises in a straight line to its peak at a quarter cycle, so an
    // eighth gives half of the amplitude 4.
    QTest::newRow("triangle, an eighth") << 2 << 1.0 << 4.0 << 0.0 << 0.125 << 2.0;
    QTest::newRow("triangle, three quarters") << 2 << 1.0 << 4.0 << 0.0 << 0.75 << -4.0;
    QTest::newRow("triangle, phase 90") << 2 << 1.0 << 4.0 << 90.0 << 0.0 << 4.0;
}

void tst_generator::waveforms()
{
    QFETCH(int, kind);
    QFETCH(double, freq);
    QFETCH(double, ampl);
    QFETCH(double, phase);
    QFETCH(double, t);
    QFETCH(double, expected);

    // Declared before the input, so it is destroyed after it.
    kvr::device dev;
    generator_analog_input input("in", &dev);
    input.set_signal(kind);
    input.set_freq(freq);
    input.set_ampl(ampl);
    input.set_phase(phase);
    // A tolerance is needed because pi is rounded: the sine at a quarter cycle need not be exactly
    // the amplitude.
    QVERIFY(std::abs(input.get_value(t) - expected) < 1e-9);
}

void tst_generator::noise()
{
    kvr::device dev;
    generator_analog_input input("in", &dev);
    input.set_ampl(2);
    // Large enough to make the random checks stable. For independent values within ±2 the mean
    // scatters by at most 2 / sqrt(100000), about 0.006, and the correlation by about 0.003, both
    // far below the limit of 0.05.
    constexpr int n = 100000;
    for (const int kind :
         {int(generator_analog_input::white_noise), int(generator_analog_input::pink_noise)}) {
        input.set_signal(kind);
        std::vector<double> v;
        double mean = 0;
        for (int i = 0; i < n; ++i) {
            // Time, frequency and phase play no part.
            v.push_back(input.get_value(i * 0.37));
            // The amplitude bounds every single sample of either noise, not just the average
            // level.
            QVERIFY(std::abs(v.back()) <= 2);
            mean += v.back();
        }
        mean /= n;
        // White noise is centred and has no memory; pink noise changes one
        // row of sixteen per sample and follows itself closely (its slow rows
        // make its mean over a stretch wander, so that is not tested).
        const double r = lag1_correlation(v);
        if (kind == generator_analog_input::white_noise) {
            QVERIFY2(std::abs(mean) < 0.05, qPrintable(QString::number(mean)));
            QVERIFY2(std::abs(r) < 0.05, qPrintable(QString::number(r)));
        } else {
            QVERIFY2(r > 0.6, qPrintable(QString::number(r)));
        }
    }
}

void tst_generator::input_setters_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    QTest::addColumn<int>("notifications");

    // Each row starts from a fresh input, so a refused value shows the initial one: amplitude 1,
    // phase 0, frequency 100, signal 0. A row with 0 notifications also proves that the setter
    // stays silent when nothing changes.
    QTest::newRow("amplitude") << "ampl" << 2.5 << 2.5 << 1;
    QTest::newRow("negative amplitude") << "ampl" << -1.0 << 1.0 << 0;
    QTest::newRow("zero amplitude") << "ampl" << 0.0 << 1.0 << 0;
    QTest::newRow("phase 360") << "phase" << 360.0 << 0.0 << 0;
    QTest::newRow("phase -90") << "phase" << -90.0 << -90.0 << 1;
    // Differs from the initial 100 by 1e-10, which counts as no change, so the old value stays.
    QTest::newRow("frequency within 1e-9") << "freq" << 100.0000000001 << 100.0 << 0;
    // The setter takes a negative frequency, although the minimum offered in settings() is 1e-06.
    QTest::newRow("negative frequency") << "freq" << -5.0 << -5.0 << 1;
    QTest::newRow("signal 4") << "signal" << 4.0 << 4.0 << 1;
    QTest::newRow("signal 5") << "signal" << 5.0 << 0.0 << 0;
    QTest::newRow("signal -1") << "signal" << -1.0 << 0.0 << 0;
}

void tst_generator::input_setters()
{
    QFETCH(QString, property);
    QFETCH(double, value);
    QFETCH(double, expected);
    QFETCH(int, notifications);

    kvr::device dev;
    generator_analog_input input("in", &dev);
    const QMetaProperty p =
        input.metaObject()->property(input.metaObject()->indexOfProperty(qPrintable(property)));
    // The signal comes from the property itself, so the table need not name it.
    QSignalSpy spy(&input, p.notifySignal());
    // The table holds doubles for all properties; the signal number goes through its own setter as
    // an int.
    if (property == "signal")
        input.set_signal(int(value));
    else
        p.write(&input, value);
    QCOMPARE(p.read(&input).toDouble(), expected);
    QCOMPARE(spy.count(), notifications);
}

void tst_generator::signal_setting_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("signal");

    QTest::newRow("3") << QVariant(3) << true << 3;
    QTest::newRow("text 2") << QVariant("2") << true << 2;
    // A double is accepted if it is a whole number in range; 2.5 is refused rather than rounded.
    QTest::newRow("4.0") << QVariant(4.0) << true << 4;
    QTest::newRow("2.5") << QVariant(2.5) << false << 0;
    QTest::newRow("7") << QVariant(7) << false << 0;
    QTest::newRow("text") << QVariant("sine") << false << 0;
}

void tst_generator::signal_setting()
{
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    QFETCH(int, signal);

    kvr::device dev;
    generator_analog_input input("in", &dev);
    QCOMPARE(input.set_parameter("signal", value), accepted);
    // Also checked for refused values: the signal must still be 0.
    QCOMPARE(input.signal(), signal);
}

void tst_generator::input_descriptor()
{
    kvr::device dev;
    generator_analog_input input("in", &dev);
    QCOMPARE(input.sensitivity(), 1.0);
    QCOMPARE(input.reference(), 1.0);
    QVERIFY(!input.icon().isEmpty());
    // An int, a text and another int: each is converted to double, as the settings below show. The
    // names carry no number prefix, unlike the keys in settings().
    QVERIFY(input.set_parameter("freq", 50));
    QVERIFY(input.set_parameter("ampl", "3"));
    QVERIFY(input.set_parameter("phase", 45));
    QVERIFY(!input.set_parameter("shape", 1));

    QJsonObject s = input.settings();
    for (const char* gone : {"20_sensitivity", "21_gain", "26_coupling", "25_iepe", "50_clbr"})
        QVERIFY2(!s.contains(gone), gone);
    QVERIFY(s.contains("22_offset"));
    QVERIFY(s.contains("24_inverse"));
    // Whole objects are compared, so an extra or missing key fails as well as a wrong value.
    QCOMPARE(s.value("30_signal").toObject(),
             (QJsonObject{{"type", "combobox"},
                          {"value", 0},
                          {"label", "Signal"},
                          {"items", QJsonArray{"Sin", "Square", "Triangle", "White noise", "Pink noise"}}}));
    QCOMPARE(s.value("31_freq").toObject(), (QJsonObject{{"type", "double"},
                                                         {"value", 50},
                                                         {"min", 1e-06},
                                                         {"max", 1000000},
                                                         {"prec", 3},
                                                         {"label", "Frequency, Hz"}}));
    QCOMPARE(s.value("32_phase").toObject(), (QJsonObject{{"type", "double"},
                                                          {"value", 45},
                                                          {"min", 0},
                                                          {"max", 360},
                                                          {"prec", 1},
                                                          {"label", "Phase, deg"}}));
    QCOMPARE(s.value("33_ampl").toObject(), (QJsonObject{{"type", "double"},
                                                         {"value", 3},
                                                         {"min", -1000000},
                                                         {"max", 1000000},
                                                         {"prec", 2},
                                                         {"label", "Amplitude"}}));

    input.set_unit("V");
    input.set_signal(generator_analog_input::white_noise);
    // settings() returns a snapshot, so it must be fetched again after the unit and signal change.
    // Noise ignores frequency and phase, so those two entries go, while the amplitude stays and
    // its label gains the unit.
    s = input.settings();
    QVERIFY(!s.contains("31_freq"));
    QVERIFY(!s.contains("32_phase"));
    QCOMPARE(s.value("33_ampl").toObject().value("label").toString(), QStringLiteral("Amplitude, V"));
}

void tst_generator::input_xml()
{
    kvr::device dev;
    generator_analog_input a("a", &dev);
    a.set_signal(generator_analog_input::triangle);
    a.set_freq(12.5);
    a.set_ampl(0.3);
    a.set_phase(33);
    QDomDocument doc;
    QDomElement root = doc.createElement("device");
    doc.appendChild(root);
    QDomElement e = doc.createElement("child");
    root.appendChild(e);
    a.save(e);
    QCOMPARE(e.attribute("node"), QStringLiteral("kvr::hw::generator_analog_input"));

    generator_analog_input b("b", &dev);
    // Loading must restore the values without announcing a signal change, even though the waveform
    // goes from sine to triangle.
    QSignalSpy changed(&b, &generator_analog_input::signal_changed);
    b.load(e);
    QCOMPARE(b.signal(), int(generator_analog_input::triangle));
    QCOMPARE(b.freq(), 12.5);
    QCOMPARE(b.ampl(), 0.3);
    QCOMPARE(b.phase(), 33.0);
    QCOMPARE(b.name(), QStringLiteral("a"));
    QCOMPARE(changed.count(), 0);

    // Loading stores without range checks, except for an unknown waveform.
    QDomElement odd = doc.createElement("child");
    odd.setAttribute("signal", "9");
    odd.setAttribute("ampl", "-2");
    odd.setAttribute("phase", "400");
    b.load(odd);
    QCOMPARE(b.signal(), 0);
    QCOMPARE(b.ampl(), -2.0);
    QCOMPARE(b.phase(), 400.0);
    // The element has no frequency, and b held 12.5 from the first load: a missing attribute
    // resets to the default instead of keeping the old value.
    QCOMPARE(b.freq(), 100.0);
}

void tst_generator::created_by_name()
{
    // Looks the class up by its registered name, as code without the type at hand would; an
    // unregistered name gives an invalid type.
    const QMetaType type = QMetaType::fromName("kvr::hw::generator");
    QVERIFY(type.isValid());
    void* object = type.create();
    QVERIFY(object);
    auto* g = static_cast<generator*>(object);
    QCOMPARE(g->type(), QStringLiteral("generator"));
    QVERIFY(!g->parent());
    QCOMPARE(g->channel_count(), 1);
    // The object has no parent, so it must be destroyed through the same type that created it.
    type.destroy(object);
}

void tst_generator::start_builds_inputs_from_config()
{
    generator g;
    kvr::device* dev = g.kvr_device();
    // Set before start(), which is where the channel count takes effect.
    g.set_config(QJsonObject{{"channels", 3}});
    QVERIFY(g.start("abc", 1000));
    QCOMPARE(dev->count_ai(), size_t(3));
    for (int i = 0; i < 3; ++i)
        QVERIFY(input_of(g, i));
    QCOMPARE(dev->name(), QStringLiteral("generator[abc]"));
    QCOMPARE(dev->id(), QStringLiteral("abc"));
    QCOMPARE(g.id(), QStringLiteral("abc"));
    QCOMPARE(dev->rate(), 1000.0);
    QCOMPARE(dev->status_(), 2);
    QVERIFY(g.isRunning());
    QVERIFY(g.stop());
    QVERIFY(!g.isRunning());
    QCOMPARE(dev->status_(), 0);
    // Stopping keeps the inputs; the streaming tests rely on this to set them up and attach a
    // recorder between two starts.
    QCOMPARE(dev->count_ai(), size_t(3));

    // A configuration that is no object, or has no count, keeps the count.
    g.set_config(QJsonArray{QJsonObject{{"channels", 5}}});
    g.start("abc", 1000);
    QCOMPARE(dev->count_ai(), size_t(3));
    g.set_config(QJsonObject{{"other", 5}});
    g.start("abc", 1000);
    QCOMPARE(dev->count_ai(), size_t(3));
    // A count from outside is bounded.
    g.set_config(QJsonObject{{"channels", 100000}});
    g.start("abc", 1000);
    QCOMPARE(g.channel_count(), int(kvr::hw::adc::max_channels));
}

void tst_generator::rate_setting_data()
{
    QTest::addColumn<double>("requested");
    QTest::addColumn<double>("applied");

    // Out-of-range rates are moved to the nearest limit, 1000 or 1e7, and the call still succeeds.
    QTest::newRow("below the range") << 500.0 << 1000.0;
    QTest::newRow("above the range") << 2e7 << 1e7;
    QTest::newRow("within") << 48000.0 << 48000.0;
}

void tst_generator::rate_setting()
{
    QFETCH(double, requested);
    QFETCH(double, applied);

    generator g;
    g.set_ai();
    kvr::device* dev = g.kvr_device();
    QSignalSpy announced(dev, &kvr::data_model_node::parameter_changed);
    QVERIFY(dev->set_parameter("rate", requested));
    QCOMPARE(dev->rate(), applied);
    // Also guards the next line, since last() needs a non-empty list.
    QVERIFY(announced.count() >= 1);
    QCOMPARE(announced.last().at(0).toString(), QStringLiteral("rate"));
    QCOMPARE(dev->settings().value("01_rate").toObject(),
             (QJsonObject{{"type", "double"}, {"value", applied}, {"prec", 1}, {"label", "Rate"}}));
}

void tst_generator::enable_setting()
{
    generator g;
    kvr::device* dev = g.kvr_device();
    QCOMPARE(dev->settings().value("10_enable").toObject(),
             (QJsonObject{{"type", "checkbox"}, {"value", true}, {"label", "Enable"}}));
    QVERIFY(dev->set_parameter("enable", false));
    QCOMPARE(dev->settings().value("10_enable").toObject().value("value"), QJsonValue(false));
    QVERIFY(dev->set_parameter("data_block", 0.2));
    QCOMPARE(g.data_block(), 0.2);
    QVERIFY(dev->set_parameter("enable", true));
    QCOMPARE(dev->settings().value("10_enable").toObject().value("value"), QJsonValue(true));
}

void tst_generator::generated_blocks_are_continuous()
{
    generator g;
    g.set_config(QJsonObject{{"channels", 2}});
    // A first start builds the inputs; the recorder connects before samples flow.
    g.start("g", 1000);
    g.stop();
    // These settings and the recorder's connections must survive the second start, so the channel
    // count is left unchanged.
    input_of(g, 0)->set_freq(7);
    input_of(g, 0)->set_ampl(2);
    input_of(g, 1)->set_signal(generator_analog_input::square);
    input_of(g, 1)->set_freq(3);
    input_of(g, 1)->set_phase(90);
    recorder rec(g);
    g.start("g", 1000);
    QTRY_VERIFY_WITH_TIMEOUT(rec.blocks() >= 2, 30000);
    // A pause and a resume: the signal time runs on without a jump.
    QVERIFY(g.kvr_device()->set_parameter("enable", false));
    QTest::qWait(150);
    QVERIFY(g.kvr_device()->set_parameter("enable", true));
    const int before = rec.blocks();
    QTRY_VERIFY_WITH_TIMEOUT(rec.blocks() >= before + 2, 30000);
    g.stop();
    rec.freeze();

    // Blocks of 0.1 s at 1 kHz.
    const std::vector<int> sizes = rec.sizes();
    // The expected vector takes its length from the result, so any number of blocks passes as long
    // as each holds 100 samples.
    QCOMPARE(sizes, std::vector<int>(sizes.size(), 100));
    const std::vector<double> sine = rec.data(0);
    const std::vector<double> square = rec.data(1);
    QCOMPARE(sine.size(), square.size());
    // Expected time begins at 0, so the second start must begin the signal afresh. The pause adds
    // no samples and no gap in this sequence.
    const std::vector<double> want_sine = expected_samples(0, 7, 2, 0, 1000, sine.size());
    const std::vector<double> want_square = expected_samples(1, 3, 1, 90, 1000, square.size());
    for (size_t k = 0; k < sine.size(); ++k) {
        QVERIFY2(std::abs(sine[k] - want_sine[k]) < 1e-9, qPrintable(QString::number(k)));
        // Compared exactly, since a square has just two values; this works because both sides sum
        // time alike.
        QCOMPARE(square[k], want_square[k]);
    }
}

void tst_generator::rate_change_while_running()
{
    generator g;
    g.set_config(QJsonObject{{"channels", 4}});
    g.start("g", 1000);
    g.stop();
    recorder rec(g);
    g.start("g", 1000);
    // Rate changes resize the ring while the generator's thread writes to it.
    for (int i = 0; i < 20; ++i) {
        // Even steps set 2000 and odd ones 3000; the last, i = 19, leaves 3000.
        QVERIFY(g.kvr_device()->set_parameter("rate", i % 2 ? 3000 : 2000));
        // Much shorter than a block of 0.1 s, so several changes fall within one block.
        QTest::qWait(5);
    }
    QCOMPARE(g.rate(), 3000.0);
    const int before = rec.blocks();
    QTRY_VERIFY_WITH_TIMEOUT(rec.blocks() >= before + 2, 30000);
    g.stop();
    rec.freeze();
    // Only the last block is checked, 3000 Hz times 0.1 s; earlier ones may belong to either rate.
    QCOMPARE(rec.sizes().back(), 300);
}

// A device's model file gives the rate to start() as it stands. At 5e17 Hz the
// ring refuses its ten seconds (more than INT_MAX values); the generator then
// builds no block for that rate, where it once reserved 2^31 values (16 GiB)
// for its first block. A sane rate set afterwards gives blocks again.
void tst_generator::rate_beyond_the_ring()
{
    generator g;
    // Builds the inputs at an ordinary rate, so that the recorder has something to connect to.
    g.start("g", 1000);
    g.stop();
    recorder rec(g);
    g.start("g", 5e17);
    // Long enough for the run loop's first blocks at that rate.
    QTest::qWait(350);
    // Set without a restart: the run loop must have survived the refused rate and pick up the new
    // one.
    QVERIFY(g.kvr_device()->set_parameter("rate", 1000));
    QTRY_VERIFY_WITH_TIMEOUT(rec.blocks() >= 2, 10000);
    g.stop();
    rec.freeze();
    QCOMPARE(rec.sizes().back(), 100);
}

void tst_generator::restart_while_running_rebuilds_inputs()
{
    generator g;
    g.start("g", 2000);
    // Counts go up and down, and start() is called with no stop() before it, so inputs are added
    // and removed under a running generator.
    for (int channels : {3, 1, 5, 2}) {
        g.set_config(QJsonObject{{"channels", channels}});
        QVERIFY(g.start("g", 2000));
        QVERIFY(g.isRunning());
        QCOMPARE(g.kvr_device()->count_ai(), size_t(channels));
        // A little longer than one block of 0.1 s, giving each set of inputs time to be used
        // before the next start replaces it.
        QTest::qWait(120);
    }
    QTRY_VERIFY_WITH_TIMEOUT(g.kvr_device()->received_blocks() > 0, 30000);
    // Becomes null if the input is deleted. A raw pointer could match by chance if a new input got
    // the same address.
    QPointer<kvr::hw::analog_input> input = g.ai(0);
    emit g.kvr_device()->restart();
    QVERIFY(g.isRunning());
    // A restart with an unchanged configuration keeps the input objects.
    QCOMPARE(g.ai(0), input.data());
}

// Runs with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_generator)
#include "tst_generator.moc"
