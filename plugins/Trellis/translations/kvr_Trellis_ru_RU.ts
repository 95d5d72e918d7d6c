<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Trellis_device</name>
    <message>
        <source>Not connected</source>
        <translation>Не подключено</translation>
    </message>
    <message>
        <source>Invalid or duplicate ADC selectors</source>
        <translation>Недопустимые или повторяющиеся селекторы АЦП</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Остановлено</translation>
    </message>
    <message>
        <source>Network settings were not verified before shutdown.</source>
        <translation>Сетевые параметры не удалось проверить до завершения работы.</translation>
    </message>
    <message>
        <source>Acquisition stopped</source>
        <translation>Сбор данных остановлен</translation>
    </message>
    <message>
        <source>Input %1</source>
        <translation>Вход %1</translation>
    </message>
    <message>
        <source>Operation not found</source>
        <translation>Операция не найдена</translation>
    </message>
    <message>
        <source>Network settings verified</source>
        <translation>Сетевые параметры проверены</translation>
    </message>
    <message>
        <source>Applying network settings</source>
        <translation>Применение сетевых параметров</translation>
    </message>
    <message>
        <source>Incorrect caller thread</source>
        <translation>Вызов из неверного потока</translation>
    </message>
    <message>
        <source>A network change is in progress</source>
        <translation>Выполняется изменение сетевых параметров</translation>
    </message>
    <message>
        <source>Unknown cluster member</source>
        <translation>Неизвестный АЦП кластера</translation>
    </message>
    <message>
        <source>The member identity has not been read yet</source>
        <translation>Идентификатор АЦП ещё не прочитан</translation>
    </message>
    <message>
        <source>Device identity mismatch</source>
        <translation>Идентификатор устройства не совпадает</translation>
    </message>
    <message>
        <source>Incompatible cluster</source>
        <translation>Несовместимые АЦП в кластере</translation>
    </message>
    <message>
        <source>Module settings are still being read</source>
        <translation>Настройки модулей ещё считываются</translation>
    </message>
    <message>
        <source>Invalid module settings (%1)</source>
        <translation>Недопустимые настройки модулей (%1)</translation>
    </message>
    <message>
        <source>Cluster is initializing</source>
        <translation>Инициализация кластера</translation>
    </message>
    <message>
        <source>No saved settings for this member</source>
        <translation>Для этого АЦП нет сохранённых настроек</translation>
    </message>
    <message>
        <source>Unknown module field</source>
        <translation>Неизвестное поле модуля</translation>
    </message>
    <message>
        <source>Unsupported or invalid module settings schema</source>
        <translation>Неподдерживаемая или недопустимая схема настроек модулей</translation>
    </message>
    <message>
        <source>Module settings belong to a different logical device</source>
        <translation>Настройки модулей относятся к другому логическому устройству</translation>
    </message>
    <message>
        <source>Unknown settings document field</source>
        <translation>Неизвестное поле документа настроек</translation>
    </message>
    <message>
        <source>Invalid member settings</source>
        <translation>Недопустимые настройки АЦП</translation>
    </message>
    <message>
        <source>Invalid saved member settings (%1)</source>
        <translation>Недопустимые сохранённые настройки АЦП (%1)</translation>
    </message>
    <message>
        <source>Duplicate member identity in module settings</source>
        <translation>Повторяющийся идентификатор АЦП в настройках модулей</translation>
    </message>
    <message>
        <source>Module settings document is too large</source>
        <translation>Документ настроек модулей слишком велик</translation>
    </message>
    <message>
        <source>Invalid or unsupported saved module settings</source>
        <translation>Недопустимые или неподдерживаемые сохранённые настройки модулей</translation>
    </message>
    <message>
        <source>Cluster status</source>
        <translation>Состояние кластера</translation>
    </message>
    <message>
        <source>Saved settings error</source>
        <translation>Ошибка сохранённых настроек</translation>
    </message>
    <message>
        <source>Settings section</source>
        <translation>Раздел настроек</translation>
    </message>
    <message>
        <source>Network settings</source>
        <translation>Сетевые параметры</translation>
    </message>
    <message>
        <source>DAC settings</source>
        <translation>Настройки ЦАП</translation>
    </message>
    <message>
        <source>TREMO settings</source>
        <translation>Настройки TREMO</translation>
    </message>
    <message>
        <source>Select an ADC</source>
        <translation>Выберите АЦП</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>Master</source>
        <translation>Master</translation>
    </message>
    <message>
        <source>Slave</source>
        <translation>Slave</translation>
    </message>
    <message>
        <source>Single</source>
        <translation>Одиночный</translation>
    </message>
    <message>
        <source>Selected ADC is temporarily unavailable</source>
        <translation>Выбранный АЦП временно недоступен</translation>
    </message>
    <message>
        <source>ADC status</source>
        <translation>Состояние АЦП</translation>
    </message>
    <message>
        <source>ADC serial number</source>
        <translation>Серийный номер АЦП</translation>
    </message>
    <message>
        <source>ADC sn: %1</source>
        <translation>АЦП, сер. № %1</translation>
    </message>
    <message>
        <source>Role</source>
        <translation>Роль</translation>
    </message>
    <message>
        <source>Network status</source>
        <translation>Состояние сетевых настроек</translation>
    </message>
    <message>
        <source>Network settings have not been read</source>
        <translation>Сетевые параметры ещё не прочитаны</translation>
    </message>
    <message>
        <source>Connected IPv4 address</source>
        <translation>Текущий IPv4-адрес</translation>
    </message>
    <message>
        <source>Use DHCP</source>
        <translation>Использовать DHCP</translation>
    </message>
    <message>
        <source>Static IPv4 address</source>
        <translation>Статический IPv4-адрес</translation>
    </message>
    <message>
        <source>Static gateway</source>
        <translation>Статический шлюз</translation>
    </message>
    <message>
        <source>Static subnet mask</source>
        <translation>Статическая маска подсети</translation>
    </message>
    <message>
        <source>Default IPv4 address</source>
        <translation>Резервный IPv4-адрес</translation>
    </message>
    <message>
        <source>Default gateway</source>
        <translation>Резервный шлюз</translation>
    </message>
    <message>
        <source>Default subnet mask</source>
        <translation>Резервная маска подсети</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Вкл.</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Выкл.</translation>
    </message>
    <message>
        <source>Advanced</source>
        <translation>Дополнительно</translation>
    </message>
    <message>
        <source>Discard network edits</source>
        <translation>Отменить изменения сети</translation>
    </message>
    <message>
        <source>Restore read values</source>
        <translation>Вернуть прочитанные значения</translation>
    </message>
    <message>
        <source>Apply network settings</source>
        <translation>Применить сетевые параметры</translation>
    </message>
    <message>
        <source>Save and reboot ADC</source>
        <translation>Сохранить и перезагрузить АЦП</translation>
    </message>
    <message>
        <source>Stale or unavailable</source>
        <translation>Устарели или недоступны</translation>
    </message>
    <message>
        <source>Partially read</source>
        <translation>Прочитано частично</translation>
    </message>
    <message>
        <source>Reading settings</source>
        <translation>Чтение настроек</translation>
    </message>
    <message>
        <source>Pending</source>
        <translation>Ожидание</translation>
    </message>
    <message>
        <source>Applying settings</source>
        <translation>Применение настроек</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Explicit DAC enable required</source>
        <translation>ЦАП нужно включить вручную</translation>
    </message>
    <message>
        <source>Unavailable</source>
        <translation>Недоступно</translation>
    </message>
    <message>
        <source>DAC resume policy</source>
        <translation>Политика восстановления ЦАП</translation>
    </message>
    <message>
        <source>Manual enable</source>
        <translation>Ручное включение</translation>
    </message>
    <message>
        <source>Restore enabled state</source>
        <translation>Восстанавливать включённое состояние</translation>
    </message>
    <message>
        <source>Retry desired settings</source>
        <translation>Повторить применение сохранённых настроек</translation>
    </message>
    <message>
        <source>Apply all saved DAC and TREMO overrides</source>
        <translation>Применить все сохранённые переопределения ЦАП и TREMO</translation>
    </message>
    <message>
        <source>Release all overrides</source>
        <translation>Сбросить все переопределения</translation>
    </message>
    <message>
        <source>Keep current DAC and TREMO hardware values</source>
        <translation>Оставить текущие значения ЦАП и TREMO в АЦП</translation>
    </message>
    <message>
        <source>%1 (hardware value not read)</source>
        <translation>%1 (значение в АЦП не прочитано)</translation>
    </message>
    <message>
        <source>%1 (last read %2, confirmation pending or failed)</source>
        <translation>%1 (последнее прочитанное значение %2, подтверждение ожидается или не получено)</translation>
    </message>
    <message>
        <source>%1 (hardware %2)</source>
        <translation>%1 (в АЦП %2)</translation>
    </message>
    <message>
        <source>Release %1 override</source>
        <translation>Сбросить переопределение «%1»</translation>
    </message>
    <message>
        <source>Keep current hardware value</source>
        <translation>Оставить текущее значение в АЦП</translation>
    </message>
    <message>
        <source>Overrides retained; hardware parameters are not confirmed</source>
        <translation>Переопределения сохранены, параметры АЦП не подтверждены</translation>
    </message>
    <message>
        <source>No confirmed parameters in this section</source>
        <translation>В этом разделе нет подтверждённых параметров</translation>
    </message>
    <message>
        <source>Module settings status</source>
        <translation>Состояние настроек модулей</translation>
    </message>
    <message>
        <source>Invalid DAC resume policy</source>
        <translation>Недопустимая политика восстановления ЦАП</translation>
    </message>
    <message>
        <source>Network edits are pending</source>
        <translation>Есть неприменённые изменения сети</translation>
    </message>
