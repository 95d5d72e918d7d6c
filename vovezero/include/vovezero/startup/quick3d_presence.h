#pragma once

// Whether the Qt Quick 3D module is installed: its "QtQuick3D/qmldir" is a
// regular file below the folder "qml" beside the program, or else below Qt's
// folder of UI module imports.

#include <QString>

class Quick3DPresence
{
public:
    static bool available();
    static bool hasModuleAt(const QString& folder);
};
