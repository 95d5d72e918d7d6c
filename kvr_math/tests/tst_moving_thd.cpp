/*
 * Tests a node that turns a sampled signal into a running distortion percentage, using a tree of
 * Butterworth filters and two RMS stages. Input passes through an outer bandpass, then splits into
 * a bandpass for the signal and a bandstop for the distortion, each feeding its own RMS. The tests
 * check how parameters become filter settings, the percentage for known tones, what child nodes
 * receive, and the XML round trip. Tests with a rig attach the node to a 10 kHz channel, while one
 * feeds it by hand.
 */
#include "spectrum_support.h"

#include <kvr_math/filter_iir.h>
#include <kvr_math/moving_rms.h>
#include <kvr_math/moving_thd.h>

#include <QDomDocument>
#include <QSignalSpy>
#include <QTest>

using namespace spectrum_test;
using kvr::math::filter_iir;
using kvr::math::moving::thd;

// Qt Test runs the private slots in order of declaration; a slot ending in _data only supplies
// rows to the test of the same name.
class tst_moving_thd : public QObject
{
    Q_OBJECT

private slots:
    void chain_data();
    void chain();
    void distortion_data();
    void distortion();
    void children_see_distortion_only();
    void window_reaches_both_rms();
    void xml_round_trip();
};

void tst_moving_thd::chain_data()
{
    QTest::addColumn<QVariantMap>("parameters");
    QTest::addColumn<double>("band_centre");
    QTest::addColumn<double>("band_width");
    QTest::addColumn<double>("signal_centre");
    QTest::addColumn<double>("signal_width");
    QTest::addColumn<int>("order");

    QTest::newRow("defaults") << QVariantMap{} << 525.0 << 1002.5 << 100.0 << 10.0 << 4;
    // Centre is the middle of the passed range, and width is its span plus twice the tolerance
    // times the centre. Here harmonics 1 to 3 span 50 to 150 Hz, so the centre is 100 and the
    // width 100 + 2 * 0.05 * 100 = 110.
    QTest::newRow("three harmonics at 50 Hz")
        << QVariantMap{{"freq", 50.0}, {"harms_number", 3}, {"order", 6}} << 262.5 << 501.25 << 100.0 << 110.0
        << 6;
    // With a 100 Hz fundamental, orders 2 to 5 span 200 to 500 Hz: centre 350, width 300 + 2 * 0.1
    // * 350 = 370.
    QTest::newRow("orders 2 to 5, 10 %")
        << QVariantMap{{"min_harm", 2.0}, {"max_harm", 5.0}, {"tolerance", 0.1}} << 350.0 << 370.0 << 100.0
        << 20.0 << 4;
}

void tst_moving_thd::chain()
{
    QFETCH(QVariantMap, parameters);
    rig r(10000);
    auto* t = new thd(r.ch[0], true);
    // The map iterates in key order, so max_harm is set before min_harm. Filters are checked only
    // after the last parameter is in.
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        QVERIFY(t->set_parameter(it.key(), it.value()));
    QFETCH(double, band_centre);
    QFETCH(double, band_width);
    QFETCH(double, signal_centre);
    QFETCH(double, signal_width);
    QFETCH(int, order);

    filter_iir* band = t->analysed_band();
    QCOMPARE(band->parent_node(), t);
    QCOMPARE(band->kind(), filter_iir::butterworth);
    QCOMPARE(band->type(), filter_iir::bandpass);
    QVERIFY(std::abs(band->frequency() - band_centre) < 1e-9);
    QVERIFY(std::abs(band->width() - band_width) < 1e-9);
    QCOMPARE(band->order(), order);
    // Both inner filters hang off the outer band and share centre and width, so one passes what
    // the other rejects.
    for (filter_iir* f : {t->signal_band(), t->distortion_band()}) {
        QCOMPARE(f->parent_node(), band);
        QCOMPARE(f->kind(), filter_iir::butterworth);
        QVERIFY(std::abs(f->frequency() - signal_centre) < 1e-9);
        QVERIFY(std::abs(f->width() - signal_width) < 1e-9);
        QCOMPARE(f->order(), order);
    }
    QCOMPARE(t->signal_band()->type(), filter_iir::bandpass);
    QCOMPARE(t->distortion_band()->type(), filter_iir::bandstop);
    QCOMPARE(t->signal_rms()->parent_node(), t->signal_band());
    QCOMPARE(t->distortion_rms()->parent_node(), t->distortion_band());

    const QJsonObject s = t->settings();
    QCOMPARE(s.value("41_filter_bpf_0_freq").toObject().value("value").toDouble(), band->frequency());
    QCOMPARE(s.value("48_filter_bpf_width").toObject().value("value").toDouble(), t->signal_band()->width());
    // The upper limit for the frequency is half the 10 kHz sampling rate.
    QCOMPARE(s.value("30_freq").toObject().value("max").toDouble(), 5000.0);
    QCOMPARE(s.value("43_filter_bsf").toObject().value("type").toString(), QStringLiteral("group"));
    QVERIFY(s.contains("20_window"));
    QCOMPARE(t->name(), QStringLiteral("THD"));
}

