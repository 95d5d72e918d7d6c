/*
 * Checks rows of harmonics and their sideband sets: how frequencies are laid out, how values are
 * obtained, how present harmonics are counted, and how state is saved and restored. A row holds no
 * spectrum of its own; it emits request signals whose reference argument the receiver fills in,
 * and fake_spectrum plays that receiver from a small table. Values are requested anew when read,
 * so a test can change the table after attaching it and see the new result at once.
 */
#include "kvr_script/plot_spec_harm_row.h"
#include "kvr_script/plot_spec_spec_harm.h"

#include <QJsonArray>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <map>

using kvr::scr::plot::spec::harm_row;
using kvr::scr::plot::spec::spec_harm;

namespace {

// Stands in for a script spectrum: answers the requests of a parentless set
// from a table of peaks (frequency -> amplitude) over a flat base line.
struct fake_spectrum
{
    // Amplitudes are looked up by exact key, so a harmonic finds its peak's amplitude by asking at
    // the frequency the peak request returned, not at its nominal one.
    std::map<double, double> peaks;
    double base = 1.0;
    // Not derived from the peaks: a test sets it by hand, and 0 stands for a spectrum without a
    // largest level.
    double max_level = 0.0;

    // The handlers write into the caller's variable through the reference, which works because the
    // connection is direct within one thread. They capture this, so the spectrum must stay alive
    // while the set is being queried.
    void attach(harm_row& set)
    {
        // With no peak inside the tolerance the answer is left untouched, and the caller's preset
        // then means "not found". If several peaks fit, the lowest frequency wins, since the map
        // is sorted.
        QObject::connect(&set, &harm_row::get_peak_freq, [this](double f, double tol, qreal& answer) {
            for (const auto& [p, a] : peaks) {
                if (std::fabs(p - f) <= tol) {
                    answer = p;
                    return;
                }
            }
        });
        QObject::connect(&set, &harm_row::get_harm_amplitude, [this](double f, qreal& answer) {
            const auto it = peaks.find(f);
            answer = it == peaks.end() ? base : it->second;
        });
        QObject::connect(&set, &harm_row::get_harm_base, [this](double, qreal& answer) { answer = base; });
        QObject::connect(&set, &harm_row::get_max_harm_level, [this](qreal& answer) { answer = max_level; });
    }
};

// Keeps the order of the row, so comparisons also check the order of harmonics and not just their
// values.
QList<double> freqs(const harm_row& set)
{
    QList<double> out;
    for (const spec_harm* h : set)
        out.append(h->freq());
    return out;
}

} // namespace

class tst_harm_row : public QObject
{
    Q_OBJECT

private slots:
    void multiples_and_sidebands()
    {
        harm_row set(nullptr, 50.0, 3, 0x112233, 1.0, true);
        QCOMPARE(freqs(set), (QList<double>{50, 100, 150}));
        for (const spec_harm* h : set) {
            QCOMPARE(h->tolerance(), 1.0);
            QCOMPARE(h->color(), 0x112233);
        }
        QCOMPARE(set.icolor(), 0x112233);

        // Every harmonic gets a sideband set of its own. For 100 Hz with a step of 5 Hz and two
        // orders the set runs outwards in pairs, upper first: 105, 95, 110, 90.
        set.modulate(5.0, 2);
        QCOMPARE(set.modulating().size(), 3);
        QCOMPARE(freqs(*set.modulating().at(1)), (QList<double>{105, 95, 110, 90}));
        // Sideband harmonics belong to the modulated set, not to the set listing them.
        QCOMPARE(set.modulating().at(1)->first()->QObject::parent(), &set);

        std::vector<spec_harm*> all;
        // Collects the row's own harmonics together with those of its sideband sets.
        set.get_harms(std::back_inserter(all));
        QCOMPARE(all.size(), std::size_t(3 + 3 * 4));

        harm_row empty(nullptr, 50.0, 0, 0, 1.0, true);
        QVERIFY(empty.isEmpty());
        QCOMPARE(empty.icolor(), 0);
    }

