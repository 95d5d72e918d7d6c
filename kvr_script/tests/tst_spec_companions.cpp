// What accompanies the script spectrum: the humps of its base line, the script
// cepstrum and the list model of spectra.
#include "script_test_support.h"

#include <kvr_script/ceps.h>
#include <kvr_script/plot_spec_harm_row.h>
#include <kvr_script/spec.h>
#include <kvr_script/spec_humps.h>
#include <kvr_script/specs_model.h>

#include <QBrush>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>

using kvr::scr::spec_humps;
using script_spec = kvr::scr::spec;

// Lets QTest::addColumn and QFETCH carry a hump through Qt's meta-type system, as the table behind
// humps() does.
Q_DECLARE_METATYPE(spec_humps::hump)

namespace {

// Samples per second. The 512.0 passed to set_frequency below is half of it, and the 2048 samples
// of the cepstrum test last two seconds.
constexpr double rate = 1024.0;

// Puts chosen values straight into a spectrum, so that a test knows each line exactly instead of
// computing it from channel samples.
class probe : public script_spec
{
public:
    using script_spec::script_spec;

    // The assignment has to sit between the two update calls, as in a regular update. The humps
    // tests rely on this bracket: their humps are empty before the first push and filled right
    // after it.
    void push(const std::vector<double>& values)
    {
        before_updating();
        assign(values.begin(), values.end());
        after_updating();
    }
};

// Reference moving average over up to 2f + 1 values. At the ends the window is clipped and the sum
// is divided by what is left of it: with f = 2, element 0 is the mean of elements 0 to 2. With f =
// 0 the result equals the input.
std::vector<double> naive_average(const std::vector<double>& v, int f)
{
    std::vector<double> out;
    const int n = int(v.size());
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        const int lo = std::max(0, i - f);
        const int hi = std::min(n - 1, i + f);
        for (int j = lo; j <= hi; ++j)
            sum += v[std::size_t(j)];
        out.push_back(sum / (hi - lo + 1));
    }
    return out;
}

// Minima at lines 2, 6 and 10; lines 0 and 12 would be minima too, had they
// both neighbours.
const std::vector<double> three_minima{2, 5, 3, 4, 6, 4, 2, 5, 7, 3, 1, 2, 0};

// A spectrum at 1 Hz lines whose base line is the spectrum itself.
struct humps_rig
{
    // Must stay declared before the spectrum, which is built on its address. Members are destroyed
    // in reverse order, so the spectrum goes first; a channel deletes the spectra still attached
    // to it, and this one is not on the heap.
    kvr::analog_data channel{rate};
    probe s{kvr::math::spec::ausp, &channel};

    humps_rig()
    {
        s.set_frequency(512.0);
        s.set_resolution(1.0);
        s.set_smoothing_factor(0);
    }
    // Returns the newly added humps by taking the last of the list, which relies on get_humps
    // giving them in the order they were added. The spectrum keeps ownership, so the pointer is
    // good until clear_humps or the end of the rig.
    spec_humps* add(const QJsonObject& args)
    {
        s.addHumps(args);
        std::vector<spec_humps*> all;
        s.get_humps(std::back_inserter(all));
        return all.back();
    }
};

std::vector<double> line_of(const spec_humps& h)
{
    std::vector<double> out;
    h.get_line(std::back_inserter(out));
    return out;
}

// Noise of a 31-bit linear congruential generator, in [-1, 1).
std::vector<double> noisy_tone(std::size_t n)
{
    std::vector<double> x(n);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned overflow does no harm here, as the mask keeps only the low 31 bits. Dividing by
        // 2^30 gives [0, 2), and subtracting 1 centres it. The fixed seed makes each run see the
        // same samples.
        state = (state * 1103515245u + 12345u) & 0x7fffffffu;
        x[i] =
            std::sin(2.0 * std::numbers::pi * 64.0 * double(i) / rate) + double(state) / 1073741824.0 - 1.0;
    }
    return x;
}

} // namespace

// Qt Test runs the private slots in order of declaration, except that humps_data is not a test: it
// is paired by name with humps, which runs once per row.
class tst_spec_companions : public QObject
{
    Q_OBJECT

private slots:
    void humps_data();
    void humps();
    void humps_smooth_the_base_line_further();
    void humps_go_with_clear_and_the_spectrum();
    void cepstrum_keeps_its_last_result();
    void cepstrum_setters();
    void model_rows_and_roles();
    void model_check_box_shows_and_hides();
    void model_forgets_deleted_spectra();
    void model_forgets_a_spectrum_deleted_in_another_thread();
};

