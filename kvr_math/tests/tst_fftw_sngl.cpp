/*
 * Checks the frame-by-frame spectrum classes by feeding synthetic samples through a test rig and
 * watching the signals, buffers and spectra that come out. Small subclasses open up protected
 * state or replace the transform step, so that one run can be compared bit for bit with another.
 * The data functions pair a configuration with the decimation, frame length and overlap it must
 * lead to, and the test functions of the same stem check one row at a time. The other tests count
 * frames: with a known rate and frame length, the number of samples fed fixes how often the
 * changed signal must arrive. In most tests the spies are connected before the feed, since a
 * signal sent earlier would be missed.
 */
#include "fft_test_support.h"

#include "kvr_math/fftw_ausp.h"
#include "kvr_math/fftw_sngl.h"
#include "kvr_math/fftw_spen.h"
#include "kvr_math/resampler.h"

#include <QSignalSpy>
#include <QtTest>

#include <fftw3.h>

#include <cstring>
#include <limits>

using kvr::math::fftw::sngl;

namespace {

// Reads the derived state that the public interface reports only indirectly.
class probe : public sngl
{
public:
    using sngl::sngl;
    // Returns a reference to the live buffer, so its content is that of the last transform and
    // changes with the next one.
    const std::vector<double>& transform_input() const { return m_input; }
    quint64 overlap_samples() const { return m_overlap_samples; }
    quint64 zeros() const { return m_zeros; }
    quint64 decimation() const { return m_D; }
    quint64 frame_length() const { return m_N; }
    std::size_t frames() const { return m_frames.size(); }
};

// Runs every transform twice: through the library's kept plans, and as plans
// made, executed and destroyed for this frame alone; both spectra are kept.
template <class Kind>
class twin : public Kind
{
public:
    using Kind::Kind;

    // The override runs where the base class would transform, so the windowed frame is already in
    // m_input and the result must end up where the base leaves it. The history gets its entry from
    // the base call alone; the second run writes only the shared output, m_input and fresh.
    void do_fft() override
    {
        // The copy is taken first because the envelope kind replaces m_input with the envelope.
        // Without restoring it, the second run would transform different data and the comparison
        // would mean nothing.
        const std::vector<double> windowed = this->m_input;
        Kind::do_fft();
        // Reading the last entry needs a history of at least one frame, so this class is for
        // configurations with an average count above zero.
        kept = this->m_frames.back();
        std::copy(windowed.begin(), windowed.end(), this->m_input.begin());

        const int n = int(this->m_N);
        // A real transform writes only n / 2 + 1 bins. Clearing the whole array leaves the upper
        // bins at zero, which the envelope step relies on: it reads n bins and needs the negative
        // frequencies to be absent.
        std::fill(this->_out, this->_out + n, std::complex<double>());
        fftw_complex* out = reinterpret_cast<fftw_complex*>(this->_out);
        // FFTW_ESTIMATE leaves the arrays alone while planning. A measuring planner would
        // overwrite them, and the frame is already in m_input at this point.
        fftw_plan p = fftw_plan_dft_r2c_1d(n, this->m_input.data(), out, FFTW_ESTIMATE);
        fftw_execute(p);
        fftw_destroy_plan(p);
        // The branch is dropped at compile time for other kinds. It has to be, because envelope
        // calls work_buffer, which only open_spen offers.
        if constexpr (std::is_base_of_v<kvr::math::fftw::spen, Kind>)
            envelope(n, out);
        fresh.assign(this->_out, this->_out + n / 2 + 1);
    }

    sngl::complex_frame kept;
    sngl::complex_frame fresh;

private:
    // Builds the analytic signal from the one-sided spectrum, takes its magnitude as the envelope
    // and transforms that again. On entry out holds the spectrum with zero upper bins; on return
    // its first n / 2 + 1 bins hold the spectrum of the envelope, and the bins above are leftovers
    // of the backward transform.
    void envelope(int n, fftw_complex* out)
    {
        // A separate array is needed because the backward transform writes to out, which is where
        // the spectrum is read from.
        std::vector<std::complex<double>>& work = this->work_buffer();
        // FFTW does not normalise, hence the division by n; the factor 2 makes up for the missing
        // negative frequencies. For n = 1000 a bin is scaled by 0.002. The factor is formed before
        // multiplying, and another order could round differently and spoil a bitwise comparison.
        for (int i = 0; i < n; ++i)
            work[std::size_t(i)] = this->_out[i] * (2.0 / n);
        // The bins at zero and at n / 2 have no mirror image, so the doubling is taken back: for n
        // = 1000, bins 0 and 500 end up scaled by 0.001. This needs an even n, which holds as a
        // frame is twice the number of lines.
        work[0] *= 0.5;
        work[std::size_t(n / 2)] *= 0.5;
        fftw_plan b = fftw_plan_dft_1d(n, reinterpret_cast<fftw_complex*>(work.data()), out, FFTW_BACKWARD,
                                       FFTW_ESTIMATE);
        fftw_execute(b);
        fftw_destroy_plan(b);
        for (int j = 0; j < n; ++j)
            this->m_input[std::size_t(j)] = std::abs(this->_out[j]);
        fftw_plan f = fftw_plan_dft_r2c_1d(n, this->m_input.data(), out, FFTW_ESTIMATE);
        fftw_execute(f);
        fftw_destroy_plan(f);
    }
};

// A kind whose frames all go through the shared output: transformed there by
// a plan made for it, preprocessed, and copied into the kept spectra.
template <class Kind>
class through_shared_output : public Kind
{
public:
    using Kind::Kind;

