#pragma once

// Media files of a project (pictures and 3D models of its machines), searched
// relative to the project folder in "media", "scripts/qml/assets/models3d",
// "models/3d", "pictures" and the project folder itself, in that order.
//
// A name is trimmed, its native separators turned into "/" and cleaned; a name
// that is then empty, ".", "..", absolute or starts with "../" is refused with
// an empty URL. A name found nowhere gives the URL below "media/".

#include <QString>
#include <QUrl>

class ProjectMediaLocator
{
public:
    // Empty when the project file path is empty or the name is refused.
    static QUrl url(const QString& projectFile, const QString& fileName);
    // The size of the file that url() names, -1 when it is no regular file.
    static qint64 fileSize(const QString& projectFile, const QString& fileName);
};
