/*
 * Writes small recordings filled with frame numbers, plays them and compares what the player's
 * inputs publish with those numbers. A start position of -1 only prepares a recording, which lets
 * a test inspect or change settings before a start at 0 plays it. Blocks are published in the
 * player's own thread, where a collector attached beforehand copies them. Results are read after
 * the run has been joined and its posted events delivered, except where a test polls a run that
 * does not end by itself.
 */
#include "kvr_hw/player.h"
#include "kvr_hw/player_analog_input.h"
#include "kvr_hw/player_file_wav.h"
#include "kvr_hw/recorder_wav.h"

#include "wav_bytes.h"

#include <kvr_core/device.h>

#include <QCoreApplication>
#include <QDomDocument>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>
#include <mutex>
#include <numbers>

using kvr::hw::player;
using kvr::hw::player_analog_input;
using namespace wav_bytes;

namespace {

using value_fn = std::function<float(quint64 frame, int channel)>;

// The whole part gives the frame and the half tells the second channel from the first: frame 1233
// reads 1233 and 1233.5.
float frame_number(quint64 f, int c)
{
    return float(f) + float(c) * 0.5f;
}

// A recording in the system's own layout, with a sidecar describing its channels.
void write_recording(const QString& path, quint32 rate, int channels, quint64 frames,
                     const value_fn& fn = frame_number, const QJsonObject& extra = {})
{
    // The RIFF and data sizes are all ones and the ds64 chunk is zero, so none of them tells the
    // length. Tests that count frames rely on the player finding it without them.
    QByteArray bytes = QByteArray("RIFF") + le<quint32>(0xFFFFFFFFu) + "WAVE" +
                       junk(0, 0, QUuid::createUuid(), 1) + chunk("ds64", QByteArray(28, '\0')) +
                       fmt(3, quint16(channels), rate, quint16(channels * 4), 32) + "data" +
                       le<quint32>(0xFFFFFFFFu);
    bytes.reserve(bytes.size() + qsizetype(frames * quint64(channels) * 4));
    for (quint64 f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            bytes += le<float>(fn(f, c));
    // A failing QVERIFY returns from this helper only; the calling test is marked as failed but
    // runs on.
    QVERIFY(write_file(path, bytes));

    // Sensitivity, gain and offset deliberately differ from neutral values, so a player that
    // applied them would publish something other than the frame numbers.
    QJsonArray list;
    for (int c = 0; c < channels; ++c)
        list.append(QJsonObject{{"name", QString("A%1").arg(c + 1)},
                                {"node", "kvr::hw::analog_input"},
                                {"color", 0xff0000 + c},
                                {"sensitivity", 0.01},
                                {"gain", 2.0},
                                {"offset", 0.5}});
    QJsonObject doc{{"hw", QJsonObject{{"name", "Rig"}, {"rate", double(rate)}, {"channels", list}}},
                    {"comment", "test"}};
    // Entries given by the caller go in last and replace one of the same name.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        doc.insert(it.key(), it.value());
    QVERIFY(write_file(path + ".info", QJsonDocument(doc).toJson()));
}

// Collects what the player's inputs publish, block by block, in the player's thread.
class capture
{
public:
    explicit capture(player& p) : m_player(p)
    {
        // The direct connection runs the copy inside the player's thread while the block is still
        // in the inputs. Queued delivery could find a later block there.
        m_connection = QObject::connect(
            p.kvr_device(), &kvr::device::recieved_data, &m_context,
            [this] {
                const std::lock_guard lock(m_mutex);
                const int n = m_player.channel_count();
                m_channels.resize(size_t(n));
                for (int c = 0; c < n; ++c) {
                    const kvr::analog_data* in = m_player.ai(c);
                    m_channels[size_t(c)].insert(m_channels[size_t(c)].end(), in->begin(), in->end());
                }
                ++m_blocks;
            },
            Qt::DirectConnection);
    }
    ~capture() { QObject::disconnect(m_connection); }

    std::vector<double> channel(int c) const
    {
        const std::lock_guard lock(m_mutex);
        return size_t(c) < m_channels.size() ? m_channels[size_t(c)] : std::vector<double>();
    }
    // Goes through channel(0), so it takes the mutex and sees whole blocks only.
    size_t frames() const { return channel(0).size(); }
    int blocks() const
    {
        const std::lock_guard lock(m_mutex);
        return m_blocks;
    }

private:
    player& m_player;
    // Mutable because the const getters lock it too.
    mutable std::mutex m_mutex;
    std::vector<std::vector<double>> m_channels;
    int m_blocks = 0;
    QObject m_context;
    QMetaObject::Connection m_connection;
};

// The range is half open: numbers(100, 200) has 100 values and ends with 199.
std::vector<double> numbers(quint64 first, quint64 last)
{
    std::vector<double> out;
    for (quint64 f = first; f < last; ++f)
        out.push_back(double(f));
    return out;
}

// Appends b to a rather than adding element by element, so expected runs of several ranges can be
// written as a sum.
std::vector<double> operator+(std::vector<double> a, const std::vector<double>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Lets the player run at the pace of its 1 ms clock and 10 ms back-off.
void fast(player& p)
{
    p.set_parameter(3, 1000.0);
}

// Waits for a run to end by itself, then joins the thread and delivers what
// the thread posted to objects of this thread (its end, to the device).
bool finishes(player& p)
{
    QDeadlineTimer deadline(20000);
    // Sleeping does not process events, so whatever the player posts stays queued until the end of
    // this function.
    while (p.isRunning() && !deadline.hasExpired())
        QThread::msleep(5);
    // Noted before stop(), after which the player is not running in any case. This tells a run
    // that ended by itself from one that had to be stopped.
    const bool ended = !p.isRunning();
    p.stop();
    // The device learns of the end through a posted event. Without this call, status checks after
    // a run could still see the old state.
    QCoreApplication::sendPostedEvents();
    return ended;
}

} // namespace

class tst_player : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test and every data row, so each starts with an empty directory and may
    // reuse the name rec.wav.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void prepare_only_with_a_capital_suffix()
    {
        const QString path = m_dir->filePath("REC.WAV");
        write_recording(path, 1000, 2, 500);
        player p;
        // Preparing reads the recording and creates the inputs but starts no thread, so everything
        // checked below is available at once.
        QVERIFY(p.start(path, -1.0));
        QVERIFY(!p.isRunning());
        QCOMPARE(p.kvr_device()->status_(), 0);
        QCOMPARE(p.channel_count(), 2);
        QCOMPARE(p.kvr_device()->count_ai(), size_t(2));
        QCOMPARE(p.kvr_device()->name(), QString("player[REC.WAV]"));
        QCOMPARE(p.kvr_device()->id(), path);
        QCOMPARE(p.rate(), 1000.0);
        QVERIFY(p.file() != nullptr);
        QCOMPARE(p.ai(1)->name(), QString("A2"));
    }

    void unusable_paths_fail_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        // This file is really written, so the suffix is what gets refused. Rows with empty bytes
        // leave no file at all.
        QTest::newRow("unknown suffix") << "rec.txt" << QByteArray("text");
        QTest::newRow("no suffix") << "rec" << QByteArray();
        QTest::newRow("missing file") << "absent.wav" << QByteArray();
        QTest::newRow("not a WAV file") << "junk.wav" << QByteArray("RIFF1234AVI ");
    }