    // Replaces the base transform completely, including the upkeep of the history, so the limits
    // on m_frames must be kept here as well.
    void do_fft() override
    {
        const std::size_t n = this->m_N;
        fftw_complex* out = reinterpret_cast<fftw_complex*>(this->_out);
        fftw_plan p = fftw_plan_dft_r2c_1d(int(n), this->m_input.data(), out, FFTW_ESTIMATE);
        fftw_execute(p);
        fftw_destroy_plan(p);
        // Must come between the transform and the copy: whatever it does to the shared output has
        // to be part of the kept spectrum.
        this->preprocess();
        // With an average count of zero no spectrum is kept, and the result stays in the shared
        // output only. Going on would call front on an empty history, since 0 >= 0 holds.
        if (this->m_avg == 0) {
            this->m_frames.clear();
            return;
        }
        sngl::complex_frame frame;
        // Once the history is full, the oldest spectrum gives up its storage to the new one. With
        // a count of 4, the fifth frame reuses the memory of the first, and assign need not
        // allocate as the length is the same.
        if (this->m_frames.size() >= this->m_avg) {
            frame = std::move(this->m_frames.front());
            this->m_frames.pop_front();
        }
        frame.assign(this->_out, this->_out + n / 2 + 1);
        this->m_frames.push_back(std::move(frame));
        // Matters when the history is longer than the count: with 5 entries and a count of 2, one
        // leaves and one enters, so three more must go from the front, oldest first.
        while (this->m_frames.size() > this->m_avg)
            this->m_frames.pop_front();
    }
};

// spen with its work array reachable for the twin.
class open_spen : public kvr::math::fftw::spen
{
public:
    using spen::spen;
    // Returns a reference, because the twin writes its scaled spectrum straight into the array.
    complex_frame& work_buffer() { return m_work; }
};

double noise(qint64 n)
{
    // Deterministic, broadband and free of exact zeros.
    const quint64 h = quint64(n) * 6364136223846793005ull + 1442695040888963407ull;
    // Twenty bits of the hash are mapped to -0.5 to 0.5, both ends included. The result is never
    // zero, because that would take half of the odd number 1048575. The multiplication above
    // wraps, which is well defined for unsigned types.
    return double((h >> 11) & 0xfffff) / double(0xfffff) - 0.5;
}

// Asks for the whole band, so that nothing is decimated and one sample fed is one sample in the
// frame. A rate of 1000 with 50 lines gives frames of 100 samples, and the tests count on that
// when they predict frame numbers.
QJsonObject frame_config(double rate, int samples)
{
    return QJsonObject{{"freq", rate / 2}, {"samples", samples}};
}

} // namespace

class tst_fftw_sngl : public QObject
{
    Q_OBJECT

private slots:
    void derivation_data();
    void derivation();
    void overlap_data();
    void overlap();
    void zero_padding();
    void zeros_not_below_frame_are_clamped();
    void averaging_data();
    void averaging();
    void single_shot();
    void delay();
    void stop_inside_block();
    void set_parameter_data();
    void set_parameter();
    void unknown_window_keeps_table();
    void rate_change_resets();
    void parameters();
    void window_tables();
    void zero_decay_gives_finite_table();
    void purge_ignores_blocks_until_start();
    void large_decimation_produces_frames();
    void kept_plans_match_fresh_plans_data();
    void kept_plans_match_fresh_plans();
    void frames_match_the_shared_output_path_data();
    void frames_match_the_shared_output_path();
};

