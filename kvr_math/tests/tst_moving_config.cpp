// A script's configuration object as each moving statistic takes it: the
// members every kind shares, each kind's own, the defaults a value of the
// wrong type falls back to, and the names a kind does not take.
#include "spectrum_support.h"

#include <kvr_math/moving_avg.h>
#include <kvr_math/moving_corr.h>
#include <kvr_math/moving_crest.h>
#include <kvr_math/moving_freq.h>
#include <kvr_math/moving_max.h>
#include <kvr_math/moving_median.h>
#include <kvr_math/moving_min.h>
#include <kvr_math/moving_offset.h>
#include <kvr_math/moving_peak_to_peak.h>
#include <kvr_math/moving_rms.h>
#include <kvr_math/moving_thresh.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QVariantMap>

#include <limits>
#include <memory>

using namespace spectrum_test;
namespace moving = kvr::math::moving;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Each name must be one that make() knows, or apply() stops at its null check. The shared rows
// follow this order.
const QStringList& kinds()
{
    static const QStringList k{"rms", "avg",          "median", "offset", "freq", "max",
                               "min", "peak_to_peak", "thresh", "corr",   "crest"};
    return k;
}

// A hidden statistic of the given kind under the channel, as the script
// factories make it.
moving::data* make(const QString& kind, kvr::analog_data* parent)
{
    if (kind == "rms")
        return new moving::rms(parent, true);
    if (kind == "avg")
        return new moving::avg(parent, true);
    if (kind == "median")
        return new moving::median(parent, true);
    if (kind == "offset")
        return new moving::offset(parent, true);
    if (kind == "freq")
        return new moving::freq(parent, true);
    if (kind == "max")
        return new moving::max(parent, true);
    if (kind == "min")
        return new moving::min(parent, true);
    if (kind == "peak_to_peak")
        return new moving::peak_to_peak(parent, true);
    if (kind == "thresh")
        return new moving::thresh(parent, true);
    if (kind == "corr")
        return new moving::corr(parent, true);
    if (kind == "crest")
        return new moving::crest(parent, true);
    // An unknown name gives null, so a misspelled kind in a data row fails at the check in apply()
    // before anything is called on it.
    return nullptr;
}

// Settings away from every default, so that a member falling back to its
// default shows.
void preset(moving::data* s)
{
    s->set_name(QStringLiteral("before"));
    s->set_color(7);
    // corr takes no time of its own, since its window follows the reference set below.
    if (!qobject_cast<moving::corr*>(s))
        s->set_time(0.25);
    if (auto* t = qobject_cast<moving::thresh*>(s))
        t->set_level(3.0);
    if (auto* f = qobject_cast<moving::freq*>(s))
        f->set_dc(0.5);
    if (auto* c = qobject_cast<moving::corr*>(s)) {
        c->set_method(moving::corr::factor);
        // Five reference samples at 1000 Hz make a window of 0.005 s, the time corr's empty row
        // expects where the other kinds keep 0.25.
        const std::vector<double> y{1, 2, 3, 4, 5};
        c->set_array_y(y.cbegin(), y.cend());
    }
}

} // namespace

class tst_moving_config : public QObject
{
    Q_OBJECT

private slots:
    void apply_data();
    void apply();
};

