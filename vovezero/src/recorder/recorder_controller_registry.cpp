// Supported models and driver states, stream addresses, stream devices,
// device identifiers, and taking a device's rate and inputs into the project.

#include "vovezero/recorder/recorder_controller.h"

#include "recorder/stream_address.h"
#include "vovezero/editor/project_editor.h"
#include "vovezero/session/project_host.h"

#include <kvr_hw/adc.h>
#include <kvr_hw/analog_input.h>
#include <kvr_hw/hw.h>
#include <kvrd/data/pointModels/points_item.h>
#include <kvrd/data/project.h>
#include <kvrd/data/signalModels/devices_item.h>
#include <kvrd/data/signalModels/devices_model.h>
#include <kvrd/data/signalModels/devices_signals_item.h>
#include <kvrd/data/signalModels/devices_signals_model.h>
#include <kvrd/hardware/hardware.h>
#include <kvrd/hardware/hardware_device.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <climits>
#include <cmath>

using kvrd::data::pointModels::points_item;
using kvrd::data::signalModels::devices_item;
using kvrd::data::signalModels::devices_signals_item;

namespace {

// Compared exactly, letter case included, wherever a stream device is told from the other models.
const QString rivuletModel = QStringLiteral("Rivulet");

// Surrounding spaces are the caller's concern: the callers pass trimmed text.
bool validStreamAddress(const QString& address)
{
    return StreamAddress::parse(address).valid;
}

// Returns an empty hint for a model that has no extra requirement listed here.
QString driverHint(const QString& model)
{
    if (model == QLatin1String("w410") || model == QLatin1String("w420"))
        return RecorderController::tr(
            "Дополнительно требуется системный драйвер ADLINK USB-DASK. Используйте "
            "идентификатор модуля из рабочего проекта kvrd.");
    if (model == QLatin1String("ni"))
        return RecorderController::tr(
            "Дополнительно требуется NI-DAQmx. Используйте идентификатор устройства из его конфигурации NI.");
    if (model == QLatin1String("w470"))
        return RecorderController::tr(
            "W470 должен быть доступен среди аудиовходов Windows; приложению нужен доступ к этому входу.");
    if (model == rivuletModel)
        return RecorderController::tr(
                   "Нужен запущенный Zevaziru. Идентификатор: адрес:порт::слот, например ") +
               RecorderController::defaultStreamAddress + u'.';
    if (model == QLatin1String("Trellis"))
        return RecorderController::tr("Нужна библиотека adc.dll от того же SDK. Используйте идентификатор "
                                      "кластера и настройки каналов из рабочего проекта kvrd; это не адрес "
                                      "Rivulet.");
    return {};
}

// A valid colour with alpha 0 would be drawn invisibly: it becomes opaque.
bool opaqueColour(QColor& colour)
{
    // Only full transparency is corrected. Alpha 1 to 254 stays as it is, and the return value
    // tells the caller whether the colour was changed.
    if (!colour.isValid() || colour.alpha() != 0)
        return false;
    colour.setAlpha(255);
    return true;
}

} // namespace

// Reads one model per line and keeps the order of first appearance. Trimming also removes the
// carriage return of a CRLF line, so "ni\r\n\nw470\nni" gives ni and w470.
QStringList RecorderController::parseDeviceModels(const QByteArray& text)
{
    QStringList models;
    const QStringList lines = QString::fromUtf8(text).split(u'\n');
    for (const QString& line : lines) {
        const QString model = line.trimmed();
        if (!model.isEmpty() && !models.contains(model))
            models.append(model);
    }
    return models;
}

QStringList RecorderController::supportedDeviceModels() const
{
    // The list is read once per process. If the resource cannot be opened, the empty list is kept
    // as well, and then every model counts as unsupported.
    static const QStringList models = [] {
        QFile file(supportedModelsResource);
        if (!file.open(QIODevice::ReadOnly))
            return QStringList();
        return parseDeviceModels(file.readAll());
    }();
    return models;
}