// The cells must have exactly the type of their column, hence the quint64 casts: Qt Test checks
// the type when the row is built and again in QFETCH.
void tst_fftw_sngl::derivation_data()
{
    QTest::addColumn<double>("rate");
    QTest::addColumn<QJsonObject>("config");
    QTest::addColumn<quint64>("decimation");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<quint64>("frame");
    QTest::addColumn<double>("resolution");

    // 25600 / (2 * 1000) is 12.8, which becomes a decimation of 13. The band then ends at about
    // 984.6 Hz instead of the 1000 Hz asked for, and the resolutions below are derived from that
    // real value.
    const double f13 = 25600.0 / 13 / 2;
    QTest::newRow("freq 1000 of 25600")
        << 25600.0 << QJsonObject{{"freq", 1000}} << quint64(13) << f13 << quint64(1000) << f13 / 500;
    // 984.6 Hz in steps of 1 Hz gives 985 lines and so a frame of 1970; the resolution reported is
    // the band divided by 985, slightly below 1.
    QTest::newRow("and res 1") << 25600.0 << QJsonObject{{"freq", 1000}, {"res", 1}} << quint64(13) << f13
                               << quint64(1970) << f13 / 985;
    QTest::newRow("samples 1024 of 51200") << 51200.0 << QJsonObject{{"freq", 25600}, {"samples", 1024}}
                                           << quint64(1) << 25600.0 << quint64(2048) << 25.0;
    // 0.0001 Hz would take millions of lines. The number is held at 500000, so the frame is
    // 1000000 samples long.
    QTest::newRow("too fine a resolution") << 25600.0 << QJsonObject{{"freq", 1000}, {"res", 0.0001}}
                                           << quint64(13) << f13 << quint64(1000000) << f13 / 500000;
    // A step wider than the band still leaves one line, and so a frame of two samples.
    QTest::newRow("coarser than the band")
        << 25600.0 << QJsonObject{{"freq", 1000}, {"res", 5000}} << quint64(13) << f13 << quint64(2) << f13;
    QTest::newRow("half a line") << 25600.0 << QJsonObject{{"freq", 1000}, {"samples", 0.5}} << quint64(13)
                                 << f13 << quint64(2) << f13;
    QTest::newRow("frequency wins over freq") << 25600.0 << QJsonObject{{"freq", 100}, {"frequency", 1000}}
                                              << quint64(13) << f13 << quint64(1000) << f13 / 500;
    QTest::newRow("resolution wins over res")
        << 25600.0 << QJsonObject{{"freq", 1000}, {"res", 1}, {"resolution", 2}} << quint64(13) << f13
        << quint64(984) << f13 / 492;
    QTest::newRow("zero frequency: whole band")
        << 1000.0 << QJsonObject{{"freq", 0}} << quint64(1) << 500.0 << quint64(1000) << 1.0;
    QTest::newRow("negative frequency: whole band")
        << 1000.0 << QJsonObject{{"freq", -10}} << quint64(1) << 500.0 << quint64(1000) << 1.0;
}

void tst_fftw_sngl::derivation()
{
    QFETCH(double, rate);
    QFETCH(QJsonObject, config);
    QFETCH(quint64, decimation);
    QFETCH(double, frequency);
    QFETCH(quint64, frame);
    QFETCH(double, resolution);

    test::rig r(rate);
    probe p(r[0], config);
    QCOMPARE(p.decimation(), decimation);
    QCOMPARE(p.frequency(), frequency);
    QCOMPARE(p.frame_length(), frame);
    QCOMPARE(p.samples(), std::size_t(frame / 2));
    QCOMPARE(p.size(), std::size_t(frame / 2 + 1));
    QCOMPARE(p.resolution(), resolution);
    // Counted in samples of the source, before decimation: the first row needs 1000 * 13 = 13000
    // of them.
    QCOMPARE(p.acq_source_samples(), quint32(frame * decimation));
}

void tst_fftw_sngl::overlap_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("zeros");
    QTest::addColumn<double>("overlap");
    QTest::addColumn<quint64>("kept");
    QTest::addColumn<double>("reads_back");

    QTest::newRow("half") << 500 << 0 << 0.5 << quint64(500) << 0.5;
    // A frame of 1000 may share at most 999 samples with the next. At least one new sample is
    // needed per frame, or the same data would be transformed without end; the value reads back as
    // 999 / 1000.
    QTest::newRow("all") << 500 << 0 << 1.0 << quint64(999) << 0.999;
    // The overlap counts real samples, not padding: 2 * 512 - 24 leaves 1000 samples, so the limit
    // is 999 again.
    QTest::newRow("all, zero-padded") << 512 << 24 << 1.0 << quint64(999) << 0.999;
    QTest::newRow("quarter, zero-padded") << 512 << 24 << 0.25 << quint64(250) << 0.25;
    QTest::newRow("beyond 1 is clamped") << 500 << 0 << 7.0 << quint64(999) << 0.999;
}

void tst_fftw_sngl::overlap()
{
    QFETCH(int, samples);
    QFETCH(int, zeros);
    QFETCH(double, overlap);
    QFETCH(quint64, kept);
    QFETCH(double, reads_back);

    test::rig r(1000);
    QJsonObject c = frame_config(1000, samples);
    c["overlap"] = overlap;
    c["zeros"] = zeros;
    probe p(r[0], c);
    QCOMPARE(p.overlap_samples(), kept);
    QCOMPARE(p.parameter("overlap")["value"].toDouble(), reads_back);

    // The kept samples start the next frame.
    const qint64 frame = 2 * samples - zeros;
    // Exactly one frame is fed, so what remains in the input afterwards is only the overlap. With
    // 250 kept, it must equal samples 750 to 999 of the frame just finished.
    r.feed([](int, qint64 n) { return noise(n); }, frame);
    QCOMPARE(p.input_data().size(), qsizetype(kept));
    std::vector<double> last;
    p.get_buffer(last);
    const QJsonArray next = p.input_data();
    for (qsizetype i = 0; i < next.size(); ++i)
        QCOMPARE(next[i].toDouble(), last[std::size_t(frame - qint64(kept) + i)]);
}

