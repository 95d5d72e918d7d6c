// Signal and spectrum previews against numpy/scipy reference vectors
// (data/make_preview_references.py), every option and file check, the float
// fast path against the WAV reader, the system's own recordings, lying or
// truncated files, and cancellation.
#include "vovezero/preview/preview_builder.h"

#include <kvr_core/analog_data.h>
#include <kvr_core/device.h>
#include <kvr_hw/recorder_wav.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

using engine::preview::preview_builder;

namespace {

// Samples the sum of three waves at `rate`. At 1000 Hz with a 512-point transform the bins lie
// 1.953125 Hz apart, so 125 Hz falls on bin 64 and 312.5 Hz on bin 160, while 77.3 Hz falls
// between bins 39 and 40 and leaks into its neighbours. The stored spectrum references are
// compared to about 1e-9, so changing a frequency, phase or amplitude here means regenerating
// them.
std::vector<float> tone(int n, double rate)
{
    std::vector<float> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = i / rate;
        out[size_t(i)] = float(3.0 * std::sin(2 * std::numbers::pi * 125.0 * t) +
                               0.5 * std::cos(2 * std::numbers::pi * 312.5 * t) +
                               0.25 * std::sin(2 * std::numbers::pi * 77.3 * t));
    }
    return out;
}

// A slow modulated sine, seven cycles per 5000 samples, plus a step of -0.05 to 0.05 that repeats
// every 11 samples: i = 0, 1, 2, 3 give -0.05, -0.01, 0.03, -0.04. The steps keep neighbouring
// samples apart, so a minimum or maximum taken from the wrong index shows. It depends on the index
// alone, and callers choose the rate when they write the file.
std::vector<float> wobble(int n)
{
    std::vector<float> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out[size_t(i)] = float(std::sin(2 * std::numbers::pi * i * 7.0 / 5000.0) * std::cos(i * 0.013) +
                               ((i * 37) % 11 - 5) * 0.01);
    return out;
}

// The frames of `channels` channels where channel c holds signal scaled by c + 1.
std::vector<float> interleave(const std::vector<float>& signal, int channels)
{
    // The scaling is done in float. A test that expects a value from channel c must multiply by
    // float(c + 1) too, or the last bits may differ.
    std::vector<float> out;
    out.reserve(signal.size() * size_t(channels));
    for (float v : signal)
        for (int c = 0; c < channels; ++c)
            out.push_back(v * float(c + 1));
    return out;
}

