// Series made from channel histories: the windows taken from rings and
// captures, the unit factors, replacement by tag, the errors (after which the
// chart is unchanged) and copies taken while blocks keep arriving.

#include "kvr_script/plot_chart.h"
#include "kvr_script/plot_series.h"
#include "kvr_script/plots.h"
#include "script_test_support.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

using kvr::scr::plots;
using kvr::scr::plot::chart;
using kvr::scr::plot::series;

namespace {

// Device A (1 kHz): a0 and a1 keep 10 samples, a2 keeps 20, a3 none. Device B
// (1 kHz) has b0, device Z has the rate 0 and z0; f is a channel of no device.
// The script sees them by these names and draws into chart c.
struct rig
{
    test::fed_device a{QStringLiteral("A"), 1000, 4};
    test::fed_device b{QStringLiteral("B"), 1000, 1};
    test::fed_device z{QStringLiteral("Z"), 0, 1};
    kvr::analog_data f{1000.0};
    test::open_engine e;

    rig()
    {
        a.channel(0)->set_history(0.01);
        a.channel(1)->set_history(0.01);
        a.channel(2)->set_history(0.02);
        f.set_history(0.01);
        for (kvr::analog_data* ch :
             {a.channel(0), a.channel(1), a.channel(2), a.channel(3), b.channel(0), z.channel(0), &f})
            e.add_ad(ch);
        const bool ok = e.evaluate("var c = kvr.plots.add('history'); var ai = kvr.analog_inputs;"
                                   "var a0 = ai[0], a1 = ai[1], a2 = ai[2], a3 = ai[3], b0 = ai[4],"
                                   "    z0 = ai[5], f = ai[6];");
        if (!ok)
            qFatal("the rig's script failed");
    }
    ~rig() { e.remove_all_ad(); }

    chart* c() const { return e.plots()->chart(0); }
    QJsonObject description(int i) const { return c()->get_series(i)->json(); }

    // The message a statement throws, empty when it throws nothing.
    QString error_of(const QString& statement)
    {
        return test::js(e, "(function() { try { " + statement +
                               "; return ''; } catch (err) { return err.message; } })()")
            .toString();
    }
};

QJsonArray numbers(std::initializer_list<double> values)
{
    QJsonArray out;
    for (double v : values)
        out.append(v);
    return out;
}

// first, first + step, ... (n values), each times factor.
QJsonArray run(double first, int n, double step = 1.0, double factor = 1.0)
{
    QJsonArray out;
    for (int j = 0; j < n; ++j)
        out.append(factor * (first + j * step));
    return out;
}

// j / rate * factor, computed the way a time axis is.
QJsonArray times(int n, double rate, double factor = 1.0)
{
    QJsonArray out;
    for (int j = 0; j < n; ++j)
        out.append(double(j) / rate * factor);
    return out;
}

} // namespace

