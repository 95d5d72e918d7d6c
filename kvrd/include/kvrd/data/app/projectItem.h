#pragma once

#include <QString>

namespace kvrd::customTypes {

// One entry of the desktop tools' project history.
struct projectItem
{
    // The project's folder, ending with a separator.
    QString projectPath;
    // The project file's base name, without ".kvrd".
    QString projectFileName;
    // The title shown to the user.
    QString projectTitle;

    friend bool operator==(const projectItem&, const projectItem&) = default;
};

} // namespace kvrd::customTypes
