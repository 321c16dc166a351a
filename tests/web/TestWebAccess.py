#!/usr/bin/env python3
"""The page as a screen-reader user and a low-vision user meet it: over a whole career played by
keys the live region is told each action's result and prompt lines once, whole; the selected item,
every focus ring and the current row have the contrast and thickness they need, computed from the
styles the browser applies; with the system's colours forced the selection, the greyed controls
and the red lines still show; with WCAG's text-spacing overrides no caption or button is cut; the
section captions are headings, the page reads in the layout's order, and aria-disabled is only on
controls that take it."""
import sys

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

import webtest


def two_to_twelve(value):
    return (value - 2 + 0.5) / 11


def one_to_six(value):
    return (value - 1 + 0.5) / 6


def draws_of(values):
    """A positive value is a 2..12 roll, a negative one a die of -value."""
    return [one_to_six(-v) if v < 0 else two_to_twelve(v) for v in values]


SHIFT_TAB = object()


def press(driver, *keys):
    actions = ActionChains(driver)
    for key in keys:
        if key is SHIFT_TAB:
            actions.key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT)
        else:
            actions.send_keys(key)
    actions.perform()


def focused(driver):
    return driver.execute_script('return document.activeElement ? document.activeElement.id : "";')


# A two-term Navy character of sevens, by keys alone: the keys, the draws, what the action tells
# the live region, and where the focus is afterwards.
CAREER = [
    ([Keys.TAB], [], [], 'Command1'),
    ([Keys.SPACE], [7] * 6,
     ['New character: Strength 7, Dexterity 7, Endurance 7, Intelligence 7, Education 7, Social 7. '
      'Select service in which you wish to enlist.'], 'List1'),
    ([Keys.SPACE], [12, 12],
     ['Service: Navy. Terms: 1. Age: 22 years. You have successfully enlisted. You have survived this term of '
      'service. Select Acquired Skills.'], 'List2'),
    ([Keys.ARROW_DOWN, Keys.ARROW_DOWN, Keys.SPACE], [-2], ['Mechanical-1 gained.'], 'List2'),
    ([Keys.SPACE], [-3], ['Electronics-1 gained. Do you want to re-enlist for another term?'], 'Command6'),
    ([Keys.SPACE], [12, 12, 2],
     ['Terms: 2. Age: 26 years. You have re-enlisted for another term. You have survived this term of service. '
      'Select Acquired Skills.'], 'List2'),
    ([Keys.SPACE], [-1], ['Strength raised to 8. Do you want to re-enlist for another term?'], 'Command6'),
    ([Keys.TAB, Keys.SPACE], [5], ['You have mustered-out of service. Select which mustering out table to use.'],
     'Command7'),
    ([Keys.SPACE], [-1], ['Cash: 1000 credits. You have received cash. Select which mustering out table to use.'],
     'Command7'),
    ([SHIFT_TAB, Keys.SPACE], [-1],
     ['Benefit: Low Passage. You have received a benefit. Enter character name.'], 'Text3'),
    (['Kim', Keys.ENTER], [], ['The character sheet is shown.'], 'Command3'),
    ([Keys.SPACE], [], ['The sheet is saved.'], 'Command3'),
    # The page prints at once: the print is told as it starts and as it is handed over.
    ([Keys.TAB, Keys.SPACE], [], ['Printing the sheet.', 'The sheet is sent to the printer.'], 'Command4'),
]

# The prompt lines of the career, each of which is told only as part of its action's line.
PROMPTS = ['Select service in which you wish to enlist.', 'You have successfully enlisted.',
           'You have survived this term of service.', 'Select Acquired Skills.',
           'Do you want to re-enlist for another term?', 'You have re-enlisted for another term.',
           'You have mustered-out of service.', 'Select which mustering out table to use.',
           'You have received cash.', 'You have received a benefit.', 'Enter character name.']

# WCAG 2 contrast of two CSS colours, the figures the tests hold to, and what the styles give: the
# colours the browser computed, the outline and shadow of each focused control, the box and scroll
# size of each caption and button.
LOOK = '''
const rgb = text => { const m = text.match(/rgba?\\(([^)]*)\\)/); return m ? m[1].split(',').map(Number) : null; };
const luminance = ([r, g, b]) => [r, g, b].map(v => v / 255).map(c => c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4)
  .reduce((sum, c, i) => sum + c * [0.2126, 0.7152, 0.0722][i], 0);
const contrast = (a, b) => { const [x, y] = [luminance(rgb(a)), luminance(rgb(b))].sort((p, q) => p - q); return (y + 0.05) / (x + 0.05); };
// The colour behind an element: its own background or, where that is transparent, its parent's.
const behind = element => {
  for (let e = element; e; e = e.parentElement) {
    const colour = getComputedStyle(e).backgroundColor;
    const parts = rgb(colour);
    if (parts && (parts.length < 4 || parts[3] > 0)) return colour;
  }
  return 'rgb(255, 255, 255)';
};
'''


def look(driver, script, *args):
    return driver.execute_script(LOOK + script, *args)


