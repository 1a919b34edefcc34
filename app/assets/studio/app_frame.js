// The studio page's bridge to the application: tells it when the page is usable or needs
// Google sign-in, when the page's own sidebar is clicked, hands it files the page makes as
// data: (or blob:) addresses, posting their bytes to an address the application gives, and
// answers its "tamsu-host" requests (images, source).
// Injected at document start into every frame; a second run in the same frame does nothing.
(function () {
  'use strict';
  var GUARD = '__tamsuAppFrame';
  if (window[GUARD]) return;
  try {
    Object.defineProperty(window, GUARD, {value: true});
  } catch (e) {
    return;
  }

  var isTop = window.top === window;

  // The application reads each call through the web channel whole on its UI thread, so a
  // message longer than this goes in slices, "tamsu-part:ID:INDEX:COUNT:" and a piece of the
  // text, each sent once the application has taken the one before.
  var SLICE_CHARS = 128 * 1024;
  var messageToken = Math.random().toString(36).slice(2, 12) || 'page';
  var messagesSliced = 0;

  // The bridge's promise of the application's answer, or null without a bridge.
  function call(text) {
    var bridge = window.tamsuBridge;
    if (!bridge || typeof bridge.callHandler !== 'function') return null;
    return bridge.callHandler('tamsu', text);
  }

  // Where the slices end: never between the two halves of a surrogate pair.
  function sliceEnds(text) {
    var ends = [];
    for (var at = 0; at < text.length; at = ends[ends.length - 1]) {
      var end = Math.min(at + SLICE_CHARS, text.length);
      var last = text.charCodeAt(end - 1);
      if (end < text.length && last >= 0xd800 && last <= 0xdbff) end--;
      ends.push(end);
    }
    return ends;
  }

  function sendInSlices(text) {
    var id = messageToken + '-' + ++messagesSliced;
    var ends = sliceEnds(text);
    var index = 0;
    function next() {
      if (index >= ends.length) return;
      var start = index ? ends[index - 1] : 0;
      var sent = call('tamsu-part:' + id + ':' + index + ':' + ends.length + ':' + text.substring(start, ends[index]));
      index++;
      if (sent && typeof sent.then === 'function') sent.then(next);
    }
    next();
  }

  function send(text) {
    try {
      text = String(text);
      if (text.length > SLICE_CHARS) sendInSlices(text);
      else call(text);
    } catch (e) {
      // No bridge in this frame: nothing to tell.
    }
  }

  function sendJson(object) {
    send(JSON.stringify(object));
  }

  function visible(element) {
    return !!(element && element.getClientRects && element.getClientRects().length);
  }

  // Reads a blob: or a non-Base64 data: address into a Base64 data: address.
  function toBase64DataUrl(address) {
    return fetch(address)
      .then(function (response) {
        return response.blob();
      })
      .then(function (blob) {
        return new Promise(function (resolve, reject) {
          var reader = new FileReader();
          reader.onload = function () {
            resolve(String(reader.result));
          };
          reader.onerror = function () {
            reject(reader.error);
          };
          reader.readAsDataURL(blob);
        });
      });
  }

  // ---- files the page makes ----

  function downloadName(anchor) {
    var name = anchor.getAttribute('download');
    return name ? name : 'download';
  }

  // The old road, through the web channel in slices: for when the direct one is not there.
  function sendAsDataUrl(href, name) {
    if (href.indexOf('data:') === 0) {
      sendJson({type: 'tamsu-download', data: href, name: name});
      return;
    }
    toBase64DataUrl(href).then(
      function (data) {
        sendJson({type: 'tamsu-download', data: data, name: name});
      },
      function () {}
    );
  }

  // The bytes go straight to the application: it answers the announcement with a one-time
  // address of its own to post them to, at the speed of a local connection.
  function upload(href, name) {
    return fetch(href)
      .then(function (response) {
        return response.blob();
      })
      .then(function (blob) {
        var asked = call(JSON.stringify({type: 'tamsu-upload', name: name, size: blob.size, mime: blob.type}));
        if (!asked) throw new Error('no bridge');
        return asked.then(function (answer) {
          if (!answer || typeof answer.url !== 'string') return null; // refused: nothing to send
          // Without a type the post is a simple request, which needs no preflight.
          return fetch(answer.url, {method: 'POST', body: blob.slice(0, blob.size, ''), credentials: 'omit', cache: 'no-store'});
        });
      });
  }

  // True when the anchor's download was handed to the application.
  function takeDownload(anchor) {
    if (!anchor || !anchor.hasAttribute || !anchor.hasAttribute('download')) return false;
    var href = anchor.href || '';
    if (href.indexOf('data:') !== 0 && href.indexOf('blob:') !== 0) return false;
    var name = downloadName(anchor);
    upload(href, name).catch(function () {
      sendAsDataUrl(href, name);
    });
    return true;
  }

  document.addEventListener(
    'click',
    function (event) {
      var target = event.target;
      var anchor = target && target.closest ? target.closest('a[href]') : null;
      if (takeDownload(anchor)) event.preventDefault();
    },
    true
  );

  // Pages often click an anchor that was never put into the document; such a click never
  // reaches the listener above.
  var originalClick = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    if (!this.isConnected && takeDownload(this)) return;
    return originalClick.apply(this, arguments);
  };

  if (!isTop) return;

  // ---- the page's own sidebar ----

  var SIDEBAR = 'bard-sidenav, side-navigation-v2, mat-sidenav, [role="navigation"]';
  document.addEventListener(
    'click',
    function (event) {
      var target = event.target;
      if (target && target.closest && target.closest(SIDEBAR)) send('tamsu-sidebar-click');
    },
    true
  );

  // ---- ready and sign-in ----

  var INPUT = 'rich-textarea, .ql-editor[contenteditable="true"], [contenteditable="true"][role="textbox"], textarea';
  var reported = false;

  function signInLink() {
    var links = document.querySelectorAll('a[href*="accounts.google.com"]');
    for (var i = 0; i < links.length; i++) {
      var href = links[i].href || '';
      if (/servicelogin|signin/i.test(href) && visible(links[i])) return href;
    }
    return null;
  }

  function inputArea() {
    var found = document.querySelectorAll(INPUT);
    for (var i = 0; i < found.length; i++) if (visible(found[i])) return found[i];
    return null;
  }

  function check() {
    if (reported || !document.documentElement) return;
    var signIn = signInLink();
    if (signIn) {
      reported = true;
      send('tamsu-signin:' + signIn);
    } else if (inputArea()) {
      reported = true;
      send('tamsu-ready');
    }
    if (reported) stop();
  }

  // Watching starts once the document is parsed: an observer present while the parser builds
  // the page makes every inserted node a mutation record, which slows the page's own load. A busy
  // page then changes its document many times a second; one look per 100 ms is enough, so the
  // observer is switched off from its first record until that look (records are only made while
  // it observes). Each look runs in a task of its own, never inside the page's load event.
  var observer = new MutationObserver(function () {
    observer.disconnect();
    later(100);
  });
  var poll = 0;
  var pending = 0;

  function later(delay) {
    if (reported || pending) return;
    pending = setTimeout(function () {
      pending = 0;
      check();
      if (!reported) watch();
    }, delay);
  }

  function watch() {
    observer.observe(document, {childList: true, subtree: true, attributes: true, attributeFilter: ['style', 'class', 'hidden']});
  }

  function start() {
    if (poll || reported) return;
    poll = setInterval(check, 500);
    later(0);
  }

  function stop() {
    observer.disconnect();
    clearInterval(poll);
    clearTimeout(pending);
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
  window.addEventListener('load', function () {
    later(0);
  });

  // ---- requests from the application ----

  var MIN_SIDE = 64;
  var ANSWER_WITHIN = 1500;

  function pageImageSources() {
    var seen = {};
    var sources = [];
    var images = document.querySelectorAll('img');
    for (var i = 0; i < images.length; i++) {
      var image = images[i];
      if (!image.complete || image.naturalWidth < MIN_SIDE || image.naturalHeight < MIN_SIDE) continue;
      var src = image.currentSrc || image.src || '';
      if (!src || seen[src]) continue;
      seen[src] = true;
      sources.push(src);
    }
    return sources;
  }

  function collectImages() {
    var direct = [];
    var converting = [];
    pageImageSources().forEach(function (src) {
      if (/^https?:/i.test(src) || /^data:[^,]*;base64,/i.test(src)) {
        direct.push({src: src});
      } else if (/^(blob|data):/i.test(src)) {
        converting.push(src);
      }
    });
    sendJson({type: 'tamsu-images', items: direct});
    if (!converting.length) return;
    var started = Date.now();
    converting.forEach(function (src) {
      toBase64DataUrl(src).then(
        function (data) {
          if (Date.now() - started <= ANSWER_WITHIN) sendJson({type: 'tamsu-images', items: [{src: data}]});
        },
        function () {}
      );
    });
  }

  window.addEventListener('tamsu-host', function (event) {
    var request = event && event.data;
    if (request === 'tamsu-collect-images') {
      collectImages();
    } else if (request === 'tamsu-dump-source') {
      var root = document.documentElement;
      sendJson({type: 'tamsu-source', html: '<!DOCTYPE html>\n' + (root ? root.outerHTML : '')});
    }
  });
})();
