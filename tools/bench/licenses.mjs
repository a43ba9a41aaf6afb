// The licences dialog in the real program's web view: how long it takes to open from Help's about
// topic (fetching and parsing the build's own list and building its sections; then opening it
// again), how long building a list of 400 items takes, and one search key over those 400 items.
// Prints the median of 7 runs each.
//
//   node tools/bench/licenses.mjs        (starts its own display and session bus)
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import * as esbuild from 'esbuild';
import { median, runInsideDisplay, startProgram } from './lib/program.mjs';

const top = resolve(new URL('../..', import.meta.url).pathname);
runInsideDisplay(import.meta.url, 'licenses');

// The build's own list, its items repeated until there are 400 of them.
const real = JSON.parse(readFileSync(resolve(top, 'build/page/third-party-licenses.json'), 'utf8'));
const items = real.groups.flatMap((group) => group.items);
const many = Array.from({ length: 400 }, (_, i) => ({ ...items[i % items.length], name: `${items[i % items.length].name} ${i}` }));
const list400 = { ...real, groups: [{ name: 'A', items: many.slice(0, 100) }, { name: 'B', items: many.slice(100, 250) }, { name: 'C', items: many.slice(250) }] };

const bundle = (await esbuild.build({
  stdin: {
    contents: `import { renderLicenses } from './page/dialogs/about';
      globalThis.__licenses = { renderLicenses };`,
    resolveDir: top,
    loader: 'ts',
  },
  bundle: true,
  format: 'iife',
  write: false,
})).outputFiles[0].text;

const { driver, stop } = await startProgram();
try {
  // Opening from Help: the time from the click to the list's sections being laid out.
  // The page's fetch of the list is timed apart: until its body is read and parsed.
  await driver.executeScript(`
    const fetchPage = window.fetch;
    window.fetch = (...args) => {
      const start = performance.now();
      return fetchPage(...args).then((response) => {
        window.__fetched = performance.now() - start;
        const json = response.json.bind(response);
        response.json = () => json().then((value) => ((window.__parsed = performance.now() - start), value));
        return response;
      });
    };`);
  const openFromHelp = () => driver.executeAsyncScript(`
    const done = arguments[0];
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'F1', cancelable: true }));
    // Help is loaded on its first opening: its About action exists once it has come.
    const open = () => {
      const action = document.querySelector('#help-about .help-action');
      if (!action) return void setTimeout(open, 1);
      const start = performance.now();
      action.click();
      const shown = performance.now() - start;
      const check = () => {
        const group = document.querySelector('.licenses-group');
        if (group && group.getBoundingClientRect().height > 0) done([shown, performance.now() - start]);
        else setTimeout(check, 1);
      };
      check();
    };
    open();`);
  const [firstShown, first] = await openFromHelp();
  const [fetched, parsed] = await driver.executeScript('return [window.__fetched, window.__parsed]');
  const again = [];
  for (let i = 0; i < 7; i++) {
    await driver.executeScript(`document.querySelector('.licenses-dialog').close(); document.querySelector('dialog.help-dialog:not(.engine-check)').close();`);
    again.push((await openFromHelp())[1]);
  }
  await driver.executeScript(`document.querySelector('.licenses-dialog').close(); document.querySelector('dialog.help-dialog:not(.engine-check)').close();`);

  await driver.executeScript(bundle);
  await driver.executeScript('window.__list400 = arguments[0]', list400);
  const build = [];
  const keys = ['mit', 'gpl', 'no such licence', ''];
  const search = Object.fromEntries(keys.map((key) => [key, []]));
  const laidOut = Object.fromEntries(keys.map((key) => [key, []]));
  for (let i = 0; i < 7; i++) {
    build.push(await driver.executeScript(`
      document.querySelector('#bench-licenses')?.remove();
      const start = performance.now();
      const view = __licenses.renderLicenses(window.__list400, true);
      const holder = document.createElement('div');
      holder.id = 'bench-licenses';
      holder.append(...view.nodes);
      document.body.append(holder);
      holder.getBoundingClientRect();
      window.__view = view;
      return performance.now() - start;`));
    for (const key of keys) {
      const [handler, layout] = await driver.executeScript(`
        const start = performance.now();
        window.__view.search(arguments[0]);
        const searched = performance.now();
        document.body.getBoundingClientRect();
        return [searched - start, performance.now() - start];`, key);
      search[key].push(handler);
      laidOut[key].push(layout);
    }
  }
  const ms = (value) => `${value.toFixed(1)} ms`;
  console.log(`licenses: open from Help, first time: the dialog shown (“Loading…”) in ${ms(firstShown)}, the list laid out (${items.length} items, ${real.texts.length} texts) in ${ms(first)}, of which the fetch's answer ${ms(fetched)} and its body read and parsed ${ms(parsed)}; opened again ${ms(median(again))} (target under 100 ms)`);
  console.log(`licenses: building a list of 400 items: ${ms(median(build))}`);
  const perKey = (table) => keys.map((key) => `“${key}” ${ms(median(table[key]))}`).join(', ');
  console.log(`licenses: one search key over 400 items: ${perKey(search)} (target under 10 ms); with the page laid out again: ${perKey(laidOut)}`);
} finally {
  await stop();
}
