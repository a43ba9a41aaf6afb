// Runs before the page is drawn: marks the page when the desktop program shows it, and applies the
// stored theme so that the first frame already has the right colours. Writes nothing.
(function () {
  var root = document.documentElement;
  // The desktop program serves the page from its own scheme; a browser never does.
  if (location.protocol === 'glimmet:') {
    root.classList.add('desktop');
    if (/Mac/.test(navigator.platform || '')) root.classList.add('mac');
  }
  try {
    var theme = localStorage.getItem('glimmet:theme');
    if (theme === 'light' || theme === 'dark') root.setAttribute('data-theme', theme);
  } catch (e) {
    // Storage that cannot be read leaves the system's preference in charge.
  }
})();
