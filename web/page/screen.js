// The page's screen of the form model: it draws the controls at the layout table's places, applies
// the state the model answers with, and hands the user's clicks, keys and edits back. It decides
// nothing itself: captions, items, enabled and visible flags and the focus all come from the model.

// Layout figures are twips; 15 make one CSS pixel, rounded to the nearest.
export const Px = twips => Math.floor((twips + 7) / 15);

// The model's faces, colours and alignments as class names of style.css.
const kFace = { Default: '', DefaultBold: 'bold', Serif12: 'serif12', Serif12Italic: 'serif12i', Serif13Italic: 'serif13i', Serif28Italic: 'serif28i' };
const kFore = { System: '', White: 'white', Red: 'red' };
const kAlign = { Left: '', Centre: 'centre', Right: 'right' };

// Multi-line boxes hold LF; the program's text is CRLF. Converted here, in one place.
const ToBox = text => text.replace(/\r\n/g, '\n');
const FromBox = text => text.replace(/\r?\n/g, '\r\n');

export class Screen {
  // `layout`: the model's layout table (Controls with their places and looks and whether the shown
  // sheet lies over them, Lines, ReadingOrder).
  // `act(name, item, press)` runs a click (press 2 for the second of a double click),
  // `returnInName()` a Return in the name box, `tabFrom(name, forward)` names the control Tab or
  // Shift+Tab goes to ('' for none).
  constructor(root, layout, act, returnInName, tabFrom) {
    this.root = root;
    this.act = act;
    this.tabFrom = tabFrom;
    this.byName = new Map();
    this.lastDrawn = new Map();  // name -> the state last drawn
    // The controls the shown sheet lies over.
    this.underSheet = new Set(layout.Controls.filter(place => place.UnderSheet).map(place => place.Name));
    // index.html comes with the window drawn in its first state: those elements are taken over.
    const drawn = new Map([...root.children].map(element => [element.id, element]));
    const elements = [];
    for (const rule of layout.Lines) {
      const line = drawn.get(rule.Name) ?? document.createElement('div');
      line.className = 'rule';
      line.id = rule.Name;
      line.setAttribute('aria-hidden', 'true');
      // The pen is centred on the line's y, with flat ends.
      Place(line, Px(rule.X1), Px(rule.Y) - rule.WidthPx / 2, Px(rule.X2) - Px(rule.X1), rule.WidthPx);
      elements.push(line);
    }
    // The controls go in in the layout's reading order, each list after its caption, so a screen
    // reader reads the page as the window is laid out; Tab goes the model's own way (OnKey).
    const rank = name => layout.ReadingOrder.indexOf(name);
    const controls = [...layout.Controls].sort((a, b) => rank(a.Name) - rank(b.Name));
    for (const place of controls) {
      const element = this.Make(place, drawn.get(place.Name));
      element.id = place.Name;
      element.dataset.kind = place.Kind;
      Place(element, Px(place.Left), Px(place.Top), Px(place.Width), Px(place.Height));
      if (place.SpokenName) element.setAttribute('aria-label', place.SpokenName);
      this.byName.set(place.Name, element);
      elements.push(element);
    }
    if (elements.length !== root.children.length || elements.some((element, at) => root.children[at] !== element)) {
      this.root.replaceChildren(...elements);
    }
    // Stacked as the table lists them: the sheet box, last, lies above everything it overlaps.
    layout.Controls.forEach((place, at) => { this.byName.get(place.Name).style.setProperty('--z', String(at + 1)); });
    // A box's value is no part of the page's text, and what an action did shows only in the
    // labels and boxes it changed: the model's line of each action, its result and the prompt
    // lines it wrote, goes into a polite live region.
    this.spoken = document.getElementById('PromptSpoken');
    this.spokenRevision = 0;
    this.root.addEventListener('keydown', event => this.OnKey(event));
    this.byName.get('Text3')?.addEventListener('keydown', event => {
      if (event.key === 'Enter' && !event.isComposing) {
        event.preventDefault();
        returnInName();
      }
    });
  }

