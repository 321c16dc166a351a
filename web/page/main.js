// Starts the page, with the model's WebAssembly compiled as its bytes come in.
import { Start } from './page.js';
import ZenovarisModule from './zenovaris.js';

async function Compile(url) {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText}`);
  // A server that sends it as another type has it compiled once it has all arrived.
  if (response.headers.get('Content-Type') === 'application/wasm') return WebAssembly.compileStreaming(response);
  return WebAssembly.compile(await response.arrayBuffer());
}

Start({ factory: ZenovarisModule, compiled: Compile(new URL('zenovaris.wasm', import.meta.url)) })
  .catch(error => console.error(error));
