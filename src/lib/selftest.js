/*
 * Glimmet's self-test, run in the page when the program starts with GLIMMET_SELFTEST set.
 * It chooses each flavor in turn as a user would and notes what the page shows once a run newer
 * than the switch has ended (the status line names its run in `data-run`), or after 125 s, as long
 * as the page itself lets an engine load (2 minutes) and then run; then it
 * tries the installed Emacs and sends the report to the host as the page event "selftest". Before
 * each wait it sends the report so far and what it waits on as "selftest-progress", which the host
 * prints should the report not come in time; a failure of the script itself ends the report.
 */
(async function selftest() {
  const flavors = ['python', 'dotnet', 'java', 'pcre2', 'go', 're2', 'icu', 'rust', 'posix-ere', 'cpp-ecmascript',
    'lua', 'vim', 'ruby', 'perl', 'emacs', 'swift', 'vbscript', 'javascript'];
  const report = [];
  const byId = (id) => document.getElementById(id);
  const status = () => byId('status')?.textContent ?? '';
  const error = () => {
    const element = byId('error');
    return element && !element.hidden ? element.textContent : '';
  };
  const shownRun = () => Number(byId('status')?.dataset.run ?? 0);
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const invoke = async (command, args) => {
    const response = await fetch('/__ipc/' + command, {
      method: 'POST',
      headers: { 'content-type': 'application/json' },
      body: JSON.stringify(args),
    });
    const body = await response.text();
    if (response.status !== 200) throw new Error(body);
    return body === '' ? null : JSON.parse(body);
  };

  const messageOf = (failure) => (failure instanceof Error ? failure.message : String(failure));
  const waitingOn = (what) =>
    invoke('emit_event', { event: 'selftest-progress', payload: [...report, 'waiting on ' + what].join('\n') }).catch(() => {});

  try {
    const select = byId('flavor');
    // The workbench starts once its own module has arrived, which may be after the page's load: its
    // flavor menu is filled then.
    await waitingOn('the flavor menu');
    for (let waited = 0; waited < 60000 && select && select.options.length === 0; waited += 50) await sleep(50);
    for (const flavor of flavors) {
      await waitingOn(flavor + ' (status: ' + status() + ')');
      const before = shownRun();
      select.value = flavor;
      select.dispatchEvent(new Event('change', { bubbles: true }));
      // A slow machine may load an engine for over a minute: the page says "Loading…" meanwhile,
      // which is no outcome.
      for (let waited = 0; waited < 125000 && shownRun() <= before; waited += 250) await sleep(250);
      report.push(flavor + ': ' + (error() || status()));
    }

    await waitingOn('the installed Emacs');
    try {
      const version = await invoke('emacs_version', {});
      if (version) {
        const cases = [{ pattern: '\\(o\\)+', flags: 'g', text: 'foo boo', replacement: '[\\1]' }];
        const answer = await invoke('run_emacs', { cases: JSON.stringify(cases) });
        report.push('installed emacs ' + version + ': ' + JSON.stringify(JSON.parse(answer)[0]));
      } else {
        report.push('installed emacs: none');
      }
    } catch (failure) {
      report.push('installed emacs: ' + messageOf(failure));
    }
  } catch (failure) {
    report.push('the self-test failed: ' + messageOf(failure));
  }

  await invoke('emit_event', { event: 'selftest', payload: report.join('\n') });
})();
