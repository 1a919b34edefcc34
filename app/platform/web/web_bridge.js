// The page bridge: the one road from a page's scripts to the application.
//
// Page-side API, present in every frame (the main frame and every sub-frame, same- and
// cross-origin) at document start, before any other injected script and before the
// page's own scripts:
//
//   window.tamsuBridge.callHandler(name, ...args)  ->  Promise
//
//     Calls the handler that the application registered under `name` on this web view
//     with the argument list `args`. The arguments travel as JSON: what JSON cannot carry
//     arrives as JSON would write it (undefined as null, functions dropped), and a list
//     that JSON cannot write at all (a cycle) is not sent. The promise resolves with the
//     handler's answer as a JSON value, or with null when the view has no handler of that
//     name, the handler failed, or the arguments could not be sent. It never rejects.
//
// Only the main frame is connected to the application. A sub-frame hands its calls to
// the main frame with postMessage; the main frame passes them on and posts the answer
// back. Everything that arrives is untrusted input to the application, whichever frame
// sent it.
//
// Besides, the bridge reports failed sub-resources (images, scripts, style sheets, media)
// so that the application hears of load errors that the engine does not report, and lets
// the application suspend and pause media in every frame.
(function () {
    'use strict';
    if (Object.prototype.hasOwnProperty.call(window, 'tamsuBridge'))
        return;

    // @@QWEBCHANNEL@@

    var ENVELOPE = '__tamsuBridge';
    var isTop = window === window.top;
    var transport = isTop && typeof qt === 'object' && qt && qt.webChannelTransport ? qt.webChannelTransport : null;

    // Main frame: the channel object, and calls made before the channel was ready.
    var nativeObject = null;
    var waiting = [];
    if (transport) {
        new QWebChannel(transport, function (channel) {
            nativeObject = channel.objects.tamsuNative;
            var calls = waiting;
            waiting = [];
            calls.forEach(function (call) { call(nativeObject); });
        });
    }

    function withNative(call) {
        if (nativeObject)
            call(nativeObject);
        else if (transport)
            waiting.push(call);
    }

    function decode(text) {
        if (typeof text !== 'string' || text === '')
            return null;
        try {
            return JSON.parse(text);
        } catch (e) {
            return null;
        }
    }

    // Resolves with the handler's answer as JSON text ('null' when there is none).
    function callNative(name, argumentsJson) {
        return new Promise(function (resolve) {
            if (!transport) {
                resolve('null');
                return;
            }
            withNative(function (bridge) {
                bridge.call(name, argumentsJson, function (answer) {
                    resolve(typeof answer === 'string' ? answer : 'null');
                });
            });
        });
    }

    // Sub-frames: calls waiting for the main frame's answer, by id.
    var nextId = 1;
    var pending = {};

    function callThroughTop(name, argumentsJson) {
        return new Promise(function (resolve) {
            var id = nextId++;
            pending[id] = resolve;
            var message = {};
            message[ENVELOPE] = 'call';
            message.id = id;
            message.name = name;
            message.args = argumentsJson;
            window.top.postMessage(message, '*');
        });
    }

    function reportFailedResource(url) {
        if (isTop) {
            withNative(function (bridge) { bridge.resourceFailed(url); });
            return;
        }
        var message = {};
        message[ENVELOPE] = 'resource-error';
        message.url = url;
        window.top.postMessage(message, '*');
    }

    // Media control. Suspending pauses what plays and keeps media from starting until
    // it is lifted, which restarts what the suspension paused; pausing pauses everything
    // and forgets what was suspended. Media elements outside the document are not reached.
    var mediaSuspended = false;
    var suspendedMedia = [];

    function eachMedia(action) {
        Array.prototype.forEach.call(document.querySelectorAll('video, audio'), action);
    }

    function applyMedia(operation) {
        if (operation === 'suspend') {
            mediaSuspended = true;
            eachMedia(function (media) {
                if (!media.paused) {
                    suspendedMedia.push(media);
                    media.pause();
                }
            });
        } else if (operation === 'resume') {
            mediaSuspended = false;
            var paused = suspendedMedia;
            suspendedMedia = [];
            paused.forEach(function (media) {
                var started = media.play();
                if (started && typeof started.catch === 'function')
                    started.catch(function () {});
            });
        } else if (operation === 'pause') {
            suspendedMedia = [];
            eachMedia(function (media) { media.pause(); });
        }
    }

    window.addEventListener('play', function (event) {
        var media = event.target;
        if (!mediaSuspended || !media || typeof media.pause !== 'function')
            return;
        if (suspendedMedia.indexOf(media) < 0)
            suspendedMedia.push(media);
        media.pause();
    }, true);

    function broadcast(frameWindow, message) {
        for (var i = 0; i < frameWindow.frames.length; i++) {
            var child = frameWindow.frames[i];
            child.postMessage(message, '*');
            broadcast(child, message);
        }
    }

    window.addEventListener('error', function (event) {
        var element = event.target;
        if (!element || element === window || typeof element.tagName !== 'string')
            return;
        var url = element.currentSrc || element.src || element.href;
        if (typeof url === 'string' && /^https?:/i.test(url))
            reportFailedResource(url);
    }, true);

    // The envelopes are the bridge's own; the page's message listeners never see them.
    window.addEventListener('message', function (event) {
        var data = event.data;
        if (!data || typeof data !== 'object' || typeof data[ENVELOPE] !== 'string')
            return;
        var source = event.source;
        if (isTop) {
            var inThisPage = false;
            try {
                inThisPage = !!source && source !== window && source.top === window;
            } catch (e) {
                inThisPage = false;
            }
            if (!inThisPage)
                return;
            event.stopImmediatePropagation();
            if (data[ENVELOPE] === 'call') {
                var replyOrigin = event.origin && event.origin !== 'null' ? event.origin : '*';
                callNative(String(data.name), String(data.args)).then(function (answer) {
                    var reply = {};
                    reply[ENVELOPE] = 'reply';
                    reply.id = data.id;
                    reply.result = answer;
                    source.postMessage(reply, replyOrigin);
                });
            } else if (data[ENVELOPE] === 'resource-error') {
                reportFailedResource(String(data.url));
            }
            return;
        }
        if (source !== window.top)
            return;
        event.stopImmediatePropagation();
        if (data[ENVELOPE] === 'reply') {
            var resolve = pending[data.id];
            if (resolve) {
                delete pending[data.id];
                resolve(decode(data.result));
            }
        } else if (data[ENVELOPE] === 'media') {
            applyMedia(data.operation);
        }
    }, true);

    var api = Object.freeze({
        callHandler: function (name) {
            var argumentsJson;
            try {
                argumentsJson = JSON.stringify(Array.prototype.slice.call(arguments, 1));
            } catch (e) {
                return Promise.resolve(null);
            }
            if (isTop)
                return callNative(String(name), argumentsJson).then(decode);
            return callThroughTop(String(name), argumentsJson);
        }
    });
    Object.defineProperty(window, 'tamsuBridge', {value: api, enumerable: false, configurable: false, writable: false});

    if (isTop) {
        // Called by the application (through script evaluation) to control media in every frame.
        Object.defineProperty(window, '__tamsuMedia', {
            value: function (operation) {
                applyMedia(operation);
                var message = {};
                message[ENVELOPE] = 'media';
                message.operation = operation;
                broadcast(window, message);
                return true;
            },
            enumerable: false, configurable: false, writable: false
        });
    }
})();
