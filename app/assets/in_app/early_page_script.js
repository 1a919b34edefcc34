// The in-app browser's early page script: runs once in every document, at its start.
// It offers the page the NativeDownloadChannel object and captures image blobs as data
// addresses, so that a download of a blob address can be resolved after the page has
// revoked it or lost it.
(function () {
    'use strict';
    if (window.__tamsuEarlyInjected)
        return;
    window.__tamsuEarlyInjected = true;

    var bridge = window.tamsuBridge;
    if (!window.NativeDownloadChannel && bridge && typeof bridge.callHandler === 'function') {
        window.NativeDownloadChannel = {
            postMessage: function (text) {
                return bridge.callHandler('NativeDownloadChannel', text);
            }
        };
    }

    window.__tamsuBlobData = {};
    window.__tamsuBlobUrlMap = {};

    function newBlobId() {
        return 'blob_' + Date.now() + '_' + Math.random().toString(36).substr(2, 9);
    }

    // The id is given before the page can make an address for the blob; the data follows
    // as soon as the reader has it.
    var PageBlob = window.Blob;
    var CapturingBlob = function Blob(parts, options) {
        var blob = new PageBlob(parts, options);
        if (options && typeof options.type === 'string' && options.type.indexOf('image/') === 0) {
            var id = newBlobId();
            blob.__tamsuId = id;
            try {
                var reader = new FileReader();
                reader.onload = function () {
                    window.__tamsuBlobData[id] = reader.result;
                };
                reader.readAsDataURL(blob);
            } catch (e) {
                console.log('[tamsu] cannot read image blob: ' + e);
            }
        }
        return blob;
    };
    CapturingBlob.prototype = PageBlob.prototype;
    Object.setPrototypeOf(CapturingBlob, PageBlob);
    window.Blob = CapturingBlob;

    var pageCreateObjectURL = URL.createObjectURL;
    URL.createObjectURL = function (object) {
        var url = pageCreateObjectURL.apply(URL, arguments);
        if (object && object.__tamsuId)
            window.__tamsuBlobUrlMap[url] = object.__tamsuId;
        return url;
    };
})();
