import { describe, expect, it } from 'vitest';
import { ReplacedTooLongError, checkReplacedLength, detectJsEngine, maxLength, replacedTooLongMessage } from './limits';

describe('replaced-text limit', () => {
  it('builds exactly the limit and refuses one unit more with the one message', () => {
    expect(() => checkReplacedLength(maxLength)).not.toThrow();
    expect(() => checkReplacedLength(maxLength + 1)).toThrow(ReplacedTooLongError);
    expect(() => checkReplacedLength(maxLength + 1)).toThrow(replacedTooLongMessage);
    expect(replacedTooLongMessage).toBe(
      'The replaced text would be over 64 million characters, so it isn’t made. Try a pattern that can’t match empty text, or a shorter replacement.',
    );
  });
});

describe('detectJsEngine', () => {
  it.each([
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15', 'JavaScriptCore'],
    ['Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko) Chrome/130.0 Safari/537.36', 'V8'],
    ['Mozilla/5.0 AppleWebKit/537.36 Chrome/130.0 Safari/537.36 Edg/130.0', 'V8'],
    ['Mozilla/5.0 (X11; Linux; rv:130.0) Gecko/20100101 Firefox/130.0 AppleWebKit/ Chrome/', 'SpiderMonkey'],
    ['Node.js/20', 'V8'],
    ['Bun/1.1', 'JavaScriptCore'],
    ['curl/8.0', null],
    ['', null],
  ])('%s', (ua, engine) => expect(detectJsEngine(ua)).toBe(engine));
});
