// The model's objects as the page uses them, over ModelBinding.cpp's functions (this file is
// compiled into the module): Module.Layout(), Module.CleanName(text), Module.SaveType(name) and
// Module.PageForm, whose actions take the boxes' texts and answer with plain objects.

// Calls `call` with each text put in the module's memory as UTF-8, as (pointer, length) pairs;
// the memory is freed again after.
function WithTexts(texts, call) {
  const pointers = [];
  const args = [];
  try {
    for (const text of texts) {
      const size = lengthBytesUTF8(text);
      const pointer = _malloc(size + 1);
      pointers.push(pointer);
      stringToUTF8(text, pointer, size + 1);
      args.push(pointer, size);
    }
    return call(...args);
  } finally {
    for (const pointer of pointers) _free(pointer);
  }
}

const kTyped = ['Text1', 'Text2', 'Text3', 'Text4', 'Focus'];
const Typed = typed => kTyped.map(name => (typeof typed[name] === 'string' ? typed[name] : ''));

Module['Layout'] = () => JSON.parse(UTF8ToString(_zenovaris_layout()));
Module['CleanName'] = text => WithTexts([text], (pointer, size) => UTF8ToString(_zenovaris_clean_name(pointer, size)));
// The key of the type a file chosen under this name is saved as ('text', 'pdf' or 'json').
Module['SaveType'] = name => WithTexts([name], (pointer, size) => UTF8ToString(_zenovaris_save_type(pointer, size)));

Module['PageForm'] = class PageForm {
  // `scripted`: the dice come from draws the page queues (the test build only).
  constructor(scripted = false) { this.form = _zenovaris_form_new(scripted ? 1 : 0); }

  State() { return this.Answer(_zenovaris_form_state(this.form)); }

  Click(name, item, typed) {
    return this.Answer(WithTexts([name, item, ...Typed(typed)], (...args) => _zenovaris_form_click(this.form, ...args)));
  }

  // Rebuilds the window from a replay code: an answer with every control, and Problem when the
  // code could not be played.
  Replay(code) {
    return this.Answer(WithTexts([code], (...args) => _zenovaris_form_replay(this.form, ...args)));
  }

  ReturnInNameBox(typed) {
    return this.Answer(WithTexts(Typed(typed), (...args) => _zenovaris_form_return(this.form, ...args)));
  }

  Reported(error) {
    return this.Answer(WithTexts([error], (...args) => _zenovaris_form_reported(this.form, ...args)));
  }

  // Where Tab (forward) or Shift+Tab goes from the control named (or from none, ''): a name, or ''.
  TabFrom(name, forward) {
    return WithTexts([name], (pointer, size) => UTF8ToString(_zenovaris_form_tab_from(this.form, pointer, size, forward ? 1 : 0)));
  }

  // "Counts" or "Ignored": whether the second press of a double click on the control is a click.
  SecondPressOf(name) {
    return WithTexts([name], (...args) => _zenovaris_form_second_press_counts(this.form, ...args)) ? 'Counts' : 'Ignored';
  }

  delete() {
    _zenovaris_form_delete(this.form);
    this.form = 0;
  }

  // A save's task carries, in each of its types but the PDF, a view of its file (Bytes) over the
  // module's memory, good until the next action; the page copies them.
  Answer(pointer) {
    const answer = JSON.parse(UTF8ToString(pointer));
    if (answer.Task.What === 'ChooseFileAndSave') {
      answer.Task.Types.forEach((type, which) => {
        if (type.DrawnAsPdf) return;
        const start = _zenovaris_form_file(this.form, which);
        type.Bytes = HEAPU8.subarray(start, start + _zenovaris_form_file_size(this.form, which));
      });
    }
    return answer;
  }
};

// The test build's hook: draws for the scripted dice, and their counters.
if (typeof _zenovaris_form_queue_draws === 'function') {
  Module['PageForm'].prototype.QueueDraws = function (draws) {
    const pointer = _malloc(8 * draws.length);
    try {
      HEAPF64.set(draws, pointer / 8);
      _zenovaris_form_queue_draws(this.form, pointer, draws.length);
    } finally {
      _free(pointer);
    }
  };
  Module['PageForm'].prototype.Dice = function () { return JSON.parse(UTF8ToString(_zenovaris_form_dice(this.form))); };
}