  // The control's element, made anew or the one index.html brought (`drawn`), with its looks
  // and its handlers.
  Make(place, drawn) {
    switch (place.Kind) {
      case 'Label': {
        const label = drawn ?? document.createElement('div');
        label.className = ['label', kFace[place.Font], kFore[place.Fore] || 'white', kAlign[place.Align],
          place.WordWrap ? 'wrap' : '', place.BackIsButtonText ? 'buttontextback' : ''].filter(Boolean).join(' ');
        // The red bold captions head the window's sections: the profile, the other figures, the
        // instructions and the skills.
        if (place.Fore === 'Red' && place.Font === 'DefaultBold') {
          label.setAttribute('role', 'heading');
          label.setAttribute('aria-level', '2');
        }
        return label;
      }
      case 'Button': {
        const button = drawn ?? document.createElement('button');
        button.type = 'button';
        // A press that comes as the second of a double click is the model's to judge.
        button.addEventListener('click', event => this.act(place.Name, '', event.detail));
        // Space presses a button, Enter does not, as in the desktop window: no button is the
        // window's default, so a Return held down or typed once too often chooses nothing.
        button.addEventListener('keydown', event => {
          if (event.key === 'Enter') event.preventDefault();
        });
        return button;
      }
      case 'List': return this.MakeList(place.Name, drawn);
      case 'LineBox': {
        const box = drawn ?? document.createElement('input');
        box.type = 'text';
        box.spellcheck = false;
        box.autocomplete = 'off';
        return box;
      }
      default: {
        const box = drawn ?? document.createElement('textarea');
        box.spellcheck = false;
        box.className = place.VerticalScrollBar ? 'scroll' : 'noscroll';
        return box;
      }
    }
  }

  // A list box: a click on an item is a click of the list with that item, also on the selected
  // one. The arrows only move the current item; Enter or Space clicks it, as in the desktop window.
  MakeList(name, drawn) {
    const list = drawn ?? document.createElement('div');
    list.className = 'list';
    list.setAttribute('role', 'listbox');
    list.current = -1;
    list.addEventListener('mousedown', event => {
      if (list.classList.contains('disabled')) event.preventDefault();
    });
    list.addEventListener('click', event => {
      if (list.classList.contains('disabled')) return;
      const option = event.target.closest('[role="option"]');
      if (!option || option.parentNode !== list) return;
      const row = [...list.children].indexOf(option);
      this.Choose(list, row);
      this.act(name, option.textContent, event.detail);
    });
    list.addEventListener('focus', () => {
      if (list.current < 0 && list.children.length > 0) this.SetCurrent(list, 0);
    });
    list.addEventListener('keydown', event => {
      if (list.classList.contains('disabled') || event.altKey || event.ctrlKey || event.metaKey) return;
      const count = list.children.length;
      const moves = { ArrowDown: list.current + 1, ArrowUp: list.current - 1, Home: 0, End: count - 1, PageDown: list.current + 5, PageUp: list.current - 5 };
      if (event.key in moves) {
        event.preventDefault();
        if (count > 0) this.SetCurrent(list, Math.max(0, Math.min(count - 1, moves[event.key])), true);
      } else if ((event.key === 'Enter' || event.key === ' ') && !event.shiftKey) {
        event.preventDefault();
        if (list.current >= 0 && list.current < count) {
          this.Choose(list, list.current);
          this.act(name, list.children[list.current].textContent, 1);
        }
      }
    });
    return list;
  }

  // Makes a row the current one; `reveal` scrolls it into sight, which costs a layout, so only
  // the keys that move through the list ask for it.
  SetCurrent(list, row, reveal = false) {
    list.children[list.current]?.classList.remove('current');
    list.current = row;
    const option = list.children[row];
    if (!option) return;
    option.classList.add('current');
    list.setAttribute('aria-activedescendant', option.id);
    if (reveal) option.scrollIntoView({ block: 'nearest' });
  }

  Choose(list, row) {
    for (const option of list.children) option.setAttribute('aria-selected', 'false');
    list.children[row]?.setAttribute('aria-selected', 'true');
    this.SetCurrent(list, row);
  }

  // The four boxes' text as the user has left them: the model takes them with every action.
  Typed() {
    return {
      Text1: FromBox(this.byName.get('Text1').value),
      Text2: FromBox(this.byName.get('Text2').value),
      Text3: this.byName.get('Text3').value,
      Text4: FromBox(this.byName.get('Text4').value),
    };
  }

  // Applies the controls' new states (only those that changed) and the focus; `reveal` false
  // leaves the page where it is scrolled (the first drawing, which no action led to).
  Draw(changed, focus, reveal = true) {
    for (const state of changed) this.DrawControl(state);
    const target = this.byName.get(focus);
    if (!target) return;
    if (document.activeElement !== target) target.focus({ preventScroll: true });
    if (reveal) this.Reveal(target);
  }

  // On a phone's screen, or in a window zoomed in, the next control to use may lie out of sight:
  // it is brought in, and where it is in sight already nothing moves. That is done before the
  // next frame is drawn, with the layout the frame needs anyway, rather than by a layout of its
  // own within the action.
  Reveal(target) {
    this.revealing = target;
    if (this.revealPending) return;
    this.revealPending = true;
    requestAnimationFrame(() => {
      this.revealPending = false;
      this.revealing.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    });
  }

