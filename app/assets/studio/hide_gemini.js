// Fits the studio page into the studio window: the page sits on the studio's dark colour
// from the first paint, and the page's offers to install apps or upgrade, which lead out
// of the studio, are hidden. Main frame only; sends nothing; a second run does nothing.
(function () {
  'use strict';
  var ID = 'tamsu-hide-gemini';
  var CSS = [
    'html, body { background-color: #0B0B0D; }',
    'upsell-button, gemini-upsell, .upsell-container, .app-download-banner,',
    '[data-test-id="upsell-button"], [data-test-id="app-download-banner"] { display: none !important; }',
  ].join('\n');

  function install() {
    if (document.getElementById(ID)) return true;
    var parent = document.head || document.documentElement;
    if (!parent) return false;
    var style = document.createElement('style');
    style.id = ID;
    style.textContent = CSS;
    parent.appendChild(style);
    return true;
  }

  if (install()) return;
  // At document start there may be no element to hold the style yet. The root element is the
  // document's own child: watching the document's children alone tells of it, without a record
  // for every node that the parser inserts below it.
  var observer = new MutationObserver(function () {
    if (install()) observer.disconnect();
  });
  observer.observe(document, {childList: true});
})();
