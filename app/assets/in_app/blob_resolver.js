// Turns one blob address into a data address inside the page, for the download queue.
// Called with the address; the result lands in window.__tamsuResolvedData: the data
// address, or "error".
(function (blobUrl) {
    'use strict';
    fetch(blobUrl)
        .then(function (response) {
            return response.blob();
        })
        .then(function (blob) {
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
        })
        .then(function (data) {
            window.__tamsuResolvedData = typeof data === 'string' && data !== '' ? data : 'error';
        })
        .catch(function (error) {
            console.log('[tamsu] blob address not resolved: ' + error);
            window.__tamsuResolvedData = 'error';
        });
    return true;
})
