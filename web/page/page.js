// The page: loads the form model, draws it with the screen and carries out what the model asks
// for (save these bytes, print this text, tell this, quit).
import { Screen } from './screen.js';

// `options` (all optional): `moduleUrl` (the model's module), `makeForm(module)` (the form
// model to drive), `serviceWorker` (false: none), `onReady(page)`.
export async function Start(options = {}) {
  if (options.serviceWorker !== false && 'serviceWorker' in navigator) {
    // The page runs without it; it only keeps the files for offline use.
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }
  const { default: ZenovarisModule } = await import(options.moduleUrl ?? './zenovaris.js');
  const module = await ZenovarisModule();
  const page = new Page(module, options.makeForm ? options.makeForm(module) : new module.PageForm());
  options.onReady?.(page);
  return page;
}

const kSaveTypes = [
  { description: 'Text files (*.TXT)', accept: { 'text/plain': ['.TXT', '.txt'] } },
  { description: 'PDF files (*.pdf)', accept: { 'application/pdf': ['.pdf'] } },
];

export class Page {
  constructor(module, form) {
    this.module = module;
    this.form = form;
    this.timings = null;  // set to an array to record each action's time, handler and drawing
    const root = document.getElementById('Form1');
    const layout = module.Layout();
    this.screen = new Screen(root, layout, (name, item, press) => this.Click(name, item, press),
      () => this.Act(() => this.form.ReturnInNameBox(this.Input())));
    // A name is one line: line breaks and tabs pasted into the name box become spaces.
    const name = this.screen.byName.get('Text3');
    name.addEventListener('paste', event => {
      const text = event.clipboardData?.getData('text/plain');
      if (text === undefined) return;
      event.preventDefault();
      name.setRangeText(module.CleanName(text), name.selectionStart, name.selectionEnd, 'end');
    });
    const answer = this.form.State();
    this.screen.Draw(answer.Changed, answer.Focus, answer.TabOrder);
    root.removeAttribute('aria-busy');
    performance.mark('zenovaris-usable');
    document.getElementById('StartAgain').addEventListener('click', () => location.reload());
  }

  Input() {
    const typed = this.screen.Typed();
    const focused = document.activeElement;
    typed.Focus = focused && this.screen.byName.get(focused.id) === focused ? focused.id : '';
    return typed;
  }

  Click(name, item, press) {
    // The second press of a double click is a click only where the model says so.
    if (press >= 2 && this.form.SecondPressOf(name) === 'Ignored') return;
    this.Act(() => this.form.Click(name, item, this.Input()));
  }

  // Runs one action and draws the answer; then carries out its effect.
  Act(action) {
    const started = performance.now();
    const answer = action();
    this.screen.Draw(answer.Changed, answer.Focus, answer.TabOrder);
    if (this.timings) this.timings.push(performance.now() - started);
    this.Carry(answer.Task);
  }

  Carry(task) {
    switch (task.What) {
      case 'ChooseFileAndSave': {
        const bytes = task.Bytes.slice();  // the model's view lasts only until its next action
        this.Save(bytes, task.SuggestedName, task.Text);
        break;
      }
      case 'Print': this.Print(task.Text); break;
      case 'Tell': this.Tell(task.Title, task.Text); break;
      case 'Quit': this.Quit(); break;
      default: break;
    }
  }

  // The browser's save picker where it has one, the text type first; elsewhere a download of
  // "<name>.TXT". The bytes are the desktop's Save bytes exactly.
  async Save(bytes, name, sheetText) {
    const suggested = `${name}.TXT`;
    if (typeof window.showSaveFilePicker !== 'function') {
      this.Download(bytes, suggested);
      this.Report('');
      return;
    }
    let handle;
    try {
      handle = await window.showSaveFilePicker({ suggestedName: suggested, types: kSaveTypes });
    } catch (error) {
      // Closed without a file: nothing is written and nothing is said.
      if (error?.name !== 'AbortError') this.Report(String(error?.message ?? error));
      return;
    }
    if (/\.pdf$/i.test(handle.name)) {
      // The browser's own print makes the PDF; the empty file the picker made goes again.
      handle.remove?.().catch(() => {});
      this.Print(sheetText);
      return;
    }
    try {
      const writable = await handle.createWritable();
      await writable.write(bytes);
      await writable.close();
      this.Report('');
    } catch (error) {
      this.Report(`The sheet could not be saved: ${error?.message ?? error}`);
    }
  }

  Download(bytes, fileName) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'text/plain;charset=utf-8' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60_000);
  }

  // The printout: one empty line, then the sheet's lines, laid out by the print style sheet.
  Print(sheetText) {
    const printout = document.getElementById('Printout');
    printout.textContent = `\n${sheetText.replace(/\r\n/g, '\n')}`;
    window.print();
    this.Report('');
  }

  Report(error) {
    if (!this.form) return;
    const answer = this.form.Reported(error);
    this.screen.Draw(answer.Changed, answer.Focus, answer.TabOrder);
    if (answer.Task.What === 'Tell') this.Tell(answer.Task.Title, answer.Task.Text);
  }

  Tell(title, text) {
    const dialog = document.getElementById('Message');
    dialog.setAttribute('aria-label', title);
    document.getElementById('MessageText').textContent = text;
    if (!dialog.open) dialog.showModal();
  }

  // The generator ends: the window goes, the model is freed, and the page offers a new start.
  Quit() {
    document.getElementById('Form1').replaceChildren();
    document.getElementById('Form1').hidden = true;
    this.form.delete();
    this.form = null;
    this.screen = null;
    const ended = document.getElementById('Ended');
    ended.hidden = false;
    document.getElementById('StartAgain').focus();
  }
}