    void unusable_paths_fail()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = m_dir->filePath(name);
        if (!bytes.isEmpty())
            QVERIFY(write_file(path, bytes));
        player p;
        // start returns true even for a path it cannot use; the failure shows in status 3, the
        // missing file object and the empty channel list.
        QVERIFY(p.start(path, 0.0));
        QVERIFY(!p.isRunning());
        QCOMPARE(p.kvr_device()->status_(), 3);
        QCOMPARE(p.kvr_device()->count_ai(), size_t(0));
        QCOMPARE(p.kvr_device()->name(), QString("player"));
        QVERIFY(p.file() == nullptr);
        QCOMPARE(p.total_time(), 0.0);
        QCOMPARE(p.play_samples(), quint64(0));
        // Without a recording, parameter 4 leaves the caller's variant untouched, while parameter
        // 5 overwrites it with 0.
        QVariant v = QString("unchanged");
        p.get_parameter(4, v);
        QCOMPARE(v, QVariant(QString("unchanged")));
        p.get_parameter(5, v);
        QCOMPARE(v, QVariant(0));
    }

    void plays_to_the_end()
    {
        const QString path = m_dir->filePath("rec.wav");
        write_recording(path, 1000, 2, 1234);
        player p;
        fast(p);
        // Attached before the start, since blocks published earlier would be missing from the
        // comparison.
        capture got(p);
        QVERIFY(p.start(path, 0.0));
        QVERIFY(finishes(p));
        QCOMPARE(p.kvr_device()->status_(), 0);
        QCOMPARE(got.channel(0), numbers(0, 1234));
        // The last partial block (34 frames) is delivered too.
        QCOMPARE(got.blocks(), 13);
        std::vector<double> second = got.channel(1);
        QCOMPARE(second.front(), 0.5);
        QCOMPARE(second.back(), 1233.5);
        // After a complete run the position in parameter 1 equals the total time exactly.
        QVariant v;
        p.get_parameter(1, v);
        QCOMPARE(v.toDouble(), p.total_time());
        QCOMPARE(p.total_time(), 1.234);
        p.get_parameter(6, v);
        QCOMPARE(v.toDouble(), 1.234);
    }

    void a_new_run_starts_unsuspended()
    {
        const QString path = m_dir->filePath("rec.wav");
        write_recording(path, 1000, 1, 500);
        player p;
        fast(p);
        capture got(p);
        // A pause left over from an earlier run must not hold the next one.
        p.suspend(true);
        QVERIFY(p.start(path, 0.0));
        // If the start kept the pause, the run would never end and this would fail after its
        // 20-second limit.
        QVERIFY(finishes(p));
        QCOMPARE(got.channel(0), numbers(0, 500));
    }

    void same_recording_again_keeps_the_inputs()
    {
        const QString path = m_dir->filePath("rec.wav");
        write_recording(path, 1000, 1, 300);
        player p;
        fast(p);
        QVERIFY(p.start(path, 0.0));
        QVERIFY(finishes(p));
        // Starting the same path again must keep this very object together with its scale, so
        // pointers and settings held by others stay valid across runs.
        kvr::analog_data* input = p.ai(0);
        input->set_scale(2.0);
        // Attached after the first run, so its 300 frames are not counted: the total of 600 below
        // comes from the second and third runs.
        capture got(p);
        QVERIFY(p.start(path, 0.0));
        QVERIFY(finishes(p));
        QCOMPARE(p.ai(0), input);
        QCOMPARE(p.ai(0)->scale(), 2.0);
        std::vector<double> doubled = numbers(0, 300);
        for (double& v : doubled)
            v *= 2;
        QCOMPARE(got.channel(0), doubled);

        // The slot plays the prepared recording once more.
        p.start();
        QVERIFY(finishes(p));
        QCOMPARE(got.frames(), size_t(600));
    }

    void output_rate_divides_behind_a_low_pass()
    {
        // 1 s at 25.6 kHz: channel 0 constant, channel 1 a 10 kHz sine far
        // above the low-pass's cut-off (8533.3 / 2.56 = 3333 Hz).
        const QString path = m_dir->filePath("rec.wav");
        write_recording(path, 25600, 2, 25600, [](quint64 f, int c) {
            return c == 0 ? 1.0f : float(std::sin(2 * std::numbers::pi * 10000.0 * double(f) / 25600.0));
        });
        player p;
        fast(p);
        // The divider is worked out from the recording's rate, so the recording has to be prepared
        // before the output rate is set.
        QVERIFY(p.start(path, -1.0));
        // 25600 / 8000 = 3.2 rounds to 3, so the rate reached is 8533.3 and not the 8000 asked
        // for.
        p.set_parameter(5, 8000.0);
        QCOMPARE(p.rate_divider(), 3);
        QVariant v;
        p.get_parameter(5, v);
        QCOMPARE(v.toDouble(), 25600.0 / 3);
        QCOMPARE(p.rate(), 25600.0); // applies at the next start

        capture got(p);
        QVERIFY(p.start(path, 0.0));
        QVERIFY(finishes(p));
        QCOMPARE(p.rate(), 25600.0 / 3);
        // Every third of 25,600 frames, the phase running on across ticks.
        QCOMPARE(got.frames(), size_t(8534));
        const std::vector<double> dc = got.channel(0);
        const std::vector<double> high = got.channel(1);
        double worst_dc = 0;
        double high_power = 0;
        // The first 4000 outputs, nearly half a second, are left out so that the filter's settling
        // does not count. Unfiltered, the 10 kHz sine would fold down to about 1467 Hz at full
        // strength.
        for (size_t i = 4000; i < dc.size(); ++i) {
            worst_dc = std::max(worst_dc, std::abs(dc[i] - 1.0));
            high_power += high[i] * high[i];
        }
        QVERIFY2(worst_dc < 1e-3, qPrintable(QString::number(worst_dc)));
        const double rms = std::sqrt(high_power / double(high.size() - 4000));
        QVERIFY2(rms < 2e-3, qPrintable(QString::number(rms))); // at least 50 dB down
    }

    void rate_divider_settings_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<int>("divider");
        QTest::newRow("8000 of 25600") << 8000.0 << 3;
        QTest::newRow("zero") << 0.0 << 1;
        QTest::newRow("negative") << -100.0 << 1;
        // 25600 / 60000 would round to 0, so the divider is kept at 1 or above.
        QTest::newRow("above the recording's rate") << 60000.0 << 1;
        // The rate is 10240, and 25600 / 10240 is exactly 2.5.
        QTest::newRow("half way rounds away from zero") << 25600.0 / 2.5 << 3;
    }

    void rate_divider_settings()
    {
        QFETCH(double, rate);
        QFETCH(int, divider);
        const QString path = m_dir->filePath("rec.wav");
        write_recording(path, 25600, 1, 10);
        player p;
        QVERIFY(p.start(path, -1.0));
        p.set_parameter(5, rate);
        QCOMPARE(p.rate_divider(), divider);
    }

    void divider_without_a_recording_is_one()
    {
        player p;
        // There is no recorded rate to divide yet, so the request cannot yield a divider and 1
        // remains.
        p.set_parameter(5, 100.0);
        QCOMPARE(p.rate_divider(), 1);
    }

    void custom_ranges_are_played()
    {
        const QString path = m_dir->filePath("rec.wav");
        write_recording(path, 25600, 1, 3 * 25600);
        player p;
        fast(p);
        QVERIFY(p.start(path, -1.0));
        // The empty object and the bare number are dropped without failing the call, and only the
        // usable range is kept.
        p.set_custom_ranges(QJsonArray{QJsonObject{{"min", 1.0}, {"max", 2.0}}, QJsonObject(), 5});
        QCOMPARE(p.custom_ranges(), (QJsonArray{QJsonObject{{"min", 1.0}, {"max", 2.0}}}));
        QCOMPARE(p.play_samples(), quint64(25600));
        QCOMPARE(p.play_time(), 1.0);
        QCOMPARE(p.property("play_samples").toULongLong(), 25600ULL);
        capture got(p);
        // Starting the same path again keeps the custom ranges. One to two seconds at 25600 Hz are
        // frames 25600 to 51199.
        QVERIFY(p.start(path, 0.0));
        QVERIFY(finishes(p));
        QCOMPARE(got.channel(0), numbers(25600, 51200));
    }

    void union_of_ranges()
    {
        const player::frame_ranges ranges{{0, 100}, {50, 150}, {300, 400}};
        // Overlapping frames count once: 0 to 150 gives 150 and 300 to 400 gives 100, together
        // 250.
        QCOMPARE(player::union_length(ranges), quint64(250));
        QCOMPARE(player::union_length({{0, 100}, {100, 200}}), quint64(200)); // touching ranges merge
        QCOMPARE(player::union_length({}), quint64(0));

        const QString path = m_dir->filePath("rec.wav");
        write_recording(path, 1000, 1, 1000);
        player p;
        QVERIFY(p.start(path, -1.0));
        p.set_ranges(ranges.cbegin(), ranges.cend());
        QCOMPARE(p.total_samples(), quint64(250));
        QCOMPARE(p.total_time(), 0.25);
        p.set_play_all(true);
        QCOMPARE(p.play_samples(), quint64(1000));
        // Playing everything changes what play_samples reports, while total_samples still gives
        // the length of the ranges.
        QCOMPARE(p.total_samples(), quint64(250));
    }

    void sidecar_ranges_are_played()
    {
        const QString path = m_dir->filePath("rec.wav");
        write_recording(path, 1000, 1, 1000, frame_number,
                        QJsonObject{{"ranges", QJsonArray{QJsonObject{{"left", 0.1}, {"right", 0.2}},
                                                          QJsonObject{{"left", 0.5}, {"right", 0.55}}}}});
        player p;
        fast(p);
        capture got(p);
        QVERIFY(p.start(path, 0.0));
        QVERIFY(finishes(p));
        // The seconds become half-open frame ranges: 100 to 199 and 500 to 549, played one after
        // the other without the gap.
        QCOMPARE(got.channel(0), numbers(100, 200) + numbers(500, 550));
        // The sidecar names the limits left and right; the player returns them as min and max, the
        // form set_custom_ranges takes.
        QCOMPARE(p.stored_ranges(), (QJsonArray{QJsonObject{{"min", 0.1}, {"max", 0.2}},
                                                QJsonObject{{"min", 0.5}, {"max", 0.55}}}));
        QCOMPARE(p.total_samples(), quint64(150));
    }

    void play_all_with_a_target_beyond_the_end_keeps_ticking()
    {
        const QString path = m_dir->filePath("rec.wav");
        write_recording(path, 1000, 1, 500);
        player p;
        fast(p);
        p.set_play_all(true);
        // The target is twice what the recording holds, so the run reaches the end of the data
        // without reaching its target.
        p.set_target_samples(1000);
        capture got(p);
        QVERIFY(p.start(path, 0.0));
        QTRY_COMPARE_WITH_TIMEOUT(got.frames(), size_t(500), 10000);
        // Leaves time for the run to end wrongly after the last frame. It must still be running,
        // and only stop() ends it.
        QThread::msleep(100);
        QVERIFY(p.isRunning());
        QCOMPARE(p.kvr_device()->status_(), 2);
        p.stop();
        QCoreApplication::sendPostedEvents();
        QVERIFY(!p.isRunning());
        QCOMPARE(p.kvr_device()->status_(), 0);
        QCOMPARE(got.channel(0), numbers(0, 500));
    }

    void cyclic_range_repeats()
    {
        const QString path = m_dir->filePath("rec.wav");
        write_recording(path, 1000, 1, 1000);
        player p;
        fast(p);
        // Set before any recording is loaded, the cyclic mode has to survive both starts.
        p.set_parameter(2, true);
        QVERIFY(p.start(path, -1.0));
        p.set_custom_ranges(QJsonArray{QJsonObject{{"min", 0.1}, {"max", 0.2}}});
        capture got(p);
        QVERIFY(p.start(path, 0.0));
        QTRY_VERIFY_WITH_TIMEOUT(got.frames() >= 250, 10000);
        p.stop();
        QCoreApplication::sendPostedEvents();
        const std::vector<double> frames = got.channel(0);
        const std::vector<double> expected = numbers(100, 200) + numbers(100, 200) + numbers(100, 150);
        // stop() lands at an arbitrary frame, so only the first 250 are compared: two full rounds
        // of the 100-frame range and half of a third.
        QCOMPARE(std::vector<double>(frames.begin(), frames.begin() + 250), expected);
    }

    void inputs_carry_the_recorded_channel()
    {
        const QString path = m_dir->filePath("rec.wav");
        write_recording(path, 1000, 1, 10);
        player p;
        QVERIFY(p.start(path, -1.0));
        auto* input = qobject_cast<player_analog_input*>(p.ai(0));
        QVERIFY(input);
        QCOMPARE(input->name(), QString("A1"));
        QCOMPARE(input->color(), 0xff0000);
        // The input works with neutral values, so recorded samples pass unchanged. The recorded
        // 0.01, 2.0 and 0.5 are only reported, through info() and settings().
        QCOMPARE(input->sensitivity(), 1.0);
        QCOMPARE(input->reference(), 1.0);
        QCOMPARE(input->gain(), 1.0);
        QCOMPARE(input->info().value("sensitivity").toDouble(), 0.01);
        const QJsonObject s = input->settings();
        QCOMPARE(s.value("20_sensitivity").toObject(),
                 (QJsonObject{{"value", 0.01}, {"label", "Sensitivity"}}));
        QCOMPARE(s.value("21_gain").toObject(), (QJsonObject{{"value", 2.0}, {"label", "Gain"}}));
        QCOMPARE(s.value("22_offset").toObject(), (QJsonObject{{"value", 0.5}, {"label", "Offsfet"}}));
        QVERIFY(s.contains("10_color"));
        // The reference and the calibration switch are not offered for a recorded channel.
        QVERIFY(!s.contains("23_reference"));
        QVERIFY(!s.contains("50_clbr"));
    }

    void parameters()
    {
        const QString path = m_dir->filePath("rec.wav");
        write_recording(path, 1000, 1, 2000);
        player p;
        QVERIFY(p.start(path, -1.0));
        QVariant v;
        p.get_parameter(0, v);
        QCOMPARE(v.toDouble(), 2.0);
        p.set_parameter(2, true);
        p.get_parameter(2, v);
        QCOMPARE(v.toBool(), true);
        QCOMPARE(p.property("cyclic").toBool(), true);
        p.set_parameter(3, 2.5);
        p.get_parameter(3, v);
        QCOMPARE(v.toDouble(), 2.5);
        p.get_parameter(4, v);
        QCOMPARE(v.toJsonObject().value("comment").toString(), QString("test"));
        p.get_parameter(8, v);
        QCOMPARE(v.toString(), path);
        p.get_parameter(7, v);
        QDomDocument doc;
        // Emitting the device's signal makes it write its attributes into this element, which is
        // how the test gets the uuid to compare with parameter 7.
        QDomElement e = doc.createElement("device");
        emit p.kvr_device()->save_device(e);
        QCOMPARE(v.toUuid(), QUuid(e.attribute("uuid")));
        QVERIFY(!v.toUuid().isNull());
        // An unknown parameter number must leave the caller's variant as it was.
        v = 42;
        p.get_parameter(9, v);
        QCOMPARE(v, QVariant(42));
        p.set_parameter(0, 5.0); // read-only: nothing happens
        p.get_parameter(0, v);
        QCOMPARE(v.toDouble(), 2.0);
        QCOMPARE(p.type(), QString("player"));
    }

    void purge_leaves_one_zero()
    {
        const QString path = m_dir->filePath("rec.wav");
        write_recording(path, 1000, 2, 250);
        player p;
        fast(p);
        QVERIFY(p.start(path, 0.0));
        QVERIFY(finishes(p));
        // Makes sure there is something to purge, so the single zero below cannot be a state that
        // was there from the start.
        QVERIFY(p.ai(0)->size() > 1);
        p.purge();
        // The cast selects the sample vector inside the input, so contents are compared rather
        // than the input objects.
        for (int c = 0; c < 2; ++c)
            QCOMPARE(*static_cast<std::vector<double>*>(p.ai(c)), std::vector<double>{0.0});
    }

    void playback_feeds_a_recorder_like_a_device()
    {
        const QString path = m_dir->filePath("source.wav");
        write_recording(path, 2000, 3, 3000);
        player p;
        fast(p);
        // Preparing creates the inputs the recorder is built on. Starting the same path again
        // keeps them, so the recorder's pointers stay valid.
        QVERIFY(p.start(path, -1.0));
        std::vector<kvr::analog_data*> inputs;
        for (int c = 0; c < p.channel_count(); ++c)
            inputs.push_back(p.ai(c));
        kvr::hw::recorder_wav r(inputs, 0.0);
        // 1.5 s at 2000 Hz is 3000 frames, the whole recording, so the recorder stops by itself at
        // the last one. It starts before the player in order not to miss the first block.
        QVERIFY(r.start(1.5, "copy", m_dir->path(), "copy"));
        QVERIFY(p.start(path, 0.0));
        QVERIFY(finishes(p));
        QVERIFY(!r.is_writing());
        kvr::hw::player_file_wav copy(nullptr, m_dir->filePath("copy.wav"));
        kvr::hw::player_file_wav source(nullptr, path);
        QCOMPARE(copy.rate, 2000.0);
        QCOMPARE(copy.channels, 3);
        QCOMPARE(copy.samples(), quint64(3000));
        // 3000 frames of 3 channels need 9000 values.
        std::vector<double> a(9000), b(9000);
        quint64 pos = 0, count = 3000;
        copy.get_data(a.data(), pos, count, false);
        // Position and count are set again so that the second read does not depend on what the
        // first call left in them.
        pos = 0;
        count = 3000;
        source.get_data(b.data(), pos, count, false);
        QCOMPARE(a, b);
    }

private:
    // Replacing the pointer in init() removes the previous test's directory with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(tst_player)
#include "tst_player.moc"
