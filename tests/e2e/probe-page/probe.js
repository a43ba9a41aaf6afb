// A page for testing the host alone: it records every event the host sends, and proves the round
// trip by calling a command and showing its answer.
window.probeEvents = [];
window.__glimmetEvent = function (name, payload) {
  window.probeEvents.push({ name: name, payload: payload });
};
// The page's visibility from its first script on: the window is to appear only once the page says
// it can be drawn, as the workbench does once it is made.
window.probeVisibility = [document.visibilityState];
document.addEventListener('visibilitychange', function () {
  window.probeVisibility.push(document.visibilityState);
});
window.addEventListener('DOMContentLoaded', function () {
  fetch('/__ipc/emit_event', { method: 'POST', headers: { 'content-type': 'application/json' }, body: '{"event":"page-ready"}' });
  fetch('/__ipc/update_kind', { method: 'POST', headers: { 'content-type': 'application/json' }, body: '{}' })
    .then(function (r) { return r.json(); })
    .then(function (kind) { document.getElementById('status').textContent = 'Host answered: ' + kind; })
    .catch(function (e) { document.getElementById('status').textContent = 'No host: ' + e; });
});
// Every key press the page itself receives, so a test can tell keys the window took from keys
// that reached the page.
window.probeKeys = [];
window.addEventListener('keydown', function (event) {
  window.probeKeys.push((event.ctrlKey ? 'Ctrl+' : '') + (event.shiftKey ? 'Shift+' : '') + event.key);
});
