#pragma once
// Private: includes Qt Qml's private parser headers.

#include <kvrd/editing/path_reference.h>

#include <QList>
#include <QString>

#include <private/qqmljsengine_p.h>

namespace kvrd::editing {

// The parser's directive hook of a script parse: records the quoted file of
// each `.import "file.js" as Name` line as a file import, located by lexing
// that line again. Library pragmas and module imports are ignored.
class directive_collector : public QQmlJS::Directives
{
public:
    directive_collector(const QString& text, QList<path_reference>& references);

    void importFile(const QString& jsfile, const QString& module, int line, int column) override;

private:
    const QString& m_text;
    QList<path_reference>& m_references;
};

} // namespace kvrd::editing
