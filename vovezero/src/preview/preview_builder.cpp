/*
 * Builds the JSON replies for signal and spectrum previews of a WAV file. Both entry points
 * validate the path and open the WAV reader before they check the options, and failures come back
 * as error objects instead of exceptions. A signal request runs through one SignalBuild, which
 * reads a range block by block and reduces each block to raw points or min/max buckets, so memory
 * depends on the block and point limits and not on the file length. A spectrum request reads a
 * single stretch from the start of the file, sums windowed FFT power and keeps the peaks. The
 * cancel callback is polled between steps, and a cancelled request returns no partial data.
 */
#include "vovezero/preview/preview_builder.h"

#include "preview/float_wav_layout.h"
#include "preview/radix2_fft.h"

#include <kvr_hw/player_file_wav.h>

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QtEndian>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

namespace engine::preview {

namespace {

using Clock = std::chrono::steady_clock;

// Counts values across all channels, so a block of a stereo file holds 524288 frames.
constexpr quint64 valuesPerBlock = 1048576;
constexpr quint64 framesPerCancelTest = 16384;
// Caps both the frames read for a spectrum and the FFT size.
constexpr quint64 spectrumFrames = 65536;
// This lower bound also keeps the FFT size at 256 or more, so the divisions by n - 1 and n / 2
// further down never see zero.
constexpr quint64 spectrumMinimumFrames = 256;
// Up to here each whole number has its own double; beyond it, two different integers can arrive as
// the same JSON number.
constexpr double largestExactInteger = 9007199254740991.0;

QJsonObject successResponse(const QJsonObject& data)
{
    return QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("data"), data}};
}

QJsonObject errorResponse(const QString& code, const QString& message)
{
    return QJsonObject{{QStringLiteral("ok"), false},
                       {QStringLiteral("errorCode"), code},
                       {QStringLiteral("errorMessage"), message}};
}

QJsonObject cancelledResponse()
{
    return errorResponse(QStringLiteral("cancelled"), QStringLiteral("Preview request was cancelled"));
}

// An empty callback means the request can't be cancelled; the test before the call matters because
// calling an empty std::function throws.
bool cancelled(const std::function<bool()>& cancelTest)
{
    return cancelTest && cancelTest();
}

// Unset, non-numeric and zero values all read as false.
bool environmentFlag(const char* name)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value != 0;
}

double milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// An empty object when the file may be previewed, else the error reply.
QJsonObject validateFile(const QString& path)
{
    if (path.isEmpty())
        return errorResponse(QStringLiteral("record_path_empty"),
                             QStringLiteral("Record file path is empty"));
    const QFileInfo info(path);
    if (!info.isFile())
        return errorResponse(QStringLiteral("record_not_found"),
                             QStringLiteral("Record file is unavailable"));
    // The suffix is the text after the last dot, in any case: "run.1.WAV" passes, "run.wav.bak"
    // does not.
    if (info.suffix().compare(QLatin1String("wav"), Qt::CaseInsensitive) != 0)
        return errorResponse(QStringLiteral("unsupported_record_format"),
                             QStringLiteral("Preview supports WAV files only"));
    // Callers test isEmpty(), so success has to stay an object without keys.
    return QJsonObject();
}