</context>
<context>
    <name>Trellis_module_control</name>
    <message>
        <source>Enable DAC</source>
        <translation>Включить ЦАП</translation>
    </message>
    <message>
        <source>Stay on while disconnected</source>
        <translation>Оставлять включённым при потере связи</translation>
    </message>
    <message>
        <source>DAC mode</source>
        <translation>Режим ЦАП</translation>
    </message>
    <message>
        <source>Amplitude</source>
        <translation>Амплитуда</translation>
    </message>
    <message>
        <source>Frequency</source>
        <translation>Частота</translation>
    </message>
    <message>
        <source>Noise high pass</source>
        <translation>ФВЧ шума</translation>
    </message>
    <message>
        <source>Noise low pass</source>
        <translation>ФНЧ шума</translation>
    </message>
    <message>
        <source>Tremo mode</source>
        <translation>Режим TREMO</translation>
    </message>
    <message>
        <source>Peak range</source>
        <translation>Диапазон пикового значения</translation>
    </message>
    <message>
        <source>RMS range</source>
        <translation>Диапазон СКЗ</translation>
    </message>
    <message>
        <source>Peak-to-peak range</source>
        <translation>Диапазон размаха</translation>
    </message>
    <message>
        <source>Gap range</source>
        <translation>Диапазон зазора</translation>
    </message>
    <message>
        <source>Displacement range</source>
        <translation>Диапазон перемещения</translation>
    </message>
    <message>
        <source>Restore mode</source>
        <translation>Режим восстановления</translation>
    </message>
    <message>
        <source>Over time</source>
        <translation>Время превышения</translation>
    </message>
    <message>
        <source>Start pause</source>
        <translation>Задержка запуска</translation>
    </message>
    <message>
        <source>High pass</source>
        <translation>Фильтр верхних частот</translation>
    </message>
    <message>
        <source>Low pass</source>
        <translation>Фильтр нижних частот</translation>
    </message>
    <message>
        <source>Relay 1 limit</source>
        <translation>Порог реле 1</translation>
    </message>
    <message>
        <source>Relay 2 limit</source>
        <translation>Порог реле 2</translation>
    </message>
    <message>
        <source>Relay 3 limit</source>
        <translation>Порог реле 3</translation>
    </message>
    <message>
        <source>Relay 1 default</source>
        <translation>Состояние реле 1 по умолчанию</translation>
    </message>
    <message>
        <source>Relay 2 default</source>
        <translation>Состояние реле 2 по умолчанию</translation>
    </message>
    <message>
        <source>Relay 3 default</source>
        <translation>Состояние реле 3 по умолчанию</translation>
    </message>
    <message>
        <source>OK output</source>
        <translation>Выход «Норма»</translation>
    </message>
    <message>
        <source>Enable 50 Hz filter</source>
        <translation>Включить фильтр 50 Гц</translation>
    </message>
    <message>
        <source>Median filter</source>
        <translation>Медианный фильтр</translation>
    </message>
    <message>
        <source>Tremo sensitivity</source>
        <translation>Чувствительность TREMO</translation>
    </message>
    <message>
        <source>Tacho labels</source>
        <translation>Тахометки</translation>
    </message>
    <message>
        <source>Mode %1</source>
        <translation>Режим %1</translation>
    </message>
    <message>
        <source>Harmonic</source>
        <translation>Гармонический сигнал</translation>
    </message>
    <message>
        <source>Noise</source>
        <translation>Шум</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Автоматический</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Ручной</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>Выключено</translation>
    </message>
    <message>
        <source>Relay 1</source>
        <translation>Реле 1</translation>
    </message>
    <message>
        <source>Relay 2</source>
        <translation>Реле 2</translation>
    </message>
    <message>
        <source>Relay 3</source>
        <translation>Реле 3</translation>
    </message>
    <message>
        <source>0 seconds</source>
        <translation>0 секунд</translation>
    </message>
    <message>
        <source>20 seconds</source>
        <translation>20 секунд</translation>
    </message>
    <message>
        <source>Unsupported observed mode (%1)</source>
        <translation>Неподдерживаемый прочитанный режим (%1)</translation>
    </message>
    <message>
        <source>The ADC cannot accept a register request.</source>
        <translation>АЦП не может принять запрос к регистру.</translation>
    </message>
    <message>
        <source>Reading or writing an ADC module register failed.</source>
        <translation>Не удалось прочитать или записать регистр модуля АЦП.</translation>
    </message>
    <message>
        <source>Applying an ADC module setting failed.</source>
        <translation>Не удалось применить настройку модуля АЦП.</translation>
    </message>
    <message>
        <source>An ADC module register contains invalid data.</source>
        <translation>Регистр модуля АЦП содержит недопустимые данные.</translation>
    </message>
    <message>
        <source>The ADC returned invalid readback data.</source>
        <translation>АЦП вернул недопустимые данные при проверочном чтении.</translation>
    </message>
    <message>
        <source>The ADC readback differs from the requested value.</source>
        <translation>Прочитанное значение отличается от заданного.</translation>
    </message>
    <message>
        <source>The observed mode is not supported by this ADC.</source>
        <translation>Прочитанный режим не поддерживается этим АЦП.</translation>
    </message>
    <message>
        <source>Some ADC module fields could not be read or applied.</source>
        <translation>Не удалось прочитать или применить часть параметров модулей АЦП.</translation>
    </message>
    <message>
        <source>The ADC connection was closed.</source>
        <translation>Соединение с АЦП закрыто.</translation>
    </message>
    <message>
        <source>The saved settings do not match this ADC.</source>
        <translation>Сохранённые настройки относятся к другому АЦП.</translation>
    </message>
    <message>
        <source>Some saved module settings are invalid.</source>
        <translation>Часть сохранённых настроек модулей недопустима.</translation>
    </message>
    <message>
        <source>The module settings cannot be accepted.</source>
        <translation>Настройки модулей не приняты.</translation>
    </message>
    <message>
        <source>A newer configuration replaced this request.</source>
        <translation>Запрос заменён более новыми настройками.</translation>
    </message>
    <message>
        <source>The ADC modules are still being read.</source>
        <translation>Чтение модулей АЦП ещё не завершено.</translation>
    </message>
    <message>
        <source>The override field is unknown.</source>
        <translation>Неизвестное поле переопределения.</translation>
    </message>
    <message>
        <source>The saved override is unavailable on this connection.</source>
        <translation>Сохранённое переопределение недоступно при текущем подключении.</translation>
    </message>
