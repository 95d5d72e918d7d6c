// The cluster's settings tree: the cluster status, the member selector, the
// section choice and, for the shown member, its network settings with their
// draft or the register fields of one module with their hardware state.
#include "trellis_device.h"
#include "trellis_device_legacy.h"
#include "trellis_module_control.h"

#include <QHash>
#include <QSet>

namespace {

const QString kMembers = QStringLiteral("members");
const QString kMemberId = QStringLiteral("memberId");
const QString kSelector = QStringLiteral("connectionSelector");
const QString kApplyState = QStringLiteral("applyState");
const QString kStale = QStringLiteral("stale");
const QString kDesired = QStringLiteral("desired");
const QString kLabel = QStringLiteral("label");
const QString kValue = QStringLiteral("value");
const QString kType = QStringLiteral("type");
const QString kData = QStringLiteral("data");
const QString kItems = QStringLiteral("items");
const QString kApplyButton = QStringLiteral("apply_button");
const QString kTypeLabel = QStringLiteral("label");
const QString kNetwork = QStringLiteral("network");
const QString kDac = QStringLiteral("dac");
const QString kTremo = QStringLiteral("tremo");

QJsonObject field(const QString& label, const QJsonValue& value, const QString& type)
{
    return QJsonObject{{kLabel, label}, {kValue, value}, {kType, type}};
}

QJsonObject action(const QString& label, const QString& caption, bool enabled)
{
    QJsonObject entry = field(label, caption, kTypeLabel);
    entry.insert(kApplyButton, enabled);
    return entry;
}

QString onOff(bool on)
{
    return on ? Trellis_device::tr("On") : Trellis_device::tr("Off");
}

QString stateLabel(const QString& state)
{
    if (state == QLatin1String("reading"))
        return Trellis_device::tr("Reading settings");
    if (state == QLatin1String("partial"))
        return Trellis_device::tr("Partially read");
    if (state == QLatin1String("pending"))
        return Trellis_device::tr("Pending");
    if (state == QLatin1String("applying"))
        return Trellis_device::tr("Applying settings");
    if (state == QLatin1String("failed"))
        return Trellis_device::tr("Failed");
    if (state == QLatin1String("requiresEnable"))
        return Trellis_device::tr("Explicit DAC enable required");
    if (state == QLatin1String("identityMismatch"))
        return Trellis_device::tr("Device identity mismatch");
    if (state == QLatin1String("incompatible"))
        return Trellis_device::tr("Incompatible cluster");
    return Trellis_device::tr("Unavailable");
}

QString moduleValueText(const QJsonObject& descriptor, const QJsonValue& value)
{
    for (const QJsonValue& item : descriptor.value(kItems).toArray()) {
        const QJsonObject o = item.toObject();
        if (o.value(kData) == value)
            return o.value(QStringLiteral("text")).toString();
    }
    if (value.isBool())
        return onOff(value.toBool());
    if (value.isDouble())
        return QString::number(value.toDouble(), 'f', descriptor.value(QStringLiteral("prec")).toInt(0));
    return value.toString();
}

// The legacy key of a field path; empty when the path has none.
QString legacyKeyOf(const QString& path)
{
    static const QHash<QString, QString> keys = [] {
        QHash<QString, QString> map;
        for (const auto& [key, fieldPath] : trellis::legacyKeys)
            if (!map.contains(QLatin1String(fieldPath)))
                map.insert(QLatin1String(fieldPath), QLatin1String(key));
        return map;
    }();
    return keys.value(path);
}

struct NetworkField
{
    const char* name;
    const char* label;
};

constexpr std::array<NetworkField, 7> networkFields{{
    {"dhcp", QT_TRANSLATE_NOOP("Trellis_device", "Use DHCP")},
    {"staticIp", QT_TRANSLATE_NOOP("Trellis_device", "Static IPv4 address")},
    {"staticGateway", QT_TRANSLATE_NOOP("Trellis_device", "Static gateway")},
    {"staticMask", QT_TRANSLATE_NOOP("Trellis_device", "Static subnet mask")},
    {"defaultIp", QT_TRANSLATE_NOOP("Trellis_device", "Default IPv4 address")},
    {"defaultGateway", QT_TRANSLATE_NOOP("Trellis_device", "Default gateway")},
    {"defaultMask", QT_TRANSLATE_NOOP("Trellis_device", "Default subnet mask")},
}};

} // namespace

