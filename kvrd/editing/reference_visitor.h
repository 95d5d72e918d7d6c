#pragma once
// Private: includes Qt Qml's private parser headers.

#include <kvrd/editing/script_analysis.h>

#include <QString>

#include <private/qqmljsastvisitor_p.h>

namespace kvrd::editing {

// Walks a parsed tree in source order and records the quoted paths of QML
// file imports, `kvr.import("...")` calls, ECMAScript from-clauses and
// imports without bindings. Where the parser library's depth guard refuses
// to descend, the result becomes invalid and that subtree is skipped.
class reference_visitor : public QQmlJS::AST::Visitor
{
public:
    reference_visitor(const QString& text, script_analysis& result);

    bool visit(QQmlJS::AST::UiImport* node) override;
    bool visit(QQmlJS::AST::CallExpression* node) override;
    bool visit(QQmlJS::AST::FromClause* node) override;
    bool visit(QQmlJS::AST::ImportDeclaration* node) override;
    void throwRecursionDepthError() override;

    using QQmlJS::AST::Visitor::visit;

private:
    void record(path_reference::kind type, const QQmlJS::SourceLocation& location, QStringView value);

    const QString& m_text;
    script_analysis& m_result;
    bool m_tooDeep = false;
};

} // namespace kvrd::editing
