// A module with a syntax error: the loader must hand its error text on.
export function broken( {