// Appends exactly sizeof(T) bytes, so T sets the width of the field in the file. Header fields
// name it explicitly, as in put<quint16>, because a deduced int would write four bytes and shift
// all that follows.
template <typename T>
void put(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// A plain WAV: RIFF header, [chunks before fmt], "fmt ", [chunks before
// data], "data" and the samples, [bytes after the data].
struct Wav
{
    // Format tag of the WAV standard: 3 is IEEE float, 1 is integer PCM. It has to agree with
    // `bits` and with the bytes in `samples`, as nothing here checks that.
    quint16 tag = 3;
    int channels = 1;
    quint32 rate = 1000;
    quint16 bits = 32;
    // Encoded sample bytes, interleaved by frame and already little-endian. The three byte arrays
    // below are pasted in as they are, so they must bring their own chunk headers and pad bytes.
    QByteArray samples;
    QByteArray beforeFmt;
    QByteArray beforeData;
    QByteArray after;
    // Wider than the 32-bit field it fills, so that 0xFFFFFFFF can be stored as a size while -1
    // still means "use the true size".
    qint64 dataSize = -1; // as stored; -1: the true size

    // Goes through the bit pattern of each float, so NaN and infinity reach the file unchanged.
    // `frames` must already be interleaved; `channels` goes into the header only.
    static Wav floats(const std::vector<float>& frames, int channels, quint32 rate)
    {
        Wav w;
        w.channels = channels;
        w.rate = rate;
        for (float v : frames)
            put(w.samples, std::bit_cast<quint32>(v));
        return w;
    }

    // Builds the file from the current fields, so a test can take a valid Wav, change one field
    // and get a file that is wrong in just that place. With no extra chunks the header takes 44
    // bytes, and the samples follow.
    QByteArray bytes() const
    {
        QByteArray body = "WAVE" + beforeFmt + "fmt ";
        // The size of the plain fmt content: 2 + 2 + 4 + 4 + 2 + 2 bytes, written by the six puts
        // that follow.
        put<quint32>(body, 16);
        put<quint16>(body, tag);
        put<quint16>(body, quint16(channels));
        put<quint32>(body, rate);
        // Bytes per second, then bytes per frame. Two float channels at 5000 Hz give 5000 * 2 * 32
        // / 8 = 40000 and 8.
        put<quint32>(body, rate * quint32(channels) * bits / 8);
        put<quint16>(body, quint16(channels * bits / 8));
        put<quint16>(body, bits);
        body += beforeData + "data";
        // Only this field can lie. The RIFF size below is taken from the bytes really present,
        // even when `dataSize` is set.
        put<quint32>(body, quint32(dataSize < 0 ? samples.size() : dataSize));
        body += samples + after;
        QByteArray out = "RIFF";
        // `body` begins with "WAVE", so its length is the RIFF size by definition: the whole file
        // less the eight bytes of the RIFF tag and size.
        put<quint32>(out, quint32(body.size()));
        return out + body;
    }
};

// `id` must hold at least four characters. The stored size leaves out the pad byte, as RIFF
// requires: "abc" is stored with size 3 but takes 4 + 4 + 3 + 1 = 12 bytes, and a parser that
// skips only 11 loses its place.
QByteArray chunk(const char* id, const QByteArray& content)
{
    QByteArray out(id, 4);
    put<quint32>(out, quint32(content.size()));
    out += content;
    if (content.size() % 2)
        out += '\0';
    return out;
}

// Truncates, so tests may reuse a name with shorter content. The file is closed on return, before
// a preview opens it.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Gives an empty object when the file can't be opened or parsed. initTestCase turns that into a
// failure, so the reference tests don't run against empty arrays.
QJsonObject references()
{
    QFile file(qEnvironmentVariable("KVR_TEST_SOURCE_DIR") + QStringLiteral("/data/preview_references.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A failed reply without "data" gives an empty object, whose numbers read as 0 and arrays as
// empty. The comparisons then fail instead of crashing.
QJsonObject dataOf(const QJsonObject& reply)
{
    return reply.value("data").toObject();
}

// Joins code and message so that one QCOMPARE covers both. A reply with neither gives "|", which
// matches none of the expected texts.
QString errorOf(const QJsonObject& reply)
{
    return reply.value("errorCode").toString() + u'|' + reply.value("errorMessage").toString();
}

// Every Qt info message while it lives.
class InfoCapture
{
public:
    InfoCapture()
    {
        // The lines are static and outlive each capture, so they are cleared here; otherwise a
        // test would count the lines of the one before.
        s_lines.clear();
        // Qt takes a plain function pointer as handler, so the lambda can't capture `this` and has
        // to write to the static list. Two captures at once would therefore share it. Messages of
        // other types are dropped while the capture lives.
        m_previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type == QtInfoMsg)
                    s_lines << text;
            });
    }
    // Restoring in the destructor matters because a failing QVERIFY returns from the test function
    // early.
    ~InfoCapture() { qInstallMessageHandler(m_previous); }
    QStringList lines() const { return s_lines; }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// An environment variable set for one scope.
class ScopedEnv
{
public:
    // The name is kept as a pointer, so it must outlive the object; the callers pass literals. The
    // destructor removes the variable and doesn't bring back an earlier value, so scopes for the
    // same name must not be nested.
    ScopedEnv(const char* name, const char* value) : m_name(name) { qputenv(name, value); }
    ~ScopedEnv() { qunsetenv(m_name); }

private:
    const char* m_name;
};

// A cancel test that answers true from its n-th call on, counting calls.
struct CancelAt
{
    // `at` counts from 1: CancelAt{1} cancels at the first test, and a number larger than the
    // count of tests made never cancels.
    explicit CancelAt(int at) : at(at) {}
    int at;
    // Shared between copies. The builder may copy the functor when it takes it as an argument, and
    // the test can still read the count from its own object afterwards.
    std::shared_ptr<int> calls = std::make_shared<int>(0);
    // Runs inside the builder's cancel test, before the answer, with the number of the current
    // call. This lets a test change the file at a known point of the build.
    std::function<void(int)> onCall;
    bool operator()() const
    {
        // Counts before comparing, so the call that first answers true is included. If the builder
        // stops there, the final count equals `at`.
        ++*calls;
        if (onCall)
            onCall(*calls);
        return *calls >= at;
    }
};

} // namespace

// Qt Test runs initTestCase first, then each slot. A slot whose name has a partner ending in _data
// runs once per row of that table, with QFETCH reading the columns by name and type. Files go to
// one shared temporary directory, so a test either rewrites its file or uses a name that no other
// test writes.
class tst_preview_builder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A failure in this slot makes Qt Test skip the test functions, so they may rely on the
        // directory and the references.
        QVERIFY(m_dir.isValid());
        m_refs = references();
        QVERIFY(!m_refs.isEmpty());
        // Values inherited from the shell would force the reader or print timing lines, and the
        // tests that expect the fast path would fail.
        qunsetenv("KVRD_SIGNAL_SDK_READER");
        qunsetenv("KVRD_PREVIEW_TIMING");
    }

    void file_checks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("signalError");
        QTest::addColumn<QString>("spectrumError");
        // A mono file of 300 frames, enough for both previews. Rows that use it unchanged
        // therefore test the path or suffix alone.
        const QByteArray valid = Wav::floats(tone(300, 1000), 1, 1000).bytes();
        // Empty bytes mean that no file is written, which this row and the next depend on.
        QTest::newRow("empty path") << QString() << QByteArray()
                                    << "record_path_empty|Record file path is empty"
                                    << "record_path_empty|Record file path is empty";
        QTest::newRow("missing") << "absent.wav" << QByteArray()
                                 << "record_not_found|Record file is unavailable"
                                 << "record_not_found|Record file is unavailable";
        // The content is valid, so the refusal comes from the suffix. The next row shows that the
        // suffix check ignores case.
        QTest::newRow(".wave") << "tone.wave" << valid
                               << "unsupported_record_format|Preview supports WAV files only"
                               << "unsupported_record_format|Preview supports WAV files only";
        QTest::newRow(".WAV") << "tone.WAV" << valid << QString() << QString();
        // 30 bytes end inside the fmt content, which starts at offset 20 and needs 16. The same
        // damage gives a different message from each of the two builders.
        QTest::newRow("header cut short")
            << "short.wav" << valid.left(30) << "wav_read_failed|Unable to read WAV record"
            << "wav_read_failed|Not enough WAV data for spectrum";
        // A complete 44-byte header with a data size of 0, so the file is written and exists but
        // has no frames.
        QTest::newRow("no samples") << "empty.wav" << Wav::floats({}, 1, 1000).bytes()
                                    << "wav_read_failed|Unable to read WAV record"
                                    << "wav_read_failed|Not enough WAV data for spectrum";
        // Too short for a spectrum but fine for a signal, so just one of the two builds may fail.
        QTest::newRow("255 frames") << "short255.wav" << Wav::floats(tone(255, 1000), 1, 1000).bytes()
                                    << QString() << "wav_read_failed|Not enough WAV data for spectrum";
        Wav zeroRate = Wav::floats(tone(300, 1000), 1, 1000);
        // The rate is the divisor for times and frequencies, so zero has to be refused before
        // either is computed.
        zeroRate.rate = 0;
        QTest::newRow("rate 0") << "rate0.wav" << zeroRate.bytes()
                                << "wav_read_failed|Unable to read WAV record"
                                << "wav_read_failed|Not enough WAV data for spectrum";
    }

    void file_checks()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, signalError);
        QFETCH(QString, spectrumError);
        const QString path = name.isEmpty() ? QString() : m_dir.filePath(name);
        // Rows without bytes leave the path absent on purpose.
        if (!bytes.isEmpty())
            QVERIFY(writeFile(path, bytes));
        const QJsonObject signal = preview_builder::buildSignal(path, {}, {});
        const QJsonObject spectrum = preview_builder::buildSpectrum(path, {}, {});
        // The "ok" flag is checked in both directions: an empty expected error demands success,
        // and any other text demands failure with that code and message.
        QCOMPARE(signal.value("ok").toBool(), signalError.isEmpty());
        QCOMPARE(spectrum.value("ok").toBool(), spectrumError.isEmpty());
        if (!signalError.isEmpty())
            QCOMPARE(errorOf(signal), signalError);
        if (!spectrumError.isEmpty())
            QCOMPARE(errorOf(spectrum), spectrumError);
    }

    void signal_options_data()
    {
        QTest::addColumn<QJsonObject>("options");
        QTest::addColumn<QString>("error");
        // The rows run on a file of 10000 frames and two channels, so valid starts are 0 to 9999
        // and valid channels are 0 and 1.
        QTest::newRow("startSample 1.5") << QJsonObject{{"startSample", 1.5}}
                                         << "invalid_start_sample|startSample must be a non-negative integer";
        QTest::newRow("startSample -1") << QJsonObject{{"startSample", -1}}
                                        << "invalid_start_sample|startSample must be a non-negative integer";
        QTest::newRow("startSample as text")
            << QJsonObject{{"startSample", "10"}}
            << "invalid_start_sample|startSample must be a non-negative integer";
        // 2^53 is where doubles stop telling neighbouring integers apart: 2^53 + 1 rounds back to
        // it. JSON numbers are doubles, so an index this large can't be relied on.
        QTest::newRow("startSample 2^53")
            << QJsonObject{{"startSample", 9007199254740992.0}}
            << "invalid_start_sample|startSample must be a non-negative integer";
        QTest::newRow("startSample at the end") << QJsonObject{{"startSample", 10000}}
                                                << "signal_range_empty|startSample is outside the WAV record";
        // Zero is a well-formed integer that selects nothing, so it gets the range error. The next
        // two rows, a bool and a negative number, get the argument error instead.
        QTest::newRow("sampleCount 0")
            << QJsonObject{{"sampleCount", 0}} << "signal_range_empty|sampleCount must be greater than zero";
        QTest::newRow("sampleCount true") << QJsonObject{{"sampleCount", true}}
                                          << "invalid_sample_count|sampleCount must be a positive integer";
        QTest::newRow("sampleCount -2") << QJsonObject{{"sampleCount", -2}}
                                        << "invalid_sample_count|sampleCount must be a positive integer";
        QTest::newRow("channel 2 of 2")
            << QJsonObject{{"channel", 2}} << "invalid_channel|Requested WAV channel does not exist";
        QTest::newRow("channel -1") << QJsonObject{{"channel", -1}}
                                    << "invalid_channel|Requested WAV channel does not exist";
        QTest::newRow("mode bogus") << QJsonObject{{"mode", "peaks"}}
                                    << "invalid_signal_mode|mode must be auto, raw or minmax";
        // No count is given, so the range is all 10000 samples, more than the default limit. Raw
        // mode refuses rather than thinning the data.
        QTest::newRow("raw over the limit")
            << QJsonObject{{"mode", "raw"}} << "raw_range_too_large|Raw signal range exceeds maxPoints";
        // A `maxPoints` of 20000 is cut to 8192, and 8193 samples exceed that by one. The last row
        // asks for exactly 8192 and passes.
        QTest::newRow("raw over 8192")
            << QJsonObject{{"mode", "raw"}, {"maxPoints", 20000}, {"sampleCount", 8193}}
            << "raw_range_too_large|Raw signal range exceeds maxPoints";
        // A null start counts as not given, and a count past the end is cut to the 10000 samples
        // present. Neither is an error.
        QTest::newRow("null start, counts cut")
            << QJsonObject{{"startSample", QJsonValue::Null}, {"sampleCount", 1e9}} << QString();
        QTest::newRow("raw at 8192") << QJsonObject{{"mode", "raw"},
                                                    {"maxPoints", 9000},
                                                    {"sampleCount", 8192}}
                                     << QString();
    }

    void signal_options()
    {
        QFETCH(QJsonObject, options);
        QFETCH(QString, error);
        const QString path = m_dir.filePath("two.wav");
        // Written anew for each row, with interleaved channels, so that `channel` has two valid
        // values.
        QVERIFY(writeFile(path, Wav::floats(interleave(tone(10000, 1000), 2), 2, 1000).bytes()));
        const QJsonObject reply = preview_builder::buildSignal(path, options, {});
        if (error.isEmpty())
            QVERIFY2(reply.value("ok").toBool(), qPrintable(errorOf(reply)));
        else
            QCOMPARE(errorOf(reply), error);
    }

    void signal_forms_data()
    {
        QTest::addColumn<int>("samples");
        QTest::addColumn<QJsonObject>("options");
        QTest::addColumn<QString>("mode");
        // Expected number of min/max buckets, 0 for raw replies. A bucket can give two points, so
        // it is half the effective `maxPoints`, but not more than the number of samples.
        QTest::addColumn<int>("buckets");
        // The two auto rows lie on either side of the default limit of 4096 points: 3000 samples
        // fit and come back raw, 5000 are reduced to 4096 / 2 = 2048 buckets.
        QTest::newRow("auto, 3000 samples") << 3000 << QJsonObject{} << "raw" << 0;
        QTest::newRow("auto, 5000 samples") << 5000 << QJsonObject{} << "minmax" << 2048;
        // Small limits are raised to 256, giving 128 buckets; the next row lowers 9000 to 8192,
        // giving 4096.
        QTest::newRow("maxPoints 100 counts as 256")
            << 5000 << QJsonObject{{"maxPoints", 100}} << "minmax" << 128;
        QTest::newRow("maxPoints 9000 counts as 8192")
            << 9000 << QJsonObject{{"maxPoints", 9000}} << "minmax" << 4096;
        // The mode is trimmed and compared without regard to case. In the next two rows a number
        // or a blank text counts as auto, so the sample count decides the form.
        QTest::newRow(" MinMax ") << 3000 << QJsonObject{{"mode", " MinMax "}} << "minmax" << 2048;
        QTest::newRow("mode a number") << 3000 << QJsonObject{{"mode", 5}} << "raw" << 0;
        QTest::newRow("empty mode") << 5000 << QJsonObject{{"mode", "  "}} << "minmax" << 2048;
        QTest::newRow("one bucket per sample") << 100 << QJsonObject{{"mode", "minmax"}} << "minmax" << 100;
    }

    void signal_forms()
    {
        QFETCH(int, samples);
        QFETCH(QJsonObject, options);
        QFETCH(QString, mode);
        QFETCH(int, buckets);
        const QString path = m_dir.filePath("forms.wav");
        QVERIFY(writeFile(path, Wav::floats(wobble(samples), 1, 5000).bytes()));
        const QJsonObject reply = preview_builder::buildSignal(path, options, {});
        QVERIFY2(reply.value("ok").toBool(), qPrintable(errorOf(reply)));
        const QJsonObject data = dataOf(reply);
        QCOMPARE(data.value("mode").toString(), mode);
        QCOMPARE(data.value("decimated").toBool(), mode == "minmax");
        const QJsonArray points = data.value("points").toArray();
        QCOMPARE(data.value("returnedPoints").toInt(), points.size());
        if (mode == "raw") {
            QCOMPARE(points.size(), qsizetype(samples));
        } else {
            // Each bucket gives its minimum and its maximum, or a single point when both are the
            // same sample. The total thus lies between one and two points per bucket.
            QVERIFY(points.size() <= qsizetype(2 * buckets));
            QVERIFY(points.size() >= qsizetype(buckets));
        }
        // With one sample per bucket the minimum and maximum coincide, so min/max output must
        // equal raw output and the same checks serve both.
        if (buckets == samples || mode == "raw") {
            // Every sample once, in order.
            const std::vector<float> values = wobble(samples);
            QCOMPARE(points.size(), qsizetype(samples));
            for (int i = 0; i < samples; ++i) {
                const QJsonObject p = points.at(i).toObject();
                QCOMPARE(p.value("index").toDouble(), double(i));
                QCOMPARE(p.value("value").toDouble(), double(values[size_t(i)]));
                QCOMPARE(p.value("time").toDouble(), i / 5000.0);
            }
        }
    }

    void signal_reply_describes_the_range()
    {
        const QString path = m_dir.filePath("range.wav");
        QVERIFY(writeFile(path, Wav::floats(interleave(wobble(5000), 3), 3, 5000).bytes()));
        // Starts at 4000 of 5000 frames and asks for 50000, so the count is cut to the 1000 that
        // remain. That fits the default limit, so the points are raw.
        const QJsonObject reply = preview_builder::buildSignal(
            path, {{"channel", 2}, {"startSample", 4000}, {"sampleCount", 50000}}, {});
        const QJsonObject data = dataOf(reply);
        // Pins the number of keys in the reply, so adding or removing a field must be a deliberate
        // change here too.
        QCOMPARE(data.size(), qsizetype(20));
        QCOMPARE(data.value("sampleRate").toDouble(), 5000.0);
        QCOMPARE(data.value("sampleInterval").toDouble(), 1 / 5000.0);
        // The duration is that of the whole file, 5000 frames / 5000 Hz = 1 s, not of the chosen
        // range.
        QCOMPARE(data.value("duration").toDouble(), 1.0);
        QCOMPARE(data.value("totalSamples").toDouble(), 5000.0);
        QCOMPARE(data.value("startSample").toDouble(), 4000.0);
        QCOMPARE(data.value("firstSample").toDouble(), 4000.0);
        // One past the last sample: 4000 + 1000.
        QCOMPARE(data.value("endSample").toDouble(), 5000.0);
        QCOMPARE(data.value("sampleCount").toDouble(), 1000.0);
        QCOMPARE(data.value("scannedSamples").toDouble(), 1000.0);
        QCOMPARE(data.value("approximate"), QJsonValue(false));
        QCOMPARE(data.value("channel").toInt(), 2);
        QCOMPARE(data.value("channelCount").toInt(), 3);
        QCOMPARE(data.value("fileName").toString(), QStringLiteral("range.wav"));
        // There is no sidecar next to this file, so the unit is an empty text and not a missing
        // field.
        QCOMPARE(data.value("unit").toString(), QString());
        const std::vector<float> w = wobble(5000);
        const auto [lo, hi] = std::minmax_element(w.begin() + 4000, w.end());
        // Channel 2 was written as signal * 3.0f, and the same float product here gives the same
        // bits. The extremes are searched from frame 4000 on, which shows that they describe the
        // range and not the file.
        QCOMPARE(data.value("minimum").toDouble(), double(*lo * 3.0f));
        QCOMPARE(data.value("maximum").toDouble(), double(*hi * 3.0f));
        QCOMPARE(data.value("points").toArray().first().toObject().value("index").toDouble(), 4000.0);
    }

    void signal_unit_comes_from_the_sidecar()
    {
        const QString path = m_dir.filePath("unit.wav");
        QVERIFY(writeFile(path, Wav::floats(interleave(wobble(400), 2), 2, 5000).bytes()));
        // The sidecar's name is the full WAV name plus ".info". Channel 1 is requested because its
        // unit differs from that of channel 0, so picking the first entry would show.
        QVERIFY(writeFile(path + ".info", R"({"hw": {"channels": [{"unit": "g"}, {"unit": "mm/s"}]}})"));
        QCOMPARE(dataOf(preview_builder::buildSignal(path, {{"channel", 1}}, {})).value("unit").toString(),
                 QStringLiteral("mm/s"));
        QCOMPARE(dataOf(preview_builder::buildSpectrum(path, {{"channel", 1}}, {})).value("unit").toString(),
                 QStringLiteral("mm/s"));
    }

    void minmax_buckets_match_the_reference_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QJsonObject>("options");
        // 5000 samples don't divide evenly into 128 buckets, nor 4321 into 150, so both rows
        // depend on how the bucket edges are rounded.
        QTest::newRow("5000 samples, 128 buckets")
            << "wobble_5000_default" << QJsonObject{{"maxPoints", 256}};
        QTest::newRow("4321 from 123, 150 buckets")
            << "wobble_5000_range"
            << QJsonObject{{"maxPoints", 300}, {"startSample", 123}, {"sampleCount", 4321}};
    }

    void minmax_buckets_match_the_reference()
    {
        QFETCH(QString, reference);
        QFETCH(QJsonObject, options);
        const QString path = m_dir.filePath("wobble.wav");
        QVERIFY(writeFile(path, Wav::floats(wobble(5000), 1, 5000).bytes()));
        const QJsonObject ref = m_refs.value(reference).toObject();
        // Runs once with the fast path allowed and once with the reader forced, against the same
        // reference. Both paths must put the bucket edges in the same places.
        for (const char* reader : {"0", "1"}) {
            const ScopedEnv env("KVRD_SIGNAL_SDK_READER", reader);
            const QJsonArray points =
                dataOf(preview_builder::buildSignal(path, options, {})).value("points").toArray();
            const QJsonArray index = ref.value("index").toArray();
            const QJsonArray value = ref.value("value").toArray();
            QCOMPARE(points.size(), index.size());
            for (qsizetype i = 0; i < points.size(); ++i) {
                QCOMPARE(points.at(i).toObject().value("index").toDouble(), index.at(i).toDouble());
                // QCOMPARE lets doubles differ by about one part in 10^12. Neighbouring floats lie
                // much further apart, so a wrong sample still fails.
                QCOMPARE(points.at(i).toObject().value("value").toDouble(), value.at(i).toDouble());
            }
        }
    }

    void non_finite_samples_are_skipped()
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        const QString path = m_dir.filePath("nan.wav");
        // Five samples, of which 1.0 and -2.0 are finite. Only those two may become points or
        // extremes, while `scannedSamples` still counts all five.
        QVERIFY(writeFile(path, Wav::floats({nan, 1.0f, inf, -2.0f, nan}, 1, 100).bytes()));
        const QJsonObject data = dataOf(preview_builder::buildSignal(path, {}, {}));
        QCOMPARE(data.value("points").toArray().size(), qsizetype(2));
        QCOMPARE(data.value("minimum").toDouble(), -2.0);
        QCOMPARE(data.value("maximum").toDouble(), 1.0);
        QCOMPARE(data.value("scannedSamples").toDouble(), 5.0);
        // With nothing finite there is no minimum or maximum to report, so both modes must return
        // an error. The limit of 1000 lets raw mode accept the 600 samples and reach that check.
        QVERIFY(writeFile(path, Wav::floats(std::vector<float>(600, nan), 1, 100).bytes()));
        for (const char* mode : {"raw", "minmax"})
            QCOMPARE(errorOf(preview_builder::buildSignal(path, {{"mode", mode}, {"maxPoints", 1000}}, {})),
                     QStringLiteral("wav_samples_empty|WAV record contains no valid samples"));
    }

    void spectrum_matches_the_reference_data()
    {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("rate");
        QTest::addColumn<QJsonObject>("options");
        QTest::newRow("1000 Hz, 1000 frames") << "tone_1000hz_1000" << 1000 << 1000 << QJsonObject{};
        QTest::newRow("48 kHz, 70000 frames, 128 points")
            << "tone_48000hz_70000" << 70000 << 48000 << QJsonObject{{"maxPoints", 100}};
    }

    void spectrum_matches_the_reference()
    {
        QFETCH(QString, reference);
        QFETCH(int, frames);
        QFETCH(int, rate);
        QFETCH(QJsonObject, options);
        const QString path = m_dir.filePath("tone.wav");
        // The second channel is twice the first, and the default channel is 0. Reading the wrong
        // channel or mixing the two would change the amplitudes.
        QVERIFY(writeFile(path, Wav::floats(interleave(tone(frames, rate), 2), 2, quint32(rate)).bytes()));
        const QJsonObject ref = m_refs.value(reference).toObject();
        const QJsonObject data = dataOf(preview_builder::buildSpectrum(path, options, {}));
        QCOMPARE(data.value("fftSize").toInt(), ref.value("fftSize").toInt());
        QCOMPARE(data.value("averages").toInt(), ref.value("averages").toInt());
        const QJsonArray f = data.value("frequencies").toArray();
        const QJsonArray a = data.value("amplitudes").toArray();
        const QJsonArray refF = ref.value("frequencies").toArray();
        const QJsonArray refA = ref.value("amplitudes").toArray();
        QCOMPARE(f.size(), refF.size());
        QCOMPARE(a.size(), refA.size());
        QCOMPARE(data.value("returnedPoints").toInt(), refF.size());
        double maximum = 0;
        for (qsizetype i = 0; i < f.size(); ++i) {
            // Compared by index, so an extra or missing bin at the start would shift the whole
            // list and fail at once.
            QCOMPARE(f.at(i).toDouble(), refF.at(i).toDouble());
            // The bound is absolute near zero and relative for large amplitudes: 1e-9 for a
            // reference of 0, 4e-9 for a reference of 3. Rounding differs between FFT
            // implementations, so equality would be too strict.
            QVERIFY2(std::abs(a.at(i).toDouble() - refA.at(i).toDouble()) <=
                         1e-9 * (1 + refA.at(i).toDouble()),
                     qPrintable(QStringLiteral("bin %1: %2 vs %3")
                                    .arg(i)
                                    .arg(a.at(i).toDouble())
                                    .arg(refA.at(i).toDouble())));
            maximum = std::max(maximum, refA.at(i).toDouble());
        }
        QVERIFY(std::abs(data.value("maximum").toDouble() - maximum) < 1e-9);
        QCOMPARE(data.value("fullMinimumFrequency").toDouble(), 0.0);
        // Half the sample rate. The "full" limits describe what the file can show, whatever range
        // was requested.
        QCOMPARE(data.value("fullMaximumFrequency").toDouble(), rate / 2.0);
        QCOMPARE(data.value("frequencyResolution").toDouble(), rate / data.value("fftSize").toDouble());
        QCOMPARE(data.size(), qsizetype(16));
    }

    void spectrum_example_and_sine_peak()
    {
        const QString path = m_dir.filePath("example.wav");
        QVERIFY(writeFile(path, Wav::floats(tone(1000, 1000), 1, 1000).bytes()));
        const QJsonObject data = dataOf(preview_builder::buildSpectrum(path, {}, {}));
        // 1000 frames hold one 512-point frame and a second that overlaps it, hence two averages.
        // The resolution is 1000 / 512 = 1.953125 Hz.
        QCOMPARE(data.value("fftSize").toInt(), 512);
        QCOMPARE(data.value("averages").toInt(), 2);
        // Bin 0 is left out, so the points are bins 1 to 256, the last at 256 * 1.953125 = 500 Hz.
        // The point at index i is bin i + 1, which is why index 63 is read below.
        QCOMPARE(data.value("returnedPoints").toInt(), 256);
        QCOMPARE(data.value("decimated"), QJsonValue(false));
        QCOMPARE(data.value("frequencyResolution").toDouble(), 1.953125);
        QCOMPARE(data.value("maximumFrequency").toDouble(), 500.0);
        QCOMPARE(data.value("minimumFrequency").toDouble(), 0.0);
        QCOMPARE(data.value("frequencies").toArray().first().toDouble(), 1.953125);
        // 125 Hz is bin 64: the sine of amplitude 3 reads close to 3.
        QCOMPARE(data.value("frequencies").toArray().at(63).toDouble(), 125.0);
        // The tolerance leaves room for leakage from the 77.3 Hz part, which doesn't fall on a
        // bin.
        QVERIFY(std::abs(data.value("amplitudes").toArray().at(63).toDouble() - 3.0) < 0.05);
        QCOMPARE(data.value("maximum").toDouble(), data.value("amplitudes").toArray().at(63).toDouble());
    }

    void spectrum_frequency_limits_data()
    {
        QTest::addColumn<QJsonObject>("options");
        QTest::addColumn<QString>("error");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("maximum");
        // For the row limited to 128 points, 2730 bins make 124 buckets of 22 and a last one of 2,
        // so 125 points. That row gives no maximum frequency, and the 2000 Hz it expects is the
        // default at this rate.
        QTest::addColumn<int>("points");
        QTest::newRow("600 to 400") << QJsonObject{{"minimumFrequency", 600}, {"maximumFrequency", 400}}
                                    << "frequency_range_empty|Selected frequency range is empty" << 0.0 << 0.0
                                    << 0;
        // Bin 1 at 0.732 Hz lies below the raised limit and bin 2 at 1.465 Hz above it, so one
        // point remains.
        QTest::newRow("maximum 0.2 becomes 1 Hz")
            << QJsonObject{{"maximumFrequency", 0.2}} << QString() << 0.0 << 1.0 << 1;
        // The minimum is raised to 0. 10 / 0.7324 = 13.65, so bins 1 to 13 fit.
        QTest::newRow("negative minimum") << QJsonObject{{"minimumFrequency", -5}, {"maximumFrequency", 10}}
                                          << QString() << 0.0 << 10.0 << 13;
        QTest::newRow("above Nyquist")
            << QJsonObject{{"minimumFrequency", 1e6}, {"maximumFrequency", 1e7}}
            << "frequency_range_empty|Selected frequency range is empty" << 0.0 << 0.0 << 0;
        // The limits are in order, but they fall between bin 1 at 0.732 Hz and bin 2 at 1.465 Hz.
        // A valid range that holds no bin must be an error, not an empty reply.
        QTest::newRow("no bin between")
            << QJsonObject{{"minimumFrequency", 1.0}, {"maximumFrequency", 1.2}}
            << "frequency_range_empty|Selected frequency range is empty" << 0.0 << 0.0 << 0;
        // Bins 1..2730 in buckets of (2729 + 128) / 128 = 22 bins.
        QTest::newRow("maxPoints 10 counts as 128")
            << QJsonObject{{"maxPoints", 10}} << QString() << 0.0 << 2000.0 << 125;
        QTest::newRow("channel 1 of 1")
            << QJsonObject{{"channel", 1}} << "invalid_channel|Requested WAV channel does not exist" << 0.0
            << 0.0 << 0;
    }

    void spectrum_frequency_limits()
    {
        QFETCH(QJsonObject, options);
        QFETCH(QString, error);
        QFETCH(double, minimum);
        QFETCH(double, maximum);
        QFETCH(int, points);
        // 48 kHz and 65536-point frames: bins 0.732 Hz apart.
        const QString path = m_dir.filePath("limits.wav");
        // The rows change only the options, so the file is written once and reused. The name must
        // stay unique to this test.
        if (!QFile::exists(path))
            QVERIFY(writeFile(path, Wav::floats(tone(66000, 48000), 1, 48000).bytes()));
        const QJsonObject reply = preview_builder::buildSpectrum(path, options, {});
        if (!error.isEmpty()) {
            QCOMPARE(errorOf(reply), error);
            return;
        }
        const QJsonObject data = dataOf(reply);
        QCOMPARE(data.value("minimumFrequency").toDouble(), minimum);
        QCOMPARE(data.value("maximumFrequency").toDouble(), maximum);
        QCOMPARE(data.value("returnedPoints").toInt(), points);
        // When bins are merged into buckets, the frequency reported for the last one must still
        // lie within the limit.
        QVERIFY(data.value("frequencies").toArray().last().toDouble() <= maximum);
    }

    void fast_path_and_reader_agree()
    {
        // A plain float file, one with odd-sized chunks before fmt and data
        // (pad bytes), and files the fast path must leave to the reader.
        const std::vector<float> frames = interleave(wobble(5000), 2);
        Wav plain = Wav::floats(frames, 2, 5000);
        Wav padded = plain;
        // Contents of 3 and 5 bytes, both odd, so a parser that ignores the pad byte would look
        // for the next chunk one byte early.
        padded.beforeFmt = chunk("LIST", "abc");
        padded.beforeData = chunk("fact", "12345");
        Wav trailing = plain;
        // With bytes after the samples, the data chunk no longer ends where the file ends.
        trailing.after = chunk("LIST", "tail");
        Wav placeholder = plain;
        // The stored size is far larger than the file, so the frame count has to come from the
        // bytes present.
        placeholder.dataSize = 0xFFFFFFFF;
        struct Case
        {
            const char* name;
            Wav wav;
            // Whether the build without the override is expected to take the fast path.
            bool fast;
        };
        const Case cases[] = {{"plain.wav", plain, true},
                              {"padded.wav", padded, true},
                              {"trailing.wav", trailing, false},
                              {"placeholder.wav", placeholder, false}};
        const QJsonObject options{{"channel", 1}, {"maxPoints", 512}};
        const ScopedEnv timing("KVRD_PREVIEW_TIMING", "1");
        QJsonArray expected;
        for (const Case& c : cases) {
            const QString path = m_dir.filePath(c.name);
            QVERIFY(writeFile(path, c.wav.bytes()));
            // Created inside the loop, so each case starts with an empty list and sees just its
            // own two builds.
            InfoCapture capture;
            const QJsonObject direct = preview_builder::buildSignal(path, options, {});
            QJsonObject viaReader;
            {
                // The inner scope removes the override before the next case. Otherwise its
                // "direct" build would use the reader as well.
                const ScopedEnv reader("KVRD_SIGNAL_SDK_READER", "1");
                viaReader = preview_builder::buildSignal(path, options, {});
            }
            QVERIFY2(direct.value("ok").toBool(), qPrintable(errorOf(direct)));
            // Compares the whole replies, so the header fields and the extremes must agree too,
            // not just the points.
            QCOMPARE(direct, viaReader);
            // The points of the first file become the yardstick for the rest, as all four hold the
            // same frames.
            if (expected.isEmpty())
                expected = dataOf(direct).value("points").toArray();
            QCOMPARE(dataOf(direct).value("points").toArray(), expected);
            const QStringList lines = capture.lines();
            QCOMPARE(lines.size(), qsizetype(2));
            QVERIFY2(lines.at(0).startsWith(QStringLiteral("[signal-build] %1 float_fast_path= %2 setup_ms= ")
                                                .arg(c.name, c.fast ? "true" : "false")),
                     qPrintable(lines.at(0)));
            QVERIFY2(lines.at(1).contains("float_fast_path= false"), qPrintable(lines.at(1)));
            QVERIFY(lines.at(0).contains(" read_decode_ms= ") && lines.at(0).contains(" reduce_ms= ") &&
                    lines.at(0).contains(" json_ms= "));
        }
    }

    void system_recordings_take_the_reader()
    {
        const std::vector<float> signal = wobble(5000);
        // Declared before the recorder, which works with the device's channels, and so destroyed
        // after it.
        kvr::device device;
        device.set_rate(5000);
        std::vector<kvr::analog_data*> inputs;
        for (int c = 0; c < 2; ++c) {
            auto* channel = new kvr::analog_data(&device);
            channel->set_name(QStringLiteral("ch%1").arg(c));
            device.add_ai(channel);
            inputs.push_back(channel);
        }
        {
            kvr::hw::recorder_wav recorder(inputs, 0.0);
            QVERIFY(recorder.start(0, "", m_dir.path(), "system"));
            // Ten blocks of 500 samples give the same 5000 frames as the plain file. All channels
            // are filled under the lock before the signal is sent, so the recorder sees a complete
            // block.
            for (int block = 0; block < 10; ++block) {
                device.lock_ai();
                for (int c = 0; c < 2; ++c) {
                    std::vector<double> values;
                    // The factors are 1 and 2, which are exact in both float and double, so these
                    // values equal those of interleave().
                    for (int i = block * 500; i < (block + 1) * 500; ++i)
                        values.push_back(double(signal[size_t(i)]) * (c + 1));
                    inputs[size_t(c)]->set_data(values.begin(), values.end());
                }
                device.emit_received_data();
                device.unlock_ai();
            }
            // Finishing the recording and leaving the scope come before any preview opens the
            // file.
            recorder.finish_writing(true);
        }
        const QString system = m_dir.filePath("system.wav");
        const QString plain = m_dir.filePath("same.wav");
        QVERIFY(writeFile(plain, Wav::floats(interleave(signal, 2), 2, 5000).bytes()));
        const ScopedEnv timing("KVRD_PREVIEW_TIMING", "1");
        InfoCapture capture;
        const QJsonObject options{{"channel", 1}, {"maxPoints", 1000}};
        const QJsonObject fromSystem = preview_builder::buildSignal(system, options, {});
        const QJsonObject fromPlain = preview_builder::buildSignal(plain, options, {});
        QVERIFY2(fromSystem.value("ok").toBool(), qPrintable(errorOf(fromSystem)));
        // Only the points are compared, because other fields, such as the file name, differ
        // between the two files.
        QCOMPARE(dataOf(fromSystem).value("points"), dataOf(fromPlain).value("points"));
        QCOMPARE(capture.lines().size(), qsizetype(2));
        QVERIFY2(capture.lines().at(0).startsWith("[signal-build] system.wav float_fast_path= false"),
                 qPrintable(capture.lines().at(0)));
        QVERIFY2(capture.lines().at(1).startsWith("[signal-build] same.wav float_fast_path= true"),
                 qPrintable(capture.lines().at(1)));
    }

    void integer_files_show_the_reader_scaling()
    {
        Wav pcm;
        pcm.tag = 1;
        pcm.bits = 16;
        pcm.rate = 8000;
        // In order 0, half of positive full scale, negative full scale and a small value. On the
        // reader's scale -32768 reads as -10, so 16384 reads as 16384 / 32768 * 10 = 5.
        for (qint16 v : {qint16(0), qint16(16384), qint16(-32768), qint16(100)})
            put(pcm.samples, v);
        const QString path = m_dir.filePath("pcm16.wav");
        QVERIFY(writeFile(path, pcm.bytes()));
        const QJsonObject data = dataOf(preview_builder::buildSignal(path, {{"mode", "minmax"}}, {}));
        QCOMPARE(data.value("minimum").toDouble(), -10.0);
        QVERIFY(std::abs(data.value("maximum").toDouble() - 5.0) < 1e-6);
        // Four samples give four buckets of one sample each, so one point per sample.
        QCOMPARE(data.value("points").toArray().size(), qsizetype(4));
    }

    void lying_and_truncated_files()
    {
        // A data size beyond the end: the fast path refuses it, the reader
        // reads what is there.
        Wav lying = Wav::floats(wobble(3000), 1, 5000);
        // Claims 16096 bytes where 12000 follow. The reply must count 12000 / 4 = 3000 samples
        // from the bytes present, not 4024 from the header.
        lying.dataSize = 3000 * 4 + 4096;
        const QString path = m_dir.filePath("lying.wav");
        QVERIFY(writeFile(path, lying.bytes()));
        const QJsonObject reply = preview_builder::buildSignal(path, {{"mode", "minmax"}}, {});
        QVERIFY2(reply.value("ok").toBool(), qPrintable(errorOf(reply)));
        QCOMPARE(dataOf(reply).value("totalSamples").toDouble(), 3000.0);
        // A chunk whose size runs past the end of the file.
        Wav huge = Wav::floats(wobble(300), 1, 5000);
        // The length is given explicitly: four bytes of id and a little-endian size of 0x7fffffff,
        // with no content behind it. The data chunk after it can't be reached by following the
        // sizes.
        huge.beforeData = QByteArray("junk\xff\xff\xff\x7f", 8);
        QVERIFY(writeFile(path, huge.bytes()));
        const QJsonObject hugeReply = preview_builder::buildSignal(path, {{"mode", "minmax"}}, {});
        // Either outcome is accepted. The check is that both builders return a proper reply
        // instead of hanging or crashing.
        QVERIFY(hugeReply.contains("ok"));
        QVERIFY(preview_builder::buildSpectrum(path, {}, {}).contains("ok"));
    }

    void file_truncated_during_the_read()
    {
        // Three blocks of 1048576 frames; the file loses its end before the second.
        const QString path = m_dir.filePath("shrinking.wav");
        for (const char* reader : {"0", "1"}) {
            // Written again for each reader, because the pass before left the file shortened.
            QVERIFY(writeFile(path, Wav::floats(std::vector<float>(2600000, 0.5f), 1, 50000).bytes()));
            const ScopedEnv env("KVRD_SIGNAL_SDK_READER", reader);
            // The build makes far fewer than 1000 tests, so this one never cancels and serves just
            // to run the hook.
            CancelAt test{1000};
            test.onCall = [&](int call) {
                // 1500000 frames still cover the whole first block but end inside the second,
                // which would need 2097152. The failure must come from a short read after a good
                // start. On the fast path the second test already falls inside the first block.
                if (call == 2)
                    QFile::resize(path, 1500000 * 4);
            };
            QCOMPARE(errorOf(preview_builder::buildSignal(path, {{"mode", "minmax"}}, test)),
                     QStringLiteral("wav_read_incomplete|Unable to read the requested WAV range"));
        }
    }

    void cancellation_data()
    {
        QTest::addColumn<bool>("spectrum");
        QTest::addColumn<QByteArray>("reader");
        QTest::addColumn<int>("cancelAt");
        // Signal: one test before each block, and every 16384 frames on the
        // fast path; spectrum: after the read, before each frame and stage.
        QTest::newRow("signal, before the first block") << false << QByteArray("0") << 1;
        // Test 1 comes before the block, tests 2 and 3 after 16384 and 32768 of its frames.
        QTest::newRow("signal fast path, inside a block") << false << QByteArray("0") << 3;
        QTest::newRow("signal reader, before the second block") << false << QByteArray("1") << 2;
        QTest::newRow("spectrum, after the read") << true << QByteArray("0") << 1;
        QTest::newRow("spectrum, before the first frame") << true << QByteArray("0") << 2;
        // Test 1 follows the read and test 2 precedes the frame, so test 9 is the seventh of the
        // 16 stages.
        QTest::newRow("spectrum, inside the FFT") << true << QByteArray("0") << 9;
    }

    void cancellation()
    {
        QFETCH(bool, spectrum);
        QFETCH(QByteArray, reader);
        QFETCH(int, cancelAt);
        const QString path = m_dir.filePath("long.wav");
        // 2100000 frames make two full blocks of 1048576 and a rest of 2848. The file is shared by
        // all rows, so no row may change it.
        if (!QFile::exists(path))
            QVERIFY(writeFile(path, Wav::floats(std::vector<float>(2100000, 0.25f), 1, 50000).bytes()));
        const ScopedEnv env("KVRD_SIGNAL_SDK_READER", reader.constData());
        const CancelAt test{cancelAt};
        const QJsonObject reply = spectrum ? preview_builder::buildSpectrum(path, {}, test)
                                           : preview_builder::buildSignal(path, {{"mode", "minmax"}}, test);
        QCOMPARE(errorOf(reply), QStringLiteral("cancelled|Preview request was cancelled"));
        // The build stopped at the first test that answered true.
        QCOMPARE(*test.calls, cancelAt);
        // Without a cancel, the same builds count their tests.
        const CancelAt never{std::numeric_limits<int>::max()};
        const QJsonObject full = spectrum ? preview_builder::buildSpectrum(path, {}, never)
                                          : preview_builder::buildSignal(path, {{"mode", "minmax"}}, never);
        QVERIFY(full.value("ok").toBool());
        // Spectrum: one test after the read, one for a single frame and 16 for the stages of a
        // 65536-point FFT, as 2^16 = 65536. Signal: three blocks give three tests, and on the fast
        // path each full block adds 1048576 / 16384 - 1 = 63 more, while the short third block
        // adds none. That makes 129, or 3 with the reader.
        const int expected = spectrum ? 1 + 1 + 16 : (reader == "1" ? 3 : 3 + 2 * 63);
        QCOMPARE(*never.calls, expected);
    }

private:
    // Removed with its files when the test object is destroyed.
    QTemporaryDir m_dir;
    QJsonObject m_refs;
};

// Starts the tests with a QCoreApplication and no GUI. The moc include below is needed because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_preview_builder)
#include "tst_preview_builder.moc"
