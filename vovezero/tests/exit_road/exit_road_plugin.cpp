/*
 * Answers the key "exitroad", in any letter case, with a new driver, and other keys with null.
 */
#include "exit_road_plugin.h"

#include "exit_road_driver.h"

QObject* ExitRoadPlugin::create(const QString& key, const QString& road)
{
    if (key.compare(QLatin1String("exitroad"), Qt::CaseInsensitive) != 0)
        return nullptr;
    return new ExitRoadDriver(road);
}
