#include "editing/reference_visitor.h"

#include "editing/analysis_text.h"

#include <QCoreApplication>

#include <private/qqmljsast_p.h>

namespace kvrd::editing {

using namespace QQmlJS::AST;

reference_visitor::reference_visitor(const QString& text, script_analysis& result)
    : m_text(text), m_result(result)
{
}

void reference_visitor::record(path_reference::kind type, const QQmlJS::SourceLocation& location,
                               QStringView value)
{
    analysis_text::appendQuoted(m_text, type, qint64(location.offset), qint64(location.length),
                                value.toString(), m_result.references);
}

bool reference_visitor::visit(UiImport* node)
{
    // A module import (an unquoted URI) also carries a file-name token in
    // this parser; the quote check of record() leaves it out.
    if (!node->importUri)
        record(path_reference::file_import, node->fileNameToken, node->fileName);
    return true;
}

bool reference_visitor::visit(CallExpression* node)
{
    const auto* member = cast<FieldMemberExpression*>(node->base);
    if (!member || member->name != QLatin1String("import"))
        return true;
    const auto* object = cast<IdentifierExpression*>(member->base);
    if (!object || object->name != QLatin1String("kvr"))
        return true;
    const ArgumentList* arguments = node->arguments;
    if (!arguments || arguments->isSpreadElement)
        return true;
    if (const auto* literal = cast<StringLiteral*>(arguments->expression))
        record(path_reference::loader_import, literal->literalToken, literal->value);
    return true;
}

bool reference_visitor::visit(FromClause* node)
{
    record(path_reference::file_import, node->moduleSpecifierToken, node->moduleSpecifier);
    return true;
}

bool reference_visitor::visit(ImportDeclaration* node)
{
    // An import with bindings has no specifier of its own: its FromClause
    // carries it.
    if (!node->fromClause && !node->moduleSpecifier.isNull())
        record(path_reference::file_import, node->moduleSpecifierToken, node->moduleSpecifier);
    return true;
}

void reference_visitor::throwRecursionDepthError()
{
    m_result.valid = false;
    // One diagnostic however many subtrees the guard refuses.
    if (m_tooDeep)
        return;
    m_tooDeep = true;
    m_result.diagnostics.append(analysis_text::atOffset(
        m_text, 0, 1,
        QCoreApplication::translate("script_analysis", "The syntax tree is too deeply nested to analyze.")));
}

} // namespace kvrd::editing