class tst_plot_history : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { kvr::scr::engine::hw_path = QStringLiteral(KVR_SCRIPT_TEST_HW); }

    // A ring of 10 after 25 frames holds frames 15..24.
    void one_channel_window_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("n");
        QTest::newRow("nothing") << 0.0 << 0;
        QTest::newRow("newest samples") << 0.004 << 4;
        QTest::newRow("half a sample rounds up") << 0.0025 << 3;
        QTest::newRow("longer than the history") << 5.0 << 10;
    }

    void one_channel_window()
    {
        QFETCH(double, duration);
        QFETCH(int, n);
        rig r;
        r.a.deliver_ramp(25);
        QVERIFY(test::js(r.e, QStringLiteral("var s = c.add_history(a1, %1, {name: 'a1', x_factor: 1000});"
                                             "s.name === 'a1' && c.find_series('a1') === s")
                                  .arg(duration, 0, 'g', 17))
                    .toBool());
        QCOMPARE(r.c()->series_count(), 1);
        const QJsonObject d = r.description(0);
        // The time axis starts at 0 and is in seconds: the factor is kept but
        // only series of several channels apply it.
        QCOMPARE(d.value("x").toArray(), times(n, 1000));
        QCOMPARE(d.value("y").toArray(), run(25 - n + 0.25, n));
        QCOMPARE(d.value("x_factor").toDouble(), 1000.0);
    }

    // A capture that is still filling gives what it holds so far.
    void one_channel_capture()
    {
        rig r;
        r.a.deliver_ramp(25);
        QVERIFY(kvr::analog_data::start_history_capture_group({r.a.channel(0)}, 0.01));
        r.a.deliver_ramp(3);
        QVERIFY(test::js(r.e, "c.add_history(a0, 1, {}) !== undefined").toBool());
        QCOMPARE(r.description(0).value("y").toArray(), numbers({25, 26, 27}));
    }

    void one_channel_errors_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("message");
        const QString source = QStringLiteral("add_history: invalid analog source");
        const QString rate = QStringLiteral("add_history: invalid rate or duration");
        QTest::newRow("not a channel") << "c.add_history(kvr.plots, 1, {})" << source;
        QTest::newRow("null") << "c.add_history(null, 1, {})" << source;
        QTest::newRow("negative duration") << "c.add_history(a0, -0.001, {})" << rate;
        QTest::newRow("NaN duration") << "c.add_history(a0, NaN, {})" << rate;
        QTest::newRow("infinite duration") << "c.add_history(a0, Infinity, {})" << rate;
        QTest::newRow("rate 0") << "c.add_history(z0, 1, {})" << rate;
        QTest::newRow("too many samples")
            << "c.add_history(a0, 1e306, {})" << QStringLiteral("add_history: sample count overflow");
    }

    void one_channel_errors()
    {
        QFETCH(QString, call);
        QFETCH(QString, message);
        rig r;
        r.a.deliver_ramp(25);
        QCOMPARE(r.error_of("var s = " + call), message);
        QCOMPARE(r.c()->series_count(), 0);
    }

    // Two channels of A after 25 frames: a0 holds 15..24, a1 15.25..24.25.
    void channels_of_one_device_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("n");
        QTest::newRow("nothing") << 0.0 << 0;
        QTest::newRow("less than a sample") << 0.0004 << 0;
        QTest::newRow("newest samples") << 0.004 << 4;
        QTest::newRow("longer than the histories") << 5.0 << 10;
    }

    void channels_of_one_device()
    {
        QFETCH(double, duration);
        QFETCH(int, n);
        rig r;
        r.a.deliver_ramp(25);
        QCOMPARE(test::js(r.e, QStringLiteral("c.add_histories([a0, a1], %1,"
                                              "  [{name: 'x', x_factor: 1000, color: 5},"
                                              "   {name: 'y', x_factor: 1000, y_factor: 2}])")
                                   .arg(duration, 0, 'g', 17))
                     .toInt(),
                 2);
        QCOMPARE(r.c()->series_count(), 2);
        const QJsonObject x = r.description(0);
        const QJsonObject y = r.description(1);
        QCOMPARE(x.value("name").toString(), QString("x"));
        QCOMPARE(x.value("color").toInt(), 5);
        // Milliseconds on the shared axis; the factors stay in the descriptions.
        QCOMPARE(x.value("x").toArray(), times(n, 1000, 1000));
        QCOMPARE(y.value("x").toArray(), x.value("x").toArray());
        QCOMPARE(x.value("y").toArray(), run(25 - n, n));
        QCOMPARE(y.value("y").toArray(), run(25 - n + 0.25, n, 1, 2));
        QCOMPARE(x.value("x_factor").toDouble(), 1000.0);
        QCOMPARE(y.value("y_factor").toDouble(), 2.0);
        QVERIFY(!x.contains("y_factor"));
    }

    // A capture started after 25 frames holds frames 25..34 once full; the
    // series then show its beginning, however many frames followed.
    void start_of_a_complete_capture()
    {
        rig r;
        r.a.deliver_ramp(25);
        QVERIFY(kvr::analog_data::start_history_capture_group({r.a.channel(0), r.a.channel(1)}, 0.01));
        const QString call = QStringLiteral("c.add_histories([a0, a1], %1, [{}, {}], '', true)");
        r.a.deliver_ramp(4);
        QCOMPARE(r.error_of(call.arg(0.004)), QString("add_histories: the initial capture is not complete"));
        r.a.deliver_ramp(20);
        QCOMPARE(r.error_of(call.arg(0.02)),
                 QString("add_histories: capture is shorter than the requested duration"));
        QCOMPARE(r.c()->series_count(), 0);

        QCOMPARE(test::js(r.e, call.arg(0.004)).toInt(), 2);
        QCOMPARE(r.description(0).value("y").toArray(), numbers({25, 26, 27, 28}));
        QCOMPARE(r.description(1).value("y").toArray(), numbers({25.25, 26.25, 27.25, 28.25}));
        QCOMPARE(r.description(0).value("x").toArray(), times(4, 1000));
        QCOMPARE(test::js(r.e, call.arg(0.01)).toInt(), 2);
        QCOMPARE(r.description(2).value("y").toArray(), run(25, 10));

        // Without the flag the newest samples of the capture are taken.
        QCOMPARE(test::js(r.e, "c.add_histories([a0], 0.002, [{}])").toInt(), 1);
        QCOMPARE(r.description(4).value("y").toArray(), numbers({33, 34}));

        // One source that is not capturing holds every source back.
        QVERIFY(kvr::analog_data::start_history_capture_group({r.a.channel(0)}, 0.01));
        r.a.channel(1)->set_history(0.01);
        r.a.deliver_ramp(10);
        QCOMPARE(r.error_of(call.arg(0.004)), QString("add_histories: the initial capture is not complete"));
    }

    void errors_change_nothing_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("message");
        const auto row = [](const char* name, const char* arguments, const char* message) {
            QTest::newRow(name) << QString::fromLatin1(arguments)
                                << QStringLiteral("add_histories: ") + QString::fromLatin1(message);
        };
        const char* const sources = "invalid sources or duration";
        row("sources not an array", "a0, 0.004, [{}]", sources);
        row("negative duration", "[a0], -1, [{}]", sources);
        row("NaN duration", "[a0], NaN, [{}]", sources);
        row("no sources", "[], 0.004, []", "options must match sources");
        row("fewer options", "[a0, a1], 0.004, [{}]", "options must match sources");
        row("options not an array", "[a0], 0.004, {}", "options must match sources");
        row("not a channel", "[a0, kvr.plots], 0.004, [{}, {}]", "invalid analog source or options");
        row("options entry not an object", "[a0, a1], 0.004, [{}, 3]", "invalid analog source or options");
        row("two devices", "[a0, b0], 0.004, [{}, {}]", "sources must belong to one ADC");
        row("no device", "[f], 0.004, [{}]", "sources must belong to one ADC");
        row("capture not started", "[a0], 0.004, [{}], 't', true", "the initial capture is not complete");
        row("rate 0", "[z0], 0.004, [{}]", "invalid sample rate or duration");
        row("too many samples", "[a0], 1e306, [{}]", "invalid sample rate or duration");
        row("history lengths", "[a0, a2], 0.004, [{}, {}]", "channel rates and history lengths must match");
        row("empty history", "[a3], 0.004, [{}]", "source history is empty");
        const char* const time = "invalid time unit factor";
        row("time factor 0", "[a0], 0.004, [{x_factor: 0}]", time);
        row("time factor text", "[a0], 0.004, [{x_factor: '2'}]", time);
        row("time factor infinite", "[a0], 0.004, [{x_factor: Infinity}]", time);
        const char* const factors = "invalid or mismatched unit factors";
        row("time factors differ", "[a0, a1], 0.004, [{x_factor: 1000}, {x_factor: 1}]", factors);
        row("time factor only on the second", "[a0, a1], 0.004, [{}, {x_factor: 2}]", factors);
        row("negative sample factor", "[a0, a1], 0.004, [{}, {y_factor: -1}]", factors);
        row("sample factor text", "[a0], 0.004, [{y_factor: 'g'}]", factors);
    }

    // Every check runs before the series tagged for replacement are deleted.
    void errors_change_nothing()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, message);
        rig r;
        r.a.deliver_ramp(25);
        r.c()->add(QJsonObject{{"name", "old"}, {"tags", QJsonArray{"t"}}});
        if (!arguments.contains("'t'"))
            arguments += ", 't'";
        QCOMPARE(r.error_of("var n = c.add_histories(" + arguments + ")"), message);
        QCOMPARE(r.c()->series_count(), 1);
        QCOMPARE(r.c()->get_series(0)->name(), QString("old"));
    }

    void replaced_by_tag()
    {
        rig r;
        r.a.deliver_ramp(25);
        r.c()->add(QJsonObject{{"name", "kept"}, {"tags", QJsonArray{"u"}}});
        const QString call = QStringLiteral("c.add_histories([a0, a1], 0.002,"
                                            "  [{name: 'x', tags: ['t']}, {name: 'y', tags: ['t']}], 't')");
        QCOMPARE(test::js(r.e, call).toInt(), 2);
        r.a.deliver_ramp(5);
        QCOMPARE(test::js(r.e, call).toInt(), 2);
        QCOMPARE(r.c()->series_count(), 3);
        QCOMPARE(r.c()->get_series(0)->name(), QString("kept"));
        QCOMPARE(r.description(1).value("y").toArray(), numbers({28, 29}));
        QCOMPARE(r.description(2).value("y").toArray(), numbers({28.25, 29.25}));

        // Without a tag nothing is replaced.
        QCOMPARE(test::js(r.e, "c.add_histories([a0], 0.002, [{tags: ['t']}])").toInt(), 1);
        QCOMPARE(r.c()->series_count(), 4);
    }

    // Without a script engine the calls fail without a word.
    void silent_without_engine()
    {
        plots p;
        chart* c = p.add("c");
        kvr::analog_data channel(1000.0);
        QVERIFY(c->add_history(&p, 1, QJsonObject{}).isUndefined());
        QVERIFY(c->add_history(&channel, -1, QJsonObject{}).isUndefined());
        QCOMPARE(c->add_histories(QJSValue(), 1, QJsonArray{QJsonObject{}}), 0);
        QCOMPARE(c->series_count(), 0);
        QVERIFY(c->add_history(&channel, 1, QJsonObject{}).isUndefined());
        QCOMPARE(c->series_count(), 1);
    }

    // While the data thread keeps delivering, every call copies all sources
    // from the same moment: a1 is a0 + 0.25 frame by frame. The calls start
    // once a block is in and go on until many more have come, so that the two
    // overlap however the threads are scheduled.
    void copies_of_one_moment()
    {
        rig r;
        r.a.deliver_ramp(10);
        std::atomic<bool> stop{false};
        std::atomic<int> blocks{0};
        std::unique_ptr<QThread> feeder(QThread::create([&] {
            while (!stop.load()) {
                r.a.deliver_ramp(3);
                blocks.fetch_add(1);
                QThread::usleep(20);
            }
        }));
        feeder->start();
        // Also when a check below fails: the feeder ends before the rig goes.
        const auto join = qScopeGuard([&] {
            stop.store(true);
            feeder->wait();
        });
        const QDeadlineTimer deadline(60000);
        while (blocks.load() == 0 && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        QVERIFY(blocks.load() > 0);
        constexpr int min_calls = 200;
        constexpr int min_blocks = 50;
        const int from = blocks.load();
        bool same_moment = true;
        int i = 0;
        for (; (i < min_calls || blocks.load() - from < min_blocks) && same_moment && !deadline.hasExpired();
             ++i) {
            const int added =
                test::locked_js(r.e, "c.add_histories([a0, a1], 0.01, [{tags: ['t']}, {tags: ['t']}], 't')")
                    .toInt();
            const QJsonArray y0 = r.description(r.c()->series_count() - 2).value("y").toArray();
            const QJsonArray y1 = r.description(r.c()->series_count() - 1).value("y").toArray();
            same_moment = added == 2 && y0.size() == 10 && y1.size() == 10;
            for (qsizetype j = 0; j < y0.size() && same_moment; ++j)
                same_moment = y1.at(j).toDouble() == y0.at(j).toDouble() + 0.25 &&
                              (j == 0 || y0.at(j).toDouble() == y0.at(j - 1).toDouble() + 1);
        }
        const int during = blocks.load() - from;
        stop.store(true);
        QVERIFY(feeder->wait(30000));
        QVERIFY(same_moment);
        QVERIFY(i >= min_calls);
        QVERIFY2(during >= min_blocks, qPrintable(QStringLiteral("%1 blocks during the calls").arg(during)));
    }
};

QTEST_MAIN(tst_plot_history)
#include "tst_plot_history.moc"
