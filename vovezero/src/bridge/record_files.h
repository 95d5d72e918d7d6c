#pragma once

// File rules of a point's recordings: paths compared as Linux compares them,
// the check that a local recording's files may be touched, the local path of
// a URL or text, the copy of an imported file through a temporary name and the
// quick header test of a WAV file.

#include <QString>
#include <QVariant>

namespace kvrd::data::pointModels {
class points_item;
}
namespace kvrd::data::recordModels {
class records_item;
}

class RecordFiles
{
public:
    // Native separators as "/", made absolute and cleaned.
    static QString cleanAbsolute(const QString& path);
    // Whether two paths name one file: their canonical paths when both exist,
    // otherwise their cleaned absolute paths, letter case counting.
    static bool samePath(const QString& a, const QString& b);

    // The recording's file path: its folder joined with its file name.
    static QString filePath(const kvrd::data::recordModels::records_item& record);
    static QString sidecarPath(const kvrd::data::recordModels::records_item& record);

    // A single plain file name: not empty, no "/" or "\", not "." or "..", no NUL.
    static bool isPlainName(const QString& name);
    // Whether the file `name` of a local recording may be removed or written:
    // a plain name directly inside the point's own folder "records/{uuid}/",
    // not reached through a symbolic link. A missing file qualifies when the
    // folder itself is the point's own (a sidecar that saveInfo creates).
    static bool mayTouchLocalFile(const kvrd::data::pointModels::points_item& point,
                                  const kvrd::data::recordModels::records_item& record, const QString& name);
    // The point's own folder of local recordings, ending in "/".
    static QString pointFolder(const kvrd::data::pointModels::points_item& point);

    // A URL (a local file gives its path) or a text, with "/" separators, cleaned.
    static QString localFilePath(const QVariant& value);

    // Copies source to target through target + ".import-" + a new UUID, then
    // renames; true without copying when both name one file. On false `error`
    // holds the reason and no temporary file is left.
    static bool copyRecordFile(const QString& source, const QString& target, QString& error);

    // A regular, readable file whose first 12 bytes are "RIFF", "RIFX" or
    // "RF64", four bytes, then "WAVE".
    static bool isReadableWav(const QString& path);
};
