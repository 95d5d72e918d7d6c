#pragma once

namespace vovezero {

// The kinds of value that the result state evaluator tells apart, as script's
// typeof does, with null and lists on their own.
enum class ValueKind
{
    Undefined,
    Null,
    Bool,
    Number,
    String,
    Object,
    Array,
    Function
};

} // namespace vovezero