// A JSON integer; a number that is not a whole number counts as absent.
int intOption(const QJsonObject& options, const QString& key, int fallback)
{
    const QJsonValue value = options.value(key);
    if (!value.isDouble())
        return fallback;
    const double number = value.toDouble();
    // The range test comes before the cast because converting an out-of-range double to int is
    // undefined. NaN differs from its own floor and so falls back too.
    if (number != std::floor(number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return fallback;
    return int(number);
}

double numberOption(const QJsonObject& options, const QString& key, double fallback)
{
    const QJsonValue value = options.value(key);
    return value.isDouble() ? value.toDouble() : fallback;
}

// Absent, null or undefined: the default. Otherwise only a finite,
// non-negative whole number up to 2^53 - 1 is valid.
bool unsignedOption(const QJsonObject& options, const QString& key, quint64 fallback, quint64& out)
{
    const QJsonValue value = options.value(key);
    if (value.isUndefined() || value.isNull()) {
        out = fallback;
        return true;
    }
    // A wrong type is an error here, not a reason for the default: the string "5" is refused,
    // while intOption would quietly fall back.
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number < 0 || number != std::floor(number) || number > largestExactInteger)
        return false;
    out = quint64(number);
    return true;
}

// The index counts from the start of the file, not of the requested range, and so does the time:
// index 96000 at 48000 Hz gives 2 s.
QJsonObject signalPoint(quint64 index, double value, double sampleRate)
{
    return QJsonObject{{QStringLiteral("index"), double(index)},
                       {QStringLiteral("time"), double(index) / sampleRate},
                       {QStringLiteral("value"), value}};
}

QJsonObject readFailure(const QString& message)
{
    return errorResponse(QStringLiteral("wav_read_failed"), message);
}

bool validChannel(const QJsonObject& options, int channels, int& channel)
{
    // A missing or fractional channel becomes 0, so 1.5 selects the first channel, while -1 or a
    // number past the last channel fails.
    channel = intOption(options, QStringLiteral("channel"), 0);
    return channel >= 0 && channel < channels;
}

QJsonObject invalidChannel()
{
    return errorResponse(QStringLiteral("invalid_channel"),
                         QStringLiteral("Requested WAV channel does not exist"));
}

// The extremes of one min/max bucket with their sample indices.
struct Bucket
{
    // The four values mean something only once any is set; a bucket of nothing but NaN or infinite
    // samples keeps it false and yields no point.
    double minimum = 0.0;
    double maximum = 0.0;
    quint64 minimumIndex = 0;
    quint64 maximumIndex = 0;
    bool any = false;
};

// The samples of one channel over a range, reduced on the way.
class SignalBuild
{
public:
    SignalBuild(const QString& path, const QJsonObject& options, std::function<bool()> cancelTest)
        : m_path(path), m_options(options), m_cancel(std::move(cancelTest))
    {
    }

    QJsonObject run();

private:
    QJsonObject checkRange();
    bool openFastPath();
    // The block's samples of the channel into m_values; an error reply or empty.
    QJsonObject readBlock(quint64 first, quint64 frames);
    void reduce(quint64 position, quint64 frames);
    void extremesFromBuckets();
    QJsonArray points() const;
    QJsonObject reply(const QJsonArray& points) const;

    const QString m_path;
    const QJsonObject m_options;
    const std::function<bool()> m_cancel;
    // Optional because the reader is built in run(), after the path has passed validation. It
    // stays alive on the fast path too, since the reply takes the duration and unit from it.
    std::optional<kvr::hw::player_file_wav> m_reader;
    int m_channel = 0;
    int m_channels = 0;
    double m_rate = 0.0;
    quint64 m_total = 0;
    quint64 m_start = 0;
    quint64 m_length = 0;
    int m_pointLimit = 4096;
    bool m_raw = true;

    QFile m_file;
    // Negative means that readBlock goes through m_reader; otherwise it is the byte position of
    // frame 0 in m_file.
    qint64 m_dataOffset = -1;
    std::vector<char> m_bytes;
    std::vector<double> m_frames;
    std::vector<double> m_values;

    QJsonArray m_rawPoints;
    std::vector<Bucket> m_buckets;
    // The bucket being filled and its exclusive end, relative to m_start. Both survive from one
    // reduce() call to the next, so blocks must arrive in order and without gaps.
    size_t m_bucket = 0;
    quint64 m_bucketEnd = 0;
    bool m_anyFinite = false;
    double m_minimum = 0.0;
    double m_maximum = 0.0;
};

// Runs the whole request: validate, open, check the range, choose a read path, then alternate
// readBlock and reduce until the range is used up. It is meant for one call per object, because
// the points, buckets and extremes accumulate in members.
QJsonObject SignalBuild::run()
{
    const bool timing = environmentFlag("KVRD_PREVIEW_TIMING");
    const Clock::time_point begin = Clock::now();
    const QJsonObject invalid = validateFile(m_path);
    if (!invalid.isEmpty())
        return invalid;
    m_reader.emplace(nullptr, QFileInfo(m_path).absoluteFilePath());
    m_channels = m_reader->channels;
    m_rate = m_reader->rate;
    m_total = m_reader->samples();
    // Written as !(m_rate > 0) so that a NaN rate fails as well; the rate is later a divisor. A
    // zero total would leave checkRange with no valid start.
    if (!m_reader->is_open || m_channels < 1 || !(m_rate > 0) || m_total == 0)
        return readFailure(QStringLiteral("Unable to read WAV record"));
    if (!validChannel(m_options, m_channels, m_channel))
        return invalidChannel();
    const QJsonObject badRange = checkRange();
    if (!badRange.isEmpty())
        return badRange;
    // The range check must come first, as it sets m_raw. Raw ranges hold at most 8192 frames and
    // stay with the reader; for min/max the environment flag can force the reader as well.
    const bool fast = !m_raw && !environmentFlag("KVRD_SIGNAL_SDK_READER") && openFastPath();
    if (!m_raw) {
        // Each bucket can yield two points, hence half the limit. Capping the count at m_length
        // gives every bucket at least one sample.
        const quint64 buckets = std::max<quint64>(1, std::min<quint64>(quint64(m_pointLimit / 2), m_length));
        m_buckets.resize(buckets);
        // End of bucket 0, which is L / B rounded up: 10000 samples in 2048 buckets give 4.88, so
        // the first bucket ends before sample 5.
        m_bucketEnd = quint64((unsigned __int128)(m_length) / buckets + ((m_length % buckets) != 0));
    }
    // The lower bound of one frame keeps the loop below advancing even if a frame has more
    // channels than valuesPerBlock.
    const quint64 block = std::min(m_length, std::max<quint64>(1, valuesPerBlock / quint64(m_channels)));
    m_values.resize(block);
    const Clock::time_point reading = Clock::now();
    Clock::duration readTime{};
    Clock::duration reduceTime{};
    for (quint64 done = 0; done < m_length;) {
        if (cancelled(m_cancel))
            return cancelledResponse();
        const quint64 frames = std::min(block, m_length - done);
        const Clock::time_point t0 = Clock::now();
        // readBlock takes a frame number in the file, whereas reduce takes a position within the
        // range; mixing them up would shift buckets and indices whenever startSample is not 0.
        const QJsonObject failed = readBlock(m_start + done, frames);
        if (!failed.isEmpty())
            return failed;
        const Clock::time_point t1 = Clock::now();
        reduce(done, frames);
        reduceTime += Clock::now() - t1;
        readTime += t1 - t0;
        done += frames;
    }
    const Clock::time_point after = Clock::now();
    // In raw mode reduce() has already kept the overall extremes, so this pass is for buckets
    // alone.
    if (!m_raw)
        extremesFromBuckets();
    const QJsonArray out = m_raw ? m_rawPoints : points();
    // The range holds at least one sample by now, so an empty list means that none of them was
    // finite.
    if (out.isEmpty())
        return errorResponse(QStringLiteral("wav_samples_empty"),
                             QStringLiteral("WAV record contains no valid samples"));
    QJsonObject data = reply(out);
    data.insert(QStringLiteral("unit"), m_reader->file_info()->unit(m_channel));
    if (timing) {
        qInfo().noquote() << "[signal-build]" << QFileInfo(m_path).fileName()
                          << "float_fast_path=" << (fast ? "true" : "false")
                          << "setup_ms=" << milliseconds(reading - begin)
                          << "read_decode_ms=" << milliseconds(readTime)
                          << "reduce_ms=" << milliseconds(reduceTime)
                          << "json_ms=" << milliseconds(Clock::now() - after);
    }
    return successResponse(data);
}

// Sets m_start, m_length, m_pointLimit and m_raw from the options, or returns the error reply. The
// rest of the build relies on m_length being at least 1 and the range lying inside the file.
QJsonObject SignalBuild::checkRange()
{
    if (!unsignedOption(m_options, QStringLiteral("startSample"), 0, m_start))
        return errorResponse(QStringLiteral("invalid_start_sample"),
                             QStringLiteral("startSample must be a non-negative integer"));
    // Must precede the subtractions of m_start from m_total below, which are unsigned and would
    // wrap to a huge count.
    if (m_start >= m_total)
        return errorResponse(QStringLiteral("signal_range_empty"),
                             QStringLiteral("startSample is outside the WAV record"));
    quint64 count = 0;
    if (!unsignedOption(m_options, QStringLiteral("sampleCount"), m_total - m_start, count))
        return errorResponse(QStringLiteral("invalid_sample_count"),
                             QStringLiteral("sampleCount must be a positive integer"));
    if (count == 0)
        return errorResponse(QStringLiteral("signal_range_empty"),
                             QStringLiteral("sampleCount must be greater than zero"));
    // A count that runs past the end is shortened, not refused: start 900 and count 500 in a file
    // of 1000 samples give a length of 100.
    m_length = std::min(count, m_total - m_start);
    const QJsonValue modeValue = m_options.value(QStringLiteral("mode"));
    // A mode that is not a string, or is blank, counts as auto; case and outer spaces are ignored.
    QString mode = modeValue.isString() ? modeValue.toString().trimmed().toLower() : QString();
    if (mode.isEmpty())
        mode = QStringLiteral("auto");
    if (mode != QLatin1String("auto") && mode != QLatin1String("raw") && mode != QLatin1String("minmax"))
        return errorResponse(QStringLiteral("invalid_signal_mode"),
                             QStringLiteral("mode must be auto, raw or minmax"));
    // The clamp leaves 128 to 4096 buckets for min/max. With the default of 4096, auto returns
    // 4096 samples raw and reduces 4097.
    m_pointLimit = std::clamp(intOption(m_options, QStringLiteral("maxPoints"), 4096), 256, 8192);
    const quint64 limit = quint64(m_pointLimit);
    m_raw = mode == QLatin1String("raw") || (mode == QLatin1String("auto") && m_length <= limit);
    // An explicit raw request is never thinned out silently; it fails when the samples would not
    // fit.
    if (mode == QLatin1String("raw") && m_length > limit)
        return errorResponse(QStringLiteral("raw_range_too_large"),
                             QStringLiteral("Raw signal range exceeds maxPoints"));
    return QJsonObject();
}

// Tries to bypass the reader for plain float files. A false result is no error: m_dataOffset stays
// negative and the blocks come from the reader.
bool SignalBuild::openFastPath()
{
    m_file.setFileName(QFileInfo(m_path).absoluteFilePath());
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    const std::optional<qint64> offset =
        vovezero::FloatWavLayout::dataOffset(m_file, {m_channels, m_rate, m_total});
    if (!offset) {
        m_file.close();
        return false;
    }
    m_dataOffset = *offset;
    return true;
}

QJsonObject SignalBuild::readBlock(quint64 first, quint64 frames)
{
    const QJsonObject incomplete = errorResponse(QStringLiteral("wav_read_incomplete"),
                                                 QStringLiteral("Unable to read the requested WAV range"));
    const quint64 channels = quint64(m_channels);
    // Reader path: all channels arrive interleaved as doubles, and the wanted one is then picked
    // out.
    if (m_dataOffset < 0) {
        m_frames.resize(frames * channels);
        quint64 position = first;
        quint64 count = frames;
        // The position and count are passed as variables, and count is compared afterwards with
        // the frames asked for; a shortfall fails the whole request.
        m_reader->get_data(m_frames.data(), position, count, false);
        if (count < frames)
            return incomplete;
        for (quint64 f = 0; f < frames; ++f)
            m_values[f] = m_frames[f * channels + quint64(m_channel)];
        return QJsonObject();
    }
    const qint64 bytes = qint64(frames * channels * 4);
    m_bytes.resize(size_t(bytes));
    // The layout check has matched the data size to m_total frames, so these offsets stay inside
    // the file. With two channels, frame 524288 lies 4194304 bytes after the first sample.
    if (!m_file.seek(m_dataOffset + qint64(first * channels * 4)) ||
        m_file.read(m_bytes.data(), bytes) != bytes)
        return incomplete;
    // Starts at the wanted channel's slot in the first frame and then steps by whole frames:
    // channel 1 of 2 begins at byte 4 and moves on by 8.
    const char* sample = m_bytes.data() + quint64(m_channel) * 4;
    const size_t stride = size_t(channels * 4);
    double* out = m_values.data();
    // Here first counts frames within the block and hides the parameter, which the seek above has
    // already used. The sample pointer carries on from one group to the next.
    for (quint64 first = 0; first < frames; first += framesPerCancelTest) {
        // Skipped for the first group because run() polled just before this block.
        if (first != 0 && cancelled(m_cancel))
            return cancelledResponse();
        const quint64 last = std::min(frames, first + framesPerCancelTest);
        // qFromLittleEndian reads from any alignment and gives the right value on either byte
        // order; widening a float to double is exact.
        for (quint64 f = first; f < last; ++f, sample += stride)
            out[f] = double(std::bit_cast<float>(qFromLittleEndian<quint32>(sample)));
    }
    return QJsonObject();
}

// Folds one block into the points or buckets. NaN and infinite samples are left out, so raw points
// can have gaps in their indices and can be fewer than the samples scanned.
void SignalBuild::reduce(quint64 position, quint64 frames)
{
    const double* values = m_values.data();
    if (m_raw) {
        for (quint64 f = 0; f < frames; ++f) {
            const double value = values[f];
            if (!std::isfinite(value))
                continue;
            // m_anyFinite makes the first finite sample set both extremes; otherwise the initial
            // 0.0 would count as a value.
            if (!m_anyFinite || value < m_minimum)
                m_minimum = value;
            if (!m_anyFinite || value > m_maximum)
                m_maximum = value;
            m_anyFinite = true;
            m_rawPoints.append(signalPoint(m_start + position + f, value, m_rate));
        }
        return;
    }
    const quint64 buckets = m_buckets.size();
    for (quint64 f = 0; f < frames;) {
        // Bucket k covers ceil(k L / B) up to ceil((k + 1) L / B).
        while (position + f >= m_bucketEnd) {
            ++m_bucket;
            // The product is taken in 128 bits because bucket number times length can exceed 64.
            // The last end works out to exactly m_length, so m_bucket never runs past the vector.
            const unsigned __int128 product = (unsigned __int128)(m_bucket + 1) * m_length;
            m_bucketEnd = quint64(product / buckets + (product % buckets != 0));
        }
        // The loop above has left m_bucketEnd beyond position + f, so the unsigned difference
        // can't wrap and at least one sample is handled.
        const quint64 stop = std::min(frames, m_bucketEnd - position);
        // The bucket's extremes in locals for the tight loop; the first
        // occurrence of an extreme wins.
        Bucket bucket = m_buckets[m_bucket];
        const quint64 base = m_start + position;
        for (; f < stop; ++f) {
            const double value = values[f];
            if (!std::isfinite(value))
                continue;
            if (!bucket.any) {
                // The first finite sample becomes both minimum and maximum, with one index, which
                // is how a constant bucket ends up as a single point.
                bucket = Bucket{value, value, base + f, base + f, true};
                continue;
            }
            if (value < bucket.minimum) {
                bucket.minimum = value;
                bucket.minimumIndex = base + f;
            }
            if (value > bucket.maximum) {
                bucket.maximum = value;
                bucket.maximumIndex = base + f;
            }
        }
        // Stored back because the bucket may continue in the next block, which then resumes from
        // these extremes.
        m_buckets[m_bucket] = bucket;
    }
}

void SignalBuild::extremesFromBuckets()
{
    for (const Bucket& bucket : m_buckets) {
        if (!bucket.any)
            continue;
        if (!m_anyFinite || bucket.minimum < m_minimum)
            m_minimum = bucket.minimum;
        if (!m_anyFinite || bucket.maximum > m_maximum)
            m_maximum = bucket.maximum;
        m_anyFinite = true;
    }
}

// Emits the extremes of each bucket in the order they occurred, so indices and times rise through
// the list. There are at most two per bucket, which keeps the total within maxPoints.
QJsonArray SignalBuild::points() const
{
    QJsonArray out;
    for (const Bucket& bucket : m_buckets) {
        if (!bucket.any)
            continue;
        const bool minimumFirst = bucket.minimumIndex <= bucket.maximumIndex;
        out.append(minimumFirst ? signalPoint(bucket.minimumIndex, bucket.minimum, m_rate)
                                : signalPoint(bucket.maximumIndex, bucket.maximum, m_rate));
        // Equal indices mean that one sample is both extremes, and it is not sent twice.
        if (bucket.minimumIndex != bucket.maximumIndex)
            out.append(minimumFirst ? signalPoint(bucket.maximumIndex, bucket.maximum, m_rate)
                                    : signalPoint(bucket.minimumIndex, bucket.minimum, m_rate));
    }
    return out;
}

// endSample is exclusive: start 900 with length 100 gives 1000. The decimated flag follows the
// mode, so a short range requested as minmax reports true even if no sample was dropped.
QJsonObject SignalBuild::reply(const QJsonArray& points) const
{
    return QJsonObject{{QStringLiteral("points"), points},
                       {QStringLiteral("sampleRate"), m_rate},
                       {QStringLiteral("sampleInterval"), 1.0 / m_rate},
                       {QStringLiteral("duration"), m_reader->duration},
                       {QStringLiteral("minimum"), m_minimum},
                       {QStringLiteral("maximum"), m_maximum},
                       {QStringLiteral("totalSamples"), double(m_total)},
                       {QStringLiteral("startSample"), double(m_start)},
                       {QStringLiteral("firstSample"), double(m_start)},
                       {QStringLiteral("endSample"), double(m_start + m_length)},
                       {QStringLiteral("sampleCount"), double(m_length)},
                       {QStringLiteral("scannedSamples"), double(m_length)},
                       {QStringLiteral("returnedPoints"), points.size()},
                       {QStringLiteral("mode"), m_raw ? QStringLiteral("raw") : QStringLiteral("minmax")},
                       {QStringLiteral("decimated"), !m_raw},
                       {QStringLiteral("approximate"), false},
                       {QStringLiteral("channel"), m_channel},
                       {QStringLiteral("channelCount"), m_channels},
                       {QStringLiteral("fileName"), QFileInfo(m_path).fileName()}};
}

QJsonObject emptyRange()
{
    return errorResponse(QStringLiteral("frequency_range_empty"),
                         QStringLiteral("Selected frequency range is empty"));
}

// The power of bins 0..n/2 summed over the Hann-windowed frames of one
// channel; false when cancelled.
bool averagedPower(const std::vector<double>& samples, quint64 read, int channels, int channel, quint64 n,
                   quint64 frames, const std::function<bool()>& cancelTest, std::vector<double>& power,
                   double& windowSum)
{
    std::vector<double> window(n);
    windowSum = 0.0;
    for (quint64 j = 0; j < n; ++j) {
        // Dividing by n - 1 makes the window symmetric, with zero at both ends.
        window[j] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(j) / double(n - 1));
        // The sum is the window's gain at zero frequency, which bucketPeaks divides out again.
        windowSum += window[j];
    }
    power.assign(n / 2 + 1, 0.0);
    std::vector<std::complex<double>> buffer(n);
    const quint64 hop = n / 2;
    const quint64 stride = quint64(channels);
    for (quint64 k = 0; k < frames; ++k) {
        if (cancelled(cancelTest))
            return false;
        // The frames spread over the whole read.
        const quint64 start = read - n < hop ? 0 : (read - n) * k / (frames - 1);
        // Samples are interleaved, so the frame starts at the wanted channel's slot and steps by
        // stride.
        const double* frame = samples.data() + start * stride + quint64(channel);
        for (quint64 j = 0; j < n; ++j)
            buffer[j] = {window[j] * frame[j * stride], 0.0};
        // The transform works in place; the loop above rewrites every element, so nothing carries
        // over between frames. A false result is passed on as a cancellation.
        if (!vovezero::Radix2Fft::transform(buffer, cancelTest))
            return false;
        // Bin 0 is left at zero, and buildSpectrum never asks for it. Summing squared magnitudes
        // averages power, so phase differences between frames don't cancel a tone.
        for (quint64 b = 1; b <= n / 2; ++b)
            power[b] += std::norm(buffer[b]);
    }
    return true;
}