void tst_moving_config::apply_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QJsonObject>("config");
    QTest::addColumn<QStringList>("unknown");
    // Property name -> value after apply(); "count" is the window in samples.
    QTest::addColumn<QVariantMap>("expected");

    // The shared members, taken by every kind but corr's window.
    for (const QString& kind : kinds()) {
        const bool corr = kind == "corr";
        QVariantMap shared{{"name", "n"}, {"color", 4}};
        if (!corr)
            shared.insert("time", 0.5);
        // The member src stands in the config but in no list of unknown names, so every kind has
        // to accept it. corr hands time back as unknown.
        QTest::addRow("%s shared", qPrintable(kind))
            << kind
            << QJsonObject{{"src", QJsonObject{{"ptr", 1}}}, {"name", "n"}, {"color", 4}, {"time", 0.5}}
            << (corr ? QStringList{"time"} : QStringList{}) << shared;
        // An absent member leaves its setting alone: the expected values are those of preset(),
        // not the defaults.
        QTest::addRow("%s empty", qPrintable(kind))
            << kind << QJsonObject{} << QStringList{}
            << QVariantMap{{"name", "before"}, {"color", 7}, {"time", corr ? 0.005 : 0.25}};
    }

    QTest::newRow("wrong types fall back to the defaults")
        << "rms" << QJsonObject{{"name", 5}, {"color", "red"}, {"time", "x"}} << QStringList{}
        << QVariantMap{{"name", ""}, {"color", 1}, {"time", 1.0}};
    // A null member counts as present, so it puts the default in place, unlike an absent one in
    // the empty rows.
    QTest::newRow("null members are the defaults")
        << "avg" << QJsonObject{{"name", QJsonValue()}, {"color", QJsonValue()}, {"time", QJsonValue()}}
        << QStringList{} << QVariantMap{{"name", ""}, {"color", 1}, {"time", 1.0}};
    // With the sign dropped, 2 s at 1000 Hz make 2000 samples.
    QTest::newRow("a negative time is its magnitude")
        << "median" << QJsonObject{{"time", -2}} << QStringList{}
        << QVariantMap{{"time", 2.0}, {"count", 2000}};
    // 2.5 is neither cut to 2 nor ignored, which would leave the 7 of preset(); the color becomes
    // the default 1.
    QTest::newRow("a fractional color is no integer")
        << "max" << QJsonObject{{"color", 2.5}} << QStringList{} << QVariantMap{{"color", 1}};
    // QJsonObject keeps its keys sorted, so colour comes before zeta although it is written after
    // it. The near miss colour must not touch color, which stays 7.
    QTest::newRow("unknown members, in name order")
        << "rms" << QJsonObject{{"zeta", 1}, {"colour", 2}, {"name", "n"}} << QStringList{"colour", "zeta"}
        << QVariantMap{{"name", "n"}, {"color", 7}};

    QTest::newRow("thresh level") << "thresh" << QJsonObject{{"level", 2.5}} << QStringList{}
                                  << QVariantMap{{"level", 2.5}};
    QTest::newRow("thresh level of the wrong type")
        << "thresh" << QJsonObject{{"level", "high"}} << QStringList{} << QVariantMap{{"level", 1.0}};
    QTest::newRow("level is thresh's own")
        << "max" << QJsonObject{{"level", 2}} << QStringList{"level"} << QVariantMap{};

    QTest::newRow("freq dc") << "freq" << QJsonObject{{"dc", 0.125}} << QStringList{}
                             << QVariantMap{{"dc", 0.125}};
    // Infinity makes the level follow the middle of the signal's range. preset() put 0.5 there, so
    // a dc left alone would show.
    QTest::newRow("freq dc of the wrong type is the mid-range")
        << "freq" << QJsonObject{{"dc", "auto"}} << QStringList{} << QVariantMap{{"dc", infinity}};
    QTest::newRow("dc is freq's own")
        << "offset" << QJsonObject{{"dc", 0}} << QStringList{"dc"} << QVariantMap{};

    QTest::newRow("corr method") << "corr" << QJsonObject{{"method", 1}} << QStringList{}
                                 << QVariantMap{{"method", int(moving::corr::faltung)}};
    // The text matches an enumerator but is still a string, hence a wrong type: the result is fft,
    // not the factor that preset() has set.
    QTest::newRow("corr method of the wrong type is fft")
        << "corr" << QJsonObject{{"method", "factor"}} << QStringList{}
        << QVariantMap{{"method", int(moving::corr::fft)}};
    // The element that is no number keeps its place, so the window is 3 samples, or 3 / 1000 =
    // 0.003 s.
    QTest::newRow("corr reference sets the window")
        << "corr" << QJsonObject{{"reference", QJsonArray{1, "a", 3}}} << QStringList{}
        << QVariantMap{{"count", 3}, {"time", 0.003}};
    // An empty reference leaves the default window of 1 s.
    QTest::newRow("corr reference of the wrong type is empty")
        << "corr" << QJsonObject{{"reference", 7}} << QStringList{} << QVariantMap{{"count", 1000}};
    QTest::newRow("method and reference are corr's own")
        << "rms" << QJsonObject{{"method", 2}, {"reference", QJsonArray{1}}}
        << QStringList{"method", "reference"} << QVariantMap{};
}

// Starts each row from preset(), applies the config and compares the returned names, then the
// expected values. A setting the row does not list is not checked.
void tst_moving_config::apply()
{
    QFETCH(QString, kind);
    QFETCH(QJsonObject, config);
    QFETCH(QStringList, unknown);
    QFETCH(QVariantMap, expected);

    // The rig is declared before the statistic, so the statistic is destroyed first, while its
    // parent channel still exists. In the other order the channel would delete it and the
    // unique_ptr would delete it again.
    rig r(1000);
    std::unique_ptr<moving::data> s(make(kind, r.ch[0]));
    QVERIFY(s);
    preset(s.get());

    QCOMPARE(s->apply(config), unknown);
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // The window length is read through its method, the rest as Qt properties. property()
        // gives an invalid QVariant for a name the object lacks, which the next check reports by
        // name.
        const QVariant got =
            it.key() == "count" ? QVariant(qlonglong(s->count())) : s->property(qPrintable(it.key()));
        QVERIFY2(got.isValid(), qPrintable(it.key()));
        // The type of the expected value picks the comparison. Plain equality is needed beside
        // qFuzzyCompare for an infinite dc: the fuzzy test subtracts, and infinity minus infinity
        // is NaN.
        if (it.value().typeId() == QMetaType::Double)
            QVERIFY2(qFuzzyCompare(got.toDouble(), it.value().toDouble()) ||
                         got.toDouble() == it.value().toDouble(),
                     qPrintable(it.key() + ": " + got.toString()));
        else if (it.value().typeId() == QMetaType::Int)
            QCOMPARE(got.toInt(), it.value().toInt());
        else
            QCOMPARE(got.toString(), it.value().toString());
    }
}

QTEST_GUILESS_MAIN(tst_moving_config)
#include "tst_moving_config.moc"
