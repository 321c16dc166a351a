#!/usr/bin/env python3
"""The page on a phone's screen (360 x 640 CSS pixels, three device pixels to one, touch) in
headless Chromium: whole careers played by taps give, after every action, the native model's
state of every control and its focus, with the focus in sight, every open control and list item
at least 44 x 44 inside the screen, the boxes' text at 16 px at least, and no sideways scrolling;
there is none at 320 px nor in a desktop window zoomed to 200 % either; the window painted
first, from index.html, is the one the page draws once the model is loaded, on a phone and on a
desktop; with none of the window's faces on the phone, the page brings those of the window's own
characters and the whole face only once other text is shown; and Save gives the desktop's text
and JSON files from a phone."""
import json
import tempfile

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

import careers
import replay
import webtest

# What a phone's screen must give each action, as lines of faults ([] when there are none), once
# the next frame is drawn; with false for its first argument, the focus may be out of sight (the
# start, which no action led to).
FAULTS = '''
const [checkFocus, done] = arguments;
requestAnimationFrame(() => requestAnimationFrame(() => done(Faults())));
function Faults() {
const width = document.documentElement.clientWidth, height = innerHeight;
const faults = [];
if (document.documentElement.scrollWidth > width) faults.push(`scrolls sideways: ${document.documentElement.scrollWidth} > ${width}`);
const open = e => !e.hidden && !e.inert && !e.disabled && !e.classList.contains('disabled') && getComputedStyle(e).display !== 'none';
for (const e of document.getElementById('Form1').children) {
  if (!e.dataset.kind || e.dataset.kind === 'Label' || !open(e)) continue;
  const boxes = [[e, e.id]];
  if (e.dataset.kind === 'List') boxes.push(...[...e.children].map(option => [option, `${e.id} item ${option.textContent}`]));
  for (const [box, name] of boxes) {
    const r = box.getBoundingClientRect();
    if (r.width < 44 || r.height < 44) faults.push(`${name} is ${r.width} x ${r.height}`);
    if (r.left < 0 || r.right > width) faults.push(`${name} runs from ${r.left} to ${r.right} of ${width}`);
    if (e.dataset.kind !== 'Button' && parseFloat(getComputedStyle(box).fontSize) < 16) faults.push(`${name}'s text is ${getComputedStyle(box).fontSize}`);
  }
}
const focus = document.activeElement;
if (checkFocus !== false && focus && focus.id && focus !== document.body) {
  const r = focus.getBoundingClientRect();
  const seen = r.height <= height ? r.top >= 0 && r.bottom <= height : r.top < height && r.bottom > 0;
  if (!seen) faults.push(`the focus, ${focus.id}, is out of sight: ${r.top} to ${r.bottom} of ${height}`);
}
return faults;
}'''

# What each control shows and where, for the first paint against the drawn window.
SHOWN = '''
const shown = {};
for (const e of document.getElementById('Form1').children) {
  const r = e.getBoundingClientRect(), style = getComputedStyle(e);
  shown[e.id] = [Math.round(r.left), Math.round(r.top + scrollY), Math.round(r.width), Math.round(r.height), e.className,
    e.textContent, e.value ?? null, !!e.disabled, e.hidden, style.color, style.backgroundColor, style.font, style.display];
}
return JSON.stringify(shown);'''

# Desktop windows zoomed to 200 %: their CSS size is half the window's, two device pixels to one.
SCREENS = [
    ('phone, 320 px', {'width': 320, 'height': 568, 'deviceScaleFactor': 2, 'mobile': True}, True),
    ('1280 x 720 window at 200 %', {'width': 640, 'height': 360, 'deviceScaleFactor': 2, 'mobile': False}, False),
    ('1024 x 768 window at 200 %', {'width': 512, 'height': 384, 'deviceScaleFactor': 2, 'mobile': False}, False),
]


def play_to_name(native, driver, name):
    """Plays, by taps, the first native session that asks for a name, and types `name`."""
    for seed in range(1, 200):
        steps = careers.play_session(native, seed)[0]
        asks = [i for i, (_, after) in enumerate(steps) if careers.control(after, 'Command2')['Enabled']]
        if asks:
            break
    before = native.do(Do='start', Seed=seed)
    for action, after in steps[:asks[0] + 1]:
        replay.queue_draws(driver, after['Draws'])
        replay.play(driver, action, before, press=replay.tap_control)
        before = after
    replay.type_into(driver, 'Text3', '', name)