void Trellis_device::get_settings(QJsonObject& settings) const
{
    kvr::hw::adc::get_settings(settings);
    settings.insert(QStringLiteral("04_cluster_info"), field(tr("Cluster status"), m_statusText, kTypeLabel));
    if (!settingsError.isEmpty())
        settings.insert(QStringLiteral("05_settings_error"),
                        field(tr("Saved settings error"), settingsError, kTypeLabel));

    const QString L = logicalId();
    const QJsonArray snapshotMembers = snapshot.value(kMembers).toArray();

    // Snapshot members first, then the saved members the snapshot lacks.
    QJsonArray displayed = snapshotMembers;
    QSet<QString> ids;
    for (const QJsonValue& v : snapshotMembers)
        ids.insert(v.toObject().value(kMemberId).toString());
    for (const QJsonValue& v : document.value(kMembers).toArray()) {
        const QJsonObject saved = v.toObject();
        if (ids.contains(saved.value(kMemberId).toString()))
            continue;
        QJsonObject m = saved;
        m.insert(kDesired, saved);
        m.insert(kStale, true);
        m.insert(kApplyState, QStringLiteral("unavailable"));
        displayed.append(m);
    }

    const QJsonObject reference =
        single && !snapshotMembers.isEmpty() ? snapshotMembers.first().toObject() : member(selectedMemberId);
    const bool referenceCurrent = reference.value(QStringLiteral("capabilitiesCurrent")).toBool(false) &&
                                  !reference.value(kStale).toBool(true) &&
                                  selectors.contains(reference.value(kSelector).toString());
    const QJsonObject capabilities = reference.value(QStringLiteral("capabilities")).toObject();
    const bool hasDac = referenceCurrent && capabilities.value(kDac).toBool(false);
    const bool hasTremo = referenceCurrent && capabilities.value(kTremo).toBool(false);
    const QString effective =
        (section == kDac && hasDac) || (section == kTremo && hasTremo) ? section : kNetwork;

    if (hasDac || hasTremo) {
        QJsonArray items{QJsonObject{{QStringLiteral("text"), tr("Network settings")}, {kData, kNetwork}}};
        if (hasDac)
            items.append(QJsonObject{{QStringLiteral("text"), tr("DAC settings")}, {kData, kDac}});
        if (hasTremo)
            items.append(QJsonObject{{QStringLiteral("text"), tr("TREMO settings")}, {kData, kTremo}});
        QJsonObject entry = field(tr("Settings section"), effective, QStringLiteral("combobox"));
        entry.insert(kData, effective);
        entry.insert(kItems, items);
        settings.insert(QStringLiteral("07_trellisSection"), entry);
    }

    const auto title = [](const QString& id, bool master) {
        return tr("%1 (%2)").arg(id.mid(3), master ? tr("Master") : tr("Slave"));
    };
    QSet<QString> selectable;
    if (!single) {
        QJsonArray items;
        if (selectedMemberId.isEmpty())
            items.append(QJsonObject{{QStringLiteral("text"), tr("Select an ADC")}, {kData, QString()}});
        for (const QJsonValue& v : std::as_const(displayed)) {
            const QJsonObject m = v.toObject();
            const QString id = m.value(kMemberId).toString();
            const qsizetype index = selectors.indexOf(m.value(kSelector).toString());
            if (!id.startsWith(QLatin1String("sn:")) || id == QLatin1String("sn:0") ||
                selectable.contains(id) || index < 0)
                continue;
            selectable.insert(id);
            items.append(QJsonObject{{QStringLiteral("text"), title(id, index == 0)}, {kData, id}});
        }
        if (!selectedMemberId.isEmpty() && !selectable.contains(selectedMemberId)) {
            items.append(QJsonObject{{QStringLiteral("text"), title(selectedMemberId, selectedIsMaster)},
                                     {kData, selectedMemberId}});
            const QString text = effective == kNetwork && networkMessages.contains(selectedMemberId)
                                     ? networkMessages.value(selectedMemberId)
                                     : tr("Selected ADC is temporarily unavailable");
            settings.insert(QStringLiteral("08_trellisMemberStatus"),
                            field(tr("ADC status"), text, kTypeLabel));
        }
        QJsonObject entry = field(tr("ADC serial number"), selectedMemberId, QStringLiteral("combobox"));
        entry.insert(kData, selectedMemberId);
        entry.insert(kItems, items);
        settings.insert(QStringLiteral("06_trellisMember/") + L, entry);
    }

    const bool legacy = single && displayed.size() == 1;
    for (const QJsonValue& v : std::as_const(displayed)) {
        const QJsonObject m = v.toObject();
        const QString id = m.value(kMemberId).toString();
        if (id.isEmpty())
            continue;
        if (!single && (id != selectedMemberId || !selectable.contains(id)))
            continue;
        const QString P = QStringLiteral("20_member/%1/").arg(id);
        if (single) {
            settings.insert(
                P + QStringLiteral("00_header"),
                field(tr("ADC sn: %1").arg(id.mid(3)), QJsonValue::Null, QStringLiteral("group")));
            const QString role = m.value(QStringLiteral("role")).toString();
            if (!role.isEmpty()) {
                const QString text = role == QLatin1String("master")  ? tr("Master")
                                     : role == QLatin1String("slave") ? tr("Slave")
                                                                      : tr("Single");
                settings.insert(P + QStringLiteral("01_role"), field(tr("Role"), text, kTypeLabel));
            }
        }
        if (effective == kNetwork)
            addNetworkSection(settings, m, P + QStringLiteral("08_network/") + L + u'/');
        else
            addModuleSection(settings, m, P, effective, legacy);
        if (!single)
            break;
    }
}

