/*
 * Drives a tools object through its chain of derived results: data gives a base line by moving
 * average, the base line gives peaks, and harmonic sets look up peaks and amplitudes by frequency.
 * Most tests build the object from a JSON description, then change a property or the data and
 * check that the later stages followed. Line index times df is the frequency, so with the default
 * spacing of 1 the two are the same number in many of the tests. Script wrapping is tested by
 * answering the create_engine_object signal with a local engine.
 */
#include "kvr_script/plot_spec_base.h"
#include "kvr_script/plot_spec_harm_row.h"
#include "kvr_script/plot_spec_harms.h"
#include "kvr_script/plot_spec_peaks.h"
#include "kvr_script/plot_spec_spec_harm.h"
#include "kvr_script/plot_spec_tools.h"

#include <QJSEngine>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

using kvr::scr::plot::spec::harm_row;
using kvr::scr::plot::spec::tools;

namespace {

// Builds n zero lines with the given amplitudes at the given indices. An index must lie in 0..n-1,
// since the write is unchecked. With factor 1, a lone spike of 10 has a base of 10 / 3 beneath it.
QJsonArray spikes(int n, std::initializer_list<std::pair<int, double>> lines)
{
    std::vector<double> v(static_cast<std::size_t>(n), 0.0);
    for (const auto& [i, a] : lines)
        v[static_cast<std::size_t>(i)] = a;
    QJsonArray out;
    for (double x : v)
        out.append(x);
    return out;
}

std::vector<int> indices(const tools& t)
{
    return std::vector<int>(t.peaks()->begin(), t.peaks()->end());
}

} // namespace

class tst_spec_tools : public QObject
{
    Q_OBJECT

private slots:
    void defaults_and_corrections()
    {
        tools empty(QJsonObject{});
        QCOMPARE(empty.df(), 1.0);
        QVERIFY(empty.values().empty());
        QCOMPARE(empty.base()->factor(), 1);
        QCOMPARE(empty.peaks()->stored_level(), 1.0);
        QCOMPARE(empty.harms()->tolerance(), 0.0);
        QVERIFY(empty.harms()->isEmpty());

        tools corrected(QJsonObject{{"df", -2},
                                    {"base", QJsonObject{{"factor", -3}}},
                                    {"peaks", QJsonObject{{"level", -1}}},
                                    {"harms", QJsonObject{{"tolerance", -0.5}}}});
        QCOMPARE(corrected.df(), 1.0);
        QCOMPARE(corrected.base()->factor(), 1);
        QCOMPARE(corrected.peaks()->stored_level(), 1.0);
        // A tolerance that is left out reads as 0, but a negative one is replaced by 1, so the
        // default and the correction differ here, unlike for the other fields.
        QCOMPARE(corrected.harms()->tolerance(), 1.0);
    }

    void base_line_and_peaks()
    {
        tools t(
            QJsonObject{{"data", QJsonArray{1, 2, 3, 10, 3, 2, 1}}, {"base", QJsonObject{{"factor", 1}}}});
        const std::vector<double> base(t.base()->begin(), t.base()->end());
        QCOMPARE(base, (std::vector<double>{1.5, 2, 5, 16.0 / 3, 5, 2, 1.5}));
        QCOMPARE(indices(t), std::vector<int>{3});

        // The base line is recomputed, never taken from the description.
        tools described(
            QJsonObject{{"data", QJsonArray{2, 4}}, {"base", QJsonObject{{"data", QJsonArray{9, 9}}}}});
        QCOMPARE(described.to_json().value("base").toObject().value("data").toArray(), (QJsonArray{3, 3}));

        // Factor 0 makes the base line the data: no peak for a positive level.
        QSignalSpy factor(t.base(), &kvr::scr::plot::spec::base::factor_changed);
        QVERIFY(t.base()->setProperty("factor", 0));
        QCOMPARE(factor.count(), 1);
        QCOMPARE(std::vector<double>(t.base()->begin(), t.base()->end()), t.values());
        QVERIFY(t.peaks()->empty());

        // A negative factor leaves no base line and so no peaks.
        t.base()->set_factor(-1);
        // The setter lets -1 through, while the same sign in a description is corrected to 1. With
        // no base line, the base lookup answers 0.
        QVERIFY(t.base()->empty());
        QVERIFY(t.peaks()->empty());
        QCOMPARE(t.get_base_(1.0), 0.0);
    }