void tst_fftw_sngl::zero_padding()
{
    test::rig r(1024);
    QJsonObject c = frame_config(1024, 512);
    c["zeros"] = 24;
    c["window"] = 2;
    probe p(r[0], c);
    QSignalSpy changed(&p, &sngl::changed);
    r.feed([](int, qint64 n) { return noise(n); }, 999);
    QCOMPARE(changed.count(), 0);
    // The frame is complete at 1000 samples, not at the transform length of 1024; the padding is
    // not waited for.
    r.feed([](int, qint64 n) { return noise(n); }, 1);
    QCOMPARE(changed.count(), 1);

    std::vector<double> frame;
    p.get_buffer(frame);
    QCOMPARE(frame.size(), std::size_t(1000));
    // The window spans the transform length, padding included, so real samples meet only its first
    // 1000 values.
    const QJsonArray window = p.win_buffer();
    QCOMPARE(window.size(), 1024);
    const std::vector<double>& input = p.transform_input();
    QCOMPARE(input.size(), std::size_t(1024));
    for (std::size_t j = 0; j < 1000; ++j)
        QCOMPARE(input[j], frame[j] * window[qsizetype(j)].toDouble());
    // Comparing with 0.0 is exact here, since the relative tolerance of QCOMPARE shrinks to
    // nothing at zero.
    for (std::size_t j = 1000; j < 1024; ++j)
        QCOMPARE(input[j], 0.0);
}

void tst_fftw_sngl::zeros_not_below_frame_are_clamped()
{
    test::rig r(1000);
    QJsonObject c = frame_config(1000, 500);
    c["zeros"] = 5000;
    probe p(r[0], c);
    // The padding stops one short of the transform length of 1000, so that a frame has at least
    // one real sample.
    QCOMPARE(p.zeros(), quint64(999));
    QSignalSpy changed(&p, &sngl::changed);
    r.feed([](int, qint64 n) { return noise(n); }, 100);
    // Frames of one sample: one per converted sample, and nothing piles up.
    QCOMPARE(changed.count(), 100);
    QVERIFY(p.input_data().size() <= 1);
}

void tst_fftw_sngl::averaging_data()
{
    QTest::addColumn<int>("avg");
    QTest::addColumn<int>("finished");
    QTest::addColumn<int>("kept");

    // 1200 samples make 12 frames of 100. An average of 4 is complete three times; with 1 or 0,
    // each frame completes one.
    QTest::newRow("4") << 4 << 3 << 4;
    QTest::newRow("1") << 1 << 12 << 1;
    QTest::newRow("0") << 0 << 12 << 0;
}

void tst_fftw_sngl::averaging()
{
    QFETCH(int, avg);
    QFETCH(int, finished);
    QFETCH(int, kept);

    test::rig r(1000);
    QJsonObject c = frame_config(1000, 50);
    c["avg"] = avg;
    probe p(r[0], c);
    QSignalSpy changed(&p, &sngl::changed);
    QSignalSpy done(&p, &sngl::finished);
    std::vector<int> finished_after;
    // The count is read inside the signal, so the expected 4, 8 and 12 also prove that changed
    // comes before finished for the same frame.
    connect(&p, &sngl::finished, this, [&] { finished_after.push_back(int(changed.count())); });
    std::size_t most = 0;
    // The history is measured after each frame, as a look at the end alone would not show that it
    // had grown too long in between.
    connect(&p, &sngl::changed, this, [&] { most = std::max(most, p.frames()); });

    r.feed([](int, qint64 n) { return noise(n); }, 1200);
    QCOMPARE(changed.count(), 12);
    QCOMPARE(done.count(), finished);
    if (avg == 4)
        QCOMPARE(finished_after, (std::vector<int>{4, 8, 12}));
    QCOMPARE(most, std::size_t(kept));
    std::vector<sngl::complex_frame> ffts;
    p.get_ffts(ffts);
    QCOMPARE(ffts.size(), std::size_t(kept));
}