class TestWebAccess(webtest.PageTest):

    def setUp(self):
        self.driver = webtest.chromium(height=700)
        webtest.open_test_page(self.driver, self.site)
        # Every line the live region is given, as a screen reader hears it.
        self.driver.execute_script('''
            window.heard = [];
            const region = document.getElementById('PromptSpoken');
            new MutationObserver(records => { for (const r of records) for (const n of r.addedNodes) window.heard.push(n.textContent); })
              .observe(region, { childList: true, subtree: true, characterData: true });''')

    def tearDown(self):
        webtest.quit_browser(self.driver)

    def heard(self):
        return self.driver.execute_script('return window.heard;')

    def play(self, steps):
        told = []
        for keys, draws, lines, focus in steps:
            webtest_draws = draws_of(draws)
            if webtest_draws:
                self.driver.execute_script('window.zenovarisTest.form.QueueDraws(arguments[0]);', webtest_draws)
            press(self.driver, *keys)
            told += lines
            WebDriverWait(self.driver, 10).until(lambda d: len(self.heard()) >= len(told) and focused(d) == focus,
                                                 f'after {keys}: {self.heard()[len(told) - len(lines):]}, focus {focused(self.driver)}')
        return told

    def test_the_live_region_tells_each_result_and_prompt_once(self):
        region = self.driver.find_element(By.ID, 'PromptSpoken')
        self.assertEqual((region.get_attribute('aria-live'), region.get_attribute('role')), ('polite', 'status'))
        told = self.play(CAREER)
        self.assertEqual(self.heard(), told)
        for prompt in PROMPTS:
            self.assertTrue(any(prompt in line for line in told), prompt)
        # A line that repeats the one before it is told again: a new paragraph each time.
        self.driver.execute_script('window.zenovarisTest.Report("");')
        self.assertEqual(self.heard()[-2:], ['The sheet is sent to the printer.'] * 2)
        self.assertEqual(self.driver.execute_script('return window.zenovarisTest.form.Dice().Pending;'), 0)
        # The visible prompt is the rules' own, with none of the result lines.
        self.assertEqual(self.driver.find_element(By.ID, 'Text2').get_attribute('value'),
                         'You have received a benefit.\nEnter character name.\n')

    def to_question(self):
        """One term served and both skill rolls spent: the question, with Yes and No."""
        self.play(CAREER[:5])

    def test_the_selected_item_and_every_focus_ring_stand_out(self):
        self.play(CAREER[:4])  # a skill roll left: the table list with its selected item has the focus
        selected = look(self.driver, '''
            const row = document.querySelector('#List2 > [aria-selected="true"]');
            const style = getComputedStyle(row);
            return { text: contrast(style.color, style.backgroundColor), list: contrast(style.backgroundColor, behind(row.parentElement)),
                     frame: style.boxShadow, frameAgainst: contrast(rgb(style.boxShadow) ? 'rgb(' + rgb(style.boxShadow).join(',') + ')' : 'rgb(0,0,0)', style.backgroundColor) };''')
        print(f"selected item: {selected['text']:.2f}:1, the current row's frame {selected['frame']} at {selected['frameAgainst']:.2f}:1", file=sys.stderr)
        self.assertGreaterEqual(selected['text'], 4.5)
        self.assertGreaterEqual(selected['list'], 3.0)
        self.assertIn('2px', selected['frame'])
        self.assertGreaterEqual(selected['frameAgainst'], 3.0)
        # Every control that takes the focus in this state and the next, reached by Tab.
        rings = {}
        for state in range(2):
            if state == 1:
                # Round to the table list again, for the last skill roll.
                for _ in range(12):
                    if focused(self.driver) == 'List2':
                        break
                    press(self.driver, Keys.TAB)
                self.play(CAREER[4:5])
            for _ in range(12):
                press(self.driver, Keys.TAB)
                rings[focused(self.driver)] = look(self.driver, '''
                    const e = document.activeElement, style = getComputedStyle(e);
                    const offset = parseFloat(style.outlineOffset);
                    // Beyond the control, and between it and the ring where the ring stands off.
                    const beside = [behind(e.parentElement), offset >= 1 ? behind(e.parentElement) : behind(e)];
                    return { visible: e.matches(':focus-visible'), style: style.outlineStyle, width: parseFloat(style.outlineWidth),
                             contrast: Math.min(...beside.map(c => contrast(style.outlineColor, c))) };''')
        self.assertLessEqual({'List2', 'Text1', 'Command1', 'Command5', 'Text2', 'Command6', 'Command7'}, set(rings))
        for name, ring in rings.items():
            print(f"{name}: a {ring['style']} ring {ring['width']:g} px at {ring['contrast']:.2f}:1", file=sys.stderr)
            self.assertTrue(ring['visible'], name)
            self.assertEqual(ring['style'], 'solid', name)
            self.assertGreaterEqual(ring['width'], 2, name)
            self.assertGreaterEqual(ring['contrast'], 3.0, name)

    def test_forced_colours_keep_the_selection_the_greyed_controls_and_the_red_lines(self):
        self.play(CAREER[:4])
        self.driver.execute_cdp_cmd('Emulation.setEmulatedMedia', {'features': [{'name': 'forced-colors', 'value': 'active'}]})
        self.assertTrue(self.driver.execute_script('return matchMedia("(forced-colors: active)").matches;'))
        seen = look(self.driver, '''
            const style = e => getComputedStyle(document.querySelector(e));
            const selected = style('#List2 > [aria-selected="true"]'), row = style('#List2 > [aria-selected="false"]');
            return {
              selection: contrast(selected.backgroundColor, row.backgroundColor), selectedText: contrast(selected.color, selected.backgroundColor),
              greyedCaption: [style('#Label7').color, style('#Label11').color], greyedList: [style('#List3').color, style('#List2').color],
              greyedButton: [style('#Command6').color, style('#Command1').color],
              rules: [...document.querySelectorAll('.rule')].map(r => contrast(getComputedStyle(r).backgroundColor, behind(r.parentElement))),
            };''')
        self.assertGreaterEqual(seen['selection'], 3.0)
        self.assertGreaterEqual(seen['selectedText'], 4.5)
        self.assertNotEqual(*seen['greyedCaption'])
        self.assertNotEqual(*seen['greyedList'])
        self.assertNotEqual(*seen['greyedButton'])
        self.assertEqual(len(seen['rules']), 2)
        for rule in seen['rules']:
            self.assertGreaterEqual(rule, 3.0)

    def test_text_spacing_cuts_no_caption_and_no_button(self):
        self.play(CAREER[:5])
        # WCAG 1.4.12's overrides, as a user's style sheet applies them (the page's policy allows
        # no style element; a constructed style sheet is the user's, as an extension's is).
        applied = self.driver.execute_script('''
            const sheet = new CSSStyleSheet();
            sheet.replaceSync(`* { line-height: 1.5 !important; letter-spacing: 0.12em !important; word-spacing: 0.16em !important; }
                               p { margin-bottom: 2em !important; }`);
            document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
            return getComputedStyle(document.getElementById('Label1')).letterSpacing;''')
        self.assertNotEqual(applied, 'normal')
        cut = self.driver.execute_script('''
            const cut = [];
            for (const e of document.querySelectorAll('#Form1 > .label, #Form1 > button, .list > [role="option"]')) {
              if (e.textContent === '' || e.closest('[hidden]')) continue;
              // Text beyond the box is cut only where the box clips it.
              const style = getComputedStyle(e), clips = overflow => overflow !== 'visible';
              if ((clips(style.overflowX) && e.scrollWidth > e.clientWidth) || (clips(style.overflowY) && e.scrollHeight > e.clientHeight)) cut.push(`${e.id || e.textContent}: ${e.scrollWidth}x${e.scrollHeight} in ${e.clientWidth}x${e.clientHeight}`);
              const box = e.getBoundingClientRect();
              if (box.right > innerWidth || box.left < 0) cut.push(`${e.id}: out of the page`);
            }
            return cut;''')
        self.assertEqual(cut, [])

    def test_headings_reading_order_and_disabled_states(self):
        driver = self.driver
        headings = {e.get_attribute('id'): (e.aria_role, e.accessible_name)
                    for e in driver.find_elements(By.CSS_SELECTOR, '#Form1 [role="heading"]')}
        self.assertEqual(headings, {'Label8': ('heading', 'UPP'), 'Label11': ('heading', 'Instructions'),
                                    'Label12': ('heading', 'Character Skills'), 'Label19': ('heading', 'Other Info')})
        # The page reads in the layout's reading order: each list after its caption, the boxes
        # after theirs, the buttons after the name, the credits last.
        order = driver.execute_script('''
            return [...document.getElementById('Form1').children].filter(e => e.getAttribute('aria-hidden') !== 'true').map(e => e.id);''')
        layout = driver.execute_script('return window.zenovarisTest.module.Layout().ReadingOrder;')
        self.assertEqual(order, layout)
        for caption, control in [('Label4', 'List1'), ('Label5', 'List2'), ('Label7', 'List3'), ('Label11', 'Text2'),
                                 ('Label12', 'Text1'), ('Label6', 'Text3'), ('Text3', 'Command6'), ('Command5', 'Label9')]:
            self.assertEqual(order.index(control), order.index(caption) + 1, control)
        # aria-disabled is only on the lists, whose role takes it; a greyed caption is only greyed.
        self.play(CAREER[:3])
        marked = driver.execute_script('''
            return [...document.querySelectorAll('[aria-disabled]')].map(e => [e.id, e.getAttribute('role') ?? e.tagName.toLowerCase()]);''')
        self.assertTrue(marked)
        for name, role in marked:
            self.assertEqual(role, 'listbox', name)
        self.assertEqual(driver.find_element(By.ID, 'List1').get_attribute('aria-disabled'), 'true')
        self.assertEqual(driver.find_element(By.ID, 'List2').get_attribute('aria-disabled'), 'false')
        self.assertIn('disabled', driver.find_element(By.ID, 'Label4').get_attribute('class'))


if __name__ == '__main__':
    webtest.main()
