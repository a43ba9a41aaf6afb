/**
 * Project files: one workbench state in a `.glimmet` file of its own. The writer puts the fields in
 * a fixed order; the strict reader checks them in a fixed order and answers the first fault as one
 * sentence for the user, so a damaged or foreign file never half-opens.
 */
import { jsEngineNames, type JsEngineName } from '../engines/javascript/detect';
import { flavorOf, isFlavorId } from '../flavors/registry';
import { grouped } from './grouped';
import {
  dropUndefined, flagsLimit, hasTestCases, isPlainObject, oneOf, quoteForMessage, readBoolean, readChain,
  readTestCases, recordLimits, textUpTo, type WorkspaceSnapshot,
} from './records';

/** The extension of project files, without the dot. */
export const projectExtension = 'glimmet';
/** The longest test text a project holds. */
export const projectTextLimit = 50_000_000;
/** A project file larger than this many bytes is not read. */
export const projectFileLimit = 62_914_560;

const projectFormat = 'glimmet-project';
const projectVersion = 1;

/** A failure to read a project; its message is meant for the user. */
export class ProjectError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'ProjectError';
  }
}

export interface ProjectContents {
  workspace: WorkspaceSnapshot;
  /** The JavaScript engine the project was saved with, when it names one Glimmet knows. */
  engine?: JsEngineName;
}

/** The project file's text: JSON with two-space indentation and a line break at the end. */
export function writeProject({ workspace, engine }: { workspace: WorkspaceSnapshot; engine?: string }): string {
  const flavor = workspace.flavor ?? 'javascript';
  const fields = dropUndefined({
    flavor,
    engine: flavor === 'javascript' ? engine : undefined,
    pattern: workspace.pattern,
    flags: workspace.flags,
    replacement: workspace.replacement,
    replacementEscapes: workspace.replacementEscapes === true ? true : undefined,
    text: workspace.text,
    tests: hasTestCases(workspace.tests) ? workspace.tests : undefined,
    pipeline: workspace.pipeline && workspace.pipeline.length > 0 ? workspace.pipeline : undefined,
  });
  return `${JSON.stringify({ format: projectFormat, version: projectVersion, ...fields }, null, 2)}\n`;
}

function damaged(reason: string): ProjectError {
  return new ProjectError(`This Glimmet project is damaged: ${reason}.`);
}

/** Each optional field: its sanitizer and the reason given when a present value fails it. */
const optionalFields = [
  ['replacement', (v: unknown) => textUpTo(v, recordLimits.pattern), 'its replacement isn’t text, or is too long'],
  ['replacementEscapes', readBoolean, 'its escapes setting isn’t true or false'],
  ['text', (v: unknown) => textUpTo(v, projectTextLimit), 'its text isn’t text, or is too large to open'],
  ['tests', readWholeTestCases, 'its test cases aren’t lists of text'],
  ['pipeline', readWholeChain, 'its pipeline steps aren’t steps Glimmet reads'],
] as const;

/**
 * Test cases that are read whole: each list present is a list of text, and nothing is cut. A list
 * over the caps, or a case too long, is refused with its own sentence; a missing list reads as
 * empty, as projects with only one of the two lists were always read.
 */
function readWholeTestCases(value: unknown) {
  if (!isPlainObject(value)) return undefined;
  for (const list of [value.match, value.noMatch]) {
    if (list === undefined) continue;
    if (!Array.isArray(list) || !list.every((item) => typeof item === 'string')) return undefined;
    if (list.length > recordLimits.tests) {
      throw new ProjectError(
        `This project has ${grouped(list.length)} test cases in one list, and Glimmet opens at most ${grouped(recordLimits.tests)}.`,
      );
    }
    const longest = list.reduce((most: number, item: string) => Math.max(most, item.length), 0);
    if (longest > recordLimits.testLength) {
      throw new ProjectError(
        `This project has a test case of ${grouped(longest)} characters, and Glimmet opens test cases of at most ${grouped(recordLimits.testLength)}.`,
      );
    }
  }
  return readTestCases(value);
}

/** A chain that is read whole: one to 20 steps, every one of them valid. */
function readWholeChain(value: unknown) {
  if (!Array.isArray(value)) return undefined;
  const steps = readChain(value);
  return steps && steps.length === value.length ? steps : undefined;
}

/**
 * Reads a project file's text strictly. Throws `ProjectError` with the first fault found; nothing
 * else escapes.
 */
export function readProject(text: string): ProjectContents {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    // A syntax error, and also a nesting deep enough to exhaust the parser's stack.
    throw new ProjectError('This isn’t a Glimmet project: it isn’t JSON.');
  }
  if (!isPlainObject(value) || value.format !== projectFormat) throw new ProjectError('This isn’t a Glimmet project.');
  const version = value.version;
  if (typeof version === 'number' && Number.isInteger(version) && version > projectVersion) {
    throw new ProjectError('This project was saved by a newer Glimmet; update to open it.');
  }
  if (version !== projectVersion) throw damaged('its version isn’t one Glimmet has written');
  const flavor = value.flavor;
  if (!isFlavorId(flavor)) {
    throw damaged(`its flavor (${flavor === undefined ? 'undefined' : quoteForMessage(flavor)}) isn’t one Glimmet knows`);
  }
  const pattern = textUpTo(value.pattern, recordLimits.pattern);
  if (pattern === undefined) throw damaged('it has no pattern, or one too long');
  const flags = textUpTo(value.flags, flagsLimit);
  if (flags === undefined) throw damaged('its flags are missing');
  const row = flavorOf(flavor);
  const known = new Set(row.flags.map(([letter]) => letter));
  const unknown = [...flags].filter((letter) => !known.has(letter));
  if (unknown.length > 0) throw damaged(`${row.label} has no flag ${unknown.join(', ')}`);

  const workspace: WorkspaceSnapshot = { flavor, pattern, flags };
  const read = workspace as unknown as Record<string, unknown>;
  for (const [key, sanitize, reason] of optionalFields) {
    if (!Object.hasOwn(value, key)) continue;
    const field = sanitize(value[key]);
    if (field === undefined) throw damaged(reason);
    read[key] = field;
  }
  const engine = oneOf(value.engine, jsEngineNames);
  return engine === undefined ? { workspace } : { workspace, engine };
}