void tst_fftw_sngl::single_shot()
{
    test::rig r(1000);
    QJsonObject c = frame_config(1000, 50);
    c["avg"] = 3;
    c["single_shot"] = true;
    probe p(r[0], c);
    QSignalSpy changed(&p, &sngl::changed);
    QSignalSpy finished(&p, &sngl::finished);

    // Ten frames' worth is fed, but the third completes the average and stops the run; the other
    // 700 samples must have no effect.
    r.feed([](int, qint64 n) { return noise(n); }, 1000);
    QCOMPARE(changed.count(), 3);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!p.is_running());
    QCOMPARE(p.input_data().size(), 100); // the stop leaves the frame in place

    const std::vector<double> before(p.begin(), p.end());
    r.feed([](int, qint64 n) { return noise(n); }, 500);
    QCOMPARE(changed.count(), 3);

    p.start();
    QVERIFY(p.is_running());
    // Starting clears the frame that the stop had left, so old samples do not get into the new
    // run.
    QCOMPARE(p.input_data().size(), 0);
    r.feed([](int, qint64 n) { return noise(n); }, 1000);
    QCOMPARE(changed.count(), 6);
    QVERIFY(!p.is_running());
}

void tst_fftw_sngl::delay()
{
    const auto signal = [](int, qint64 n) {
        return std::sin(0.05 * double(n)) + 0.1 * noise(n);
    };
    test::rig r(1000);
    QJsonObject c = frame_config(1000, 50);
    c["delay"] = 0.5;
    probe p(r[0], c);

    // The converter sees every sample; what comes out of the first 500 is dropped.
    kvr::math::resampler reference(1);
    QVERIFY(reference.setup(1));
    std::vector<double> converted;
    const auto convert = [&](qint64 from, qint64 to) {
        for (qint64 n = from; n < to; ++n) {
            // Narrowed to float before conversion, because the reference takes floats and the
            // result must match exactly.
            float v = float(signal(0, n));
            if (reference.process(&v))
                converted.push_back(double(reference.out(0)));
        }
    };
    // Half a second at 1000 Hz is 500 dropped samples, and the first frame takes 100 more, so it
    // is due at sample 600.
    convert(0, 600);
    QCOMPARE(converted.size(), std::size_t(600));

    QSignalSpy changed(&p, &sngl::changed);
    r.feed(signal, 599);
    QCOMPARE(changed.count(), 0);
    r.feed(signal, 1);
    QCOMPARE(changed.count(), 1);
    std::vector<double> frame;
    p.get_buffer(frame);
    // Vectors are compared with plain equality, without the tolerance that QCOMPARE allows for
    // single doubles.
    QCOMPARE(frame, std::vector<double>(converted.begin() + 500, converted.end()));

    // A start with a delay restarts the converter and skips that much again.
    p.start(0.25);
    QVERIFY(reference.setup(1));
    converted.clear();
    // The signal's index runs on across feeds, so the second run begins at sample 600. It skips
    // 250 and collects 100, which puts its frame at the 350th sample.
    convert(600, 950);
    r.feed(signal, 349);
    QCOMPARE(changed.count(), 1);
    r.feed(signal, 1);
    QCOMPARE(changed.count(), 2);
    frame.clear();
    p.get_buffer(frame);
    QCOMPARE(frame, std::vector<double>(converted.begin() + 250, converted.end()));
}

void tst_fftw_sngl::stop_inside_block()
{
    test::rig r(1000);
    probe p(r[0], frame_config(1000, 50));
    QSignalSpy changed(&p, &sngl::changed);
    // Stops from within the signal, while 400 samples of the block are still unread. They must be
    // neither transformed nor left in the input.
    connect(&p, &sngl::changed, this, [&] { p.stop(); });
    r.feed([](int, qint64 n) { return noise(n); }, 500, 500);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(p.input_data().size(), 0);
    r.feed([](int, qint64 n) { return noise(n); }, 500, 500);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!p.is_running());
}

void tst_fftw_sngl::set_parameter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("resets");
    QTest::addColumn<quint64>("frame");
    QTest::addColumn<quint64>("kept");

    // From 2000 Hz, "freq" 1000: N 1000, 2 Hz per line, no overlap.
    QTest::newRow("samples") << "samples" << QVariant(250) << true << true << quint64(500) << quint64(0);
    QTest::newRow("res") << "res" << QVariant(1.0) << true << true << quint64(2000) << quint64(0);
    // The step of 2 Hz is kept and the number of lines follows: 500 Hz gives 250 lines, a frame of
    // 500.
    QTest::newRow("freq") << "freq" << QVariant(500.0) << true << true << quint64(500) << quint64(0);
    QTest::newRow("overlap: no reset")
        << "overlap" << QVariant(0.25) << true << false << quint64(1000) << quint64(250);
    QTest::newRow("window always resets")
        << "window" << QVariant(2) << true << true << quint64(1000) << quint64(0);
    QTest::newRow("avg") << "avg" << QVariant(3) << true << false << quint64(1000) << quint64(0);
    QTest::newRow("unknown") << "colour" << QVariant(3) << false << false << quint64(1000) << quint64(0);
    QTest::newRow("no number") << "freq" << QVariant("fast") << false << false << quint64(1000) << quint64(0);
    QTest::newRow("no lines") << "samples" << QVariant(0) << false << false << quint64(1000) << quint64(0);
    QTest::newRow("negative average")
        << "avg" << QVariant(-2) << false << false << quint64(1000) << quint64(0);
}

