#pragma once

#include <QString>
#include <QStringList>

#include <map>

namespace kvr::hw {

// A small reader of INI text: "[section]" lines open a section, "key=value"
// lines fill the current one. Keys and values are trimmed; a value wrapped in
// double quotes loses them; lines starting with ';' or '#' and lines before the
// first section are ignored. A section that appears twice is one section, and
// the last value of a repeated key wins. Sections and keys are listed sorted,
// case-sensitively, as Qt's settings list them.
//
// The reader works on decoded text, so that the caller chooses the encoding
// (Qt's own INI reader insists on UTF-8).
class ini_file
{
public:
    ini_file() = default;
    explicit ini_file(const QString& text);

    QStringList sections() const;
    QStringList keys(const QString& section) const;
    bool contains(const QString& section, const QString& key) const;
    QString value(const QString& section, const QString& key, const QString& fallback = QString()) const;

private:
    std::map<QString, std::map<QString, QString>> m_sections;
};

} // namespace kvr::hw
