// The page: loads the form model, draws it with the screen and carries out what the model asks
// for (save these bytes, print this text, tell this, quit).
import { Screen } from './screen.js';

// `options` (all optional): `factory` (the model's module factory) or `moduleUrl` (where to
// import it from), `compiled` (a promise of its WebAssembly, compiled as it came in),
// `makeForm(module)` (the form model to drive), `serviceWorker` (false: none), `onReady(page)`.
export async function Start(options = {}) {
  const ZenovarisModule = options.factory ?? (await import(options.moduleUrl ?? './zenovaris.js')).default;
  const settings = {};
  let failed;
  const failure = new Promise((_, reject) => { failed = reject; });
  if (options.compiled) {
    settings.instantiateWasm = (imports, receive) => {
      options.compiled.then(compiled => WebAssembly.instantiate(compiled, imports)).then(instance => receive(instance), failed);
      return {};
    };
  }
  const module = await Promise.race([ZenovarisModule(settings), failure]);
  const page = new Page(module, options.makeForm ? options.makeForm(module) : new module.PageForm());
  options.onReady?.(page);
  if (options.serviceWorker !== false && 'serviceWorker' in navigator) {
    // The page runs without it; it only keeps the files for offline use. Asked for once the
    // window is up, its loading takes nothing from the page's own.
    navigator.serviceWorker.register('sw.js').catch(() => {});
  }
  return page;
}

// The replay code the page's address holds (#c=...), or ''.
function CodeInAddress() {
  return new URLSearchParams(location.hash.slice(1)).get('c') ?? '';
}

export class Page {
  constructor(module, form) {
    this.module = module;
    this.form = form;
    this.timings = null;  // set to an array to record each action's time, handler and drawing
    this.saveType = null;  // the type of the last save, offered first, as the desktop does
    const root = document.getElementById('Form1');
    const layout = module.Layout();
    this.screen = new Screen(root, layout, (name, item, press) => this.Click(name, item, press),
      () => this.Act(() => this.form.ReturnInNameBox(this.Input())), (name, forward) => this.form.TabFrom(name, forward));
    // A name is one line: line breaks and tabs pasted into the name box become spaces.
    const name = this.screen.byName.get('Text3');
    name.addEventListener('paste', event => {
      const text = event.clipboardData?.getData('text/plain');
      if (text === undefined) return;
      event.preventDefault();
      name.setRangeText(module.CleanName(text), name.selectionStart, name.selectionEnd, 'end');
    });
    this.diceLines = document.getElementById('DiceLines');
    this.diceSpoken = document.getElementById('DiceSpoken');
    // The window takes clicks and the focus from here on.
    root.inert = false;
    let answer = this.form.State();
    // An address with a character's code (a reload, a shared link) rebuilds its window.
    const code = CodeInAddress();
    if (code !== '') {
      answer = this.form.Replay(code);
      if (answer.Problem) {
        const problem = document.getElementById('CodeProblem');
        problem.textContent = `The character in this address could not be rebuilt: ${answer.Problem}.`;
        problem.hidden = false;
      }
    }
    this.screen.Draw(answer.Changed, answer.Focus, false);
    this.screen.Heard(answer.Spoken);
    this.Follow(answer, false);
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
    this.screen.Draw(answer.Changed, answer.Focus);
    this.screen.Tell(answer.Spoken);
    this.Follow(answer, true);
    if (this.timings) this.timings.push(performance.now() - started);
    this.Carry(answer.Task);
  }

  // The address and the dice panel after an action: the address names the character as it is
  // now (a reload or a shared link rebuilds it), and the panel gains a line for each new roll,
  // read out politely as the prompt's lines are.
  Follow(answer, speak) {
    if (answer.Code) {
      const address = `#c=${answer.Code}`;
      if (location.hash !== address) history.replaceState(null, '', address);
    } else if (location.hash !== '' && answer.Problem === undefined) {
      history.replaceState(null, '', location.pathname + location.search);
    }
    const dice = answer.Dice;
    if (!dice) return;
    if (dice.Reset) this.diceLines.replaceChildren();
    const added = dice.Lines.map(text => {
      const line = document.createElement('li');
      line.textContent = text;
      return line;
    });
    this.diceLines.append(...added);
    // The newest line in sight in the panel's own scrolling (a phone's page does not move for it).
    if (added.length > 0) this.diceLines.scrollTop = this.diceLines.scrollHeight;
    if (speak && this.diceSpoken) this.diceSpoken.textContent = dice.Lines.join(' ');
  }

