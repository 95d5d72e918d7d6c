/*
 * Checks the syntax of a JSON, QML or JavaScript text and, for the last two, collects its path
 * references. analyze() picks the parser by file suffix. Script directives are recorded during the
 * parse and the other references by a tree visitor afterwards, both into the same result. An
 * invalid result carries diagnostics and no references.
 */
#include "kvrd/editing/script_analysis.h"

#include "editing/analysis_text.h"
#include "editing/directive_collector.h"
#include "editing/reference_visitor.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <private/qqmljsengine_p.h>
#include <private/qqmljslexer_p.h>
#include <private/qqmljsparser_p.h>

#include <algorithm>

namespace kvrd::editing {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("script_analysis", text);
}

// One run of Qt's parser over the whole text, then the tree's references.
script_analysis parse(const QString& text, bool isQml, bool asModule)
{
    script_analysis result;
    QQmlJS::Engine engine;
    directive_collector collector(text, result.references);
    // Must be set before the parser runs, because the collector is called during the parse. The
    // engine keeps just the pointer.
    engine.setDirectives(&collector);
    QQmlJS::Lexer lexer(&engine);
    lexer.setCode(text, 1, isQml);
    QQmlJS::Parser parser(&engine);
    // Directives are scanned by the script parse only.
    result.valid = isQml ? parser.parse() : asModule ? parser.parseModule() : parser.parseScript();

    for (const QQmlJS::DiagnosticMessage& message : parser.diagnosticMessages()) {
        if (message.isWarning())
            continue;
        result.valid = false;
        // A message without a length is placed by its line and column instead of its offset.
        const qint64 offset = message.loc.length != 0 ? qint64(message.loc.offset)
                                                      : analysis_text::offsetAt(text, message.loc.startLine,
                                                                                message.loc.startColumn);
        result.diagnostics.append(analysis_text::atOffset(text, offset, message.loc.length, message.message));
    }
    if (!result.valid && result.diagnostics.isEmpty())
        result.diagnostics.append(analysis_text::atOffset(text, 0, 1, tr("Invalid syntax.")));
    // Directives may have been recorded before the error was met, so the list is emptied.
    if (!result.valid) {
        result.references.clear();
        return result;
    }
    QQmlJS::AST::Node* root = parser.rootNode();
    if (!root)
        return result;
    reference_visitor visitor(text, result);
    root->accept(&visitor);
    // The visitor clears the flag when the tree is too deep; references from the part it did walk
    // would be an incomplete list.
    if (!result.valid)
        result.references.clear();
    return result;
}

// A JSON file holds exactly one value. Qt's error offset counts bytes of the
// wrapped UTF-8 input; the diagnostic counts UTF-16 units of the text.
script_analysis analyzeJson(const QString& text)
{
    script_analysis result;
    QByteArray bytes = text.toUtf8();
    // The byte-order mark is 3 bytes in UTF-8 but 1 unit in the text, so 3 bytes go here and 1
    // unit is added back to the offset.
    const int markShift = text.startsWith(QChar(0xFEFF)) ? 1 : 0;
    if (markShift)
        bytes.remove(0, 3);

    QJsonParseError error;
    // The brackets let a bare value such as 5 parse, and the size check rejects an empty text (0
    // values) and "1, 2" (2 values).
    const QJsonDocument document = QJsonDocument::fromJson('[' + bytes + ']', &error);
    if (error.error == QJsonParseError::NoError && document.isArray() && document.array().size() == 1)
        return result;

    result.valid = false;
    const QString message =
        error.error != QJsonParseError::NoError ? error.errorString() : tr("Expected a single JSON value.");
    // Takes off the added bracket: wrapped offset 5 is byte 4 of the input. The result is then
    // limited to the input, as the error may lie on the closing bracket.
    qsizetype position = error.error != QJsonParseError::NoError ? error.offset - 1 : 0;
    position = std::min<qsizetype>(position, bytes.size());
    if (position < 0)
        position = 0;
    // Back to the first byte of the UTF-8 sequence that holds the position.
    while (position > 0 && position < bytes.size() && (uchar(bytes.at(position)) & 0xC0) == 0x80)
        --position;
    const qint64 offset = QString::fromUtf8(bytes.left(position)).size() + markShift;
    result.diagnostics.append(analysis_text::atOffset(text, offset, 1, message));
    return result;
}

} // namespace

script_analysis script_analysis::analyze(const QString& text, const QString& fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("json"))
        return analyzeJson(text);
    if (suffix == QLatin1String("qml"))
        return parse(text, true, false);
    // Other suffixes are parsed as a script first, then as a module, which accepts import and
    // export declarations. If both fail, the script's diagnostics are returned.
    script_analysis script = parse(text, false, false);
    if (script.valid)
        return script;
    script_analysis module = parse(text, false, true);
    return module.valid ? module : script;
}

} // namespace kvrd::editing
