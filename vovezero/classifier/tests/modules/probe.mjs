// A loadable test-only module.
export const answer = 42;
