// How deep a pattern may nest before a parser stops reading it: one cap and one message, shared by
// every flavor's parser.

/** How deep groups, classes and stacked repetitions may nest before the rest of the pattern is one error. */
export const maxNesting = 250;
export const nestingMessage = `This pattern nests more than ${maxNesting} levels deep, deeper than Glimmet reads`;
