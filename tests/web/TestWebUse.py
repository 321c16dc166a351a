#!/usr/bin/env python3
"""The page as people use it: a whole career by keyboard alone, to the saved file; a page once
loaded, on a desktop and on a phone, can be installed as an app (its manifest with 192 and 512 px
icons, one maskable) and starts again and plays a career with the network off; and a career on
the shipped page logs no console error and has no failed request."""
import json
import tempfile

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

import careers
import replay
import webtest


def press(driver, *keys):
    ActionChains(driver).send_keys(*keys).perform()


def focused(driver):
    return driver.execute_script('return document.activeElement ? document.activeElement.id : "";')


def tab_to(driver, name):
    """Tab (forward) until the control has the focus; the window's Tab ring wraps."""
    for _ in range(30):
        if focused(driver) == name:
            return
        press(driver, Keys.TAB)
    raise AssertionError(f'Tab never reaches {name}; the focus is on {focused(driver)!r}')


def keyboard(test, driver, action, before):
    """Carries out one native action by keys alone."""
    what = action['Do']
    if what == 'click' and 'Item' in action:
        name = action['Control']
        tab_to(driver, name)
        items = careers.control(before, name)['Items']
        row = items.index(action['Item'])
        # Home, then down to the row; Enter picks it.
        press(driver, Keys.HOME, *([Keys.ARROW_DOWN] * row), Keys.ENTER)
    elif what == 'click':
        tab_to(driver, action['Control'])
        page_before = json.loads(webtest.page_state(driver))
        # Enter presses no button, as in the desktop window; Space does.
        press(driver, Keys.ENTER)
        test.assertEqual(json.loads(webtest.page_state(driver)), page_before, 'Enter pressed a button')
        press(driver, Keys.SPACE)
    elif what == 'type':
        tab_to(driver, action['Control'])
        old = careers.control(before, action['Control'])['Text']
        if action['Control'] == 'Text3':
            press(driver, Keys.END, *([Keys.BACKSPACE] * len(old)), action['Text'])
        else:
            press(driver, Keys.CONTROL, Keys.END, Keys.CONTROL, action['Text'][len(old):].replace('\r\n', Keys.ENTER))
    elif what == 'return':
        tab_to(driver, 'Text3')
        press(driver, Keys.ENTER)


def play_a_career_by_clicks(test, driver, name='Offline Olga', press=None):
    """Plays the shipped page (its own random dice) from New Character to the shown sheet,
    choosing the first open item or button each time, by clicks or by `press(driver, element)`."""
    def click(element):
        if press:
            press(driver, element)
        else:
            element.click()
    click(driver.find_element(By.ID, 'Command1'))
    for _ in range(400):
        if driver.find_element(By.ID, 'Text4').is_displayed():
            return
        state = json.loads(driver.execute_script('''
            const on = id => { const e = document.getElementById(id); return !e.hidden && !e.disabled && !e.classList.contains('disabled'); };
            return JSON.stringify(Object.fromEntries(['List1', 'List2', 'List3', 'Command6', 'Command7', 'Command2', 'Text3']
                .map(id => [id, on(id)])));'''))
        lists = [name for name in ('List1', 'List3', 'List2') if state[name]]
        if lists:
            click(driver.find_element(By.CSS_SELECTOR, f'#{lists[0]} > [role="option"]'))
        elif state['Command6'] or state['Command7']:
            click(driver.find_element(By.ID, 'Command6' if state['Command6'] else 'Command7'))
        elif state['Command2']:
            box = driver.find_element(By.ID, 'Text3')
            box.clear()
            box.send_keys(name)
            click(driver.find_element(By.ID, 'Command2'))
        elif 'Start New Character.' in driver.find_element(By.ID, 'Text2').get_attribute('value'):
            click(driver.find_element(By.ID, 'Command1'))
        else:
            test.fail('nothing is open to choose')
    test.fail('the career does not end')


def wait_for_window(driver):
    WebDriverWait(driver, 30).until(lambda d: d.execute_script(
        'const f = document.getElementById("Form1"); return f.children.length > 30 && !f.hasAttribute("aria-busy");'))