class TestWebPhone(webtest.PageTest):
    native_form = True

    def phone(self, metrics=webtest.PHONE, touch=True, download_dir=None):
        driver = webtest.chromium(download_dir=download_dir)
        self.addCleanup(webtest.quit_browser, driver)
        webtest.emulate(driver, metrics, touch)
        return driver

    def test_careers_by_taps_give_the_same_form_within_reach(self):
        chosen, missing = careers.sessions_covering_roads(self.native)
        self.assertEqual(missing, set(), 'no session among those searched takes these roads')
        driver = self.phone()
        for seed, (steps, roads) in chosen.items():
            with self.subTest(session=seed, roads=roads):
                webtest.open_test_page(driver, self.site)
                kinds = replay.kinds_of(driver)
                before = self.native.do(Do='start', Seed=seed)
                self.assertEqual(replay.differences(json.loads(webtest.page_state(driver)), before, kinds), [])
                self.assertEqual(driver.execute_async_script(FAULTS, False), [], 'at start')
                for number, (action, after) in enumerate(steps, 1):
                    replay.queue_draws(driver, after['Draws'])
                    replay.play(driver, action, before, press=replay.tap_control)
                    where = f'step {number} of session {seed}: {action}'
                    self.assertEqual(replay.differences(json.loads(webtest.page_state(driver)), after, kinds), [], where)
                    dice = driver.execute_script('return window.zenovarisTest.form.Dice();')
                    self.assertEqual((dice['Pending'], dice['Overruns']), (0, 0), f'{where}: the page took other draws')
                    if action['Do'] != 'type':
                        self.assertEqual(driver.execute_async_script(FAULTS, True), [], where)
                    if after['Task']['What'] == 'ChooseFileAndSave':
                        saved = driver.execute_script('return window.savedFiles.at(-1);')
                        self.assertEqual(bytes(saved['bytes']).hex(), after['Task']['BytesHex'], where)
                    before = after
                self.assertEqual(webtest.console_errors(driver), [], f'session {seed}')

    def test_no_sideways_scrolling_on_a_narrow_phone_nor_at_200_percent(self):
        for screen, metrics, touch in SCREENS:
            with self.subTest(screen=screen):
                driver = self.phone(metrics, touch)
                webtest.open_test_page(driver, self.site)
                for seed in range(1, 200):
                    steps = careers.play_session(self.native, seed)[0]
                    if any(careers.control(after, 'Text4')['Visible'] for _, after in steps):
                        break
                before = self.native.do(Do='start', Seed=seed)
                press = replay.tap_control if touch else replay.click_control
                for number, (action, after) in enumerate(steps, 1):
                    replay.queue_draws(driver, after['Draws'])
                    replay.play(driver, action, before, press=press)
                    faults = driver.execute_async_script(FAULTS, True)
                    if not metrics['mobile']:
                        # A desktop window keeps its own sizes; only the scrolling and the focus count here.
                        faults = [f for f in faults if f.startswith(('scrolls', 'the focus'))]
                    self.assertEqual(faults, [], f'step {number}: {action}')
                    before = after
                driver.execute_script('window.failWrites = true;')
                replay.click_control(driver, 'Command3')
                WebDriverWait(driver, 10).until(lambda d: d.find_element(By.ID, 'Message').get_attribute('open') is not None)
                self.assertLessEqual(*driver.execute_script(
                    'return [document.documentElement.scrollWidth, document.documentElement.clientWidth];'), 'with a message')

    def test_the_first_paint_is_the_window_the_page_draws(self):
        for screen, metrics in (('phone', webtest.PHONE), ('desktop', {'width': 700, 'height': 620, 'deviceScaleFactor': 1, 'mobile': False})):
            with self.subTest(screen=screen):
                driver = self.phone(metrics)
                # The page as first painted: its script held back, so the model never comes.
                driver.execute_cdp_cmd('Network.enable', {})
                driver.execute_cdp_cmd('Network.setBlockedURLs', {'urls': ['*/main.js']})
                driver.get(self.site.url)
                WebDriverWait(driver, 30).until(lambda d: d.execute_script('return document.fonts.status === "loaded";'))
                first = json.loads(driver.execute_script(SHOWN))
                self.assertTrue(driver.execute_script('return document.getElementById("Form1").inert;'), 'takes clicks before the model is there')
                driver.execute_cdp_cmd('Network.setBlockedURLs', {'urls': []})
                driver.get(self.site.url)
                WebDriverWait(driver, 30).until(lambda d: d.execute_script(
                    'return !document.getElementById("Form1").hasAttribute("aria-busy") && document.fonts.status === "loaded";'))
                drawn = json.loads(driver.execute_script(SHOWN))
                self.assertEqual(sorted(first), sorted(drawn))
                for name in drawn:
                    self.assertEqual(first[name], drawn[name], name)
                self.assertFalse(driver.execute_script('return document.getElementById("Form1").inert;'))
                self.assertEqual(driver.execute_script('return scrollY;'), 0, 'the start scrolls the page')

    def test_the_faces_come_as_the_text_needs_them(self):
        # A phone has none of the window's faces: the page's own come, the window's characters
        # first, and the whole face only once a name in another script is shown.
        driver = webtest.chromium(window_faces=False)
        self.addCleanup(webtest.quit_browser, driver)
        webtest.emulate(driver, webtest.PHONE)
        webtest.open_test_page(driver, self.site)
        faces = '''return performance.getEntriesByType('resource').map(e => e.name.split('/').pop())
            .filter(name => name.endsWith('.woff2')).sort();'''
        WebDriverWait(driver, 30).until(lambda d: d.execute_script('return document.fonts.status === "loaded";'))
        latin = ['LiberationSans-Bold-latin.woff2', 'LiberationSans-Regular-latin.woff2',
                 'LiberationSerif-Italic-latin.woff2', 'LiberationSerif-Regular-latin.woff2']
        self.assertEqual(driver.execute_script(faces), latin)
        self.assertEqual(driver.execute_script('return document.fonts.check("16px \'Liberation Sans\'", "Anna");'), True)
        play_to_name(self.native, driver, 'Ωμέγα')
        replay.tap_control(driver, 'Command2')
        WebDriverWait(driver, 30).until(lambda d: d.execute_script('return document.fonts.status === "loaded";'))
        self.assertEqual(driver.execute_script(faces), sorted(latin + ['LiberationSans-Regular.woff2']))
        self.assertEqual(webtest.console_errors(driver), [])

    def test_save_on_a_phone_gives_the_desktop_files(self):
        with tempfile.TemporaryDirectory() as folder:
            driver = self.phone(download_dir=folder)
            # A phone's browser has no save picker: the download, with its choice of type.
            webtest.open_test_page(driver, self.site, 'save=download')
            for seed in range(1, 200):
                steps = careers.play_session(self.native, seed)[0]
                ends = [i for i, (action, _) in enumerate(steps) if action.get('Control') == 'Command3']
                if ends:
                    break
            before = self.native.do(Do='start', Seed=seed)
            for action, after in steps[:ends[0] + 1]:
                replay.queue_draws(driver, after['Draws'])
                replay.play(driver, action, before, press=replay.tap_control)
                before = after
            name = careers.control(before, 'Text3')['Text']
            for kind, file, bytes_of in (('json', f'{name}.json', 'JsonHex'), ('text', f'{name}.TXT', 'BytesHex')):
                with self.subTest(kind=kind):
                    if kind != 'json':
                        replay.tap_control(driver, 'Command3')
                    choice = driver.find_element(By.CSS_SELECTOR, f'#SaveAs button[value="{kind}"]')
                    width, height = driver.execute_script('const r = arguments[0].getBoundingClientRect(); return [r.width, r.height];', choice)
                    self.assertTrue(width >= 44 and height >= 44, f'the choice is {width} x {height}')
                    replay.tap(driver, choice)
                    self.assertEqual(webtest.downloaded(folder, file).hex(), before['Task'][bytes_of])
            self.assertEqual(webtest.console_errors(driver), [])


if __name__ == '__main__':
    webtest.main()