void tst_fftw_sngl::set_parameter()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    QFETCH(bool, resets);
    QFETCH(quint64, frame);
    QFETCH(quint64, kept);

    test::rig r(2000);
    probe p(r[0], QJsonObject{{"freq", 1000}});
    // 400 samples do not fill a frame of 1000, so what is left in the input tells a reset from a
    // mere change of value.
    r.feed([](int, qint64 n) { return noise(n); }, 400);
    QSignalSpy inited(&p, &sngl::inited);
    QCOMPARE(p.set_parameter(name, value), accepted);
    QCOMPARE(inited.count(), resets ? 1 : 0);
    QCOMPARE(p.frame_length(), frame);
    QCOMPARE(p.overlap_samples(), kept);
    // A reset restarts the frame; otherwise collecting goes on.
    QCOMPARE(p.input_data().size(), resets ? 0 : 400);
}

void tst_fftw_sngl::unknown_window_keeps_table()
{
    test::rig r(1000);
    QJsonObject c = frame_config(1000, 8);
    c["window"] = 2;
    probe p(r[0], c);
    const QJsonArray hann = p.win_buffer();
    // The windows are numbered 0 to 9. A 10 is accepted and reads back, but the table from before
    // stays in use.
    QVERIFY(p.set_parameter("window", 10));
    QCOMPARE(p.win_buffer(), hann);
    QCOMPARE(p.parameter("window")["value"].toInt(), 10);
}

void tst_fftw_sngl::rate_change_resets()
{
    test::rig r(2000);
    probe p(r[0], QJsonObject{{"freq", 1000}});
    r.feed([](int, qint64 n) { return noise(n); }, 400);
    QSignalSpy inited(&p, &sngl::inited);
    r.dev.set_rate(4000);
    QCOMPARE(inited.count(), 1);
    // 4000 / (2 * 1000) gives 2, so the band asked for is kept at the new rate.
    QCOMPARE(p.decimation(), quint64(2));
    QCOMPARE(p.input_data().size(), 0);
}

void tst_fftw_sngl::parameters()
{
    sngl detached;
    QCOMPARE(detached.parameter_keys(), QJsonArray());

    test::rig r(2000);
    sngl p(r[0], QJsonObject{{"freq", 1000}, {"avg", 2}});
    QCOMPARE(p.parameter_keys(),
             (QJsonArray{"freq", "res", "samples", "avg", "overlap", "window", "acq_time"}));
    const QJsonObject freq = p.parameter("freq");
    QCOMPARE(freq["type"].toString(), QString("double"));
    QCOMPARE(freq["max"].toDouble(), 1000.0);
    QCOMPARE(freq["label"].toString(), QString("Frequency"));
    const QJsonObject res = p.parameter("res");
    // The finest step is the band divided by the limit of 500000 lines, here 0.002 Hz.
    QCOMPARE(res["min"].toDouble(), 1000.0 / 500000);
    QCOMPARE(res["max"].toDouble(), 100.0);
    QCOMPARE(res["prec"].toInt(), 6);
    QCOMPARE(p.parameter("window")["items"].toArray().size(), 10);
    QCOMPARE(p.parameter("window")["items"].toArray()[9].toString(), QString("Exponential"));
    QCOMPARE(p.parameter("nothing"), QJsonObject());

    // Two frames of 1000 at 2000 Hz.
    QCOMPARE(p.acq_samples(), 2000.0);
    QCOMPARE(p.acq_time(), 1.0);
    const QJsonObject config = p.config();
    QCOMPARE(config["samples"].toDouble(), 500.0);
    QCOMPARE(config["avg"].toDouble(), 2.0);
    QCOMPARE(config["acq_time"].toDouble(), 1.0);
    QVERIFY(!config.contains("decay"));

    // The decay belongs to window 9 alone, so its key appears only once that window is chosen.
    QVERIFY(p.set_parameter("window", 9));
    QCOMPARE(p.parameter_keys(),
             (QJsonArray{"freq", "res", "samples", "avg", "overlap", "window", "decay", "acq_time"}));
}

void tst_fftw_sngl::window_tables()
{
    const QJsonObject ref = test::reference()["windows"].toObject();
    QVERIFY(!ref.isEmpty());
    const int n = ref["n"].toInt();
    const QJsonArray tables = ref["tables"].toArray();
    const QJsonArray beta = ref["beta"].toArray();
    // The braces matter: in parentheses, double(n) would be read as a parameter and the line would
    // declare a function.
    test::rig r{double(n)};
    for (int w = 0; w < 10; ++w) {
        QJsonObject c = frame_config(double(n), n / 2);
        c["window"] = w;
        c["decay"] = ref["decay"];
        sngl p(r[0], c);
        const std::vector<double> got = test::to_vector(p.win_buffer());
        const std::vector<double> want = test::to_vector(tables[w].toArray());
        QVERIFY2(test::max_error(got, want) < 1e-12, qPrintable(ref["names"][w].toString()));
        QVERIFY(std::abs(p.beta() - beta[w].toDouble()) < 1e-12);
        QCOMPARE(p.parameter("window")["items"][w].toString(), ref["names"][w].toString());
    }
}

