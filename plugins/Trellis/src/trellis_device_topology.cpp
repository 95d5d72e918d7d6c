// Published topologies and verified selectors, in the owner thread.
#include "trellis_device.h"

#include <kvr_core/device.h>
#include <kvr_hw/analog_input.h>

namespace {

const QString kPorts = QStringLiteral("ports");
const QString kTacho = QStringLiteral("tacho");
const QString kName = QStringLiteral("name");

// Compares only the tacho mark and the name, position by position. A topology that differs just in
// rate, coupling or iepe therefore counts as the same layout, and the inputs are not rebuilt for
// it.
bool sameLayout(const QJsonArray& a, const QJsonArray& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QJsonObject x = a.at(i).toObject();
        const QJsonObject y = b.at(i).toObject();
        if (x.value(kTacho) != y.value(kTacho) || x.value(kName) != y.value(kName))
            return false;
    }
    return true;
}

// The project's settings of one channel, in the order of the array.
void applyChannel(kvr::hw::analog_input* input, const QJsonObject& c)
{
    // A missing name keeps the one the input already has. Missing numbers fall back to neutral
    // values, 1 for factors and 0 for the offset.
    input->set_name(c.value(kName).toString(input->name()));
    input->set_color(c.value(QStringLiteral("color")).toInt(0));
    input->set_sensitivity(c.value(QStringLiteral("sensitivity")).toDouble(1.0));
    input->set_gain(c.value(QStringLiteral("gain")).toDouble(1.0));
    input->set_offset(c.value(QStringLiteral("offset")).toDouble(0.0));
    input->set_inverting(c.value(QStringLiteral("inverse")).toBool(false));
    input->set_reference(c.value(QStringLiteral("reference")).toDouble(1.0));
    input->set_scale(c.value(QStringLiteral("scale")).toDouble(1.0));
    input->set_unit(c.value(QStringLiteral("units")).toString());
    input->set_iepe(c.value(QStringLiteral("iepe")).toBool(false));
    input->set_coupling(c.value(QStringLiteral("coupling")).toBool(false));
}

} // namespace

// Takes a newly published topology. One without ports, or with more than maxPorts, is dropped: the
// old topology stays and no signal is sent.
void Trellis_device::acceptTopology(const QJsonObject& published, quint64 revision)
{
    const QJsonArray ports = published.value(kPorts).toArray();
    if (ports.isEmpty() || ports.size() > maxPorts)
        return;
    const QJsonArray old = topology.value(kPorts).toArray();
    // The device's own input count is compared too, so inputs that do not match the old topology
    // are rebuilt even if both port lists agree.
    const bool unchanged = qsizetype(kvr_device()->count_ai()) == old.size() && sameLayout(old, ports);
    topology = published;
    if (!unchanged) {
        emit begin_reset();
        set_channel_count(ports.size());
        clear_ai();
    } else {
        set_channel_count(ports.size());
    }
    set_ai();
    set_rate(published.value(QStringLiteral("rate")).toDouble(0));

    // Only rebuilt inputs get names and project settings; with an unchanged layout the inputs are
    // not given them again.
    if (!unchanged) {
        const QJsonArray channels = config().toArray();
        for (int i = 0; i < channel_count(); ++i) {
            kvr::hw::analog_input* input = ai(i);
            if (!input)
                continue;
            const QJsonObject p = ports.at(i).toObject();
            // Published values go in first, so the project's entry for the port can replace them.
            // An entry without portNumber reads as -1 and matches no input.
            input->set_name(p.value(kName).toString());
            input->set_coupling(p.value(QStringLiteral("coupling")).toBool(false));
            input->set_iepe(p.value(QStringLiteral("iepe")).toBool(false));
            for (const QJsonValue& value : channels) {
                const QJsonObject c = value.toObject();
                if (c.value(QStringLiteral("portNumber")).toInt(-1) == i)
                    applyChannel(input, c);
            }
        }
        emit end_reset();
    }
    restorePortModes();
    emit sampleTopologyReady(revision, rate(), channel_count(), data_block());
}

// Stores the selector under which a unit was verified. An index outside the list is ignored.
void Trellis_device::acceptVerifiedSelector(int index, const QString& selector, const QString& memberId)
{
    if (index < 0 || index >= selectors.size())
        return;
    // The device id is the list of selectors joined by commas, "a" and "b" giving "a,b", so one
    // changed selector changes the whole id.
    if (selectors.at(index) != selector) {
        selectors[index] = selector;
        const QString id = selectors.join(u',');
        set_id(id);
        kvr_device()->set_id(id);
    }
    QJsonObject entry = desiredMember(memberId);
    // Only a member that already has a saved entry is updated; none is created here.
    if (!entry.isEmpty()) {
        entry.insert(QStringLiteral("connectionSelector"), selector);
        putDesiredMember(entry);
    }
}