void Trellis_device::addNetworkSection(QJsonObject& settings, const QJsonObject& m, const QString& N) const
{
    const QString id = m.value(kMemberId).toString();
    const QJsonObject read = m.value(kNetwork).toObject();
    const QJsonObject draft = networkDrafts.value(id);
    const QString message = networkMessages.value(id);
    const QString applyState = m.value(kApplyState).toString();
    const bool editable = read.size() == 7 && pendingNetworkOperationId.isEmpty() &&
                          m.value(QStringLiteral("configured")).toBool(false) &&
                          applyState != QLatin1String("identityMismatch") &&
                          applyState != QLatin1String("incompatible");

    if (read.isEmpty() && message.isEmpty()) {
        settings.insert(N + QStringLiteral("01_status"),
                        field(tr("Network status"), tr("Network settings have not been read"), kTypeLabel));
    } else {
        if (!message.isEmpty())
            settings.insert(N + QStringLiteral("01_status"),
                            field(tr("Network status"), message, kTypeLabel));
        if (m.contains(QStringLiteral("networkAddress")))
            settings.insert(
                N + QStringLiteral("02_address"),
                field(tr("Connected IPv4 address"), m.value(QStringLiteral("networkAddress")), kTypeLabel));
        const QJsonValue dhcp = draft.contains(QStringLiteral("dhcp")) ? draft.value(QStringLiteral("dhcp"))
                                                                       : read.value(QStringLiteral("dhcp"));
        const bool staticMode = dhcp.isBool() && !dhcp.toBool();
        bool anyAdvanced = false;
        for (const NetworkField& f : networkFields) {
            const QString name = QLatin1String(f.name);
            if (!read.contains(name))
                continue;
            const bool advanced = name.startsWith(QLatin1String("default")) ||
                                  (name.startsWith(QLatin1String("static")) && !staticMode);
            anyAdvanced = anyAdvanced || advanced;
            if (advanced && !showNetworkAdvanced)
                continue;
            QJsonValue value = draft.contains(name) ? draft.value(name) : read.value(name);
            QString type;
            if (editable) {
                type = value.isBool() ? QStringLiteral("checkbox") : QStringLiteral("text");
            } else {
                type = kTypeLabel;
                if (value.isBool())
                    value = onOff(value.toBool());
            }
            settings.insert(N + (advanced ? QStringLiteral("z_") : QString()) + name,
                            field(tr(f.label), value, type));
        }
        if (anyAdvanced)
            settings.insert(N + QStringLiteral("z_advanced"),
                            field(tr("Advanced"), showNetworkAdvanced, QStringLiteral("checkbox")));
    }

    if (!draft.isEmpty() && pendingNetworkOperationId.isEmpty()) {
        settings.insert(N + QStringLiteral("zz_discard"),
                        action(tr("Discard network edits"), tr("Restore read values"), true));
        if (editable)
            settings.insert(N + QStringLiteral("zz_apply"),
                            action(tr("Apply network settings"), tr("Save and reboot ADC"), true));
    }
}