// Peak amplitudes of buckets of bins first..last, at most pointLimit of them.
struct SpectrumPoints
{
    QJsonArray frequencies;
    QJsonArray amplitudes;
    double maximum = 0.0;
    bool decimated = false;
};

// Amplitude of bin k: 2 sqrt(power[k] / frames) / windowSum.
SpectrumPoints bucketPeaks(const std::vector<double>& power, qint64 first, qint64 last, int pointLimit,
                           double frames, double windowSum, double binHz)
{
    SpectrumPoints out;
    // The number of bins divided by pointLimit, rounded up: bins 1 to 10000 with a limit of 4096
    // give width 3 and 3334 points.
    const qint64 width = std::max<qint64>(1, (last - first + pointLimit) / pointLimit);
    out.decimated = width > 1;
    for (qint64 b0 = first; b0 <= last; b0 += width) {
        const qint64 b1 = std::min(last, b0 + width - 1);
        // The first bin on ties; the bucket's first bin when none is above 0.
        qint64 best = b0;
        double bestAmplitude = 0.0;
        for (qint64 b = b0; b <= b1; ++b) {
            // A sine of amplitude 3 centred on a bin has magnitude 3 x windowSum / 2 there, so
            // doubling and dividing by windowSum gives 3 back.
            const double amplitude = 2.0 * std::sqrt(power[size_t(b)] / frames) / windowSum;
            if (amplitude > bestAmplitude) {
                best = b;
                bestAmplitude = amplitude;
            }
        }
        // The frequency is that of the peak bin, not of the bucket's middle, so a narrow line
        // keeps its place but the points are unevenly spaced.
        out.frequencies.append(double(best) * binHz);
        out.amplitudes.append(bestAmplitude);
        out.maximum = std::max(out.maximum, bestAmplitude);
    }
    return out;
}

} // namespace