    // Nothing is connected to the requests here, so each value falls back to its preset. The
    // preset peak frequency of -1 is what makes the harmonic count as absent.
    void unanswered_requests_keep_presets()
    {
        harm_row set(nullptr, 10.0, 1, 0, 2.0, true);
        const spec_harm* h = set.first();
        QCOMPARE(h->peak_freq(), -1.0);
        QVERIFY(!h->is_present());
        QCOMPARE(h->amplitude(), 0.0);
        QCOMPARE(h->base(), 0.0);
        QCOMPARE(h->integral_index(), 0.0);
        QCOMPARE(set.integral_index(), 0.0);
    }

    void values_and_integral_index()
    {
        // The fifth argument is the weight, 2 here, while the sidebands added below have the
        // default weight of 1. Both enter the integral index.
        harm_row set(nullptr, 100.0, 2, 0, 2.0, true);
        set.modulate(10.0, 1);
        fake_spectrum spectrum;
        spectrum.peaks = {{100.0, 5.0}, {110.0, 3.0}, {200.5, 9.0}};
        spectrum.attach(set);

        const spec_harm* first = set.at(0);
        const spec_harm* second = set.at(1);
        QCOMPARE(first->peak_freq(), 100.0);
        // The level is the amplitude above the base line: 5 - 1 = 4.
        QCOMPARE(first->level(), 4.0);
        QCOMPARE(second->peak_freq(), 200.5); // within the tolerance of 1 Hz
        QCOMPARE(second->amplitude(), 9.0);

        double max_level = 0.0;
        // Despite its name this yields the largest level, not the largest amplitude: the peak of 9
        // over a base of 1 gives 8.
        set.get_max_ampl(max_level);
        QCOMPARE(max_level, 8.0);

        // Without a largest level every index is 0.
        QCOMPARE(set.integral_index(), 0.0);
        spectrum.max_level = 8.0;
        // Harmonic 1: 2 * 4 / 8 + its sidebands (110 Hz: 1 * 2 / 8; 90 Hz: level 0).
        QCOMPARE(first->integral_index(), 1.0 + 0.25);
        // The sidebands at 210 and 190 Hz have no peak, so they read the base line, have level 0
        // and add nothing.
        QCOMPARE(second->integral_index(), 2.0 * 8.0 / 8.0);
        QCOMPARE(set.integral_index(), 1.25 + 2.0);

        // A harmonic with no peak takes its values at the nominal frequency.
        spectrum.peaks.erase(200.5);
        QVERIFY(!second->is_present());
        QCOMPARE(second->amplitude(), spectrum.base);
    }

    // With harmonics 1, 2 and 4 present, a limit of 0 misses stops the count at the absent 300 Hz
    // and gives 2. Asking for one sideband drops 400 Hz, which has none. Asking for two gives 0
    // when they must lie on one side, as each side has a single order, and 1 when both sides are
    // added up, from 195 and 205 Hz around harmonic 2.
    void get_count_data()
    {
        QTest::addColumn<uint>("from");
        QTest::addColumn<int>("fails");
        QTest::addColumn<int>("cnt_mod");
        QTest::addColumn<bool>("both");
        QTest::addColumn<int>("expected");
        QTest::newRow("defaults count present") << 0u << 1000 << 0 << false << 3;
        QTest::newRow("first miss ends") << 0u << 0 << 0 << false << 2;
        QTest::newRow("from second") << 1u << 1000 << 0 << false << 2;
        QTest::newRow("one sideband") << 0u << 1000 << 1 << false << 2;
        QTest::newRow("two sidebands one side") << 0u << 1000 << 2 << false << 0;
        QTest::newRow("two sidebands both sides") << 0u << 1000 << 2 << true << 1;
    }

    void get_count()
    {
        QFETCH(uint, from);
        QFETCH(int, fails);
        QFETCH(int, cnt_mod);
        QFETCH(bool, both);
        QFETCH(int, expected);

        // Harmonics 1, 2 and 4 of 100 Hz present; sidebands of 5 Hz: harmonic 1
        // has its upper one, harmonic 2 both.
        harm_row set(nullptr, 100.0, 4, 0, 1.0, true);
        set.modulate(5.0, 1);
        fake_spectrum spectrum;
        spectrum.peaks = {{100, 2}, {105, 2}, {200, 2}, {205, 2}, {195, 2}, {400, 2}};
        spectrum.attach(set);
        QCOMPARE(set.get_count(from, fails, cnt_mod, both), expected);
    }

