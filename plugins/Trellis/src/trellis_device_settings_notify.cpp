// Tells the settings view to read the tree again only when what it shows
// changed, and the modules observers after every change of the state.
#include "trellis_device.h"
#include "trellis_modules_notifier.h"

#include <kvr_core/device.h>

#include <array>

void Trellis_device::initSettingsView()
{
    visibleSettingsCache = visibleSettings();
    // After the view's own edit it reads the tree again by itself; the next
    // comparison starts from what it then shows.
    connect(kvr_device(), &kvr::data_model_node::parameter_changed, this, [this](const QString& name) {
        if (name != QLatin1String("trellisModules"))
            visibleSettingsCache = visibleSettings();
    });
}

QJsonObject Trellis_device::visibleSettings() const
{
    static const std::array<QString, 12> editorKeys{
        QStringLiteral("type"),  QStringLiteral("label"),     QStringLiteral("value"),
        QStringLiteral("min"),   QStringLiteral("max"),       QStringLiteral("prec"),
        QStringLiteral("items"), QStringLiteral("data"),      QStringLiteral("editable"),
        QStringLiteral("model"), QStringLiteral("to_double"), QStringLiteral("apply_button")};
    QJsonObject settings;
    get_settings(settings);
    QJsonObject visible;
    for (auto it = settings.constBegin(); it != settings.constEnd(); ++it) {
        const QJsonObject entry = it.value().toObject();
        QJsonObject reduced;
        for (const QString& key : editorKeys) {
            const QJsonValue value = entry.value(key);
            if (!value.isUndefined())
                reduced.insert(key, value);
        }
        visible.insert(it.key(), reduced);
    }
    return visible;
}

void Trellis_device::notifySettings()
{
    QJsonObject visible = visibleSettings();
    if (visible != visibleSettingsCache) {
        visibleSettingsCache = std::move(visible);
        emit kvr_device()->parameter_changed(QStringLiteral("trellisModules"));
    }
    if (notifier->stateObserved())
        emit notifier->stateChanged(modulesSnapshot());
}
