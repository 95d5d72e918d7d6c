/*
 * Tests the plots container with its charts, axes and series, first as plain C++ objects and at
 * the end from running scripts. A plots object holds charts by name, a chart holds axes and
 * series, and JSON carries both the descriptions put in and the state read back. Getters, signal
 * counts and returned JSON are compared exactly, so defaults such as axis limits or the fallback
 * axis are fixed here too. A script engine takes part just in the last two tests; elsewhere the
 * results are read through getters.
 */
#include "kvr_script/plot_axis.h"
#include "kvr_script/plot_chart.h"
#include "kvr_script/plot_series.h"
#include "kvr_script/plot_spec_base.h"
#include "kvr_script/plot_spec_harm_row.h"
#include "kvr_script/plot_spec_harms.h"
#include "kvr_script/plot_spec_tools.h"
#include "kvr_script/plots.h"
#include "script_test_support.h"

#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <limits>

using kvr::scr::plots;
using kvr::scr::plot::axis;
using kvr::scr::plot::chart;
using kvr::scr::plot::series;

class tst_plots : public QObject
{
    Q_OBJECT

private slots:
    // The engines here need no driver: none is loaded from the program's
    // plug-in folder.
    void initTestCase() { kvr::scr::engine::hw_path = QStringLiteral("/nonexistent-plugin-folder"); }

    // Adding is get-or-create by name: the second add("A") returns the same chart and emits
    // nothing. Indexes close up after a removal, so with B gone C moves from 2 to 1.
    void charts_by_name()
    {
        plots p;
        QSignalSpy added(&p, &plots::plot_added);
        chart* a = p.add("A");
        QCOMPARE(p.add("A"), a);
        QCOMPARE(added.count(), 1);
        p.add("B");
        p.add("C");
        QVERIFY(p.remove("B"));
        QVERIFY(!p.remove("B"));
        QCOMPARE(p.charts(), 2);
        QCOMPARE(p.chart(1)->name(), QString("C"));
        QSignalSpy deleting(a, &chart::deleting);
        p.clear();
        QCOMPARE(deleting.count(), 1);
        QCOMPARE(p.charts(), 0);
    }

    void axes_and_titles()
    {
        plots p;
        chart* c = p.add("c");
        QCOMPARE(c->axes_count(), 1);
        QVERIFY(!c->axis_at(-1));
        QVERIFY(!c->axis_at(1));
        axis* first = c->axis_at(0);
        QSignalSpy axis_title(first, &axis::title_changed);
        // The chart's y title is the first axis' title seen from the chart, so one write has to
        // show in both getters and both signals, and writing the same text again in neither.
        QSignalSpy y_title(c, &chart::y_title_changed);
        c->set_y_title("mm/s");
        QCOMPARE(first->title(), QString("mm/s"));
        QCOMPARE(c->y_title(), QString("mm/s"));
        QCOMPARE(axis_title.count(), 1);
        QCOMPARE(y_title.count(), 1);
        QCOMPARE(y_title.first().first().toString(), QString("mm/s"));
        c->set_y_title("mm/s");
        QCOMPARE(y_title.count(), 1);

        QCOMPARE(first->min(), -10.0);
        QCOMPARE(first->max(), 10.0);
        // The first entry rewrites the axis the chart already has and the second creates one, so
        // the count goes from 1 to 2, not to 3. For the existing axis missing limits become 0 and
        // a missing title becomes empty, while the new axis keeps the defaults -10 and 10.
        c->add_axes(QJsonArray{QJsonObject{}, QJsonObject{{"extra", 1}}});
        QCOMPARE(first->min(), 0.0);
        QCOMPARE(first->max(), 0.0);
        QCOMPARE(first->title(), QString());
        QCOMPARE(c->axes_count(), 2);
        QCOMPARE(c->axis_at(1)->min(), -10.0);
        QCOMPARE(c->axis_at(1)->max(), 10.0);
        QCOMPARE(c->axes().at(1).toObject().value("extra").toInt(), 1);

        QSignalSpy fit(first, &axis::fit_signal);
        first->fit();
        QCOMPARE(fit.count(), 1);
    }

