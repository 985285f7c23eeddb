#pragma once

namespace zel {

// The deepest nesting that any recursive reader of the system follows: JSON values, object trees
// read from JSON, unit texts. Past it the reader stops with the warning "Too deeply nested" and
// stores nothing. Deeper than anything the system writes, shallow enough that no reader runs out
// of stack (in sanitizer builds too).
inline constexpr int MaxNestingDepth = 256;

} // namespace zel
