// Writes the window's first state into index.html at build time, so that a browser paints the
// window before the model has loaded:
//
//   node FirstPaint.mjs MODULE.js SCREEN.js PAGE.html STYLE.css OUT_FOLDER
//
// MODULE.js is the model built for Node. The page's own screen.js draws the model's first state
// into a small stand-in for the browser's document, whose elements are then written out as HTML
// into index.html, and their places as rules at the end of style.css (the page's policy allows
// no style attributes); the page takes the elements over when it starts, so what is painted
// first is what it draws.
import { createRequire } from 'node:module';
import { readFileSync, writeFileSync, renameSync } from 'node:fs';
import { webcrypto } from 'node:crypto';

const [modulePath, screenPath, pagePath, stylePath, outFolder] = process.argv.slice(2);

// HTML's void elements, and which properties show as which attributes.
const kVoid = new Set(['input']);
const kFlags = { disabled: 'disabled', hidden: 'hidden', inert: 'inert' };
function Escape(text, quote = false) {
  const escaped = String(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  return quote ? escaped.replace(/"/g, '&quot;') : escaped;
}

class Style {
  constructor() { this.properties = new Map(); }
  setProperty(name, value) { this.properties.set(name, value); }
  get cssText() { return [...this.properties].map(([name, value]) => `${name}: ${value}`).join('; '); }
}

class Element {
  constructor(tag) {
    this.tagName = tag;
    this.attributes = new Map();
    this.children = [];
    this.style = new Style();
    this.dataset = {};
    this.text = '';
    this.value = '';
    this.flags = {};
    const classes = new Set();
    this.classList = {
      add: name => classes.add(name),
      remove: name => classes.delete(name),
      contains: name => classes.has(name),
      toggle: (name, on) => ((on ?? !classes.has(name)) ? classes.add(name) : classes.delete(name), classes.has(name)),
    };
    this.classes = classes;
    for (const flag of Object.keys(kFlags)) {
      Object.defineProperty(this, flag, { get: () => !!this.flags[flag], set: on => { this.flags[flag] = !!on; } });
    }
  }

  get className() { return [...this.classes].join(' '); }
  set className(names) { this.classes.clear(); for (const name of names.split(/\s+/).filter(Boolean)) this.classes.add(name); }
  set id(id) { this.attributes.set('id', id); }
  get id() { return this.attributes.get('id') ?? ''; }
  set type(type) { this.attributes.set('type', type); }
  set spellcheck(on) { this.attributes.set('spellcheck', String(on)); }
  set autocomplete(value) { this.attributes.set('autocomplete', value); }
  set tabIndex(index) { this.attributes.set('tabindex', String(index)); }
  set textContent(text) { this.children = []; this.text = String(text); }
  get textContent() { return this.text + this.children.map(child => child.textContent).join(''); }
  setAttribute(name, value) { this.attributes.set(name, String(value)); }
  removeAttribute(name) { this.attributes.delete(name); }
  getAttribute(name) { return this.attributes.get(name) ?? null; }
  append(...children) { this.children.push(...children); }
  replaceChildren(...children) { this.children = children; this.text = ''; }
  addEventListener() {}
  focus() {}
  scrollIntoView() {}

  get outerHTML() {
    const attributes = new Map(this.attributes);
    if (this.classes.size) attributes.set('class', this.className);
    for (const [name, value] of Object.entries(this.dataset)) attributes.set(`data-${name}`, value);
    for (const [flag, name] of Object.entries(kFlags)) if (this.flags[flag]) attributes.set(name, '');
    if (this.tagName === 'input' && this.value !== '') attributes.set('value', this.value);
    const open = [this.tagName, ...[...attributes].map(([name, value]) => value === '' && name in kFlags
      ? name : `${name}="${Escape(value, true)}"`)].join(' ');
    if (kVoid.has(this.tagName)) return `<${open}>`;
    // A text area's first line break is dropped by the parser: one more keeps the text as it is.
    const inner = this.tagName === 'textarea' ? (this.value.startsWith('\n') ? '\n' : '') + Escape(this.value)
      : Escape(this.text) + this.children.map(child => child.outerHTML).join('');
    return `<${open}>${inner}</${this.tagName}>`;
  }
}

globalThis.document = {
  createElement: tag => new Element(tag),
  getElementById: () => null,
  activeElement: null,
};
globalThis.crypto ??= webcrypto;

const { Screen } = await import(`data:text/javascript,${encodeURIComponent(readFileSync(screenPath, 'utf8'))}`);
const ZenovarisModule = createRequire(import.meta.url)(modulePath);
const module = await ZenovarisModule();
const form = new module.PageForm();
const root = new Element('main');
const screen = new Screen(root, module.Layout(), () => {}, () => {}, () => '');
screen.Draw(form.State().Changed, '');
form.delete();

function Write(path, text) {
  writeFileSync(`${path}.new`, text);
  renameSync(`${path}.new`, path);
}

const page = readFileSync(pagePath, 'utf8');
const empty = /(<main id="Form1"[^>]*>)(<\/main>)/;
if (!empty.test(page)) throw new Error(`${pagePath} has no empty <main id="Form1"> to draw into`);
const drawn = root.children.map(child => child.outerHTML).join('\n');
Write(`${outFolder}/index.html`, page.replace(empty, (_, open, close) => `${open}\n${drawn}\n${close}`));
const places = root.children.map(child => `#${child.id} { ${child.style.cssText}; }`).join('\n');
Write(`${outFolder}/style.css`, `${readFileSync(stylePath, 'utf8')}
/* The layout table's places, as the page sets them (written at build time). */
${places}
`);