  DrawControl(state) {
    const element = this.byName.get(state.Name);
    if (!element) return;
    const last = this.lastDrawn.get(state.Name) ?? {};
    switch (element.dataset.kind) {
      case 'Label':
        if (state.Caption !== last.Caption) element.textContent = state.Caption;
        // A caption is text, which has no disabled state to tell: it is only greyed.
        if (state.Enabled !== last.Enabled) element.classList.toggle('disabled', !state.Enabled);
        break;
      case 'Button':
        if (state.Caption !== last.Caption) element.textContent = state.Caption;
        if (state.Enabled !== last.Enabled) element.disabled = !state.Enabled;
        break;
      case 'List':
        if (!SameItems(state.Items, last.Items)) {
          const options = state.Items.map((item, row) => {
            const option = document.createElement('div');
            option.setAttribute('role', 'option');
            option.setAttribute('aria-selected', 'false');
            option.id = `${state.Name}-${row}`;
            option.textContent = item;
            return option;
          });
          element.replaceChildren(...options);
          element.current = -1;
          element.removeAttribute('aria-activedescendant');
          if (document.activeElement === element && options.length > 0) this.SetCurrent(element, 0);
        }
        if (state.Enabled !== last.Enabled) {
          element.classList.toggle('disabled', !state.Enabled);
          element.setAttribute('aria-disabled', String(!state.Enabled));
          element.tabIndex = state.Enabled ? 0 : -1;
        }
        break;
      case 'LineBox':
        if (element.value !== state.Text) element.value = state.Text;
        if (state.Enabled !== last.Enabled) element.disabled = !state.Enabled;
        break;
      default:
        if (FromBox(element.value) !== state.Text) element.value = ToBox(state.Text);
        if (state.Enabled !== last.Enabled) element.disabled = !state.Enabled;
        break;
    }
    if (state.Visible !== last.Visible) {
      element.hidden = !state.Visible;
      if (state.Name === 'Text4') this.CoverUnderSheet(state.Visible);
    }
    this.lastDrawn.set(state.Name, state);
  }

  // Tells screen readers what the model's announcement says, once for each of its revisions: a
  // new paragraph in the live region each time, so a line said twice in a row is said again.
  Tell(spoken) {
    if (!this.spoken || !spoken || spoken.Revision === this.spokenRevision) return;
    this.spokenRevision = spoken.Revision;
    const line = document.createElement('p');
    line.textContent = spoken.Text;
    this.spoken.replaceChildren(line);
  }

  // Takes the announcement the page starts with as said: no action led to it.
  Heard(spoken) {
    if (spoken) this.spokenRevision = spoken.Revision;
  }

  // With the sheet shown, the controls under it are out of sight: no Tab, no click, no reader.
  // (On a phone's screen, where nothing overlaps, the style sheet takes them out of the column.)
  CoverUnderSheet(shown) {
    for (const [name, element] of this.byName) {
      if (name === 'Text4') continue;
      const covered = shown && this.underSheet.has(name);
      element.inert = covered;
      element.classList.toggle('covered', covered);
    }
    this.root.classList.toggle('sheet', shown);
  }

  // Tab and Shift+Tab go where the model says, round the controls that take the focus now,
  // wrapping as in the desktop window: never into the controls under the shown sheet.
  OnKey(event) {
    if (event.key !== 'Tab' || event.altKey || event.ctrlKey || event.metaKey) return;
    const focused = document.activeElement;
    const from = focused && this.byName.get(focused.id) === focused ? focused.id : '';
    const to = this.byName.get(this.tabFrom(from, !event.shiftKey));
    if (!to) return;
    event.preventDefault();
    to.focus();
  }

  // What the page shows of a control, for tests and for the screen's own checks.
  Shown(name) {
    const element = this.byName.get(name);
    const kind = element.dataset.kind;
    const shown = { Name: name, Visible: !element.hidden };
    if (kind === 'Label' || kind === 'Button') shown.Caption = element.textContent;
    if (kind === 'Label') shown.Enabled = !element.classList.contains('disabled');
    if (kind === 'Button') shown.Enabled = !element.disabled;
    if (kind === 'List') {
      shown.Enabled = !element.classList.contains('disabled');
      shown.Items = [...element.children].map(option => option.textContent);
    }
    if (kind === 'LineBox') { shown.Enabled = !element.disabled; shown.Text = element.value; }
    if (kind === 'MultiLineBox') { shown.Enabled = !element.disabled; shown.Text = FromBox(element.value); }
    return shown;
  }
}

function SameItems(a, b) {
  if (!b || a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
  return true;
}

// The layout table's box, as the style sheet's figures: the window's own layout places each
// element by them, and a phone's ignores them.
function Place(element, left, top, width, height) {
  element.style.setProperty('--x', `${left}px`);
  element.style.setProperty('--y', `${top}px`);
  element.style.setProperty('--w', `${width}px`);
  element.style.setProperty('--h', `${height}px`);
}
