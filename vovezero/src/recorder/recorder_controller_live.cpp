// Live channel values and mnemonic metrics of the recorder controller: the
// 300 ms live tick, the one-second rings of the chosen ports (fed in the data
// thread as the first step of the block capture) and the fourteen metrics
// computed on copies of them.

#include "recorder/live_scope_math.h"
#include "vovezero/recorder/recorder_controller.h"

#include <kvr_hw/adc.h>
#include <kvr_hw/analog_input.h>
#include <kvr_math/moving_avg.h>
#include <kvr_math/moving_crest.h>
#include <kvr_math/moving_freq.h>
#include <kvr_math/moving_kurt.h>
#include <kvr_math/moving_max.h>
#include <kvr_math/moving_median.h>
#include <kvr_math/moving_min.h>
#include <kvr_math/moving_msd.h>
#include <kvr_math/moving_offset.h>
#include <kvr_math/moving_peak.h>
#include <kvr_math/moving_peak_to_peak.h>
#include <kvr_math/moving_period.h>
#include <kvr_math/moving_rms.h>
#include <kvr_math/moving_var.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>
#include <kvrd/data/signalModels/devices_signals_model.h>
#include <kvrd/hardware/hardware_device.h>

#include <QColor>

#include <cmath>
#include <limits>
#include <type_traits>

namespace moving = kvr::math::moving;

namespace {

// All one-second mnemonic rings together, in samples.
constexpr double mnemonicBudget = 8388608.0;
// A ring older than this is stale (ms).
constexpr qint64 staleRingMs = 2999;

// The statistic of one class over the whole copy: a stand-alone channel at
// `rate` whose window spans every sample; frequency and period count the
// upward crossings of `dc`.
template <typename Statistic>
double measureWindow(double rate, std::vector<double>& samples, double dc)
{
    Statistic statistic(rate);
    if constexpr (std::is_base_of_v<moving::freq, Statistic>)
        statistic.set_dc(dc);
    statistic.set_time(static_cast<double>(samples.size()) / rate);
    statistic.set_data(samples.begin(), samples.end());
    return statistic.empty() ? std::nan("") : statistic.back();
}

struct ScopeMetric
{
    const char* key;
    const char* name; // UTF-8
    double (*measure)(double, std::vector<double>&, double);
};

const ScopeMetric scopeMetrics[] = {
    {"mean", "Среднее", &measureWindow<moving::avg>},
    {"median", "Медиана", &measureWindow<moving::median>},
    {"rms", "СКЗ", &measureWindow<moving::rms>},
    {"stddev", "СКО", &measureWindow<moving::msd>},
    {"variance", "Дисперсия", &measureWindow<moving::var>},
    {"crest", "Пик-фактор", &measureWindow<moving::crest>},
    {"kurtosis", "Эксцесс", &measureWindow<moving::kurt>},
    {"minimum", "Минимум", &measureWindow<moving::min>},
    {"maximum", "Максимум", &measureWindow<moving::max>},
    {"frequency", "Частота", &measureWindow<moving::freq>},
    {"period", "Период", &measureWindow<moving::period>},
    {"offset", "Смещение", &measureWindow<moving::offset>},
    {"peak", "Пик", &measureWindow<moving::peak>},
    {"range", "Размах", &measureWindow<moving::peak_to_peak>},
};

bool finiteSamples(const std::vector<double>& samples)
{
    for (const double x : samples)
        if (!std::isfinite(x))
            return false;
    return true;
}

QColor channelColor(QColor color)
{
    if (!color.isValid())
        return QColor(QStringLiteral("#0064d9"));
    if (color.alpha() == 0)
        color.setAlpha(255);
    return color;
}

} // namespace

QVariantMap RecorderController::mnemonicMetricNames()
{
    QVariantMap names;
    for (const ScopeMetric& metric : scopeMetrics)
        names.insert(QLatin1String(metric.key), QString::fromUtf8(metric.name));
    return names;
}