void tst_spec_companions::humps_data()
{
    QTest::addColumn<QJsonObject>("args");
    QTest::addColumn<int>("count");
    QTest::addColumn<double>("x0");
    QTest::addColumn<int>("line_size");
    QTest::addColumn<spec_humps::hump>("first");

    // With factor 0 and one pass the extra smoothing changes nothing, so the expected numbers can
    // be worked out from three_minima by hand.
    const QJsonObject identity{{"factor", 0}, {"passes", 1}};
    // The first hump runs from the minimum at 2 to the one at 6. Its sum is 4 + 6 + 4 + 2 = 16,
    // its chord (3 + 2) / 2 * 5 = 12.5, and its excess the difference, 3.5.
    QTest::newRow("whole spectrum") << QJsonObject{{"right", 12}, {"smoothing", identity}} << 2 << 0.0 << 13
                                    << spec_humps::hump{16.0, 2, 6, 12.5, 3.5};
    QTest::newRow("band past the last line, half rounds away from zero")
        << QJsonObject{{"left", 1.5}, {"right", 400}, {"smoothing", identity}} << 2 << 2.0 << 11
        << spec_humps::hump{16.0, 0, 4, 12.5, 3.5};
    QTest::newRow("band ends before the third minimum")
        << QJsonObject{{"right", 9}, {"smoothing", identity}} << 1 << 0.0 << 10
        << spec_humps::hump{16.0, 2, 6, 12.5, 3.5};
    QTest::newRow("left above right") << QJsonObject{{"left", 8}, {"right", 4}, {"smoothing", identity}} << 0
                                      << 8.0 << 0 << spec_humps::hump{};
    QTest::newRow("negative factor: no line")
        << QJsonObject{{"right", 12}, {"smoothing", QJsonObject{{"factor", -1}}}} << 0 << 0.0 << 0
        << spec_humps::hump{};
}

void tst_spec_companions::humps()
{
    QFETCH(QJsonObject, args);
    QFETCH(int, count);
    QFETCH(double, x0);
    QFETCH(int, line_size);
    QFETCH(spec_humps::hump, first);

    humps_rig rig;
    spec_humps* h = rig.add(args);
    QCOMPARE(h->count(), 0); // nothing before the first update
    rig.s.push(three_minima);
    QCOMPARE(h->count(), count);
    QCOMPARE(h->x0(), x0);
    QCOMPARE(h->dx(), 1.0);
    QCOMPARE(int(line_of(*h).size()), line_size);
    // Rows with a count of 0 read index 0 as well, so an index past the end has to give an empty
    // hump.
    const spec_humps::hump got = (*h)[0];
    QCOMPARE(got.sum, first.sum);
    QCOMPARE(got.begin, first.begin);
    QCOMPARE(got.end, first.end);
    QCOMPARE(got.chord, first.chord);
    QCOMPARE(got.excess, first.excess);
    if (count == 2) {
        const spec_humps::hump second = (*h)[1];
        // Neighbouring humps share the minimum between them. The second covers 5 + 7 + 3 + 1 = 16,
        // with a chord of (2 + 1) / 2 * 5 = 7.5.
        QCOMPARE(second.begin, first.end);
        QCOMPARE(second.sum, 16.0);
        QCOMPARE(second.chord, 7.5);
        QCOMPARE(second.excess, 8.5);
    }
    QCOMPARE((*h)[count].end, 0); // past the end: an empty hump
}

void tst_spec_companions::humps_smooth_the_base_line_further()
{
    humps_rig rig;
    rig.s.set_smoothing_factor(2);
    // Defaults: factor 1, one pass; here two passes; a colour of another type reads 0.
    spec_humps* h =
        rig.add(QJsonObject{{"right", 100}, {"color", "red"}, {"smoothing", QJsonObject{{"passes", 2}}}});
    QCOMPARE(h->color(), 0);
    QCOMPARE(rig.add(QJsonObject{{"color", 0xabcdef}})->color(), 0xabcdef);
    std::vector<double> v(200);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = std::sin(double(i) * 0.3) * 10.0 + double(i % 7);
    rig.s.push(v);
    // The innermost call is the spectrum's own smoothing with factor 2; the two outer ones are the
    // passes of the humps with their default factor 1.
    const std::vector<double> expected = naive_average(naive_average(naive_average(v, 2), 1), 1);
    const std::vector<double> line = line_of(*h);
    QCOMPARE(line.size(), std::size_t(101));
    for (std::size_t i = 0; i < line.size(); ++i)
        QVERIFY(std::fabs(line[i] - expected[i]) < 1e-12);
    QVERIFY(h->count() > 0);
    for (int i = 0; i < h->count(); ++i)
        QVERIFY((*h)[i].end <= 100);
}

