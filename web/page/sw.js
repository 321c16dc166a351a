// Keeps the whole site for offline use: once loaded, the page starts and runs with no network.
// The cache name changes with any file of the site, so an update comes in whole, never mixed.
const kCache = 'zenovaris-@CACHE_VERSION@';
const kFiles = [
@OFFLINE_FILES@];

self.addEventListener('install', event => {
  event.waitUntil(caches.open(kCache).then(cache => cache.addAll(kFiles)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', event => {
  event.waitUntil(caches.keys()
    .then(names => Promise.all(names.filter(name => name.startsWith('zenovaris-') && name !== kCache).map(name => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The site's own files come from the cache; anything else goes to the network as it would.
self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(kCache).then(cache =>
    cache.match(request, { ignoreSearch: true }).then(hit => hit ?? fetch(request))));
});
