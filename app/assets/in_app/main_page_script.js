// The in-app browser's main page script, run at every load stop. It is called with its
// data as one object:
//   selector: the hide selectors joined by ", " (empty: nothing is hidden)
//   css:      the text of the style element
// It hides the selected elements, adds the style element once, and hooks the page's share
// and download actions (once per page) so that they reach the application.
(function (config) {
    'use strict';
    var selector = typeof config.selector === 'string' ? config.selector : '';
    var css = typeof config.css === 'string' ? config.css : '';
    var bridge = window.tamsuBridge;

    function callHandler() {
        if (!bridge || typeof bridge.callHandler !== 'function')
            return Promise.reject(new Error('no bridge to the application'));
        return bridge.callHandler.apply(bridge, arguments);
    }

    function readAsDataUrl(blob) {
        return new Promise(function (resolve, reject) {
            var reader = new FileReader();
            reader.onload = function () {
                resolve(reader.result);
            };
            reader.onerror = function () {
                reject(reader.error);
            };
            reader.readAsDataURL(blob);
        });
    }

    // Hiding: the latest selector list of this page is the one the watcher applies.
    function hidePass() {
        if (!selector)
            return;
        var elements;
        try {
            elements = document.querySelectorAll(selector);
        } catch (e) {
            console.log('[tamsu] hide selectors not usable: ' + e);
            return;
        }
        for (var i = 0; i < elements.length; i++) {
            if (!elements[i].classList.contains('tamsu-hidden'))
                elements[i].classList.add('tamsu-hidden');
        }
    }
    window.__tamsuHidePass = hidePass;
    function currentHidePass() {
        if (typeof window.__tamsuHidePass === 'function')
            window.__tamsuHidePass();
    }

    if (!document.getElementById('tamsu-hide-styles')) {
        var style = document.createElement('style');
        style.id = 'tamsu-hide-styles';
        style.textContent = css;
        (document.head || document.documentElement).appendChild(style);
    }
    hidePass();

    if (!window.__tamsuObserverSetup) {
        window.__tamsuObserverSetup = true;
        var passPending = false;
        var throttledPass = function () {
            if (passPending)
                return;
            passPending = true;
            setTimeout(function () {
                passPending = false;
                currentHidePass();
            }, 100);
        };
        var watched = document.body || document.documentElement;
        new MutationObserver(function (records) {
            var added = records.some(function (record) {
                return record.addedNodes && record.addedNodes.length > 0;
            });
            if (!added)
                return;
            if (typeof window.requestIdleCallback === 'function')
                window.requestIdleCallback(throttledPass, {timeout: 500});
            else
                throttledPass();
        }).observe(watched, {childList: true, subtree: true});
        if (document.readyState === 'loading')
            document.addEventListener('DOMContentLoaded', currentHidePass);
        window.addEventListener('load', currentHidePass);
        setTimeout(function () {
            currentHidePass();
            setTimeout(function () {
                currentHidePass();
                setTimeout(currentHidePass, 3000);
            }, 1000);
        }, 300);
    }

    if (window.__tamsuShareInjected)
        return true;
    window.__tamsuShareInjected = true;

    // Share hooks. This platform's engine offers pages no share operation of its own; the
    // hook then stands in for it, and data it cannot share is refused as unsupported.
    function captionOf(data) {
        return (data && (data.text || data.title)) || '';
    }
    var pageShare = typeof navigator.share === 'function' ? navigator.share.bind(navigator) : null;
    var pageCanShare = typeof navigator.canShare === 'function' ? navigator.canShare.bind(navigator) : null;
    navigator.canShare = function (data) {
        if (data && data.files && data.files.length > 0)
            return true;
        if (pageCanShare)
            return pageCanShare(data);
        return !!(data && data.url);
    };
    navigator.share = async function (data) {
        if (data && data.files && data.files.length > 0) {
            var addresses = [];
            for (var i = 0; i < data.files.length; i++) {
                try {
                    addresses.push(await readAsDataUrl(data.files[i]));
                } catch (e) {
                    console.log('[tamsu] file not readable for sharing: ' + e);
                }
            }
            if (addresses.length === 0)
                throw new Error('Failed to process files');
            await callHandler('shareMultipleHandler', addresses, captionOf(data));
            return;
        }
        if (data && data.url) {
            await callHandler('shareHandler', String(data.url), captionOf(data));
            return;
        }
        if (pageShare)
            return pageShare(data);
        throw new DOMException('Sharing this data is not supported', 'NotSupportedError');
    };

    if (window.__tamsuDownloadInjected)
        return true;
    window.__tamsuDownloadInjected = true;
    // The early script made these and wrapped the blob operations; otherwise it runs here
    // first (see how this script is built), so they exist.
    window.__tamsuBlobData = window.__tamsuBlobData || {};
    window.__tamsuBlobUrlMap = window.__tamsuBlobUrlMap || {};

    // Downloads: data addresses are collected and handed over together once none has come
    // for 2 s.
    var batch = [];
    var batchTimer = null;
    function queueDownload(address) {
        if (typeof address !== 'string' || address.indexOf('data:') !== 0)
            return;
        batch.push(address);
        if (batchTimer)
            clearTimeout(batchTimer);
        batchTimer = setTimeout(function () {
            var addresses = batch;
            batch = [];
            batchTimer = null;
            callHandler('downloadMultipleHandler', addresses).catch(function (e) {
                console.log('[tamsu] downloads not handed over: ' + e);
            });
        }, 2000);
    }

    var pageRevokeObjectURL = URL.revokeObjectURL;
    URL.revokeObjectURL = function (address) {
        pageRevokeObjectURL.apply(URL, arguments);
        setTimeout(function () {
            var id = window.__tamsuBlobUrlMap[address];
            delete window.__tamsuBlobUrlMap[address];
            if (id)
                delete window.__tamsuBlobData[id];
        }, 60000);
    };

    function lookUpBlob(address) {
        return new Promise(function (resolve) {
            var id = window.__tamsuBlobUrlMap[address];
            if (!id) {
                resolve(null);
                return;
            }
            var looks = 0;
            (function look() {
                var data = window.__tamsuBlobData[id];
                if (data) {
                    resolve(data);
                    return;
                }
                if (++looks > 50) {
                    resolve(null);
                    return;
                }
                setTimeout(look, 20);
            })();
        });
    }

    function queueBlob(address) {
        lookUpBlob(address)
            .then(function (data) {
                if (data)
                    return data;
                return fetch(address)
                    .then(function (response) {
                        return response.blob();
                    })
                    .then(readAsDataUrl);
            })
            .then(queueDownload)
            .catch(function (e) {
                console.log('[tamsu] blob download failed: ' + e);
            });
    }

    // Queues a download link's address; false when the link is none for the queue.
    function queueLink(link) {
        if (!link.hasAttribute('download') || typeof link.href !== 'string')
            return false;
        if (link.href.indexOf('data:') === 0) {
            queueDownload(link.href);
            return true;
        }
        if (link.href.indexOf('blob:') === 0) {
            queueBlob(link.href);
            return true;
        }
        return false;
    }

    var pageCreateElement = document.createElement;
    document.createElement = function (tagName) {
        var element = pageCreateElement.apply(this, arguments);
        if (typeof tagName === 'string' && tagName.toLowerCase() === 'a') {
            var ownClick = element.click;
            element.click = function () {
                if (!queueLink(element))
                    return ownClick.apply(this, arguments);
            };
        }
        return element;
    };

    document.addEventListener('click', function (event) {
        var node = event.target;
        while (node && !(node.nodeName && node.nodeName.toLowerCase() === 'a'))
            node = node.parentNode;
        if (!node || !node.hasAttribute('download') || typeof node.href !== 'string')
            return;
        if (node.href.indexOf('data:') !== 0 && node.href.indexOf('blob:') !== 0)
            return;
        event.preventDefault();
        event.stopPropagation();
        queueLink(node);
    }, true);
    return true;
})
