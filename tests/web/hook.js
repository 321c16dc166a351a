// The test page's start: the page as shipped, but with the test build of the model, whose dice the
// test hands in, and with the save picker as the query string asks ("picker": a stand-in that
// keeps what is written, in window.savedFiles; "download": none, so the page downloads).
import { Start } from '../page.js';

const query = new URLSearchParams(location.search);
window.savedFiles = [];
window.pickerOffers = [];
if (query.get('save') === 'download') {
  delete window.showSaveFilePicker;
  window.showSaveFilePicker = undefined;
} else {
  window.showSaveFilePicker = async ({ suggestedName, types }) => (window.pickerOffers.push({ suggestedName, types }), {
    name: window.pickedName ?? suggestedName,
    async createWritable() {
      const parts = [];
      return {
        async write(bytes) {
          if (window.failWrites) throw new DOMException('There is not enough space on the disk.', 'QuotaExceededError');
          parts.push(new Uint8Array(bytes));
        },
        async close() { window.savedFiles.push({ name: window.pickedName ?? suggestedName, bytes: Array.from(parts.flatMap(p => Array.from(p))) }); },
      };
    },
  });
}
window.printed = [];
const print = window.print.bind(window);
window.print = () => { window.printed.push(document.getElementById('Printout').textContent); if (query.get('print') === 'real') print(); };

Start({
  moduleUrl: new URL('./zenovaris-test.js', import.meta.url).href,
  // "dice=engine": the page's own dice, for the click benchmark.
  makeForm: module => new module.PageForm(query.get('dice') !== 'engine'),
  serviceWorker: false,
  onReady: page => { window.zenovarisTest = page; },
}).catch(error => console.error(error));
