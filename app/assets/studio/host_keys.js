// Forwards the studio's keyboard commands to the application while a page has the focus:
// "esc", "f5", "home" and "f11", as the application's own key table names them (Command
// is Control on this platform's keyboards, and Control is the Meta key). Every frame
// forwards its own keys through the page bridge. A second run in the same frame does
// nothing; the guard's name carries this start's nonce, which no page knows, so a page
// cannot switch the forwarding off in advance.
(function () {
  'use strict';
  var NONCE = '__TAMSU_KEY_NONCE__';
  var GUARD = '__tamsuHostKeys_' + NONCE;
  if (window[GUARD]) return;
  try {
    Object.defineProperty(window, GUARD, {value: true});
  } catch (e) {
    return;
  }

  var mac = /Mac/.test(navigator.platform || '');

  function send(text) {
    try {
      var bridge = window.tamsuBridge;
      if (bridge && typeof bridge.callHandler === 'function') bridge.callHandler('tamsu', String(text));
    } catch (e) {
      // No bridge in this frame.
    }
  }

  function shortcutFor(event) {
    var command = mac ? event.metaKey : event.ctrlKey;
    var control = mac ? event.ctrlKey : event.metaKey;
    var key = event.key;
    var letter = typeof key === 'string' && key.length === 1 ? key.toLowerCase() : '';
    if (key === 'Escape') return 'esc';
    if (key === 'F5') return 'f5';
    if (key === 'F11') return 'f11';
    if (command && letter === 'r' && !control && !event.shiftKey) return 'f5';
    if (command && event.shiftKey && letter === 'h') return 'home';
    if (command && control && letter === 'f') return 'f11';
    return null;
  }

  window.addEventListener(
    'keydown',
    function (event) {
      if (event.repeat || !event.isTrusted) return;
      var name = shortcutFor(event);
      if (!name) return;
      // Escape stays the page's too (it closes the page's own menus); the others are ours.
      if (name !== 'esc') event.preventDefault();
      send('tamsu-key:' + name);
    },
    true
  );
})();
