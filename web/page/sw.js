// Keeps the whole site for offline use: once loaded, the page starts and runs with no network.
// The cache is named by the site's version, made from every file of it and from this script, and
// holds one build whole or nothing: each file must match its hash as it comes in.
const kVersion = '@CACHE_VERSION@';
const kCache = `zenovaris-${kVersion}`;
// Each file kept, with the SHA-256 of its contents.
const kFiles = [
@OFFLINE_FILES@];
// Files kept only once the page asks for them (the whole faces, the large icons), with theirs.
const kLater = new Map([
@LATER_FILES@].map(([file, hash]) => [new URL(file, self.location.href).href, hash]));
// How long a reload waits to learn which build the server has before it takes the copy kept.
const kAskFor = 5000;

function Integrity(hex) {
  return `sha256-${btoa(String.fromCharCode(...hex.match(/../g).map(byte => parseInt(byte, 16))))}`;
}

self.addEventListener('install', event => {
  // From the server itself, past any cache between; a file of another build fails the whole set.
  const requests = kFiles.map(([file, hash]) => new Request(file, { cache: 'no-cache', integrity: Integrity(hash) }));
  event.waitUntil(caches.open(kCache)
    .then(cache => cache.addAll(requests))
    .catch(error => caches.delete(kCache).then(() => { throw error; }))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', event => {
  event.waitUntil(caches.keys()
    .then(names => Promise.all(names.filter(name => name.startsWith('zenovaris-') && name !== kCache).map(name => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// Where each page's files come from, by the page's client: 'network' or 'cache', where the page
// itself came from, so that a page, its scripts and its WebAssembly are always of one build.
const sources = new Map();

self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  if (request.mode === 'navigate') {
    event.respondWith(Navigate(request).then(([source, response]) => {
      Remember(event.resultingClientId, source);
      return response;
    }));
  } else if (sources.get(event.clientId) !== 'network') {
    event.respondWith(FromCache(request));
  }
  // A page from the network takes its files from there too, as it would with no worker.
});

// A page comes from the copy kept when the server has this same build or cannot be reached, and
// from the server when it has another (whose worker the browser then installs in this one's place).
async function Navigate(request) {
  const kept = await (await caches.open(kCache)).match(request, { ignoreSearch: true });
  if (!kept) return ['network', await fetch(request)];
  const latest = await LatestVersion();
  if (latest !== null && latest !== kVersion) {
    try {
      const response = await fetch(request);
      if (response.ok || response.type === 'opaqueredirect') return ['network', response];
    } catch {
      // Gone since it answered: the copy kept is the page.
    }
  }
  return ['cache', kept];
}

// The version of the build the server has now, read from its copy of this script ('' when it
// names none); null when the server cannot be reached in time.
async function LatestVersion() {
  try {
    const response = await fetch(self.location.href, { cache: 'no-cache', signal: AbortSignal.timeout(kAskFor) });
    return /const kVersion = '([0-9a-f]+)'/.exec(await response.text())?.[1] ?? '';
  } catch {
    return null;
  }
}

async function FromCache(request) {
  const cache = await caches.open(kCache);
  const kept = await cache.match(request, { ignoreSearch: true });
  if (kept) return kept;
  const url = new URL(request.url);
  url.search = '';
  const hash = kLater.get(url.href);
  if (!hash) return fetch(request);
  // Taken into this build's copy only when it is this build's file.
  const response = await fetch(new Request(url.href, { integrity: Integrity(hash) }));
  if (response.ok) cache.put(url.href, response.clone()).catch(() => {});
  return response;
}

function Remember(client, source) {
  if (!client) return;
  sources.set(client, source);
  // Only a page still loading asks for files: the last few hundred pages are plenty to keep.
  while (sources.size > 200) sources.delete(sources.keys().next().value);
}
