/*
 * Lists the engine's input channels with their references and attaches a reference to the entries
 * of the state's "specs". One walk over the channels collects both the references and the spectrum
 * objects beneath them; the entries are then compared with those objects by content. The spectra
 * must therefore still hold the data they had when `state` was filled, or no entry will match.
 */
#include "diagnostics/diagnostic_spectrum_context.h"

#include <kvr_core/analog_data.h>
#include <kvr_script/engine_diagnostic.h>
#include <kvr_script/spec.h>

#include <QJsonArray>
#include <QList>

#include <cmath>

namespace {

bool validReference(double value)
{
    return std::isfinite(value) && value > 0.0;
}

} // namespace

void DiagnosticSpectrumContext::capture(kvr::scr::engine_diagnostic& engine, QJsonObject& state)
{
    const int count = engine.count_ai();
    bool uniform = count > 0;
    // Taken from channel 0. If that channel is missing or its reference is unusable, `uniform` is
    // already false and this value is not written out.
    double common = 0.0;
    QJsonArray inputs;
    QList<const kvr::scr::spec*> spectra;
    for (int index = 0; index < count; ++index) {
        const kvr::analog_data* channel = engine.analog_input(index);
        if (!channel) {
            uniform = false;
            continue;
        }
        const double reference = channel->reference();
        QJsonObject input{{QStringLiteral("index"), index}, {QStringLiteral("name"), channel->name()}};
        if (validReference(reference)) {
            input.insert(QStringLiteral("reference"), reference);
            if (index == 0)
                common = reference;
            else if (reference != common)
                uniform = false;
        } else {
            uniform = false;
        }
        // A channel whose reference is not finite and positive is still listed, but without the
        // "reference" key.
        inputs.append(input);
        const QList<kvr::scr::spec*> found = channel->findChildren<kvr::scr::spec*>();
        for (const kvr::scr::spec* spectrum : found)
            if (!spectra.contains(spectrum))
                spectra.append(spectrum);
    }
    QJsonObject context{{QStringLiteral("version"), 1},
                        {QStringLiteral("inputs"), inputs},
                        {QStringLiteral("uniform"), uniform}};
    if (uniform)
        context.insert(QStringLiteral("reference"), common);
    state.insert(QStringLiteral("vovezeroSpectrumContext"), context);

    // Each spectrum's own state once, not once per entry.
    QList<QJsonArray> spectrumData;
    // Runs parallel to `spectra`: the same index means the same spectrum.
    spectrumData.reserve(spectra.size());
    for (const kvr::scr::spec* spectrum : std::as_const(spectra)) {
        QJsonObject own;
        spectrum->get_state(own);
        spectrumData.append(
            own.value(QLatin1String("spec")).toObject().value(QLatin1String("data")).toArray());
    }
    QJsonArray specs = state.value(QLatin1String("specs")).toArray();
    for (qsizetype i = 0; i < specs.size(); ++i) {
        QJsonObject entry = specs.at(i).toObject();
        const QString name = entry.value(QLatin1String("name")).toString();
        const double resolution = entry.value(QLatin1String("res")).toDouble(0.0);
        const QJsonArray data =
            entry.value(QLatin1String("spec")).toObject().value(QLatin1String("data")).toArray();
        bool matched = false;
        bool agreed = true;
        double reference = 0.0;
        // Several spectra may match one entry. Two matches with reference 1.0 give 1.0; 1.0 and
        // 2.0 disagree, which ends the loop and leaves the entry without a reference, as does a
        // single unusable value.
        for (qsizetype s = 0; s < spectra.size() && agreed; ++s) {
            const kvr::scr::spec* spectrum = spectra.at(s);
            const kvr::analog_data* source = spectrum->ad();
            if (!source || spectrum->name() != name || spectrum->resolution() != resolution ||
                spectrumData.at(s) != data)
                continue;
            const double value = source->reference();
            if (!validReference(value) || (matched && value != reference))
                agreed = false;
            matched = true;
            reference = value;
        }
        // Removing the key otherwise makes sure that no reference already present in the state
        // survives without a match.
        if (matched && agreed)
            entry.insert(QStringLiteral("reference"), reference);
        else
            entry.remove(QStringLiteral("reference"));
        specs[i] = entry;
    }
    state.insert(QStringLiteral("specs"), specs);
}
