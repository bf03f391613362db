// Keeps the page and the program for playing offline: every file of the
// site is stored when the service worker installs; requests are answered
// from the network when it is there and from the store when it is not.
// tools/web writes the build's own name into the store's name, so a new
// build replaces the old copy.
'use strict';
var STORE = 'zorvex-@BUILD@';
var FILES = @FILES@;

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(STORE).then(function (store) {
    return store.addAll(FILES);
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return name.indexOf('zorvex-') === 0 && name !== STORE;
    }).map(function (name) { return caches.delete(name); }));
  }).then(function () { return self.clients.claim(); }));
});

self.addEventListener('fetch', function (event) {
  if (event.request.method !== 'GET') return;
  event.respondWith(fetch(event.request).then(function (response) {
    if (response.ok && new URL(event.request.url).origin === location.origin) {
      var copy = response.clone();
      caches.open(STORE).then(function (store) {
        store.put(event.request.url.split('?')[0], copy);
      });
    }
    return response;
  }).catch(function () {
    return caches.match(event.request, { ignoreSearch: true }).then(function (hit) {
      return hit || Response.error();
    });
  }));
});
