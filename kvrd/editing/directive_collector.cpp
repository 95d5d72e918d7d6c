/*
 * Locates the quoted file of a script's import directive: the reported line and column become an
 * offset, the rest of that line is lexed again, and its first string literal goes to the caller's
 * list. Text and list are held by reference and must outlive the collector.
 */
#include "editing/directive_collector.h"

#include "editing/analysis_text.h"

#include <private/qqmljsgrammar_p.h>
#include <private/qqmljslexer_p.h>

namespace kvrd::editing {

directive_collector::directive_collector(const QString& text, QList<path_reference>& references)
    : m_text(text), m_references(references)
{
}

void directive_collector::importFile(const QString& jsfile, const QString& module, int line, int column)
{
    Q_UNUSED(module);
    const int lineStart = analysis_text::offsetAt(m_text, line, column);
    qsizetype lineEnd = m_text.indexOf(QLatin1Char('\n'), lineStart);
    if (lineEnd < 0)
        lineEnd = m_text.size();
    // Ending the piece at the line break keeps a string on a later line from being taken for the
    // file name.
    const QString directive = m_text.mid(lineStart, lineEnd - lineStart);

    QQmlJS::Engine engine;
    QQmlJS::Lexer lexer(&engine);
    lexer.setCode(directive, 1, false);
    // Every call consumes input or ends it; the bound only guards the loop.
    for (qsizetype guard = directive.size() + 2; guard > 0; --guard) {
        const int token = lexer.lex();
        if (token == QQmlJSGrammar::EOF_SYMBOL || token == QQmlJSGrammar::T_ERROR)
            return;
        if (token != QQmlJSGrammar::T_STRING_LITERAL)
            continue;
        // The token offset counts from the cut piece: a literal 8 units into a directive at offset
        // 100 is recorded at 108.
        const qint64 offset = qint64(lineStart) + lexer.tokenOffset();
        const qint64 length = lexer.tokenLength();
        if (offset >= 0 && length >= 2 && offset + length <= m_text.size())
            m_references.append(path_reference{path_reference::file_import, int(offset), int(length), jsfile,
                                               m_text.at(offset)});
        return;
    }
}

} // namespace kvrd::editing
