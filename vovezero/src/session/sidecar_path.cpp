/*
 * Builds the path of a file beside the project: "/d/a.b.kvrd" with suffix ".x" gives "/d/a.b.x".
 */
#include "vovezero/session/sidecar_path.h"

#include <QDir>
#include <QFileInfo>

namespace vovezero {

QString sidecarPath(const QString& projectPath, const QString& suffix)
{
    const QFileInfo info(projectPath);
    return info.dir().filePath(info.completeBaseName() + suffix);
}

} // namespace vovezero