// Merges the drivers of the application's own loader with those of the project's hardware, then
// keeps the supported ones. Without an open project only the loader's drivers are considered.
QStringList RecorderController::availableDeviceModels() const
{
    QStringList names = m_loader->adcs();
    if (m_project && m_project->hardware)
        names += m_project->hardware->driverNames();
    names.removeDuplicates();
    const QStringList supported = supportedDeviceModels();
    // This match is case-sensitive, although the sorting below ignores case.
    names.removeIf([&supported](const QString& name) { return !supported.contains(name); });
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

QVariantMap RecorderController::deviceDriverStatus(const QString& model) const
{
    const bool supported = supportedDeviceModels().contains(model);
    const bool available = supported && availableDeviceModels().contains(model);
    // Tells a driver known to the application's loader from one that only the project's hardware
    // offers. It selects the text for a loaded driver and, together with available, the "deployed"
    // value.
    const bool own = m_loader->adcs().contains(model);
    QString state;
    QString message;
    QString path;
    if (!supported) {
        state = QStringLiteral("unsupported");
        message = model.isEmpty() ? tr("Выберите модель устройства.")
                                  : tr("Драйвер «%1» не включён в текущий набор анализатора. Просмотр "
                                       "сохранённых записей доступен.")
                                        .arg(model);
    } else {
        // The path serves the messages and the file test; nothing is loaded from it here. The
        // model w470 gives hw/libw470.so beside the application, and an unsupported model leaves
        // the path empty.
        path = QDir(QCoreApplication::applicationDirPath())
                   .filePath(QStringLiteral("hw/lib") + model + QStringLiteral(".so"));
        if (!available) {
            // Both branches mean that the driver is not available; the presence of the file
            // decides whether the user is told to add it or to look at its dependencies.
            if (!QFileInfo(path).isFile()) {
                state = QStringLiteral("missing");
                message = tr("Отсутствует %1. Нужен драйвер от той же версии SDK и комплекта Qt, что у "
                             "анализатора. После добавления перезапустите приложение.")
                              .arg(path);
            } else {
                state = QStringLiteral("loadFailed");
                message = tr("Файл %1 найден, но драйвер не загружен. Проверьте зависимости, разрядность и "
                             "соответствие Qt/SDK. После исправления перезапустите анализатор.")
                              .arg(path);
            }
        } else {
            state = QStringLiteral("loaded");
            message = own ? tr("Драйвер «%1» загружен. Подключение прибора проверяется отдельно.").arg(model)
                          : tr("Драйвер «%1» загружен из каталога SDK, а не из папки приложения. Для другого "
                               "ПК нужна его совместимая копия в hw.")
                                .arg(model);
        }
    }
    return {
        {QStringLiteral("model"), model},
        {QStringLiteral("supported"), supported},
        {QStringLiteral("available"), available},
        {QStringLiteral("deployed"), own && available},
        {QStringLiteral("state"), state},
        {QStringLiteral("message"), message},
        {QStringLiteral("hint"), driverHint(model)},
        {QStringLiteral("path"), path},
    };
}

// An empty result means the configuration is accepted. Only Rivulet has its identifier checked;
// for the other models any text passes, an empty one included.
QString RecorderController::deviceConfigurationError(const QString& model, const QString& identifier) const
{
    if (model.trimmed().isEmpty())
        return tr("Выберите драйвер устройства. Автоматическая подстановка другого драйвера отключена.");
    if (model == rivuletModel && !validStreamAddress(identifier.trimmed()))
        return tr("Для выбранного драйвера Rivulet нужен адрес в формате адрес:порт::слот. Значение «%1» не "
                  "является адресом Zevaziru. Если это W460, проверьте модель устройства: в шаблоне W460 "
                  "используется w410 с идентификатором 0.")
            .arg(identifier);
    return {};
}

void RecorderController::setStreamAddress(const QString& address)
{
    const QString text = address.trimmed();
    // An address that comes at the wrong moment or does not parse is dropped without a message, so
    // a caller that needs to report it must check first, as addStreamDevice does.
    if (hasDevice() || m_connecting || m_recording || m_diagnosticRunning || !validStreamAddress(text))
        return;
    if (text != m_streamAddress) {
        m_streamAddress = text;
        emit streamAddressChanged();
    }
}

// Returns the uuid of the device for this address, existing or new, and an empty string on
// failure. A busy controller or a missing project also gives an empty string, but sets no error.
QString RecorderController::addStreamDevice(const QString& identifier)
{
    if (exchangeBusy()) {
        setError(tr("Сначала завершите или отмените получение данных."));
        return {};
    }
    if (!m_project || hasDevice() || m_connecting || m_recording || m_diagnosticRunning)
        return {};
    const QString address = identifier.trimmed();
    if (!validStreamAddress(address)) {
        setError(tr("Укажите адрес в формате 127.0.0.1:7000::0 (адрес:порт::слот)."));
        return {};
    }
    // The address is remembered before the driver is looked for, so it stays entered even if
    // Rivulet turns out not to be loaded.
    setStreamAddress(address);
    if (!availableDeviceModels().contains(rivuletModel)) {
        setError(tr("Rivulet.dll не загружен. Проверьте каталог hw рядом с анализатором."));
        return {};
    }
    if (m_project->devicesModel) {
        for (const devices_item* item : m_project->devicesModel->items()) {
            // Adding the same address twice returns the first device instead of a duplicate. The
            // identifiers are compared as plain text.
            if (item && item->deviceName == rivuletModel && item->deviceId == address)
                return item->uuid.toString(QUuid::WithoutBraces);
        }
    }

    // The editor's apply() and defaults() are reached through the meta-object,
    // so that the stand-in editor without them refuses instead of failing to link.
    QObject* editor = m_testEditor ? m_testEditor.data() : static_cast<QObject*>(m_editor);
    // The editor's defaults fill the whole map first; the three inserts below replace only their
    // own keys, so the remaining fields keep what the editor chose.
    QVariantMap values;
    QVariantMap reply;
    const QString kind = QStringLiteral("device");
    // The chain stops at the first call that cannot be made, so apply is never reached without the
    // defaults. The direct connection runs each method before invokeMethod returns, which is why
    // values and reply can be read straight away.
    const bool invoked =
        editor &&
        QMetaObject::invokeMethod(editor, "defaults", Qt::DirectConnection, Q_RETURN_ARG(QVariantMap, values),
                                  Q_ARG(QString, kind)) &&
        [&] {
            values.insert(QStringLiteral("alias"), QStringLiteral("Rivulet · ") + address);
            values.insert(QStringLiteral("deviceName"), rivuletModel);
            values.insert(QStringLiteral("deviceId"), address);
            return QMetaObject::invokeMethod(
                editor, "apply", Qt::DirectConnection, Q_RETURN_ARG(QVariantMap, reply), Q_ARG(QString, kind),
                Q_ARG(QString, QString()), Q_ARG(QVariantMap, values), Q_ARG(QString, QString()));
        }();
    // Two results are kept apart: invoked says that both editor methods could be called, "success"
    // says that the editor accepted the device. The error text below is chosen by the first.
    if (invoked && reply.value(QStringLiteral("success")).toBool())
        return reply.value(QStringLiteral("uuid")).toString();
    setError(invoked ? reply.value(QStringLiteral("error")).toString()
                     : tr("Редактор проекта не может добавить устройство."));
    return {};
}

// Changes the identifier only while nothing is connected or running. The project is saved even
// when the text is unchanged, and a false after a failed save comes with the new identifier
// already in the item.
bool RecorderController::setDeviceIdentifier(const QString& uuid, const QString& identifier)
{
    if (hasDevice() || m_connecting || m_recording || m_diagnosticRunning || runnerRunning()) {
        setError(tr("Отключите устройство перед изменением адреса."));
        return false;
    }
    devices_item* item = deviceByUuid(uuid);
    if (!item) {
        setError(tr("Устройство не найдено в текущем проекте."));
        return false;
    }
    const QString text = identifier.trimmed();
    // The check uses the device's own model, so the address format is demanded of a Rivulet device
    // alone.
    if (const QString error = deviceConfigurationError(item->deviceName, text); !error.isEmpty()) {
        setError(error);
        return false;
    }
    if (text != item->deviceId) {
        item->deviceId = text;
        markProjectChanged();
    }
    if (!m_session->saveProject()) {
        setError(m_session->errorMessage());
        return false;
    }
    if (item->deviceName == rivuletModel)
        setStreamAddress(text);
    refresh();
    // Cleared last, so that a successful change leaves no earlier error on display.
    m_errorMessage.clear();
    return true;
}

// Brings the project's device in line with the connected driver: takes over the rate, adds inputs
// the project lacks and makes invisible colours opaque. Names, units and calibration of channels
// already in the project are not overwritten.
void RecorderController::importDeviceChannels()
{
    devices_item* item = deviceByUuid(m_selectedDeviceUuid);
    kvr::hw::adc* driver = m_device ? m_device->driver : nullptr;
    if (!item || !item->signalsModel || !driver)
        return;

    // The project keeps an integer rate: a fractional driver rate is compared
    // truncated, or every coming-up would mark the project changed. An
    // undefined rate (not finite, not above 0) is not taken.
    const double rate = driver->rate();
    // The upper bound keeps the conversion to int below within range, since converting a double
    // beyond it is undefined.
    const bool rateDefined = std::isfinite(rate) && rate > 0.0 && rate < double(INT_MAX);
    // A driver rate of 51200.7 against a stored 51200 truncates to 51200 and counts as unchanged.
    const bool rateChanged = rateDefined && int(rate) != item->rate;

    QSet<int> ports;
    bool coloured = false;
    for (devices_signals_item* channel : item->signalsModel->items()) {
        if (!channel)
            continue;
        ports.insert(channel->portNumber);
        // The call stands on the left of the || on purpose: the other way round, the first
        // corrected colour would short-circuit the call and leave later channels transparent.
        coloured = opaqueColour(channel->color) || coloured;
    }
    // Kept for the notice, which names both the old and the new rate after the item has been
    // overwritten.
    const int previousRate = item->rate;
    if (rateChanged)
        item->rate = int(rate);
    QList<AddedChannel> added;

    for (int i = 0; i < driver->channel_count(); ++i) {
        // Ports the project already has are skipped without asking the driver. With ports 0 and 1
        // known and four inputs, channels are added for 2 and 3.
        kvr::hw::analog_input* input = ports.contains(i) ? nullptr : driver->ai(i);
        if (!input)
            continue;
        auto* channel = new devices_signals_item(nullptr);
        channel->portNumber = i;
        // All settings of the input are copied under one lock, so they describe the same state.
        // The model is changed only after the unlock.
        input->lock_device(QString());
        const QString name = input->name();
        // Ports count from 0 but the substitute name from 1: an unnamed input on port 2 is called
        // "Канал 3".
        channel->name = name.isEmpty() ? tr("Канал %1").arg(i + 1) : name;
        channel->units = input->unit();
        channel->sensitivity = input->sensitivity();
        channel->gain = input->gain();
        channel->offset = input->offset();
        channel->reference = input->reference();
        channel->inverse = input->is_inverting();
        channel->iepe = input->is_iepe();
        channel->coupling = input->is_coupling();
        // The low 24 bits are kept as RGB and the alpha is forced to 255, so 0x00336699 becomes
        // 0xFF336699 and a new channel cannot be invisible.
        channel->color = QColor(QRgb(0xFF000000u | (unsigned(input->color()) & 0xFFFFFFu)));
        input->unlock_device(QString());
        added.append({i, channel->name});
        item->signalsModel->append(channel);
    }
    // A connection that changes nothing ends here and does not mark the project as changed.
    if (!rateChanged && !coloured && added.isEmpty())
        return;
    // The device is changed in the project, not saved: the window says what changed.
    const QString label = item->alias.isEmpty() ? item->deviceName : item->alias;
    if (!added.isEmpty()) {
        // The list belongs to one device at a time: another device starts it afresh, while further
        // channels of the same device are added to it.
        if (m_addedChannelsDevice != item->uuid)
            m_addedChannels.clear();
        m_addedChannelsDevice = item->uuid;
        m_addedChannelsLabel = label;
        m_addedChannels.append(added);
    }
    if (rateChanged)
        m_deviceChanges.append(tr("При подключении частота устройства «%1» изменена с %2 на %3 Гц.")
                                   .arg(label)
                                   .arg(previousRate)
                                   .arg(item->rate));
    if (coloured)
        m_deviceChanges.append(
            tr("При подключении прозрачные цвета каналов устройства «%1» сделаны непрозрачными.").arg(label));
    refresh();
    markProjectChanged();
    emit stateChanged();
}

// Returns the names of added channels that the current point does not record. With no current
// point, or a point measured with another device, nothing counts as recorded and all added
// channels are returned.
QStringList RecorderController::unrecordedAddedChannels() const
{
    // The ports the current point records, when it is measured with that device.
    QSet<int> recorded;
    const points_item* point = m_currentIndex >= 0 && m_currentIndex < m_route.size()
                                   ? pointByUuid(m_route.at(m_currentIndex).pointUuid)
                                   : nullptr;
    const devices_item* device = point && point->getIsDeviceSelected() ? point->deviceItem : nullptr;
    if (device && device->uuid == m_addedChannelsDevice && device->signalsModel && point->channelsToWrite) {
        const auto& channels = device->signalsModel->items();
        for (int index : std::as_const(*point->channelsToWrite)) {
            // channelsToWrite holds positions in the device's channel list, not ports, so each is
            // translated: position 2 holding port 5 gives 5. Positions outside the list and null
            // entries are skipped.
            if (index >= 0 && index < channels.size() && channels.at(index))
                recorded.insert(channels.at(index)->portNumber);
        }
    }
    QStringList names;
    for (const AddedChannel& channel : m_addedChannels) {
        if (!recorded.contains(channel.port))
            names.append(channel.name);
    }
    return names;
}

// The text is built anew on each call, so the sentence about added channels goes away once the
// current point records them all. The rate and colour sentences stay as long as m_deviceChanges
// holds them.
QString RecorderController::deviceChangeNotice() const
{
    QStringList sentences;
    if (const QStringList names = unrecordedAddedChannels(); !names.isEmpty())
        sentences.append(tr("При подключении в устройство «%1» проекта добавлены каналы драйвера: %2. "
                            "Точки их не записывают, пока каналы не отмечены в редакторе проекта: "
                            "«Точки измерения» → «Каналы записи».")
                             .arg(m_addedChannelsLabel, names.join(QStringLiteral(", "))));
    sentences.append(m_deviceChanges);
    return sentences.join(u' ');
}

void RecorderController::announceDeviceChangeNotice()
{
    const QString notice = deviceChangeNotice();
    if (notice == m_announcedDeviceChangeNotice)
        return;
    // Stored before the signal, so a handler that leads back here with the same text returns at
    // once instead of emitting again.
    m_announcedDeviceChangeNotice = notice;
    emit stateChanged();
}