    void get_cnt_harms()
    {
        harm_row set(nullptr, 100.0, 4, 0, 1.0, true);
        fake_spectrum spectrum;
        spectrum.peaks = {{100, 2}, {200, 2}, {400, 2}};
        spectrum.attach(set);
        // The first argument is a zero-based start and the second a step. Indices 0, 1 and 3 are
        // present, so starting at 1 with step 2 finds 200 and 400 Hz, while starting at 0 with
        // step 2 finds 100 Hz and misses 300 Hz.
        QCOMPARE(set.get_cnt_harms(0, 1), 3);
        QCOMPARE(set.get_cnt_harms(1, 2), 2);
        QCOMPARE(set.get_cnt_harms(0, 2), 1);
    }

    void tolerance_reaches_harmonics_and_sidebands()
    {
        harm_row set(nullptr, 50.0, 2, 0, 1.0, true);
        set.modulate(2.0, 1);
        QSignalSpy changed(&set, &harm_row::tolerance_changed);
        // A difference this small counts as no change and must not emit the signal.
        set.set_tolerance(1.0 + 1e-10);
        QCOMPARE(changed.count(), 0);
        set.set_tolerance(0.25);
        QCOMPARE(changed.count(), 1);
        std::vector<spec_harm*> all;
        // Two harmonics and a pair of sidebands for each: the new tolerance has to reach all six.
        set.get_harms(std::back_inserter(all));
        for (const spec_harm* h : all)
            QCOMPARE(h->tolerance(), 0.25);
    }

    void state_round_trip()
    {
        harm_row set(nullptr, 25.0, 3, 0x00ff00, 1.5, false);
        set.set_name("bearing");
        set.set_tolerance(0.5);
        set.modulate(3.0, 1, 0xff0000, 0.5);
        // Gives one harmonic a colour different from the row's, so the test fails if colours are
        // saved per row and not per harmonic.
        set.at(1)->set_color(0x0000ff);
        QJsonObject state;
        set.save_state(state);
        QCOMPARE(state.value("harms").toArray().size(), 3);
        QVERIFY(state.value("harms").toArray().at(0).toObject().contains("modulatings"));

        harm_row copy(nullptr);
        // The saved row is hidden, yet restoring it must change the visibility without emitting
        // visible_changed.
        QSignalSpy visible(&copy, &harm_row::visible_changed);
        copy.restore_state(state);
        QCOMPARE(visible.count(), 0);
        QCOMPARE(copy.name(), QString("bearing"));
        QVERIFY(!copy.is_visible());
        QCOMPARE(freqs(copy), freqs(set));
        QCOMPARE(copy.at(1)->color(), 0x0000ff);
        QCOMPARE(copy.at(0)->weight(), 1.5);
        QCOMPARE(copy.at(0)->tolerance(), 0.5);
        QCOMPARE(copy.modulating().size(), 3);
        // The third harmonic is 75 Hz and the step 3 Hz, hence 78 and 72.
        QCOMPARE(freqs(*copy.modulating().at(2)), (QList<double>{78, 72}));
        QCOMPARE(copy.modulating().at(2)->at(0)->weight(), 0.5);

        // Restored sideband sets relay their requests through the set.
        fake_spectrum spectrum;
        spectrum.peaks = {{78, 4}};
        spectrum.attach(copy);
        QVERIFY(copy.modulating().at(2)->at(0)->is_present());

        // A harmonic restored without weight has weight 0.
        harm_row bare(nullptr);
        bare.restore_state(QJsonObject{{"harms", QJsonArray{QJsonObject{{"freq", 10}}}}});
        QCOMPARE(bare.size(), 1);
        QCOMPARE(bare.first()->weight(), 0.0);
        QVERIFY(bare.modulating().isEmpty());
    }

    void modulate_from_object_and_clear()
    {
        harm_row set(nullptr, 100.0, 1, 0, 1.0, true);
        // An empty object selects the defaults: one pair of sidebands, 10 Hz to either side.
        set.modulate(QJsonObject{});
        QCOMPARE(freqs(*set.modulating().first()), (QList<double>{110, 90}));
        set.clear();
        QVERIFY(set.isEmpty());
        QVERIFY(set.modulating().isEmpty());
        // Carries out deletions still queued by deleteLater while the set is in scope, so that
        // they happen within this test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_GUILESS_MAIN(tst_harm_row)
#include "tst_harm_row.moc"