    void peak_pass_data()
    {
        QTest::addColumn<QJsonArray>("data");
        QTest::addColumn<std::vector<int>>("expected");
        // Factor 1, level 1.
        QTest::newRow("open at the last line is dropped") << QJsonArray{0, 0, 0, 0, 9} << std::vector<int>{};
        QTest::newRow("closed by a last line below the level")
            << QJsonArray{0, 0, 9, 0.1, 0.1, 3, 2.5} << std::vector<int>{2, 5};
        QTest::newRow("equal maxima keep the first")
            << QJsonArray{0, 0, 0, 9, 9, 0, 0, 0} << std::vector<int>{3};
        QTest::newRow("two peaks ascending")
            << QJsonArray{0, 8, 0, 0, 0, 0, 7, 0, 0} << std::vector<int>{1, 6};
    }

    void peak_pass()
    {
        QFETCH(QJsonArray, data);
        QFETCH(std::vector<int>, expected);
        tools t(QJsonObject{{"data", data}});
        QCOMPARE(indices(t), expected);
    }

    void nearest_peak_lookup_data()
    {
        QTest::addColumn<double>("freq");
        QTest::addColumn<double>("tolerance");
        QTest::addColumn<double>("expected");
        // With the same peaks, target and tolerance lines::lower_peak_within answers 98; this
        // lookup goes by distance and must answer 101.
        QTest::newRow("nearest within 2") << 100.0 << 2.0 << 101.0;
        QTest::newRow("none within 0.5") << 100.0 << 0.5 << -1.0;
        // Both peaks are 1.5 away from 99.5, so only the tie rule decides.
        QTest::newRow("equal distance takes lower") << 99.5 << 2.0 << 98.0;
        QTest::newRow("exact") << 98.0 << 0.0 << 98.0;
    }

    void nearest_peak_lookup()
    {
        QFETCH(double, freq);
        QFETCH(double, tolerance);
        QFETCH(double, expected);
        tools t(QJsonObject{{"data", spikes(120, {{98, 10}, {101, 10}})}});
        QCOMPARE(indices(t), (std::vector<int>{98, 101}));
        QCOMPARE(t.get_peak_freq_(freq, tolerance), expected);
    }

    void lookups_guard_the_spacing_data()
    {
        QTest::addColumn<double>("df");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -1.0;
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
    }

    void lookups_guard_the_spacing()
    {
        QFETCH(double, df);
        tools t(QJsonObject{});
        const std::vector<double> v{0, 0, 9, 0, 0, 0};
        // The spacing is passed with the data because a description would correct it: a df of -2
        // there becomes 1. Peaks are found by line index and so do not depend on it, but the
        // lookups by frequency must answer -1 or 0, even with a tolerance as wide as 1e9.
        t.set_data1(v.cbegin(), v.cend(), df);
        QCOMPARE(indices(t), std::vector<int>{2});
        QCOMPARE(t.get_peak_freq_(0.0, 1e9), -1.0);
        QCOMPARE(t.get_ampl_(0.0), 0.0);
        QCOMPARE(t.get_base_(0.0), 0.0);
        t.to_json(); // peak records at an unusable spacing stay finite
    }

    void value_lookup()
    {
        tools t(QJsonObject{{"df", 2.0}, {"data", QJsonArray{1, 3, 5, 7}}});
        // Lines lie at 0, 2, 4 and 6, so 1.0 is halfway between the values 1 and 3.
        QCOMPARE(t.get_ampl_(1.0), 2.0);
        QCOMPARE(t.get_ampl_(6.0), 7.0); // the last line itself
        QCOMPARE(t.get_ampl_(6.9), 7.9); // within half a line: the last segment extended
        QCOMPARE(t.get_ampl_(7.0), 0.0);
        QCOMPARE(t.get_ampl_(-0.1), 0.0);
        QCOMPARE(t.get_ampl_(std::nan("")), 0.0);
        tools one(QJsonObject{{"data", QJsonArray{4}}});
        // One line has no segment to interpolate on, so even its own frequency reads as 0.
        QCOMPARE(one.get_ampl_(0.0), 0.0);
    }

    void level_property_truncates()
    {
        tools t(QJsonObject{{"peaks", QJsonObject{{"level", 2.7}}}});
        // Reading the property drops the fraction but leaves the stored 2.7 alone, as the
        // description shows. Writing the property truncates what is stored, so 3.9 becomes 3.
        QCOMPARE(t.peaks()->property("level").toDouble(), 2.0);
        QCOMPARE(t.to_json().value("peaks").toObject().value("level").toDouble(), 2.7);
        QSignalSpy level(t.peaks(), &kvr::scr::plot::spec::peaks::level_changed);
        QVERIFY(t.peaks()->setProperty("level", 3.9));
        QCOMPARE(t.peaks()->stored_level(), 3.0);
        QCOMPARE(level.count(), 1);
    }