void tst_spec_companions::humps_go_with_clear_and_the_spectrum()
{
    humps_rig rig;
    QPointer<spec_humps> first = rig.add(QJsonObject{});
    QVERIFY(first->parent() == &rig.s);
    rig.s.clear_humps();
    // No event loop has run since the call, so clear_humps must delete at once rather than later.
    QVERIFY(first.isNull());
    std::vector<spec_humps*> all;
    rig.s.get_humps(std::back_inserter(all));
    QVERIFY(all.empty());

    // Both live on the heap because deleting the channel also destroys the spectrum, and with it
    // the humps and the harmonics set. Nothing may use or delete s after that.
    auto* channel = new kvr::analog_data(rate);
    auto* s = new script_spec(kvr::math::spec::ausp, channel);
    s->addHumps(QJsonObject{});
    s->add_harms_set(10.0, 2);
    QPointer<spec_humps> humps = s->findChild<spec_humps*>();
    QPointer<QObject> set = s->harms_set(0);
    QVERIFY(humps && set);
    delete channel;
    QVERIFY(humps.isNull());
    QVERIFY(set.isNull());
}

void tst_spec_companions::cepstrum_keeps_its_last_result()
{
    test::fed_device dev(QStringLiteral("d"), rate, 1);
    // The channel becomes the parent and owner, so the test never deletes the cepstrum.
    auto* c = new kvr::scr::ceps(dev.channel(0));
    QVERIFY(c->parent() == dev.channel(0));
    c->set_frequency(512.0);
    c->set_time(1.0);
    QVERIFY(c->data().isEmpty());

    QSignalSpy changed(c, &kvr::math::ceps::changed);
    const std::vector<double> x = noisy_tone(2048);
    // Feeds two seconds of signal in eight blocks of 256 samples, each set under the device's
    // input lock.
    for (std::size_t at = 0; at < x.size(); at += 256) {
        std::vector<double> block(x.begin() + std::ptrdiff_t(at), x.begin() + std::ptrdiff_t(at + 256));
        dev.lock_ai();
        dev.channel(0)->set_data(block.begin(), block.end());
        dev.unlock_ai();
    }
    QVERIFY(changed.count() >= 1);
    const QJsonArray data = c->data();
    QCOMPARE(data.size(), qsizetype(c->size()));
    QVERIFY(data.size() > 0);
    for (qsizetype i = 0; i < data.size(); ++i)
        QCOMPARE(data.at(i).toDouble(), (*c)[std::size_t(i)]);
}

void tst_spec_companions::cepstrum_setters()
{
    kvr::analog_data channel(rate);
    // Declared after its parent channel, so it is destroyed first and leaves the parent's list of
    // children. In the other order the channel would try to delete an object on the stack.
    kvr::scr::ceps c(&channel);
    QCOMPARE(c.name(), QString());
    QCOMPARE(c.color(), 0);
    QVERIFY(!c.is_visible());
    QSignalSpy named(&c, &kvr::scr::ceps::name_changed);
    QSignalSpy coloured(&c, &kvr::scr::ceps::color_changed);
    QSignalSpy shown(&c, &kvr::scr::ceps::visible_changed);
    // The second round sets the same values again and must not emit, hence one signal for each
    // property.
    for (int i = 0; i < 2; ++i) {
        c.set_name(QStringLiteral("ceps"));
        c.set_color(0x10);
        c.set_visible(true);
    }
    QCOMPARE(named.count(), 1);
    QCOMPARE(coloured.count(), 1);
    QCOMPARE(shown.count(), 1);
    QCOMPARE(c.property("name").toString(), QStringLiteral("ceps"));
    QVERIFY(c.property("data").toJsonArray().isEmpty());
}

