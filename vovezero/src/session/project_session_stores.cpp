// The session stores and project sidecars of ProjectSession: the recent list,
// the panel layout, spectrum comparisons and workspace context, the vovezero
// settings with the traffic-light rules and point thresholds, the marker
// states and the live trends.

#include "vovezero/session/project_session.h"

#include "vovezero/recorder/recorder_controller.h"
#include "vovezero/session/marker_state_store.h"
#include "vovezero/session/project_recent_store.h"
#include "vovezero/session/sidecar_path.h"
#include "vovezero/session/workspace_state_store.h"

#include <kvrd/data/pointModels/points_model.h>
#include <kvrd/data/project.h>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QUuid>

namespace {

const QString layoutSuffix = QStringLiteral(".layout.json");
const QString spectraSuffix = QStringLiteral(".spectra.json");
constexpr qint64 layoutMaxBytes = 1048576;
constexpr qsizetype workspaceContextMaxBytes = 262144;

} // namespace

QString ProjectSession::recentTitle() const
{
    const QString title = m_project ? m_project->projectTitle.trimmed() : QString();
    return title.isEmpty() ? QFileInfo(m_filePath).completeBaseName() : title;
}

void ProjectSession::storeRecentProjects()
{
    if (!vovezero::ProjectRecentStore::save(m_recentProjects))
        qWarning("Unable to persist recent project history");
    emit recentProjectsChanged();
}

void ProjectSession::clearRecentProjects()
{
    if (m_recentProjects.isEmpty())
        return;
    m_recentProjects.clear();
    storeRecentProjects();
}

bool ProjectSession::recentProjectMissing(const QString& path) const
{
    return vovezero::ProjectRecentStore::isMissing(path);
}

QVariantMap ProjectSession::loadWorkspace(const QString& suffix, qint64 maxBytes, const QString& invalidText,
                                          const QString& tooLargeText) const
{
    QVariantMap state =
        vovezero::WorkspaceStateStore::load(m_filePath, suffix, maxBytes, invalidText, tooLargeText);
    if (state.size() == 1 && state.contains(QStringLiteral("error")))
        m_refusedWorkspace.insert(suffix, state.value(QStringLiteral("error")).toString());
    return state;
}

bool ProjectSession::saveWorkspace(const QString& suffix, const QVariantMap& state,
                                   const QString& failureText)
{
    if (m_filePath.isEmpty())
        return false;
    QString error = m_refusedWorkspace.value(suffix);
    if (error.isEmpty() && vovezero::WorkspaceStateStore::save(m_filePath, suffix, state, &error))
        return true;
    return fail(failureText.arg(error));
}

QVariantMap ProjectSession::panelWorkspaceState() const
{
    return loadWorkspace(layoutSuffix, layoutMaxBytes,
                         QStringLiteral("Не удалось прочитать раскладку окон проекта."),
                         QStringLiteral("Файл раскладки окон слишком велик."));
}

bool ProjectSession::savePanelWorkspaceState(const QVariantMap& state)
{
    return saveWorkspace(layoutSuffix, state,
                         QStringLiteral("Не удалось сохранить раскладку окон проекта: %1"));
}

QVariantMap ProjectSession::spectrumWorkspaceState() const
{
    const QString text = QStringLiteral("Не удалось прочитать сравнения спектров.");
    return loadWorkspace(spectraSuffix, 0, text, text);
}

bool ProjectSession::saveSpectrumWorkspaceState(const QVariantMap& state)
{
    return saveWorkspace(spectraSuffix, state, QStringLiteral("Не удалось сохранить сравнения спектров: %1"));
}