    void series_points_data()
    {
        QTest::addColumn<QJsonObject>("data");
        QTest::addColumn<QList<QPointF>>("expected");
        QTest::newRow("arrays, shorter wins")
            << QJsonObject{{"x", QJsonArray{0, 1, 2}}, {"y", QJsonArray{5, 6}}}
            << QList<QPointF>{{0, 5}, {1, 6}};
        // One x number beside a y array is a step: point i lies at i * 0.5, so the three points
        // fall at 0, 0.5 and 1.
        QTest::newRow("x step") << QJsonObject{{"x", 0.5}, {"y", QJsonArray{1, 2, 3}}}
                                << QList<QPointF>{{0, 1}, {0.5, 2}, {1, 3}};
        QTest::newRow("zero step is 1")
            << QJsonObject{{"x", 0}, {"y", QJsonArray{1, 2}}} << QList<QPointF>{{0, 1}, {1, 2}};
        QTest::newRow("constant y") << QJsonObject{{"x", QJsonArray{1, 2, 3}}, {"y", 4}}
                                    << QList<QPointF>{{1, 4}, {2, 4}, {3, 4}};
        // With two plain numbers x is a coordinate and not a step: the point is (1, 2), not (0,
        // 2).
        QTest::newRow("single point") << QJsonObject{{"x", 1}, {"y", 2}} << QList<QPointF>{{1, 2}};
        QTest::newRow("nothing") << QJsonObject{} << QList<QPointF>{{0, 0}};
        // Text and booleans read as 0 but keep their place: "a" gives x = 0 in the second point,
        // true gives y = 0 in the first.
        QTest::newRow("non-numbers count 0")
            << QJsonObject{{"x", QJsonArray{1, "a"}}, {"y", QJsonArray{true, 3}}}
            << QList<QPointF>{{1, 0}, {0, 3}};
    }

    void series_points()
    {
        QFETCH(QJsonObject, data);
        QFETCH(QList<QPointF>, expected);
        plots p;
        chart* c = p.add("c");
        c->add(data);
        series* s = c->get_series(0);
        QCOMPARE(s->points(), expected);

        // Writing the data property replaces "x" and "y" and drops missing ones.
        s->set_data(QJsonObject{{"x", 1}, {"y", 2}, {"z", 3}});
        // Attached after the first set_data(), so just the write of the row's own data is counted.
        QSignalSpy changed(s, &series::data_changed);
        s->set_data(data);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(s->points(), expected);
        // For a row without "x" or "y", value() returns Undefined, and QJsonObject leaves out a
        // key with that value. The "nothing" row thus expects an empty object, with the earlier 1
        // and 2 gone.
        QCOMPARE(s->data(), (QJsonObject{{"x", data.value("x")}, {"y", data.value("y")}}));
        QVERIFY(!s->contains("z"));
    }

    void series_description()
    {
        plots p;
        chart* c = p.add("c");
        chart* other = p.add("other");
        // The second axis makes the fallback visible: with a single axis the first and the last
        // would both be index 0.
        c->add_axis();
        const auto axis_object = [](const axis* a) {
            return QJsonObject{{"ptr", qint64(a->ptr())}};
        };
        c->add(QJsonObject{{"name", "a"}, {"axis", axis_object(c->axis_at(0))}, {"unit", "g"}});
        c->add(QJsonObject{{"name", "b"}, {"axis", axis_object(other->axis_at(0))}, {"is_visible", false}});
        c->add(QJsonObject{{"name", "c"}, {"axis", 0}, {"is_visible", QJsonValue::Null}});
        const QJsonArray list = c->plots();
        QCOMPARE(list.at(0)["axis"].toInt(), 0);
        QCOMPARE(list.at(0)["is_visible"].toBool(), true);
        QCOMPARE(list.at(0)["unit"].toString(), QString("g"));
        QCOMPARE(list.at(1)["axis"].toInt(), 1); // foreign axis: the last one
        QCOMPARE(list.at(1)["is_visible"].toBool(), false);
        QCOMPARE(list.at(2)["is_visible"].toBool(), true);
        QCOMPARE(c->find_series("b"), c->get_series(1));
        QVERIFY(!c->find_series("x"));

        series* s = c->get_series(0);
        QSignalSpy name(s, &series::name_changed);
        QSignalSpy color(s, &series::color_changed);
        s->set_name("a");
        s->set_icolor(0);
        QCOMPARE(name.count() + color.count(), 0);
        s->set_name("A");
        s->set_icolor(0xff);
        QCOMPARE(name.count() + color.count(), 2);
    }

