// What an entry that the settings view writes back does: a view choice, a
// network draft edit or a module request of one member.
#include "trellis_device.h"
#include "trellis_device_legacy.h"

#include <QHash>
#include <QLoggingCategory>

namespace {

// Routes one written-back entry by the shape of its name. View choices are stored in this object,
// and names that the base class handles end there. The rest is reduced to a member id and a
// slash-separated path, taken from a "member/" name or, for a one-unit cluster, from a legacy key.
// That path leads to editNetwork(), configureModules() or clearModuleOverrides(). An unknown name
// or a refused request leaves handled false.
const QString kMembers = QStringLiteral("members");
const QString kMemberId = QStringLiteral("memberId");

} // namespace

QString Trellis_device::legacyPath(const QString& name) const
{
    // Built once, on the first call; mid(3) cuts the order prefix, so "12_ampl" is found as "ampl"
    // and gives "dac.amplitudeMv".
    static const QHash<QString, QString> aliases = [] {
        QHash<QString, QString> map;
        for (const auto& [key, path] : trellis::legacyKeys)
            map.insert(QLatin1String(key).mid(3), QLatin1String(path));
        return map;
    }();
    return aliases.value(name);
}

void Trellis_device::set_setting_value(const QString& name, const QVariant& value, bool& handled)
{
    handled = false;
    if (name == QLatin1String("data_block")) {
        // The driver base's setter announces the new length, which the run's
        // buffer follows.
        set_data_block(value.toDouble());
        handled = true;
        return;
    }
    if (name == QLatin1String("trellisSection")) {
        const QString text = value.toString();
        if (text == QLatin1String("network") || text == QLatin1String("dac") ||
            text == QLatin1String("tremo")) {
            section = text;
            handled = true;
        }
        return;
    }
    if (name == QStringLiteral("trellisMember/") + logicalId()) {
        const QString id = value.toString();
        if (single || !id.startsWith(QLatin1String("sn:")) || id == QLatin1String("sn:0"))
            return;
        // A member absent from the snapshot can still be chosen by its saved settings, but its
        // selector has to be in the current list; position 0 makes it the master.
        QJsonObject m = member(id);
        if (m.isEmpty())
            m = desiredMember(id);
        const qsizetype index = selectors.indexOf(m.value(QStringLiteral("connectionSelector")).toString());
        if (m.isEmpty() || index < 0)
            return;
        selectedMemberId = id;
        selectedIsMaster = index == 0;
        handled = true;
        return;
    }
    // The base class goes before the member entries: a name it handles never reaches the parsing
    // below.
    kvr::hw::adc::set_setting_value(name, value, handled);
    if (handled)
        return;

    QString memberId;
    QString path;
    if (name.startsWith(QLatin1String("member/"))) {
        const QList<QString> parts = name.split(u'/');
        if (parts.size() < 3)
            return;
        memberId = parts.at(1);
        path = parts.mid(2).join(u'/');
        // An underscore as third character marks an order prefix: "10_dac/enabled" becomes
        // "dac/enabled", while a path starting with "network/" stays as it is.
        if (path.size() > 3 && path.at(2) == u'_')
            path = path.mid(3);
    } else if (single) {
        const QJsonArray members = snapshot.value(kMembers).toArray();
        if (members.size() == 1)
            memberId = members.first().toObject().value(kMemberId).toString();
        path = legacyPath(name).replace(u'.', u'/');
    } else {
        return;
    }
    if (memberId.isEmpty() || path.isEmpty())
        return;

    if (path == QLatin1String("advanced")) {
        showModuleAdvanced = value.toBool();
        handled = true;
        return;
    }
    if (path.startsWith(QLatin1String("network/"))) {
        const QList<QString> parts = path.split(u'/');
        if (parts.size() != 3 || parts.at(1) != logicalId())
            return;
        QString networkField = parts.at(2);
        if (networkField == QLatin1String("z_advanced")) {
            showNetworkAdvanced = value.toBool();
            handled = true;
            return;
        }
        // "zz_apply" and "zz_discard" do not start with "z_" and pass unchanged, while "z_dhcp"
        // would become "dhcp".
        if (networkField.startsWith(QLatin1String("z_")))
            networkField = networkField.mid(2);
        handled = editNetwork(memberId, networkField, value);
        return;
    }

    QJsonObject result;
    if (path == QLatin1String("retry")) {
        // An empty patch alters no module value but still registers an operation and, during a
        // run, sends a command.
        result = configureModules(memberId, QJsonObject());
    } else if (path == QLatin1String("clear")) {
        result = clearModuleOverrides(memberId, {});
    } else if (path == QLatin1String("dacResumePolicy")) {
        bool ok = false;
        const int policy = value.toInt(&ok);
        if (!ok || (policy != 0 && policy != 1))
            result = rejected(QStringLiteral("INVALID_VALUE"), tr("Invalid DAC resume policy"));
        else
            result = configureModules(
                memberId, QJsonObject{{QStringLiteral("dacResumePolicy"),
                                       policy == 1 ? QStringLiteral("restore") : QStringLiteral("manual")}});
    } else {
        // "dac/enabled/clear" drops the saved value of dac.enabled; "dac/enabled" becomes the
        // patch {"dac": {"enabled": value}}. Other lengths are ignored.
        const QList<QString> parts = path.split(u'/');
        if (parts.size() == 3 && parts.at(2) == QLatin1String("clear"))
            result = clearModuleOverrides(memberId, {parts.at(0) + u'.' + parts.at(1)});
        else if (parts.size() == 2)
            result = configureModules(
                memberId,
                QJsonObject{{parts.at(0), QJsonObject{{parts.at(1), QJsonValue::fromVariant(value)}}}});
        else
            return;
    }
    // Accepted means that the request was registered, not that the unit has applied it.
    handled = result.value(QStringLiteral("accepted")).toBool(false);
    if (!handled)
        qWarning().noquote()
            << "[Trellis][SETTINGS]"
            << result.value(QStringLiteral("error")).toObject().value(QStringLiteral("message")).toString();
}