void RecorderController::updateLiveData()
{
    const kvr::hw::adc* driver = m_device ? m_device->driver : nullptr;
    const kvrd::data::signalModels::devices_item* item = deviceByUuid(m_selectedDeviceUuid);
    if (!m_connected || !driver || !item)
        return;
    const int count = driver->channel_count();
    if (!m_pointMode && (!item->signalsModel || item->signalsModel->rowCount() < count)) {
        importDeviceChannels();
        item = deviceByUuid(m_selectedDeviceUuid);
        if (!item)
            return;
    }
    updateChannels();
    updateLiveSpectrum();
    updateOscilloscopeFrames();
    updateMnemonicValues();

    QVariantList channels;
    const bool live = receiving();
    int index = -1;
    using Rows = QList<kvrd::data::signalModels::devices_signals_item*>;
    const Rows rows = item->signalsModel ? item->signalsModel->items() : Rows();
    for (const kvrd::data::signalModels::devices_signals_item* channel : rows) {
        ++index;
        if (!channel)
            continue;
        const int port = channel->portNumber;
        const kvr::hw::analog_input* input = port >= 0 && port < count ? driver->ai(port) : nullptr;
        if (!input)
            continue;
        const QVariantMap info =
            index < m_availableChannels.size() ? m_availableChannels.at(index).toMap() : QVariantMap();
        channels.append(liveChannelMap(index, *channel, *input, info, live));
    }
    m_liveChannels = channels;
    emit liveChanged();
}

QVariantMap RecorderController::liveChannelMap(int index,
                                               const kvrd::data::signalModels::devices_signals_item& channel,
                                               const kvr::hw::analog_input& input, const QVariantMap& info,
                                               bool live) const
{
    const int port = channel.portNumber;
    static const std::vector<double> none;
    const auto frame = m_scopeFrames.find(port);
    const std::vector<double>& s = frame != m_scopeFrames.end() ? frame->second.samples : none;
    const double rate = frame != m_scopeFrames.end() ? frame->second.rate : input.get_rate();
    const std::size_t n = s.size();
    int invalid = 0;
    double minimum = std::numeric_limits<double>::infinity();
    double maximum = -std::numeric_limits<double>::infinity();
    for (const double x : s) {
        if (!std::isfinite(x)) {
            ++invalid;
            continue;
        }
        minimum = std::min(minimum, x);
        maximum = std::max(maximum, x);
    }
    const bool available = info.value(QStringLiteral("available")).toBool();
    const bool rateOk = std::isfinite(rate) && rate > 0.0;
    const bool valid = live && available && n >= 2 && invalid == 0 && rateOk;
    QString error;
    if (!available)
        error = info.contains(QStringLiteral("warning")) ? info.value(QStringLiteral("warning")).toString()
                                                         : tr("Канал недоступен");
    else if (!live)
        error = tr("Нет новых данных");
    else if (n < 2)
        error = m_oscilloscopeState.isEmpty() ? tr("Недостаточно отсчётов") : m_oscilloscopeState;
    else if (!rateOk)
        error = tr("Некорректная частота дискретизации");
    if (live && invalid > 0)
        error = tr("Некорректные отсчёты: %1. Проверьте канал и его калибровку.").arg(invalid);
    if (!valid)
        minimum = maximum = 0.0;

    QVariantMap map{
        {QStringLiteral("index"), index},
        {QStringLiteral("port"), port},
        {QStringLiteral("name"), channel.name},
        {QStringLiteral("unit"), channel.units},
        {QStringLiteral("color"), channelColor(channel.color)},
        {QStringLiteral("iepe"), channel.iepe},
        {QStringLiteral("coupling"), channel.coupling},
        {QStringLiteral("rate"), rate},
        {QStringLiteral("duration"), valid ? static_cast<double>(n - 1) / rate : 0.0},
        {QStringLiteral("valid"), valid},
        {QStringLiteral("dataError"), error},
        {QStringLiteral("warning"), info.value(QStringLiteral("warning"))},
        {QStringLiteral("invalidSamples"), invalid},
        {QStringLiteral("value"), valid ? s.back() : 0.0},
        {QStringLiteral("minimum"), minimum},
        {QStringLiteral("maximum"), maximum},
        {QStringLiteral("samples"), valid ? vovezero::live::reducedWaveform(s) : QVariantList()},
    };
    if (!m_pointMode) {
        map.insert(QStringLiteral("rms"), valid ? vovezero::live::scaledRms(s, minimum, maximum) : 0.0);
        map.insert(QStringLiteral("rmsWindowSeconds"), rate > 0.0 ? static_cast<double>(n) / rate : 0.0);
    }
    return map;
}