    void erase_remove_and_tags()
    {
        plots p;
        chart* c = p.add("c");
        chart* other = p.add("o");
        other->add(QJsonObject{});
        c->add(QJsonObject{{"name", "two"}, {"tags", QJsonArray{"x", "y"}}});
        c->add(QJsonObject{{"name", "string"}, {"tags", "x"}});
        c->add(QJsonObject{{"name", "one"}, {"tags", QJsonArray{"y"}}});
        QCOMPARE(c->clear_by_tag(""), 0);
        QCOMPARE(p.clear_by_tag(""), 0);
        // Just "two" goes. A tag stored as the bare string "x" does not match, which is why
        // "string" is the series left at the end.
        QCOMPARE(c->clear_by_tag("x"), 1);
        QCOMPARE(c->series_count(), 2);
        QCOMPARE(p.clear_by_tag("y"), 1);
        QCOMPARE(c->series_count(), 1);
        QCOMPARE(c->get_series(0)->name(), QString("string"));

        QVERIFY(!c->erase(nullptr));
        QVERIFY(!c->erase(other->get_series(0)));
        QCOMPARE(other->series_count(), 1);
        series* s = c->get_series(0);
        QSignalSpy deleting(s, &series::deleting);
        QVERIFY(c->erase(s));
        QCOMPARE(deleting.count(), 1);
        QCOMPARE(c->series_count(), 0);

        c->add(QJsonObject{});
        c->add(QJsonObject{});
        QSignalSpy cleared(c, &chart::clear_all);
        c->clear();
        QCOMPARE(cleared.count(), 1);
        QCOMPARE(c->series_count(), 0);
        QCOMPARE(c->axes_count(), 1);
    }

    void state_round_trip()
    {
        plots p;
        chart* c = p.add("vibration");
        c->set_x_title("Hz");
        c->set_y_title("mm/s");
        // A stored axis without limits would come back with 0 and 0.
        c->axis_at(0)->set_min(-1);
        c->axis_at(0)->set_max(1);
        c->add_axis(QJsonObject{{"title", "g"}, {"min", 0}, {"max", 5}});
        c->add(QJsonObject{
            {"name", "s"}, {"x", 2}, {"y", QJsonArray{1, 2}}, {"tags", QJsonArray{"t"}}, {"axis", 1}});
        c->add_markers(QJsonArray{1, 2});
        const QJsonArray state = p.get_state();
        QCOMPARE(state.size(), 1);
        const QJsonObject element = state.first().toObject();
        QCOMPARE(element.value("x_title").toString(), QString("Hz"));
        QCOMPARE(element.value("y_title").toString(), QString("mm/s"));
        // Markers stay out of the saved state, so the copy below can compare equal without them.
        QVERIFY(!element.contains("markers"));

        plots copy;
        // Restoring replaces what is there; a surviving "stale" chart would make the copied state
        // two elements long.
        copy.add("stale");
        copy.restore(state);
        QCOMPARE(copy.get_state(), state);

        // Older keys, and the y title winning over the first axis' own title.
        plots old;
        old.append(QJsonArray{QJsonObject{{"name", "n"},
                                          {"xAxisTitle", "s"},
                                          {"yAxisTitle", "V"},
                                          {"axes", QJsonArray{QJsonObject{{"title", "axis"}}}}}});
        QCOMPARE(old.chart(0)->x_title(), QString("s"));
        // The y title has to take effect after the axes, because the first entry of "axes"
        // rewrites the first axis together with its title. In the other order "axis" would replace
        // "V".
        QCOMPARE(old.chart(0)->y_title(), QString("V"));
    }

    void spectrum_tools_of_a_series()
    {
        plots p;
        chart* c = p.add("c");
        c->add(QJsonObject{{"x", 0.5},
                           {"y", QJsonArray{0, 0, 9, 0, 0, 0}},
                           {"spec_tools", QJsonObject{{"peaks", QJsonObject{{"level", 1}}}}}});
        series* s = c->get_series(0);
        auto* t = s->spec_tools();
        QVERIFY(t);
        // The x step becomes the spacing of the values, so the 9 at index 2 stands at 2 * 0.5 =
        // 1.0, the frequency the peak search returns.
        QCOMPARE(t->df(), 0.5);
        QCOMPARE(t->values(), (std::vector<double>{0, 0, 9, 0, 0, 0}));
        QCOMPARE(t->get_peak_freq_(1.0, 0.1), 1.0);

        QSignalSpy changed(s, &series::changed);
        QSignalSpy range(s, &series::set_range_x);
        s->fit_by_harms();
        QCOMPARE(range.count(), 1);
        // With no harmonics the range comes out inverted, from +infinity to -infinity, so a
        // receiver of set_range_x has to expect such a pair.
        QCOMPARE(range.first().at(0).toDouble(), std::numeric_limits<double>::infinity());
        QCOMPARE(range.first().at(1).toDouble(), -std::numeric_limits<double>::infinity());

        t->harms()->add(10.0, 3);
        // This entry at 1.0, added with false as its last argument, must not widen the range:
        // three harmonics of 10 span 10 to 30, and counting it would pull the lower end down to 1.
        t->harms()->add(1.0, 1, 0, 1.0, false);
        s->fit_by_harms();
        QCOMPARE(range.at(1).at(0).toDouble(), 10.0);
        QCOMPARE(range.at(1).at(1).toDouble(), 30.0);

        t->harms()->first()->setProperty("is_visible", false);
        t->base()->set_visible(true);
        QCOMPARE(changed.count(), 2);

        // The tools object taken earlier follows the new data: an x array spaced by 2 gives df() =
        // 2.
        s->set_data(QJsonObject{{"x", QJsonArray{0, 2, 4}}, {"y", QJsonArray{1, 2, 3}}});
        QCOMPARE(t->df(), 2.0);
        s->set_spec_tools(QJsonObject{});
        QVERIFY(!s->spec_tools());
        QCOMPARE(changed.count(), 3);
    }

