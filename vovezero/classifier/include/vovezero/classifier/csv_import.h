// Import of a training CSV into the project: a content-addressed copy in the
// folder named by the project file without its last suffix followed by
// ".classifier-data", as the lower-case hexadecimal SHA-256 of the content
// with ".csv". The same content is stored once.
//
// Runs on any thread; two imports of the same content at once both end with
// the one complete copy (each writes its own temporary file and renames it).
#pragma once

#include <QString>

namespace vovezero::classifier {

// Answers the copy's path relative to the project folder
// ("plant.classifier-data/<sha256>.csv"), or empty with error set. A failed
// import leaves no target file.
QString importCsv(const QString& projectFile, const QString& source, QString& error);

} // namespace vovezero::classifier
