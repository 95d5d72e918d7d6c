#pragma once

// The files that the session keeps beside a project file are named after it:
// the folder of the project file, its name without the last suffix, and the
// sidecar's suffix. "/data/plant.kvrd" with ".layout.json" gives
// "/data/plant.layout.json"; "/data/plant.backup.kvrd" gives
// "/data/plant.backup.layout.json".

#include <QString>

namespace vovezero {

QString sidecarPath(const QString& projectPath, const QString& suffix);

} // namespace vovezero