void tst_fftw_sngl::zero_decay_gives_finite_table()
{
    test::rig r(1000);
    QJsonObject c = frame_config(1000, 8);
    c["window"] = 9;
    c["decay"] = 0;
    sngl p(r[0], c);
    const std::vector<double> w = test::to_vector(p.win_buffer());
    // The exponential window falls from 1 to the decay value at its last sample. A decay of 0
    // cannot be reached by an exponential, so a tiny positive value is expected in its place.
    QCOMPARE(w.front(), 1.0);
    for (double v : w)
        QVERIFY(std::isfinite(v) && v >= 0 && v <= 1);
    QVERIFY(w.back() < 1e-300);
    QVERIFY(p.parameter("decay")["value"].toDouble() < 1e-300);

    QVERIFY(p.set_parameter("decay", 0.5));
    QVERIFY(std::abs(test::to_vector(p.win_buffer()).back() - 0.5) < 1e-12);
    // For a negative decay only finite values are demanded, not a certain shape.
    QVERIFY(p.set_parameter("decay", -1.0));
    for (double v : test::to_vector(p.win_buffer()))
        QVERIFY(std::isfinite(v));
}

void tst_fftw_sngl::purge_ignores_blocks_until_start()
{
    test::rig r(1000);
    probe p(r[0], frame_config(1000, 50));
    QSignalSpy changed(&p, &sngl::changed);
    r.feed([](int, qint64 n) { return noise(n); }, 150);
    QCOMPARE(changed.count(), 1);
    p.purge();
    // Purging shrinks the buffers to one element instead of emptying them, and drops the 50
    // samples of the unfinished frame.
    QCOMPARE(p.input_data().size(), 1);
    QCOMPARE(p.win_buffer().size(), 1);
    r.feed([](int, qint64 n) { return noise(n); }, 500);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(p.input_data().size(), 1);

    p.start();
    // Starting rebuilds the table at its full length, so 200 samples give two more frames, three
    // in all.
    QCOMPARE(p.win_buffer().size(), 100);
    r.feed([](int, qint64 n) { return noise(n); }, 200);
    QCOMPARE(changed.count(), 3);
}

void tst_fftw_sngl::large_decimation_produces_frames()
{
    // 100000 : 1, beyond what a plain split of the converter cascade allows.
    test::rig r(200000);
    probe p(r[0], QJsonObject{{"freq", 1}, {"samples", 1}});
    QCOMPARE(p.decimation(), quint64(100000));
    QSignalSpy changed(&p, &sngl::changed);
    // 22.5 s: two samples per frame, and the cascade's delay of some 32
    // output samples (16 s) passed, so the DC level has come through.
    r.feed([](int, qint64 n) { return 1.0 + 0.1 * noise(n); }, 4500000, 50000);
    // The output rate is 2 Hz, so 22.5 s yield 45 samples: 22 frames of two, with one left over.
    QCOMPARE(changed.count(), 22);
    std::vector<double> frame;
    p.get_buffer(frame);
    QCOMPARE(frame.size(), std::size_t(2));
    QVERIFY(std::abs(frame[1] - 1.0) < 0.05);
}

void tst_fftw_sngl::kept_plans_match_fresh_plans_data()
{
    QTest::addColumn<bool>("envelope");
    QTest::addColumn<int>("samples");
    // The lengths include powers of two, 1970 with its large prime factor 197, and 1000000, the
    // longest frame the line limit allows.
    for (int n : {500, 985, 1024, 32768, 500000})
        QTest::addRow("spectrum, N %d", 2 * n) << false << n;
    for (int n : {500, 985, 1024})
        QTest::addRow("envelope, N %d", 2 * n) << true << n;
}

void tst_fftw_sngl::kept_plans_match_fresh_plans()
{
    QFETCH(bool, envelope);
    QFETCH(int, samples);

    const double rate = 2.0 * samples;
    test::rig r(rate);
    QJsonObject c = frame_config(rate, samples);
    c["window"] = 2;
    // Held through the common base, as the type depends on the row; the casts further down must
    // follow the same flag.
    std::unique_ptr<sngl> vovezero;
    if (envelope)
        vovezero = std::make_unique<twin<open_spen>>(r[0], c);
    else
        vovezero = std::make_unique<twin<probe>>(r[0], c);
    QSignalSpy changed(vovezero.get(), &sngl::changed);
    // Four times the number of lines is two whole frames, so the kept plans are used a second time
    // before the comparison.
    r.feed([](int, qint64 n) { return noise(n) + std::sin(0.3 * double(n)); }, 4 * qint64(samples), 8192);
    QCOMPARE(changed.count(), 2);

    const auto check = [&](const sngl::complex_frame& kept, const sngl::complex_frame& fresh) {
        QCOMPARE(kept.size(), std::size_t(samples + 1));
        QCOMPARE(fresh.size(), kept.size());
        // Compares bytes, so even a difference in rounding or in the sign of a zero fails. On
        // failure the macros leave only this lambda, which is why nothing after the call depends
        // on it.
        QVERIFY(std::memcmp(kept.data(), fresh.data(), kept.size() * sizeof(kept[0])) == 0);
    };
    if (envelope) {
        auto* t = static_cast<twin<open_spen>*>(vovezero.get());
        check(t->kept, t->fresh);
    } else {
        auto* t = static_cast<twin<probe>*>(vovezero.get());
        check(t->kept, t->fresh);
    }
}