QJsonObject preview_builder::buildSignal(const QString& filePath, const QJsonObject& options,
                                         std::function<bool()> cancelTest)
{
    return SignalBuild(filePath, options, std::move(cancelTest)).run();
}

// Computes amplitudes from at most the first 65536 frames of the file, however long it is. The FFT
// size follows from the frames actually read, and the requested frequency limits then select which
// bins to report.
QJsonObject preview_builder::buildSpectrum(const QString& filePath, const QJsonObject& options,
                                           std::function<bool()> cancelTest)
{
    const QJsonObject invalid = validateFile(filePath);
    if (!invalid.isEmpty())
        return invalid;
    kvr::hw::player_file_wav reader(nullptr, QFileInfo(filePath).absoluteFilePath());
    const int channels = reader.channels;
    const double rate = reader.rate;
    if (!reader.is_open || channels < 1 || reader.samples() < spectrumMinimumFrames)
        return readFailure(QStringLiteral("Not enough WAV data for spectrum"));
    int channel = 0;
    if (!validChannel(options, channels, channel))
        return invalidChannel();
    const int pointLimit = std::clamp(intOption(options, QStringLiteral("maxPoints"), 4096), 128, 8192);
    const double nyquist = rate / 2;
    // The upper limit is held between 1 Hz and half the sample rate, so the default of 2000
    // becomes 500 for a file sampled at 1000 Hz.
    const double maximumFrequency =
        std::min(nyquist, std::max(1.0, numberOption(options, QStringLiteral("maximumFrequency"), 2000)));
    const double minimumFrequency =
        std::min(nyquist, std::max(0.0, numberOption(options, QStringLiteral("minimumFrequency"), 0)));
    // A rate of zero or below ends here too, since both limits then collapse to the same nyquist
    // value.
    if (!std::isfinite(maximumFrequency) || !std::isfinite(minimumFrequency) ||
        !(minimumFrequency < maximumFrequency))
        return emptyRange();

    const quint64 wanted = std::min(reader.samples(), spectrumFrames);
    std::vector<double> samples(size_t(wanted) * size_t(channels));
    quint64 position = 0;
    // Goes in as the frames wanted and is used afterwards as the frames delivered, so the size is
    // tested again after the read.
    quint64 read = wanted;
    reader.get_data(samples.data(), position, read, false);
    if (cancelled(cancelTest))
        return cancelledResponse();
    if (read < spectrumMinimumFrames)
        return errorResponse(QStringLiteral("wav_read_incomplete"),
                             QStringLiteral("Unable to read enough WAV samples"));

    // The largest power of two that fits; one frame, or two half-overlapping.
    const quint64 n = std::bit_floor(std::min(read, spectrumFrames));
    // Since n is the largest power of two that fits, read is below 2n and the result is 1 or 2.
    // For 50000 frames, n is 32768, the remainder 17232 exceeds the hop of 16384, and two frames
    // result.
    const quint64 frames = (read - n) / (n / 2) + 1;
    std::vector<double> power;
    double windowSum = 0.0;
    if (!averagedPower(samples, read, channels, channel, n, frames, cancelTest, power, windowSum))
        return cancelledResponse();

    // Rounding up here and down below keeps both end bins inside the requested limits. For 100 to
    // 2000 Hz at 48000 Hz with n = 65536, 136.5 becomes 137 and 2730.7 becomes 2730.
    const qint64 first = std::max<qint64>(1, qint64(std::ceil(minimumFrequency * double(n) / rate)));
    const qint64 last =
        std::min<qint64>(qint64(n / 2), qint64(std::floor(maximumFrequency * double(n) / rate)));
    // A valid but narrow range can fall between two bins: with bins 187.5 Hz apart, 200 to 300 Hz
    // gives first 2 and last 1.
    if (last < first)
        return emptyRange();
    const SpectrumPoints points =
        bucketPeaks(power, first, last, pointLimit, double(frames), windowSum, rate / double(n));
    const QJsonObject data{{QStringLiteral("frequencies"), points.frequencies},
                           {QStringLiteral("amplitudes"), points.amplitudes},
                           {QStringLiteral("maximum"), points.maximum},
                           {QStringLiteral("minimumFrequency"), minimumFrequency},
                           {QStringLiteral("maximumFrequency"), maximumFrequency},
                           {QStringLiteral("fullMinimumFrequency"), 0},
                           {QStringLiteral("fullMaximumFrequency"), nyquist},
                           {QStringLiteral("returnedPoints"), points.frequencies.size()},
                           {QStringLiteral("decimated"), points.decimated},
                           {QStringLiteral("frequencyResolution"), rate / double(n)},
                           {QStringLiteral("fftSize"), qint64(n)},
                           {QStringLiteral("averages"), qint64(frames)},
                           {QStringLiteral("channel"), channel},
                           {QStringLiteral("channelCount"), channels},
                           {QStringLiteral("fileName"), QFileInfo(filePath).fileName()},
                           {QStringLiteral("unit"), reader.file_info()->unit(channel)}};
    return successResponse(data);
}

} // namespace engine::preview