// Data thread, under m_mutex (the first step of the block capture).
void RecorderController::feedMnemonicBuffers(const kvr::hw::adc* adc)
{
    if (m_mnemonicMetrics.isEmpty())
        return;
    const qint64 now = monotonicMs();
    const double perPort = std::floor(mnemonicBudget / static_cast<double>(m_mnemonicMetrics.size()));
    const int count = adc->channel_count();
    for (auto it = m_mnemonicMetrics.cbegin(); it != m_mnemonicMetrics.cend(); ++it) {
        const int port = it.key();
        const kvr::hw::analog_input* input = port < count ? adc->ai(port) : nullptr;
        if (!input || input->empty())
            continue;
        const double rate = input->get_rate();
        if (!std::isfinite(rate) || rate <= 0.0 || std::ceil(rate) > perPort) {
            m_mnemonicBuffers.erase(port);
            continue;
        }
        MnemonicBuffer& ring = m_mnemonicBuffers[port];
        if (now - ring.lastUpdateMs > staleRingMs) {
            ring.buffer.write = 0;
            ring.buffer.filled = 0;
        }
        ring.buffer.append(*input,
                           std::max<std::size_t>(1, static_cast<std::size_t>(std::floor(rate + 0.5))));
        ring.lastUpdateMs = now;
    }
}

void RecorderController::updateMnemonicValues()
{
    if (!receiving()) {
        m_mnemonicValues.clear();
        return;
    }
    QHash<int, QStringList> choice;
    {
        std::lock_guard lock(m_mutex);
        choice = m_mnemonicMetrics;
    }
    if (choice.isEmpty()) {
        m_mnemonicValues.clear();
        return;
    }
    const qint64 now = monotonicMs();
    QVariantMap values;
    for (const QVariant& entry : std::as_const(m_availableChannels)) {
        const QVariantMap info = entry.toMap();
        const int port = info.value(QStringLiteral("port")).toInt();
        const QStringList metrics = choice.value(port);
        if (!info.value(QStringLiteral("available")).toBool() || metrics.isEmpty())
            continue;
        std::vector<double> copy;
        double rate = 0.0;
        {
            std::lock_guard lock(m_mutex);
            const auto it = m_mnemonicBuffers.find(port);
            if (it != m_mnemonicBuffers.end() && now - it->second.lastUpdateMs <= staleRingMs &&
                it->second.buffer.filled == it->second.buffer.samples.size()) {
                rate = it->second.buffer.rate;
                copy = it->second.buffer.snapshot();
            }
        }
        if (copy.empty() || !finiteSamples(copy))
            continue;
        QVariantMap port_values{{QStringLiteral("unit"), info.value(QStringLiteral("unit"))}};
        const bool needsDc = metrics.contains(QStringLiteral("offset")) ||
                             metrics.contains(QStringLiteral("frequency")) ||
                             metrics.contains(QStringLiteral("period"));
        const double dc = needsDc ? measureWindow<moving::offset>(rate, copy, 0.0) : 0.0;
        for (const ScopeMetric& metric : scopeMetrics) {
            const QString key = QLatin1String(metric.key);
            if (!metrics.contains(key))
                continue;
            const double v = key == QLatin1String("offset") ? dc : metric.measure(rate, copy, dc);
            if (std::isfinite(v))
                port_values.insert(key, v);
        }
        values.insert(QString::number(port), port_values);
    }
    m_mnemonicValues = values;
}

void RecorderController::setMnemonicMetrics(const QVariantMap& metricsByPort)
{
    QHash<int, QStringList> choice;
    for (auto it = metricsByPort.cbegin(); it != metricsByPort.cend(); ++it) {
        bool ok = false;
        const int port = it.key().toInt(&ok);
        const QStringList metrics = it.value().toStringList();
        if (ok && port >= 0 && !metrics.isEmpty())
            choice.insert(port, metrics);
    }
    {
        std::lock_guard lock(m_mutex);
        if (choice == m_mnemonicMetrics)
            return;
        m_mnemonicMetrics = choice;
        for (auto it = m_mnemonicBuffers.begin(); it != m_mnemonicBuffers.end();)
            it = choice.contains(it->first) ? std::next(it) : m_mnemonicBuffers.erase(it);
    }
    m_mnemonicValues.clear();
    emit liveChanged();
}