</context>
<context>
    <name>Trellis_runtime</name>
    <message>
        <source>Single</source>
        <translation>Одиночный</translation>
    </message>
    <message>
        <source>Master</source>
        <translation>Master</translation>
    </message>
    <message>
        <source>Slave</source>
        <translation>Slave</translation>
    </message>
    <message>
        <source>Connecting cluster members.</source>
        <translation>Подключение АЦП кластера.</translation>
    </message>
    <message>
        <source>Reading member configuration.</source>
        <translation>Чтение конфигурации АЦП.</translation>
    </message>
    <message>
        <source>Running.</source>
        <translation>Сбор идёт.</translation>
    </message>
    <message>
        <source>Invalid acquisition start request.</source>
        <translation>Недопустимый запрос на запуск сбора.</translation>
    </message>
    <message>
        <source>Invalid member selector: %1</source>
        <translation>Недопустимый идентификатор подключения АЦП %1.</translation>
    </message>
    <message>
        <source>Member identity or acquisition configuration could not be read.</source>
        <translation>Не удалось прочитать идентификатор АЦП или параметры сбора.</translation>
    </message>
    <message>
        <source>Member %1 disconnected.</source>
        <translation>АЦП %1 отключён.</translation>
    </message>
    <message>
        <source>Acquisition start was not acknowledged.</source>
        <translation>Старт сбора не подтверждён.</translation>
    </message>
    <message>
        <source>Acquisition stop was not acknowledged.</source>
        <translation>Остановка сбора не подтверждена.</translation>
    </message>
    <message>
        <source>Member module settings could not be applied.</source>
        <translation>Не удалось применить настройки модулей АЦП.</translation>
    </message>
    <message>
        <source>The acquisition layout changed after reconnect. Restart the device to accept a new layout.</source>
        <translation>Параметры сбора изменились после переподключения. Перезапустите устройство, чтобы принять изменения.</translation>
    </message>
    <message>
        <source>Every cluster member must have a unique nonzero serial number.</source>
        <translation>У каждого АЦП кластера должен быть уникальный ненулевой серийный номер.</translation>
    </message>
    <message>
        <source>A connected member does not match its requested serial number.</source>
        <translation>Серийный номер подключённого АЦП не совпадает с заданным.</translation>
    </message>
    <message>
        <source>Invalid member acquisition layout.</source>
        <translation>Недопустимые параметры сбора АЦП.</translation>
    </message>
    <message>
        <source>Cluster members have incompatible acquisition layouts.</source>
        <translation>Параметры сбора у АЦП кластера несовместимы.</translation>
    </message>
    <message>
        <source>Invalid member calibration values.</source>
        <translation>Недопустимые калибровочные значения АЦП.</translation>
    </message>
    <message>
        <source>The acquisition packet exceeds the supported size.</source>
        <translation>Размер пакета данных превышает допустимый.</translation>
    </message>
    <message>
        <source>Module control is blocked because acquisition stop was not acknowledged.</source>
        <translation>Управление модулями заблокировано, поскольку остановка сбора не подтверждена.</translation>
    </message>
    <message>
        <source>Acquisition was shut down.</source>
        <translation>Сбор завершён.</translation>
    </message>
    <message>
        <source>The selected member is not ready for module control.</source>
        <translation>Выбранный АЦП не готов к управлению модулями.</translation>
    </message>
    <message>
        <source>The module settings are invalid.</source>
        <translation>Недопустимые настройки модулей.</translation>
    </message>
    <message>
        <source>The module override field is unknown.</source>
        <translation>Неизвестное поле переопределения модуля.</translation>
    </message>
    <message>
        <source>The module overrides could not be cleared.</source>
        <translation>Не удалось сбросить переопределения модулей.</translation>
    </message>
    <message>
        <source>Saved settings belong to a different serial number at this address.</source>
        <translation>Сохранённые настройки для этого адреса относятся к АЦП с другим серийным номером.</translation>
    </message>
    <message>
        <source>Applying network settings.</source>
        <translation>Применяются сетевые параметры.</translation>
    </message>
    <message>
        <source>The ADC is not ready for a network change.</source>
        <translation>АЦП не готов к изменению сетевых параметров.</translation>
    </message>
    <message>
        <source>Wait for the cluster to finish its current operation.</source>
        <translation>Дождитесь завершения текущей операции кластера.</translation>
    </message>
    <message>
        <source>Read the ADC network settings before editing them.</source>
        <translation>Прочитайте сетевые параметры АЦП перед редактированием.</translation>
    </message>
    <message>
        <source>Network settings changed while editing. Review the values and apply again.</source>
        <translation>Сетевые параметры изменились во время редактирования. Проверьте значения и примените их снова.</translation>
    </message>
    <message>
        <source>Enter all addresses and masks in dotted IPv4 notation.</source>
        <translation>Введите все адреса и маски в точечной записи IPv4.</translation>
    </message>
    <message>
        <source>Use a contiguous IPv4 subnet mask.</source>
        <translation>Укажите маску подсети с непрерывной последовательностью единичных битов.</translation>
    </message>
    <message>
        <source>Use a unicast IPv4 address or 0.0.0.0 for an unset value.</source>
        <translation>Укажите индивидуальный IPv4-адрес или 0.0.0.0, если адрес не задан.</translation>
    </message>
    <message>
        <source>Static mode requires an IPv4 address and subnet mask.</source>
        <translation>Для статического режима необходимы IPv4-адрес и маска подсети.</translation>
    </message>
    <message>
        <source>This IPv4 address is already used by another cluster member.</source>
        <translation>Этот IPv4-адрес уже используется другим АЦП кластера.</translation>
    </message>
    <message>
        <source>The cluster stopped responding before the network change.</source>
        <translation>Кластер перестал отвечать до изменения сетевых параметров.</translation>
    </message>
    <message>
        <source>The ADC cannot accept the network command.</source>
        <translation>АЦП не может принять сетевую команду.</translation>
    </message>
    <message>
        <source>The ADC rejected or failed to verify network register %1.</source>
        <translation>АЦП отклонил сетевой регистр %1 или не подтвердил записанное значение.</translation>
    </message>
    <message>
        <source>Network settings could not be verified. Reconnect using %1.</source>
        <translation>Не удалось проверить сетевые параметры. Переподключитесь по адресу или идентификатору %1.</translation>
    </message>
    <message>
        <source>Network readback differs from the requested values. The ADC is reachable using %1.</source>
        <translation>Прочитанные сетевые параметры отличаются от заданных. АЦП доступен по адресу или идентификатору %1.</translation>
    </message>
    <message>
        <source>The ADC disconnected before network settings were saved.</source>
        <translation>АЦП отключился до сохранения сетевых параметров.</translation>
    </message>
    <message>
        <source>Network settings were not verified before shutdown.</source>
        <translation>Сетевые параметры не удалось проверить до завершения работы.</translation>
    </message>
</context>
</TS>
