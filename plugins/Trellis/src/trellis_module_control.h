#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

// Keeps the DAC and TREMO module registers of one cluster unit in line with
// the values the user wants. The register table, the codec and the value rules
// it works with are in trellis_module_fields.h.
class Trellis_module_control : public QObject
{
    Q_OBJECT

public:
    // The field descriptors of one member of the modules snapshot: one per
    // supported, confirmed field in table order, the JSON that the settings
    // tree turns into editor entries and the modules interface hands out.
    static QJsonArray descriptors(const QJsonObject& member);
};