void tst_moving_thd::distortion_data()
{
    QTest::addColumn<double>("third");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("tolerance");

    QTest::newRow("pure sine") << 0.0 << 0.0 << 0.05;
    QTest::newRow("third harmonic at 10 %") << 0.1 << 10.0 << 0.1;
    // This row fixes the denominator: relative to the fundamental the result is 30, while relative
    // to the total RMS it would be 0.3 / sqrt(1.09), about 28.7, outside the tolerance.
    QTest::newRow("third harmonic at 30 %") << 0.3 << 30.0 << 0.3;
}

void tst_moving_thd::distortion()
{
    QFETCH(double, third);
    QFETCH(double, expected);
    QFETCH(double, tolerance);
    // Standalone: fed block by block by its owner.
    thd t(10000.0);
    const std::size_t n = 30000;
    std::vector<double> x = tone(1.0, 100, 10000, n);
    const std::vector<double> h = tone(third, 300, 10000, n, 0.7);
    for (std::size_t i = 0; i < n; ++i)
        x[i] += h[i];
    for (std::size_t at = 0; at < n; at += 1000) {
        // The node's own buffer serves as input and output: each block of 1000 samples is replaced
        // by as many percentages.
        t.assign(x.begin() + std::ptrdiff_t(at), x.begin() + std::ptrdiff_t(at + 1000));
        t.set_data(t.begin(), t.end());
        QCOMPARE(t.size(), std::size_t(1000));
    }
    // Only the final value counts, after 3 s of signal, so the start-up of filters and RMS windows
    // does not matter.
    QVERIFY2(std::abs(t.back() - expected) < tolerance, qPrintable(QString::number(t.back())));
}

void tst_moving_thd::children_see_distortion_only()
{
    rig r(10000);
    auto* t = new thd(r.ch[0], true);
    auto* child = new kvr::analog_data(t, false);
    QSignalSpy raw_into_chain(t->analysed_band(), &kvr::analog_data::data_changed);
    QSignalSpy published(t, &kvr::analog_data::data_changed);
    r.feed(tone(1.0, 100, 10000, 2000), 500);
    // 2000 samples in blocks of 500 make four updates. A higher count would mean that published
    // percentages also re-enter the chain.
    QCOMPARE(raw_into_chain.count(), 4);
    QCOMPARE(published.count(), 4);
    QCOMPARE(child->size(), std::size_t(500));
    // The child holds just the latest block, equal to the node's published values.
    QCOMPARE(*child, static_cast<const std::vector<double>&>(*t));
    // The chain saw the raw input only: its output is the filtered sine, not
    // percentages.
    const auto [lo, hi] = std::minmax_element(t->analysed_band()->begin(), t->analysed_band()->end());
    QVERIFY(*hi < 1.5 && *lo > -1.5);

    // An empty block gives an empty block.
    kvr::analog_data::device_lock lock(r.ch[0]);
    r.ch[0]->clear();
    r.ch[0]->set_data(r.ch[0]->begin(), r.ch[0]->end());
    QVERIFY(t->empty());
    QVERIFY(child->empty());
}

void tst_moving_thd::window_reaches_both_rms()
{
    rig r(10000);
    auto* t = new thd(r.ch[0], true);
    QVERIFY(t->set_parameter("window", 0.5));
    QCOMPARE(t->time(), 0.5);
    QCOMPARE(t->signal_rms()->time(), 0.5);
    QCOMPARE(t->distortion_rms()->time(), 0.5);
    // 0.5 s at 10 kHz is 5000 samples.
    QCOMPARE(t->distortion_rms()->count(), qint64(5000));
    QVERIFY(!t->set_parameter("unknown", 1));
}

void tst_moving_thd::xml_round_trip()
{
    rig r(10000);
    auto* t = new thd(r.ch[0], true);
    t->set_parameter("freq", 60.5);
    t->set_parameter("harms_number", 2);
    t->set_parameter("min_harm", 0.75);
    t->set_parameter("max_harm", 12.0);
    t->set_parameter("tolerance", 0.02);
    t->set_parameter("order", 3);
    t->set_parameter("window", 0.25);
    QDomDocument doc;
    QDomElement e = doc.createElement("child");
    t->save(e);
    // The XML attribute is harms_num, although the parameter is called harms_number; saved files
    // depend on this spelling.
    QCOMPARE(e.attribute("harms_num"), QStringLiteral("2"));
    QCOMPARE(e.attribute("order"), QStringLiteral("3"));

    auto* back = new thd(r.ch[0], true);
    back->load(e);
    QCOMPARE(back->freq(), 60.5);
    QCOMPARE(back->harms_number(), 2);
    QCOMPARE(back->min_harm(), 0.75);
    QCOMPARE(back->max_harm(), 12.0);
    QCOMPARE(back->tolerance(), 0.02);
    QCOMPARE(back->order(), 3);
    QCOMPARE(back->time(), 0.25);
    // Loading must retune the filters as well as restore the fields. For these values the outer
    // band runs from 45.375 to 726 Hz before the tolerance, which centres it on 385.6875 Hz.
    QCOMPARE(back->analysed_band()->frequency(), t->analysed_band()->frequency());
    QCOMPARE(back->signal_band()->width(), t->signal_band()->width());

    // Missing attributes keep the current values; integers take the integer part.
    QDomElement partial = doc.createElement("child");
    partial.setAttribute("harms_num", "4.9");
    back->load(partial);
    QCOMPARE(back->harms_number(), 4);
    QCOMPARE(back->freq(), 60.5);
    QCOMPARE(back->order(), 3);
}

// Runs with a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(tst_moving_thd)
#include "tst_moving_thd.moc"
