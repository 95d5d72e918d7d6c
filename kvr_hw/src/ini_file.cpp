/*
 * Parses the whole text in one pass in the constructor; the other methods only look things up in
 * the resulting nested maps. While parsing, a pointer to the current section's map carries the
 * state from line to line, and null means that key lines are dropped.
 */
#include "ini_file.h"

namespace kvr::hw {

ini_file::ini_file(const QString& text)
{
    std::map<QString, QString>* section = nullptr;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        qsizetype end = start;
        // Either character ends a line, so a CR LF pair yields an extra empty line, which is
        // skipped.
        while (end < n && text.at(end) != u'\n' && text.at(end) != u'\r')
            ++end;
        const QString line = text.mid(start, end - start).trimmed();
        start = end + 1;
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // The last bracket closes the name, so "[a]b]" names "a]b"; without one, the name runs
            // to the end of the line.
            qsizetype close = line.lastIndexOf(u']');
            if (close < 0)
                close = line.size();
            const QString name = line.mid(1, close - 1).trimmed();
            // An empty name closes the current section, so the keys after "[]" are ignored until
            // the next header.
            section = name.isEmpty() ? nullptr : &m_sections[name];
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Covers a missing '=' (-1) and an empty key (0). The first '=' splits the line, so
        // "a=b=c" gives a the value "b=c".
        if (eq <= 0 || !section)
            continue;
        const QString key = line.left(eq).trimmed();
        QString value = line.mid(eq + 1).trimmed();
        // The length check keeps a lone quote from counting as both ends of a pair.
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2);
        if (!key.isEmpty())
            (*section)[key] = value;
    }
}

QStringList ini_file::sections() const
{
    QStringList out;
    for (const auto& s : m_sections)
        out.append(s.first);
    return out;
}

QStringList ini_file::keys(const QString& section) const
{
    QStringList out;
    const auto it = m_sections.find(section);
    if (it != m_sections.end())
        for (const auto& k : it->second)
            out.append(k.first);
    return out;
}

bool ini_file::contains(const QString& section, const QString& key) const
{
    const auto it = m_sections.find(section);
    return it != m_sections.end() && it->second.count(key) > 0;
}

QString ini_file::value(const QString& section, const QString& key, const QString& fallback) const
{
    const auto it = m_sections.find(section);
    if (it == m_sections.end())
        return fallback;
    const auto k = it->second.find(key);
    // A key that is present with an empty value returns that value, not the fallback.
    return k == it->second.end() ? fallback : k->second;
}

} // namespace kvr::hw