void tst_spec_companions::model_rows_and_roles()
{
    kvr::analog_data channel(rate);
    channel.set_name(QStringLiteral("ch"));
    channel.set_color(0x123456);
    script_spec shown(kvr::math::spec::ausp, &channel);
    script_spec hidden(kvr::math::spec::spen, &channel);
    hidden.set_visible(false);
    hidden.set_name(QStringLiteral("hidden"));

    kvr::scr::specs_model model;
    // Connected before the spectra are added, since add_spec itself emits show_spec for a visible
    // spectrum. The hidden one gets a row but no signal, and the null pointer gets neither.
    QSignalSpy show(&model, &kvr::scr::specs_model::show_spec);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    model.add_spec(&shown);
    model.add_spec(&hidden);
    model.add_spec(nullptr);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(show.count(), 1);
    QCOMPARE(show.at(0).at(0).value<script_spec*>(), &shown);

    const QModelIndex first = model.index(0);
    const QModelIndex second = model.index(1);
    // A spectrum without a name of its own shows that of its channel.
    QCOMPARE(model.data(first, Qt::DisplayRole).toString(), QStringLiteral("ch"));
    QCOMPARE(model.data(second, Qt::DisplayRole).toString(), QStringLiteral("hidden"));
    const QBrush brush = model.data(first, Qt::ForegroundRole).value<QBrush>();
    QCOMPARE(brush.style(), Qt::SolidPattern);
    // The channel's colour 0x123456 is split into red, green and blue. It carries no alpha, and
    // the brush must still be opaque.
    QCOMPARE(brush.color(), QColor(0x12, 0x34, 0x56, 255));
    QCOMPARE(model.data(first, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(model.data(second, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QVERIFY(!model.data(first, Qt::ToolTipRole).isValid());
    QVERIFY(!model.data(QModelIndex(), Qt::DisplayRole).isValid());
    QVERIFY(model.flags(first) & Qt::ItemIsUserCheckable);
    QVERIFY(model.flags(first) & Qt::ItemIsEnabled);
}

void tst_spec_companions::model_check_box_shows_and_hides()
{
    kvr::analog_data channel(rate);
    script_spec s(kvr::math::spec::ausp, &channel);
    script_spec outside(kvr::math::spec::ausp, &channel);
    kvr::scr::specs_model model;
    model.add_spec(&s);
    // Connected after add_spec, so the show_spec of the initial adding is not counted.
    QSignalSpy show(&model, &kvr::scr::specs_model::show_spec);
    QSignalSpy hide(&model, &kvr::scr::specs_model::hide_spec);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    QVERIFY(!model.setData(model.index(0), false, Qt::EditRole));
    QVERIFY(s.is_visible());
    QVERIFY(model.setData(model.index(0), int(Qt::Unchecked), Qt::CheckStateRole));
    QVERIFY(!s.is_visible());
    QCOMPARE(hide.count(), 1);
    QCOMPARE(hide.at(0).at(0).value<script_spec*>(), &s);
    // One click gives exactly one dataChanged, although both the edit and the spectrum's change of
    // visibility could report it.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(0));
    QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{Qt::CheckStateRole});

    // A change made on the spectrum itself, not through the model, must reach the views too.
    s.set_visible(true);
    QCOMPARE(show.count(), 1);
    QCOMPARE(changed.count(), 2);
    // A spectrum the model does not list changes nothing here.
    outside.set_visible(false);
    QCOMPARE(hide.count(), 1);
    QCOMPARE(changed.count(), 2);
}

void tst_spec_companions::model_forgets_deleted_spectra()
{
    kvr::analog_data channel(rate);
    auto* first = new script_spec(kvr::math::spec::ausp, &channel);
    auto* second = new script_spec(kvr::math::spec::ausp, &channel);
    second->set_name(QStringLiteral("second"));
    kvr::scr::specs_model model;
    model.add_spec(first);
    model.add_spec(second);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    delete first;
    // The row goes during the delete itself, with no events processed in between; the second
    // spectrum then moves up to row 0.
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(1).toInt(), 0);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.data(model.index(0), Qt::DisplayRole).toString(), QStringLiteral("second"));
}

void tst_spec_companions::model_forgets_a_spectrum_deleted_in_another_thread()
{
    kvr::analog_data* channel = nullptr;
    script_spec* s = nullptr;
    // The objects are created in a thread other than the model's, so they belong to that thread.
    // Waiting for it to finish makes both pointers readable here.
    std::unique_ptr<QThread> maker(QThread::create([&] {
        channel = new kvr::analog_data(rate);
        s = new script_spec(kvr::math::spec::ausp, channel);
    }));
    maker->start();
    QVERIFY(maker->wait(5000));
    kvr::scr::specs_model model;
    model.add_spec(s);
    QCOMPARE(model.rowCount(), 1);

    std::unique_ptr<QThread> deleter(QThread::create([&] { delete channel; }));
    deleter->start();
    QVERIFY(deleter->wait(5000));
    // The deletion happened in another thread, so the row may go only once this thread processes
    // its events. The macro keeps doing that for up to five seconds, where a plain comparison
    // could come too early.
    QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 0, 5000);
}

QTEST_MAIN(tst_spec_companions)
#include "tst_spec_companions.moc"