  Carry(task) {
    switch (task.What) {
      case 'ChooseFileAndSave': {
        // The model's views last only until its next action.
        const types = task.Types.map(type => ({ ...type, Bytes: type.Bytes?.slice() }));
        this.Save(types, task.Text);
        break;
      }
      case 'Print': this.Print(task.Text); break;
      case 'Tell': this.Tell(task.Title, task.Text); break;
      case 'Quit': this.Quit(); break;
      default: break;
    }
  }

  // The browser's save picker where it has one, with the model's types (text, PDF and JSON), the
  // type of the last save first; elsewhere a choice of the same three, then a download. Each
  // offers the file name the model gives for its type ("<name>.TXT", "<name>.json"). The bytes
  // are the desktop's Save bytes exactly, text or JSON; a PDF is made by the browser's own print.
  async Save(offered, sheetText) {
    this.saveType ??= offered[0].Key;  // before any save, the first the model offers
    const types = [...offered].sort((a, b) => (b.Key === this.saveType) - (a.Key === this.saveType));
    if (typeof window.showSaveFilePicker !== 'function') {
      const key = await this.ChooseType();
      if (key === '') return;  // closed without a choice: nothing is written and nothing is said
      this.saveType = key;
      const type = offered.find(t => t.Key === key);
      if (type.DrawnAsPdf) {
        this.Print(sheetText);
        return;
      }
      this.Download(type.Bytes, type.Name, type.ContentType);
      this.Report('');
      return;
    }
    let handle;
    try {
      const picker = types.map(t => ({ description: t.Filter, accept: { [t.MediaType]: t.Extensions } }));
      handle = await window.showSaveFilePicker({ suggestedName: types[0].Name, types: picker });
    } catch (error) {
      // Closed without a file: nothing is written and nothing is said.
      if (error?.name !== 'AbortError') this.Report(String(error?.message ?? error));
      return;
    }
    const type = offered.find(t => t.Key === this.module.SaveType(handle.name));
    if (type.DrawnAsPdf) {
      // The browser's own print makes the PDF; the empty file the picker made goes again.
      handle.remove?.().catch(() => {});
      this.saveType = type.Key;
      this.Print(sheetText);
      return;
    }
    try {
      const writable = await handle.createWritable();
      await writable.write(type.Bytes);
      await writable.close();
      this.saveType = type.Key;
      this.Report('');
    } catch (error) {
      this.Report(`The sheet could not be saved: ${error?.message ?? error}`);
    }
  }

  // The download's choice of type: 'text', 'json', 'pdf', or '' when closed without one. The
  // last type chosen has the focus.
  ChooseType() {
    const dialog = document.getElementById('SaveAs');
    dialog.returnValue = '';
    dialog.showModal();
    dialog.querySelector(`button[value="${this.saveType}"]`)?.focus();
    return new Promise(resolve => dialog.addEventListener('close', () => resolve(dialog.returnValue), { once: true }));
  }

  Download(bytes, fileName, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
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
    this.screen.Draw(answer.Changed, answer.Focus);
    this.screen.Tell(answer.Spoken);
    this.Follow(answer, true);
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
    document.getElementById('Dice').hidden = true;
    // Start again starts afresh, not with the character the address held.
    history.replaceState(null, '', location.pathname + location.search);
    this.form.delete();
    this.form = null;
    this.screen = null;
    const ended = document.getElementById('Ended');
    ended.hidden = false;
    document.getElementById('StartAgain').focus();
  }
}
