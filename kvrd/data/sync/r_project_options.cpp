/*
 * Compares five project settings with the server's copy and applies that copy to the project on
 * request. refresh() rebuilds the local JSON from the project's fields, and setRemoteData() takes
 * a remote object only after isValidProjectOptions() has checked its types. Both sides are
 * compared through comparisonData(); an invalid remote side is represented by a fixed text that no
 * JSON object equals, so it cannot pass for a match.
 */
#include "kvrd/data/sync/r_project_options.h"

#include "kvrd/data/project.h"
#include "sync_record_support.h"

#include <QJsonObject>

namespace kvrd::data::sync {

namespace support = record_support;

namespace {

const QLatin1String titleKey("projectTitle");
const QLatin1String autoStartKey("autoStartRecorder");
const QLatin1String expandKey("expendTreeOnStart");
const QLatin1String vacuumKey("vacuumOnStart");
const QLatin1String reportKey("reportOptions");

const QJsonObject& defaultReportBlock()
{
    static const QJsonObject block{
        {"reporting",
         QJsonObject{{"schemaVersion", 1}, {"expertFullName", ""}, {"measurementSpecialistFullName", ""}}}};
    return block;
}

// The bytes the options are compared on: without report options that are
// empty or the default block.
QByteArray comparisonData(QJsonObject options)
{
    const QJsonObject report = options.value(reportKey).toObject();
    // A server copy without report options thus equals a project that holds the default block,
    // while a block with a name filled in stays and counts as a difference. The argument is a
    // copy, so the stored JSON keeps its block.
    if (report.isEmpty() || report == defaultReportBlock())
        options.remove(reportKey);
    return support::compactJson(options);
}

bool boolOr(const QJsonObject& options, QLatin1String key, bool fallback)
{
    // toBool() alone would turn a missing key into false, but expendTreeOnStart falls back to
    // true, so absence is tested separately.
    return options.contains(key) ? options.value(key).toBool() : fallback;
}

} // namespace

r_project_options::r_project_options(kvrd::data::project* project) : r_base(LOCAL), project(project)
{
    support::debug(QStringLiteral("%1 [SYNC][r_project_options] local created").arg(support::now()));
    refresh();
}

r_project_options::r_project_options(kvrd::data::project* project, const QJsonObject& remote)
    : r_base(REMOTE), remoteJson(remote), project(project), remoteValid(isValidProjectOptions(remote))
{
    support::debug(QStringLiteral("%1 [SYNC][r_project_options] remote created").arg(support::now()));
}

r_project_options::~r_project_options()
{
    support::debug(QStringLiteral("%1 [SYNC][r_project_options] deleted").arg(support::now()));
}

bool r_project_options::isValidProjectOptions(const QJsonValue& value)
{
    if (!value.isObject())
        return false;
    const QJsonObject options = value.toObject();
    // Missing keys are accepted and only a present key of the wrong type is refused: {} passes,
    // {"vacuumOnStart": 1} does not.
    if (options.contains(QLatin1String("reportOptions")) &&
        !options.value(QLatin1String("reportOptions")).isObject())
        return false;
    if (options.contains(QLatin1String("projectTitle")) &&
        !options.value(QLatin1String("projectTitle")).isString())
        return false;
    for (const char* key : {"autoStartRecorder", "expendTreeOnStart", "vacuumOnStart"}) {
        const QLatin1String name(key);
        if (options.contains(name) && !options.value(name).isBool())
            return false;
    }
    return true;
}

void r_project_options::refresh()
{
    localJson = QJsonObject{{titleKey, project->projectTitle},
                            {autoStartKey, project->autoStartRecorder},
                            {expandKey, project->expendTreeOnStart},
                            {vacuumKey, project->vacuumOnStart},
                            {reportKey, project->reportOptions}};
}

void r_project_options::clear()
{
    remoteValid = false;
    remoteJson = QJsonObject();
    localJson = QJsonObject();
}

void r_project_options::setRemoteData(const QJsonValue& element)
{
    const QJsonValue inner = element[QLatin1String("project_options_json")];
    if (element.isObject() && isValidProjectOptions(inner)) {
        remoteValid = true;
        remoteJson = inner.toObject();
        // The project's fields may have changed since the last refresh(), so the local side is
        // rebuilt before it is compared.
        refresh();
        if (state != REMOTE)
            compareValues();
        return;
    }
    remoteValid = false;
    remoteJson = QJsonObject();
    // An unusable answer gives NOT_EQ whatever the state was before, and the cleared remoteValid
    // keeps saveToLocal() from applying anything.
    state = NOT_EQ;
    emit changed();
    support::warning(u"r_project_options", tr("Invalid remote project settings; no settings were applied."));
}

QByteArray r_project_options::localData() const
{
    return comparisonData(localJson);
}

QByteArray r_project_options::remoteData() const
{
    if (!remoteValid)
        return QByteArrayLiteral("invalid remote project options");
    return comparisonData(remoteJson);
}

void r_project_options::saveToLocal()
{
    if (!remoteValid || (state != REMOTE && state != BOTH && state != NOT_EQ))
        return;
    // Report options that the server did not send stay as they are, whereas missing flags take the
    // fallbacks below.
    if (remoteJson.contains(reportKey))
        project->reportOptions = remoteJson.value(reportKey).toObject();
    project->projectTitle = remoteJson.value(titleKey).toString();
    project->projectEntryModified();
    project->autoStartRecorder = boolOr(remoteJson, autoStartKey, false);
    project->expendTreeOnStart = boolOr(remoteJson, expandKey, true);
    project->vacuumOnStart = boolOr(remoteJson, vacuumKey, false);
    project->projectEntryModified();
    // The fields are read back into localJson first, so that the comparison sees the settings just
    // applied.
    refresh();
    compareValues();
}

} // namespace kvrd::data::sync