void Trellis_device::addModuleSection(QJsonObject& settings, const QJsonObject& displayedMember,
                                      const QString& P, const QString& module, bool legacy) const
{
    QJsonObject m = displayedMember;
    const QString id = m.value(kMemberId).toString();
    const QString applyState = m.value(kApplyState).toString();
    const bool stale = m.value(kStale).toBool(true);

    QString status;
    if (applyState == QLatin1String("ready") || applyState == QLatin1String("applied")) {
        const QJsonObject fieldErrors = m.value(QStringLiteral("fieldErrors")).toObject();
        if (stale)
            status = tr("Stale or unavailable");
        else if (!fieldErrors.isEmpty())
            status = tr("Partially read");
    } else {
        status = stateLabel(applyState);
    }
    const QJsonValue error = m.value(QStringLiteral("error"));
    const QString errorText =
        error.isObject() ? error.toObject().value(QStringLiteral("message")).toString() : error.toString();
    if (!errorText.isEmpty()) {
        if (status.isEmpty())
            status = errorText;
        else if (status != errorText)
            status = tr("%1 (%2)").arg(status, errorText);
    }

    const QJsonObject saved = desiredMember(id);
    if (!saved.isEmpty())
        m.insert(kDesired, saved);

    if (module == kDac && m.value(QStringLiteral("capabilitiesCurrent")).toBool(false) && !stale &&
        m.value(QStringLiteral("capabilities")).toObject().value(kDac).toBool(false)) {
        const bool restore =
            saved.value(QStringLiteral("dacResumePolicy")).toString() == QLatin1String("restore");
        const bool readOnly = !settingsError.isEmpty() || id.isEmpty() ||
                              applyState == QLatin1String("reading") ||
                              (isRunning() && !m.contains(QStringLiteral("configured")));
        QJsonObject entry =
            readOnly ? field(tr("DAC resume policy"),
                             restore ? tr("Restore enabled state") : tr("Manual enable"), kTypeLabel)
                     : field(tr("DAC resume policy"), restore ? 1 : 0, QStringLiteral("combobox"));
        entry.insert(kItems, QJsonArray{tr("Manual enable"), tr("Restore enabled state")});
        settings.insert(P + QStringLiteral("04_dacResumePolicy"), entry);
    }

    const bool overrides =
        !saved.value(kDac).toObject().isEmpty() || !saved.value(kTremo).toObject().isEmpty();
    const bool busy = applyState == QLatin1String("reading") || applyState == QLatin1String("applying") ||
                      applyState == QLatin1String("pending") || !settingsError.isEmpty() ||
                      !pendingNetworkOperationId.isEmpty();
    const bool releaseEnabled = !busy;
    if (overrides) {
        if (!busy && (applyState == QLatin1String("failed") || applyState == QLatin1String("partial")))
            settings.insert(
                P + QStringLiteral("05_retry"),
                action(tr("Retry desired settings"), tr("Apply all saved DAC and TREMO overrides"), true));
        settings.insert(P + QStringLiteral("80_advanced"),
                        field(tr("Advanced"), showModuleAdvanced, QStringLiteral("checkbox")));
        if (showModuleAdvanced)
            settings.insert(P + QStringLiteral("81_clear"),
                            action(tr("Release all overrides"),
                                   tr("Keep current DAC and TREMO hardware values"), releaseEnabled));
    }

    const QJsonObject results = m.value(QStringLiteral("fieldResults")).toObject();
    int counter = 0;
    for (const QJsonValue& v : Trellis_module_control::descriptors(m)) {
        const QJsonObject d = v.toObject();
        const QString path = d.value(QStringLiteral("path")).toString();
        const QList<QString> parts = path.split(u'.');
        if (!d.value(QStringLiteral("visible")).toBool(true) || parts.size() != 2 || parts.at(0) != module)
            continue;
        QJsonObject entry = d;
        const QString units = d.value(QStringLiteral("units")).toString();
        if (!units.isEmpty())
            entry.insert(kLabel, d.value(kLabel).toString() + QStringLiteral(", ") + units);
        if (entry.value(kType).toString() == QLatin1String("combobox"))
            entry.insert(kData, entry.value(kValue));
        if (!settingsError.isEmpty() || !d.value(QStringLiteral("available")).toBool(false)) {
            entry.insert(kType, kTypeLabel);
            const QJsonValue value = entry.value(kValue);
            if (value.isBool())
                entry.insert(kValue, onOff(value.toBool()));
            for (const QJsonValue& item : d.value(kItems).toArray()) {
                const QJsonObject o = item.toObject();
                if (o.value(kData) == value) {
                    entry.insert(kValue, o.value(QStringLiteral("text")));
                    break;
                }
            }
        }
        QString key = P + QStringLiteral("%1_").arg(counter + 10, 2, 10, QLatin1Char('0')) + parts.at(0) +
                      u'/' + parts.at(1);
        if (legacy) {
            const QString legacyKey = legacyKeyOf(path);
            if (!legacyKey.isEmpty())
                key = legacyKey;
        }
        if (d.value(QStringLiteral("managed")).toBool(false)) {
            const QJsonValue observed = d.value(QStringLiteral("observed"));
            const QJsonValue desired = d.value(kDesired);
            const QString result = results.value(path).toObject().value(QStringLiteral("status")).toString();
            const QString label = entry.value(kLabel).toString();
            if (!d.value(QStringLiteral("observedValid")).toBool(false))
                entry.insert(kLabel, tr("%1 (hardware value not read)").arg(label));
            else if (!result.isEmpty() && result != QLatin1String("verified"))
                entry.insert(kLabel, tr("%1 (last read %2, confirmation pending or failed)")
                                         .arg(label, moduleValueText(d, observed)));
            else if (observed != desired && moduleValueText(d, observed) != moduleValueText(d, desired))
                entry.insert(kLabel, tr("%1 (hardware %2)").arg(label, moduleValueText(d, observed)));
            if (overrides && showModuleAdvanced)
                settings.insert(P + QStringLiteral("82_") + parts.at(0) + u'/' + parts.at(1) +
                                    QStringLiteral("/clear"),
                                action(tr("Release %1 override").arg(d.value(kLabel).toString()),
                                       tr("Keep current hardware value"), releaseEnabled));
        }
        settings.insert(key, entry);
        ++counter;
    }

    if (status.isEmpty() && counter == 0)
        status = !saved.value(module).toObject().isEmpty()
                     ? tr("Overrides retained; hardware parameters are not confirmed")
                     : tr("No confirmed parameters in this section");
    if (!status.isEmpty())
        settings.insert(P + QStringLiteral("01_status"),
                        field(tr("Module settings status"), status, kTypeLabel));
}
