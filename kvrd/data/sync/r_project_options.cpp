#include "kvrd/data/sync/r_project_options.h"

#include <QJsonObject>

namespace kvrd::data::sync {

bool r_project_options::isValidProjectOptions(const QJsonValue& value)
{
    if (!value.isObject())
        return false;
    const QJsonObject options = value.toObject();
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

} // namespace kvrd::data::sync
