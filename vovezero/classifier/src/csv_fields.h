#pragma once

// The fields of one CSV line as views, for the readers' row loops: a line
// without double quotes is split in place (no copy); a line with quotes goes
// through parseCsvLine and the views point into its field texts. The views
// stay valid until the next split() and while the line lives.

#include "vovezero/classifier/csv_line.h"

#include <QStringList>
#include <QStringView>

#include <vector>

namespace vovezero::classifier {

class CsvFields
{
public:
    // The same fields as parseCsvLine; false when a quote is left open.
    bool split(QStringView line, QChar delimiter)
    {
        m_fields.clear();
        if (line.contains(u'"')) {
            bool ok = false;
            m_quoted = parseCsvLine(line, delimiter, &ok);
            for (const QString& field : m_quoted)
                m_fields.push_back(field);
            return ok;
        }
        qsizetype start = 0;
        for (qsizetype at; (at = line.indexOf(delimiter, start)) >= 0; start = at + 1)
            m_fields.push_back(line.sliced(start, at - start).trimmed());
        m_fields.push_back(line.sliced(start).trimmed());
        return true;
    }

    qsizetype size() const { return qsizetype(m_fields.size()); }
    QStringView operator[](qsizetype i) const { return m_fields[size_t(i)]; }

    QStringList toStringList() const
    {
        QStringList out;
        out.reserve(size());
        for (QStringView field : m_fields)
            out.append(field.toString());
        return out;
    }

private:
    std::vector<QStringView> m_fields;
    QStringList m_quoted;
};

} // namespace vovezero::classifier