class TestWebUse(webtest.PageTest):

    def test_a_whole_career_by_keyboard_to_the_saved_file(self):
        native = careers.NativeForm()
        # A session whose character lives, picks several items and asks for the name.
        for seed in range(1, 100):
            steps = careers.play_session(native, seed)[0]
            ends = [i for i, (action, after) in enumerate(steps) if action.get('Control') == 'Command3']
            if ends and any(a.get('Item') and a['Control'] == 'List3' for a, _ in steps[:ends[0]]):
                break
        steps = steps[:ends[0] + 1]
        with tempfile.TemporaryDirectory() as folder:
            driver = webtest.chromium(download_dir=folder, height=700)
            try:
                webtest.open_test_page(driver, self.site, 'save=download')
                kinds = replay.kinds_of(driver)
                before = native.do(Do='start', Seed=seed)
                for number, (action, after) in enumerate(steps, 1):
                    replay.queue_draws(driver, after['Draws'])
                    keyboard(self, driver, action, before)
                    if action.get('Control') == 'Command3':
                        # Save asks for the type, the text file's choice first; Space takes it.
                        self.assertEqual(driver.switch_to.active_element.get_attribute('value'), 'text')
                        press(driver, Keys.SPACE)
                    page = json.loads(webtest.page_state(driver))
                    self.assertEqual(replay.differences(page, after, kinds), [], f'step {number}: {action}')
                    before = after
                name = careers.control(before, 'Text3')['Text']
                self.assertEqual(webtest.downloaded(folder, f'{name}.TXT').hex(), steps[-1][1]['Task']['BytesHex'])
                self.assertEqual(webtest.console_errors(driver), [])
            finally:
                webtest.quit_browser(driver)
                native.close()

    def test_double_clicks_count_as_the_window_counts_them(self):
        native = careers.NativeForm()
        # (what is double-clicked, how the step is found, the saves a double click makes)
        rows = [
            ('a skill table with rolls left: one roll', lambda a, b, c: a.get('Control') == 'List2'
             and careers.control(c, 'List2')['Enabled'], 0),
            ('Cash with cash left: one roll, its meaning changed by the click',
             lambda a, b, c: a.get('Control') == 'Command7' and careers.control(b, 'Command7')['Caption'] == 'Cash'
             and careers.control(c, 'Command7')['Enabled'], 0),
            ('Save, whose meaning stays: two saves', lambda a, b, c: a.get('Control') == 'Command3', 2),
        ]
        try:
            for row, takes, saves in rows:
                with self.subTest(row):
                    seed, at = self.first_step(native, takes)
                    steps = careers.play_session(native, seed)[0]
                    driver = webtest.chromium(height=700)
                    try:
                        webtest.open_test_page(driver, self.site)
                        kinds = replay.kinds_of(driver)
                        before = native.do(Do='start', Seed=seed)
                        for action, after in steps[:at]:
                            replay.queue_draws(driver, after['Draws'])
                            replay.play(driver, action, before)
                            before = after
                        action, after = steps[at]
                        replay.queue_draws(driver, after['Draws'])
                        target = replay.element_of(driver, action['Control'], action.get('Item'))
                        ActionChains(driver).double_click(target).perform()
                        page = json.loads(webtest.page_state(driver))
                        self.assertEqual(replay.differences(page, after, kinds), [])
                        dice = driver.execute_script('return window.zenovarisTest.form.Dice();')
                        self.assertEqual((dice['Pending'], dice['Overruns']), (0, 0), 'a second roll was made')
                        self.assertEqual(len(driver.execute_script('return window.savedFiles;')), saves)
                    finally:
                        webtest.quit_browser(driver)
        finally:
            native.close()

    @staticmethod
    def first_step(native, takes):
        for seed in range(1, 200):
            steps = careers.play_session(native, seed)[0]
            state = native.do(Do='start', Seed=seed)
            for at, (action, after) in enumerate(steps):
                if takes(action, state, after):
                    return seed, at
                state = after
        raise AssertionError('no session takes this step')

    def test_installable_and_offline_after_one_load(self):
        for screen, metrics in (('desktop', None), ('phone', webtest.PHONE)):
            with self.subTest(screen=screen):
                self.offline_after_one_load(metrics)

    def offline_after_one_load(self, metrics):
        driver = webtest.chromium(height=700)
        try:
            if metrics:
                webtest.emulate(driver, metrics)
            driver.get(self.site.url)
            wait_for_window(driver)
            # Once the service worker has the files and controls the page.
            WebDriverWait(driver, 30).until(lambda d: d.execute_script(
                'return !!navigator.serviceWorker.controller;') or (d.refresh() or False))
            # The browser can install it as an app: its manifest and worker are all it asks for.
            self.assertEqual(driver.execute_cdp_cmd('Page.getInstallabilityErrors', {})['installabilityErrors'], [])
            manifest = driver.execute_cdp_cmd('Page.getAppManifest', {})
            self.assertEqual(manifest['errors'], [])
            icons = {(icon['sizes'], icon['type'], icon.get('purpose', 'any')) for icon in json.loads(manifest['data'])['icons']}
            self.assertLessEqual({('192x192', 'image/png', 'any'), ('512x512', 'image/png', 'any'),
                                  ('512x512', 'image/png', 'maskable')}, icons)
            driver.execute_cdp_cmd('Network.enable', {})
            driver.execute_cdp_cmd('Network.emulateNetworkConditions', {
                'offline': True, 'latency': 0, 'downloadThroughput': -1, 'uploadThroughput': -1})
            served = len(self.site.server.requests)
            driver.refresh()
            wait_for_window(driver)
            play_a_career_by_clicks(self, driver, press=replay.tap if metrics else None)
            self.assertIn('NAME: Offline Olga', driver.find_element(By.ID, 'Text4').get_attribute('value'))
            # The browser itself still looks for a newer service worker (DevTools' offline switch does
            # not cover that check; with the network really off it fails unseen); nothing else asks.
            asked = [path for path in self.site.server.requests[served:] if path != '/sw.js']
            self.assertEqual(asked, [], 'the page asked the server while offline')
        finally:
            webtest.quit_browser(driver)

    def test_screen_readers_get_every_control_with_its_role_and_name(self):
        driver = webtest.chromium(height=700)
        try:
            driver.get(self.site.url)
            wait_for_window(driver)
            driver.find_element(By.ID, 'Command1').click()
            expected = {
                'List1': ('listbox', 'Service'), 'List2': ('listbox', 'Skill Table Select'),
                'List3': ('listbox', 'Cascade Skills Table'), 'Text1': ('textbox', 'Character Skills'),
                'Text2': ('textbox', 'Instructions'), 'Text3': ('textbox', 'Character Name'),
                'Command1': ('button', 'New Character'), 'Command5': ('button', 'Quit'),
                'Command6': ('button', 'Yes'), 'Command7': ('button', 'No'),
            }
            for name, (role, spoken) in expected.items():
                element = driver.find_element(By.ID, name)
                self.assertEqual((element.aria_role, element.accessible_name), (role, spoken), name)
            self.assertEqual(driver.find_element(By.CSS_SELECTOR, '#List1 > [role="option"]').aria_role, 'option')
            # Each action is read out, politely: what it did, then the prompt lines it wrote
            # (TestWebAccess follows a whole career).
            spoken = driver.find_element(By.ID, 'PromptSpoken')
            self.assertEqual(spoken.get_attribute('aria-live'), 'polite')
            self.assertTrue(spoken.get_attribute('textContent').startswith('New character: Strength '))
            self.assertTrue(spoken.get_attribute('textContent').endswith(' Select service in which you wish to enlist.'))
            driver.find_element(By.CSS_SELECTOR, '#List1 > [role="option"]').click()
            prompt = driver.find_element(By.ID, 'Text2').get_attribute('value')
            self.assertTrue(spoken.get_attribute('textContent').endswith(prompt.replace('\n', ' ').strip()))
        finally:
            webtest.quit_browser(driver)

    def test_the_published_module_takes_no_dice(self):
        # The hook that hands in scripted dice is in the test build only.
        driver = webtest.chromium(height=700)
        try:
            driver.get(self.site.url)
            wait_for_window(driver)
            hooks = driver.execute_async_script('''
                const done = arguments[arguments.length - 1];
                Promise.all(['./zenovaris.js', './testing/zenovaris-test.js'].map(url => import(url)
                    .then(({ default: factory }) => factory()).then(module => 'QueueDraws' in module.PageForm.prototype)))
                  .then(done, error => done(String(error)));''')
            self.assertEqual(hooks, [False, True])
        finally:
            webtest.quit_browser(driver)

    def test_no_console_error_and_no_failed_request(self):
        driver = webtest.chromium(height=700)
        try:
            # The browser's own start page is no part of it.
            driver.get('about:blank')
            webtest.network(driver)
            driver.get(self.site.url)
            wait_for_window(driver)
            # A name is text, never markup.
            play_a_career_by_clicks(self, driver, '<img src=x onerror=alert(1)><b>Bold</b>')
            self.assertIn('NAME: <img src=x onerror=alert(1)><b>Bold</b>\n',
                          driver.find_element(By.ID, 'Text4').get_attribute('value'))
            self.assertEqual(driver.execute_script('return document.querySelectorAll("#Form1 img, #Form1 b").length;'), 0)
            # Quit ends the generator: the window goes and the page offers a new start.
            driver.find_element(By.ID, 'Command5').click()
            self.assertTrue(driver.find_element(By.ID, 'Ended').is_displayed())
            self.assertFalse(driver.find_element(By.ID, 'Form1').is_displayed())
            self.assertEqual(driver.execute_script('return document.getElementById("Form1").children.length;'), 0)
            driver.find_element(By.ID, 'StartAgain').click()
            wait_for_window(driver)
            self.assertEqual(driver.find_element(By.ID, 'Command1').text, 'New Character')
            self.assertEqual(webtest.console_errors(driver), [])
            urls, failed = webtest.network(driver)
            self.assertEqual(failed, [])
            # Every request went to the page's own origin: the page, its module, faces and worker.
            self.assertGreater(len(urls), 5)
            self.assertEqual([url for url in urls if not url.startswith(self.site.url)], [])
        finally:
            webtest.quit_browser(driver)


if __name__ == '__main__':
    webtest.main()