    void script_values_and_ownership()
    {
        plots p;
        chart* c = p.add("c");
        // Without an engine the call returns undefined, yet the series and the axis are still
        // created. That is why the wrapped series below has index 1 and the final counts are 2
        // series and 3 axes.
        QVERIFY(c->add(QJsonObject{}).isUndefined());
        QVERIFY(c->add_axis().isUndefined());
        {
            QQmlEngine engine;
            p.set_engine(&engine);
            QJSValue s = c->add(QJsonObject{{"name", "wrapped"}});
            QVERIFY(s.isQObject());
            QCOMPARE(s.toQObject(), c->get_series(1));
            // C++ ownership keeps the engine's garbage collector from deleting objects the chart
            // still holds; collectGarbage() and the end of the engine's scope put that to the
            // test.
            QCOMPARE(QJSEngine::objectOwnership(c->get_series(1)), QJSEngine::CppOwnership);
            QCOMPARE(QJSEngine::objectOwnership(c), QJSEngine::CppOwnership);
            QVERIFY(c->add_axis().isQObject());
            engine.collectGarbage();
            // Detached while the engine is still alive, since p outlives it.
            p.set_engine(nullptr);
        }
        QCOMPARE(c->series_count(), 2);
        QCOMPARE(c->axes_count(), 3);
    }

    // Scripts draw through kvr.plots the way generated diagnostic scripts do;
    // charts kept across runs wrap new series in the new run's engine.
    void drawn_by_scripts()
    {
        kvr::scr::engine e;
        // The script passes an axis object, which the saved state has to turn into index 1.
        // Switching auto_clear off lets the chart outlive this run.
        QVERIFY(e.evaluate("var c = kvr.plots.add('Spectrum'); c.x_title = 'Hz';"
                           "c.axis_at(0).title = 'mm/s'; c.add_axis({title: 'g'});"
                           "var s = c.add({name: 'a', x: 0.5, y: [1, 2, 3], tags: ['t'],"
                           "               color: 0xff0000, axis: c.axis_at(1)});"
                           "var same = kvr.plots.add('Spectrum') === c && s.name === 'a';"
                           "kvr.plots.auto_clear = false;"));
        QVERIFY(test::js(e, "same").toBool());
        QJsonObject state;
        e.get_state(state);
        const QJsonArray charts = state.value("plots").toArray();
        QCOMPARE(charts.size(), 1);
        const QJsonObject chart_state = charts.first().toObject();
        QCOMPARE(chart_state.value("x_title").toString(), QString("Hz"));
        QCOMPARE(chart_state.value("y_title").toString(), QString("mm/s"));
        const QJsonObject series_state = chart_state.value("series").toArray().first().toObject();
        QCOMPARE(series_state.value("axis").toInt(), 1);
        QCOMPARE(series_state.value("color").toInt(), 0xff0000);
        QCOMPARE(series_state.value("tags").toArray(), QJsonArray{"t"});

        // The second run finds the first run's chart by name, adds "b" and drops the series tagged
        // "t", which leaves one series.
        QVERIFY(e.evaluate("var kept = kvr.plots.add('Spectrum');"
                           "var b = kept.add({name: 'b'}); kept.clear_by_tag('t');"));
        QVERIFY(test::js(e, "typeof b === 'object' && b.name === 'b'").toBool());
        QCOMPARE(e.plots()->charts(), 1);
        QCOMPARE(e.plots()->chart(0)->series_count(), 1);

        // With auto_clear on again, a run that draws nothing leaves no charts behind.
        e.plots()->set_auto_clear(true);
        QVERIFY(e.evaluate("var n = kvr.plots.charts;"));
        QCOMPARE(e.plots()->charts(), 0);
    }
};

QTEST_MAIN(tst_plots)
#include "tst_plots.moc"
