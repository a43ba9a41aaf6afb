// Run in `jsc`: every preset in JavaScriptCore, the engine of the `javascript` flavor. Prints, per
// preset, the test strings whose outcome is wrong, whether the sample holds a match, the replaced
// sample, and which of the address grammar's sample lines match.
import { decodeReplacementEscapes } from '../../flavors/replacement-escapes';
import { presets } from './presets';

declare const print: (text: string) => void;

const found = (pattern: string, flags: string, text: string) => new RegExp(pattern, flags.replace('g', '')).test(text);

const report = presets.map((preset) => {
  const wrong = [
    ...(preset.tests?.match ?? []).filter((text) => !found(preset.pattern, preset.flags, text)).map((text) => `should match: ${text}`),
    ...(preset.tests?.noMatch ?? []).filter((text) => found(preset.pattern, preset.flags, text)).map((text) => `should not match: ${text}`),
  ];
  const replacement = preset.replacement === undefined ? undefined : preset.replacementEscapes ? decodeReplacementEscapes(preset.replacement) : preset.replacement;
  return {
    id: preset.id,
    length: preset.pattern.length,
    wrong,
    sampleMatches: preset.sample !== undefined && found(preset.pattern, preset.flags, preset.sample),
    replaced: replacement === undefined || preset.sample === undefined ? undefined : preset.sample.replace(new RegExp(preset.pattern, preset.flags), replacement),
    lines: preset.sample?.split('\n').map((line) => found(preset.pattern, preset.flags.replace('m', ''), line)),
  };
});
print(JSON.stringify(report));
