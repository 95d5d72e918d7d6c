#pragma once

// The folder of a mobile route recorder: how a URL becomes its local path,
// what its "device.json" says, and the cleaning rules of route file fields.
//
// A device folder holds "device.json" (its presence marks a volume as a
// device), "records/<point UUID>/<name>.wav" with "<name>.wav.info" beside it,
// and "routes", where route files are written.

#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace vovezero::exchange {

// The cleaned ("/" separators, no "." or "..", no trailing "/") local path of
// a local-file URL, the cleaned text of any other valid URL, empty for an
// invalid one.
QString localDirectory(const QUrl& url);

// The target map of a folder ("model", "serial", "rootPath", "url",
// "label"), or an empty map when its "device.json" cannot be read or is no
// JSON object.
QVariantMap readDeviceDescription(const QString& rootPath);

// ";" becomes ",", CR and LF become spaces.
QString cleanRouteValue(const QString& text);

// A tree node's name as a route file field: the bracketed part dropped,
// trimmed, "ТПО ГПА" shortened, frequency range names reduced to "НЧ"/"ВЧ",
// then cleaned as a value.
QString cleanRouteNodeName(const QString& name);

} // namespace vovezero::exchange