QString ProjectSession::workspaceContextKey(const QString& projectPath)
{
    const QByteArray digest =
        QCryptographicHash::hash(projectPath.toCaseFolded().toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("workspace/context/") + QString::fromLatin1(digest.toHex());
}

QVariantMap ProjectSession::workspaceContext() const
{
    if (m_filePath.isEmpty())
        return {};
    const QSettings settings;
    const QByteArray bytes = settings.value(workspaceContextKey(m_filePath)).toByteArray();
    if (bytes.size() > workspaceContextMaxBytes)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    return document.isObject() ? document.object().toVariantMap() : QVariantMap();
}

bool ProjectSession::saveWorkspaceContext(const QVariantMap& state)
{
    if (m_filePath.isEmpty())
        return false;
    const QByteArray bytes = QJsonDocument(QJsonObject::fromVariantMap(state)).toJson(QJsonDocument::Compact);
    if (bytes.size() > workspaceContextMaxBytes)
        return false;
    QSettings settings;
    settings.setValue(workspaceContextKey(m_filePath), bytes);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString ProjectSession::vovezeroSettingsPath() const
{
    return m_filePath.isEmpty() ? QString()
                                : vovezero::sidecarPath(m_filePath, QStringLiteral(".vovezero.json"));
}

void ProjectSession::loadVovezeroSettings()
{
    // The project changes here; its workspace sidecars start unread.
    m_refusedWorkspace.clear();
    const bool rulesChanged = m_vovezero.load(vovezeroSettingsPath());
    emit visibleMnemonicMetricsChanged();
    emit pointThresholdsChanged();
    if (rulesChanged)
        emit trafficLightRulesChanged();
}

void ProjectSession::resetVovezeroSettings()
{
    m_refusedWorkspace.clear();
    const bool rulesChanged = m_vovezero.reset();
    emit visibleMnemonicMetricsChanged();
    emit pointThresholdsChanged();
    if (rulesChanged)
        emit trafficLightRulesChanged();
}

bool ProjectSession::writeVovezeroSettings(const QVariantMap& document, QString* error)
{
    return m_vovezero.write(vovezeroSettingsPath(), document, error);
}

bool ProjectSession::writeTrafficLightRules(const QVariantMap& rules, bool fallbackEnabled, QString* error)
{
    if (!m_vovezero.writeRules(vovezeroSettingsPath(), rules, fallbackEnabled, error))
        return false;
    emit trafficLightRulesChanged();
    return true;
}

// Writes the edited rules unless the edit was refused; the reply of the four rule operations.
QVariantMap ProjectSession::ruleReply(const QVariantMap& rules, QString error)
{
    if (error.isEmpty())
        writeTrafficLightRules(rules, m_vovezero.fallbackEnabled(), &error);
    return {{QStringLiteral("success"), error.isEmpty()}, {QStringLiteral("error"), error}};
}

QVariantMap ProjectSession::saveTrafficLightRule(const QString& tag, const QVariantMap& rule)
{
    QVariantMap rules = m_vovezero.trafficLightRules();
    const QString error = vovezero::VovezeroSettings::withRuleSaved(rules, tag, rule);
    return ruleReply(rules, error);
}

QVariantMap ProjectSession::deleteTrafficLightMetric(const QString& tag, const QString& metricKey,
                                                     const QVariantList& address)
{
    QVariantMap rules = m_vovezero.trafficLightRules();
    const QString error = vovezero::VovezeroSettings::withMetricDeleted(rules, tag, metricKey, address);
    return ruleReply(rules, error);
}

QVariantMap ProjectSession::removeTrafficLightRule(const QString& tag)
{
    QVariantMap rules = m_vovezero.trafficLightRules();
    const QString error =
        vovezero::VovezeroSettings::withRuleRemoved(rules, tag, m_vovezero.fallbackEnabled());
    return ruleReply(rules, error);
}

QVariantMap ProjectSession::clearTrafficLightRule(const QString& tag)
{
    QVariantMap rules = m_vovezero.trafficLightRules();
    const QString error = vovezero::VovezeroSettings::withRuleCleared(rules, tag);
    return ruleReply(rules, error);
}

bool ProjectSession::setPointThresholds(const QString& pointKey, const QString& metric,
                                        const QVariantMap& limits)
{
    const QUuid uuid = QUuid::fromString(pointKey);
    if (!m_project || uuid.isNull() || !m_project->pointsModel ||
        !m_project->pointsModel->getPointByUuid(uuid) ||
        !RecorderController::mnemonicMetricNames().contains(metric))
        return fail(QStringLiteral("Выберите точку и показатель."));
    QVariantMap thresholds = m_vovezero.pointThresholds();
    const QString key = uuid.toString(QUuid::WithoutBraces);
    if (const QString error = vovezero::VovezeroSettings::withPointThreshold(thresholds, key, metric, limits);
        !error.isEmpty())
        return fail(error);
    QVariantMap document = m_vovezero.document();
    document.insert(QStringLiteral("pointThresholds"), thresholds);
    QString error;
    if (!writeVovezeroSettings(document, &error))
        return fail(error);
    emit pointThresholdsChanged();
    return true;
}

bool ProjectSession::setMnemonicMetricVisible(const QString& pointKey, const QString& metric, bool visible)
{
    const QUuid uuid = QUuid::fromString(pointKey);
    if (uuid.isNull() || !RecorderController::mnemonicMetricNames().contains(metric))
        return fail(QStringLiteral("Не удалось определить точку или показатель."));
    QVariantMap shown = m_vovezero.visibleMnemonicMetrics();
    if (!vovezero::VovezeroSettings::withMetricVisible(shown, uuid.toString(QUuid::WithoutBraces), metric,
                                                       visible))
        return true;
    QVariantMap document = m_vovezero.document();
    document.remove(QStringLiteral("hiddenMnemonicMetrics"));
    document.insert(QStringLiteral("visibleMnemonicMetrics"), shown);
    QString error;
    if (!writeVovezeroSettings(document, &error))
        return fail(error);
    emit visibleMnemonicMetricsChanged();
    return true;
}

QVariantMap ProjectSession::markerStates(const QString& group) const
{
    return m_markers->states(group);
}

void ProjectSession::setMarkerState(const QString& group, const QString& key, const QVariantMap& state)
{
    m_markers->setState(group, key, state);
}

bool ProjectSession::flushMarkers()
{
    return m_markers->flush();
}

bool ProjectSession::saveMarkersEnabled() const
{
    return m_markers->saveEnabled();
}

void ProjectSession::setSaveMarkersEnabled(bool enabled)
{
    m_markers->setSaveEnabled(enabled);
}

QString ProjectSession::markerStorageError() const
{
    return m_markers->storageError();
}

void ProjectSession::loadMarkers()
{
    m_markers->load(m_filePath);
}

QString ProjectSession::markerStoragePath() const
{
    return m_markers->path();
}

bool ProjectSession::openTrendDatabase()
{
    if (!m_project || m_filePath.isEmpty())
        return false;
    QString error;
    if (m_trends.open(vovezero::sidecarPath(m_filePath, QStringLiteral(".trends.sqlite")), &error))
        return true;
    return fail(QStringLiteral("Не удалось открыть историю трендов: %1").arg(error));
}

void ProjectSession::closeTrendDatabase()
{
    m_trends.close();
}

bool ProjectSession::appendTrendSamples(const QVariantList& samples, qlonglong timeMs)
{
    if (samples.isEmpty())
        return true;
    if (!openTrendDatabase())
        return false;
    QString error;
    return m_trends.append(samples, timeMs, &error) || fail(error);
}

QVariantList ProjectSession::liveTrendHistory(const QString& series, qlonglong fromMs)
{
    if (!openTrendDatabase())
        return {};
    bool ok = false;
    QString error;
    QVariantList points = m_trends.history(series, fromMs, &ok, &error);
    if (!ok)
        fail(error);
    return points;
}