    void empty_range_empties_everything()
    {
        tools t(QJsonObject{{"data", spikes(10, {{5, 9}})}});
        QVERIFY(!t.peaks()->empty());
        QSignalSpy changed(&t, &tools::data_changed);
        const std::vector<double> none;
        t.set_data1(none.cbegin(), none.cend(), 0.5);
        QCOMPARE(changed.count(), 1);
        QVERIFY(t.values().empty());
        QVERIFY(t.base()->empty());
        QVERIFY(t.peaks()->empty());
        // The new spacing is taken over even though no data came with it.
        QCOMPARE(t.df(), 0.5);
    }

    void harmonics_ask_the_tools()
    {
        tools t(QJsonObject{{"data", spikes(200, {{50, 10}, {101, 8}})},
                            {"harms", QJsonObject{{"tolerance", 1.5}}}});
        // The harmonics lie at 50, 100 and 150. The set takes its tolerance of 1.5 from the harms
        // object, which lets 100 reach the peak at 101 while 150 finds nothing.
        QJSValue answer = t.harms()->add(50.0, 3);
        QVERIFY(answer.isUndefined()); // nobody wraps objects for an engine
        QCOMPARE(t.harms()->size(), 1);
        const harm_row* set = t.harms()->first();
        QCOMPARE(set->tolerance(), 1.5);
        QCOMPARE(set->at(0)->peak_freq(), 50.0);
        QCOMPARE(set->at(1)->peak_freq(), 101.0);
        QVERIFY(!set->at(2)->is_present());
        QCOMPARE(set->at(0)->amplitude(), 10.0);
        QCOMPARE(set->at(0)->level(), 10.0 - 10.0 / 3);
        QCOMPARE(set->at(2)->amplitude(), 0.0);
        // No largest level reaches harmonics of the tools.
        QCOMPARE(set->at(0)->integral_index(), 0.0);

        // Sideband harmonics find the tools through the modulated set.
        t.harms()->first()->modulate(51.0, 1);
        // The sideband is at 50 + 51 = 101, where the second spike has its peak.
        QCOMPARE(set->modulating().at(0)->at(0)->peak_freq(), 101.0);

        // The handler fills the QJSValue passed by reference during the emit, so add can return
        // the wrapper. The engine is also the context object, so the connection ends with it.
        QJSEngine engine;
        connect(&t, &tools::create_engine_object, &engine,
                [&engine](QObject* o, QJSValue& v) { v = engine.newQObject(o); });
        QJSValue wrapped = t.harms()->add(QJsonObject{{"frequency", 25.0}, {"count", 2}, {"visible", false}});
        QVERIFY(wrapped.isQObject());
        const harm_row* second = t.harms()->at(1);
        QCOMPARE(wrapped.toQObject(), second);
        QCOMPARE(second->size(), 2);
        QVERIFY(!second->is_visible());
        // The harms list still holds this row, so the engine's garbage collector must not delete
        // it along with its wrapper.
        QJSEngine::setObjectOwnership(const_cast<harm_row*>(second), QJSEngine::CppOwnership);
    }

    void description_round_trip()
    {
        tools t(QJsonObject{{"df", 0.5},
                            {"data", spikes(40, {{10, 6}})},
                            {"base", QJsonObject{{"factor", 2}, {"color", 7}, {"visible", true}}},
                            {"peaks", QJsonObject{{"level", 1.5}}},
                            {"harms", QJsonObject{{"tolerance", 0.25}}}});
        t.harms()->add(5.0, 2, 0x123456, 2.0, true);
        t.harms()->first()->set_name("gear");
        const QJsonObject json = t.to_json();
        const QJsonArray records = json.value("peaks").toObject().value("data").toArray();
        QCOMPARE(records.size(), 1);
        const QJsonObject record = records.first().toObject();
        QCOMPARE(record.value("index").toInt(), 10);
        QCOMPARE(record.value("freq").toDouble(), 5.0);
        QCOMPARE(record.value("ampl").toDouble(), 6.0);
        QCOMPARE(record.value("level").toDouble(), 6.0 - 1.2);

        tools copy(json);
        // Comparing whole descriptions covers each stored member at once; a member that is written
        // but not read back would differ here unless it held its default.
        QCOMPARE(copy.to_json(), json);
        QCOMPARE(copy.harms()->first()->name(), QString("gear"));
        QCOMPARE(copy.harms()->first()->at(1)->freq(), 10.0);
    }
};

// A core application is enough, as no GUI object is made, and QJSEngine needs one to exist. The
// moc include below is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_spec_tools)
#include "tst_spec_tools.moc"
