// Starts compiling the model's WebAssembly as its bytes come in, before the page's scripts have
// arrived, then starts the page with it.
async function Compile(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  // A server that sends it as another type has it compiled once it has all arrived.
  if (response.headers.get('Content-Type') === 'application/wasm') return WebAssembly.compileStreaming(response);
  return WebAssembly.compile(await response.arrayBuffer());
}

const compiled = Compile(new URL('zenovaris.wasm', import.meta.url));
compiled.catch(() => {});  // reported where the page waits for it
import('./page.js').then(({ Start }) => Start({ compiled })).catch(error => console.error(error));
