// Keeps the side panel's media from starting by themselves: a video or sound plays only
// in answer to the user's own click or key press. Every frame; sends nothing; a second run
// in the same frame does nothing.
(function () {
  'use strict';
  var proto = window.HTMLMediaElement && HTMLMediaElement.prototype;
  if (!proto || proto.play.__tamsuNoAutoplay) return;

  var lastGesture = 0;
  ['pointerdown', 'mousedown', 'keydown', 'touchstart'].forEach(function (type) {
    window.addEventListener(
      type,
      function (event) {
        if (event.isTrusted) lastGesture = Date.now();
      },
      true
    );
  });

  function userAsked() {
    var activation = navigator.userActivation;
    if (activation && activation.isActive) return true;
    return Date.now() - lastGesture < 1000;
  }

  var originalPlay = proto.play;
  var guardedPlay = function () {
    if (!userAsked()) {
      return Promise.reject(new DOMException('Playback waits for the user.', 'NotAllowedError'));
    }
    return originalPlay.apply(this, arguments);
  };
  Object.defineProperty(guardedPlay, '__tamsuNoAutoplay', {value: true});
  proto.play = guardedPlay;

  function quiet(media) {
    if (media.hasAttribute('autoplay')) media.removeAttribute('autoplay');
    media.autoplay = false;
    if (!media.paused && !userAsked()) media.pause();
  }

  function quietAll(root) {
    if (!root || !root.querySelectorAll) return;
    if (root instanceof HTMLMediaElement) quiet(root);
    var media = root.querySelectorAll('video, audio');
    for (var i = 0; i < media.length; i++) quiet(media[i]);
  }

  new MutationObserver(function (records) {
    records.forEach(function (record) {
      record.addedNodes.forEach(quietAll);
    });
  }).observe(document, {childList: true, subtree: true});

  // Media that start by other roads (a source swapped in, the autoplay attribute honoured
  // before it was removed) are stopped when they start.
  document.addEventListener(
    'play',
    function (event) {
      var media = event.target;
      if (media instanceof HTMLMediaElement && !userAsked()) media.pause();
    },
    true
  );
})();