void tst_fftw_sngl::frames_match_the_shared_output_path_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("avg");
    QTest::addColumn<int>("window");
    QTest::addColumn<double>("overlap");
    for (int n : {500, 985, 1024})
        for (int avg : {0, 1, 4})
            QTest::addRow("N %d, avg %d", 2 * n, avg)
                << n << avg << (avg == 1 ? 0 : 2) << (avg == 4 ? 0.5 : 0.0);
}

void tst_fftw_sngl::frames_match_the_shared_output_path()
{
    // Random frames through the kept spectra and the amplitude lines computed
    // from them: the same bits as when every frame is transformed into the
    // shared output and copied from there, frame after frame, while the
    // history fills and once it is full.
    QFETCH(int, samples);
    QFETCH(int, avg);
    QFETCH(int, window);
    QFETCH(double, overlap);

    const double rate = 2.0 * samples;
    test::rig r(rate);
    QJsonObject c = frame_config(rate, samples);
    c["avg"] = avg;
    c["window"] = window;
    c["overlap"] = overlap;
    kvr::math::fftw::ausp direct(r[0], c);
    through_shared_output<kvr::math::fftw::ausp> shared(r[0], c);
    // What each publishes after every frame: its kept spectra, its lines and
    // their JSON.
    struct published
    {
        std::vector<sngl::complex_frame> spectra;
        std::vector<double> lines;
        QJsonArray json;
    };
    std::vector<published> from_direct;
    std::vector<published> from_shared;
    // Copies everything at the moment of the signal. A block of 1000 samples can finish two
    // overlapping frames of 1000, so reading after the feed would miss some.
    const auto record = [](const kvr::math::fftw::ausp& a, std::vector<published>& to) {
        published p;
        a.get_ffts(p.spectra);
        p.lines.assign(a.begin(), a.end());
        p.json = a.data_array();
        to.push_back(std::move(p));
    };
    connect(&direct, &sngl::changed, this, [&] { record(direct, from_direct); });
    connect(&shared, &sngl::changed, this, [&] { record(shared, from_shared); });
    // Mixes the row's values into the seed so that rows get different data. The shifts below would
    // keep a state of zero at zero.
    quint64 state = quint64(samples) * 0x9e3779b97f4a7c15ull + quint64(avg);
    r.feed(
        [&state](int, qint64) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            // The top 53 bits fit a double exactly, which gives values from -0.5 up to but not
            // including 0.5.
            return double(state >> 11) / double(1ull << 53) - 0.5;
        },
        7 * qint64(samples) * 2, 1000);
    // 14 * samples is seven frames without overlap. With half overlap a frame follows every half
    // length after the first, which makes 13.
    QVERIFY(from_direct.size() >= 6);
    QCOMPARE(from_shared.size(), from_direct.size());
    const auto same_bits = [](const auto& a, const auto& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
    };
    for (std::size_t f = 0; f < from_direct.size(); ++f) {
        const published& a = from_direct[f];
        const published& b = from_shared[f];
        // The history grows by one per frame up to the count: 1, 2, 3, 4, 4 and so on for a count
        // of 4.
        QCOMPARE(a.spectra.size(),
                 std::size_t(avg == 0 ? 0 : std::min<std::size_t>(f + 1, std::size_t(avg))));
        QCOMPARE(b.spectra.size(), a.spectra.size());
        for (std::size_t k = 0; k < a.spectra.size(); ++k) {
            QCOMPARE(a.spectra[k].size(), std::size_t(samples + 1));
            QVERIFY(same_bits(a.spectra[k], b.spectra[k]));
        }
        // The lines are complete even with a count of zero, when no spectrum is kept.
        QCOMPARE(a.lines.size(), std::size_t(samples + 1));
        QVERIFY(same_bits(a.lines, b.lines));
        QCOMPARE(a.json, b.json);
    }
}

// Runs the tests with a core application, so no display is needed. The moc output is included
// after it because the class with Q_OBJECT is declared in this source and must be known first.
QTEST_GUILESS_MAIN(tst_fftw_sngl)
#include "tst_fftw_sngl.moc"
