#!/usr/bin/env python3
"""The page's address and dice panel, with the page's own random dice: after every action the
address names the character (#c=...), and a reload of it draws the same controls, texts and focus
as the form model started from that code; a shared link opened in a fresh profile gives the same
sheet and JSON bytes; the dice panel's lines are the JSON log's rolls, read out politely; a code
that cannot be played is told in one line; and on a phone the panel lies under the window."""
import json
import os
import random

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

import careers
import replay
import webtest


def code_in_address(driver):
    fragment = driver.execute_script('return location.hash;')
    return fragment[len('#c='):] if fragment.startswith('#c=') else ''


def wait_ready(driver):
    WebDriverWait(driver, 30).until(lambda d: d.execute_script('return !!window.zenovarisTest'))


def open_code(driver, site, code):
    """Opens the test page with the page's own dice, at the address of a code. (From another page:
    an address that differs only after its # is no new page.)"""
    driver.get('about:blank')
    driver.get(f'{site.url}test.html?dice=engine#c={code}')
    wait_ready(driver)


def dice_lines(driver):
    return driver.execute_script("return [...document.querySelectorAll('#DiceLines li')].map(l => l.textContent);")


def page_is(test, driver, native, kinds, what):
    """The page's controls, focus and dice panel are the native model's."""
    page = json.loads(webtest.page_state(driver))
    lines = replay.differences(page, native, kinds)
    test.assertEqual(lines, [], f'{what}:\n' + '\n'.join(lines[:12]))
    test.assertEqual(dice_lines(driver), native['DiceLines'], what)


def save_files(driver):
    """Saves the shown sheet through the stand-in picker as text and as JSON: (text, JSON) bytes."""
    files = []
    for name in ('kim.TXT', 'kim.json'):
        driver.execute_script('window.pickedName = arguments[0]; window.savedFiles = [];', name)
        driver.find_element(By.ID, 'Command3').click()
        WebDriverWait(driver, 10).until(lambda d: d.execute_script('return window.savedFiles.length === 1;'))
        files.append(bytes(driver.execute_script('return window.savedFiles[0].bytes;')))
    return files


def next_action(rng, page):
    """A user's next click on what is open, or typing a name and viewing the sheet; None when the
    character is dead or its sheet is shown."""
    on = {c['Name']: c for c in page['Controls'] if c.get('Enabled', True) and c.get('Visible', True)}
    for name in ('List1', 'List3', 'List2'):
        if name in on and on[name].get('Items'):
            return {'Do': 'click', 'Control': name, 'Item': rng.choice(on[name]['Items'])}
    buttons = [name for name in ('Command6', 'Command7') if name in on]
    if buttons:
        return {'Do': 'click', 'Control': rng.choice(buttons)}
    if 'Command2' in on:
        if careers.control(page, 'Text3')['Text'] == '':
            return {'Do': 'type', 'Control': 'Text3', 'Text': rng.choice(careers.NAMES[:6])}
        return {'Do': 'click', 'Control': 'Command2'}
    return None


class TestWebReplay(webtest.PageTest):

    def setUp(self):
        self.native = careers.NativeForm()

    def tearDown(self):
        self.native.close()

    def test_every_actions_address_reloads_the_same_window(self):
        driver = webtest.chromium(width=1000, height=700)
        try:
            webtest.open_test_page(driver, self.site, 'dice=engine')
            kinds = replay.kinds_of(driver)
            self.assertEqual(code_in_address(driver), '')  # no character yet, no code
            rng = random.Random(11)
            reloads = 0
            # Careers of the page's own dice: some end in a term or two, so more are played
            # until the reloads are many.
            career = -1
            while career < 3 or (reloads <= 20 and career < 15):
                career += 1
                replay.click_control(driver, 'Command1')
                while True:
                    code = code_in_address(driver)
                    self.assertRegex(code, r'^B[A-Za-z0-9_-]+$')
                    # A reload draws what the native model started from the code draws.
                    native = self.native.do(Do='replay', Code=code)
                    self.assertEqual(native['Problem'], '')
                    driver.refresh()
                    wait_ready(driver)
                    reloads += 1
                    page_is(self, driver, native, kinds, f'career {career + 1}, code {code}, after a reload')
                    self.assertEqual(code_in_address(driver), code)
                    action = next_action(rng, json.loads(webtest.page_state(driver)))
                    if action is None:
                        break
                    replay.play(driver, action, json.loads(webtest.page_state(driver)))
                    if action['Do'] == 'type':
                        # Typing is not in the code: the address stays, and the next click views.
                        self.assertEqual(code_in_address(driver), code)
                        replay.play(driver, {'Do': 'click', 'Control': 'Command2'}, None)
                        self.assertEqual(code_in_address(driver), code)
                        break
            self.assertGreater(reloads, 20)
            self.assertEqual(webtest.console_errors(driver), [])
        finally:
            webtest.quit_browser(driver)

    def test_a_shared_link_gives_the_same_sheet_and_json_in_a_fresh_profile(self):
        first = webtest.chromium(width=1000, height=700)
        try:
            webtest.open_test_page(first, self.site, 'dice=engine')
            rng = random.Random(5)
            # A character who lives to the sheet.
            while True:
                replay.click_control(first, 'Command1')
                action = None
                while True:
                    page = json.loads(webtest.page_state(first))
                    action = next_action(rng, page)
                    if action is None or action['Do'] == 'type':
                        break
                    replay.play(first, action, page)
                if action is not None:
                    break
            first.find_element(By.ID, 'Text3').send_keys('Kim Ångström')
            replay.click_control(first, 'Command2')
            code = code_in_address(first)
            text, saved_json = save_files(first)
            lines = dice_lines(first)
        finally:
            webtest.quit_browser(first)

        second = webtest.chromium(width=1000, height=700)
        try:
            open_code(second, self.site, code)
            self.assertEqual(dice_lines(second), lines)
            # The name is not in the link: it is typed again, as a user given the link would.
            self.assertEqual(second.find_element(By.ID, 'Text3').get_attribute('value'), '')
            self.assertTrue(second.find_element(By.ID, 'Command2').is_enabled())
            second.find_element(By.ID, 'Text3').send_keys('Kim Ångström')
            replay.click_control(second, 'Command2')
            self.assertEqual(save_files(second), [text, saved_json])
        finally:
            webtest.quit_browser(second)

        # The panel's lines are the JSON log's rolls, each with its die, range, number and outcome.
        character = json.loads(saved_json)
        self.assertEqual(character['replay'], code)
        rolls = [entry for entry in character['log'] if 'roll' in entry]
        self.assertEqual(len(rolls), len(lines))
        for roll, line in zip(rolls, lines):
            low, high = roll['dice'].split('-')
            self.assertIn(f"rolled {roll['rolled']} ({low} to {high})", line)
            self.assertTrue(line.startswith('Before service · ' if roll['term'] == 0 and roll['roll'] not in ('benefit', 'cash')
                                            else 'Mustering out · ' if roll['roll'] in ('benefit', 'cash')
                                            else f"Term {roll['term']} · "), line)
            if roll.get('modifier'):
                self.assertIn(f" + {roll['modifier']} = {roll['rolled'] + roll['modifier']}", line)
            if 'needed' in roll:
                self.assertIn(f", needed {roll['needed']}: ", line)
        self.assertEqual(self.native.do(Do='replay', Code=code)['DiceLines'], lines)

    def test_the_dice_panel_reads_out_each_actions_rolls(self):
        driver = webtest.chromium(width=1000, height=700)
        try:
            webtest.open_test_page(driver, self.site, 'dice=engine')
            spoken = driver.find_element(By.ID, 'DiceSpoken')
            self.assertEqual(spoken.get_attribute('role'), 'status')
            self.assertEqual(spoken.get_attribute('aria-live'), 'polite')
            replay.click_control(driver, 'Command1')
            self.assertEqual(len(dice_lines(driver)), 6)
            self.assertEqual(spoken.get_attribute('textContent'), ' '.join(dice_lines(driver)))
            replay.click_control(driver, 'List1', 'Scouts')
            added = dice_lines(driver)[6:]
            self.assertTrue(added and added[0].startswith('Before service · Scouts enlistment: rolled '), added)
            self.assertEqual(spoken.get_attribute('textContent'), ' '.join(added))
            # New Character starts the panel again.
            replay.click_control(driver, 'Command1')
            self.assertEqual(len(dice_lines(driver)), 6)
            self.assertEqual(driver.find_element(By.ID, 'DiceTitle').text, 'Dice')
            self.assertEqual(driver.find_element(By.ID, 'Dice').get_attribute('aria-labelledby'), 'DiceTitle')
        finally:
            webtest.quit_browser(driver)

    def test_a_code_that_cannot_be_played_is_told_in_one_line(self):
        cases = {
            'BKg8CAEYQy': 'the replay code is damaged: its check character does not match the rest',
            'BKg8CAEYQ': 'the replay code is cut short: 1 character is missing',
            'CKg8CAEYQz': 'the replay code is of version 2, and this program reads codes of version 1',
            'BK!8CAEYQz': 'the replay code is damaged: "!" is not one of its characters (A-Z, a-z, 0-9, - and _)',
        }
        driver = webtest.chromium(width=1000, height=700)
        try:
            for code, message in cases.items():
                open_code(driver, self.site, code)
                problem = driver.find_element(By.ID, 'CodeProblem')
                self.assertTrue(problem.is_displayed())
                self.assertEqual(problem.text, f'The character in this address could not be rebuilt: {message}.')
                self.assertEqual(problem.get_attribute('role'), 'alert')
                # Nothing else changes: the window is as at start, and New Character works.
                self.assertEqual(json.loads(webtest.page_state(driver)), json.loads(self.fresh_state()))
                replay.click_control(driver, 'Command1')
                self.assertRegex(code_in_address(driver), r'^B')
            self.assertEqual(webtest.console_errors(driver), [])
        finally:
            webtest.quit_browser(driver)

    def fresh_state(self):
        driver = webtest.chromium(width=1000, height=700)
        try:
            webtest.open_test_page(driver, self.site, 'dice=engine')
            return webtest.page_state(driver)
        finally:
            webtest.quit_browser(driver)

    def test_the_panel_stands_beside_the_window_or_under_it_on_a_phone(self):
        for width, beside in ((1000, True), (700, False)):
            driver = webtest.chromium(width=width, height=700)
            try:
                webtest.open_test_page(driver, self.site, 'dice=engine')
                window, panel = driver.execute_script('''
                    const box = id => { const r = document.getElementById(id).getBoundingClientRect();
                                        return [r.left, r.top, r.right, r.bottom]; };
                    return [box('Form1'), box('Dice')];''')
                if beside:
                    self.assertGreaterEqual(panel[0], window[2])
                    self.assertEqual(panel[1], window[1])
                else:
                    self.assertGreaterEqual(panel[1], window[3])
            finally:
                webtest.quit_browser(driver)
        driver = webtest.chromium(width=400, height=700)
        try:
            webtest.emulate(driver, webtest.PHONE)
            webtest.open_test_page(driver, self.site, 'dice=engine')
            replay.click_control(driver, 'Command1')
            window, panel, width = driver.execute_script('''
                const box = id => { const r = document.getElementById(id).getBoundingClientRect();
                                    return [r.left, r.top, r.right, r.bottom]; };
                return [box('Form1'), box('Dice'), document.documentElement.clientWidth];''')
            self.assertGreaterEqual(panel[1], window[3])
            self.assertLessEqual(panel[2], width)
            # Its lines take the phone's reading size, and none runs off the screen.
            self.assertEqual(driver.execute_script(
                "return getComputedStyle(document.querySelector('#DiceLines li')).fontSize;"), '16px')
            self.assertEqual(driver.execute_script('return document.documentElement.scrollWidth;'), width)
            driver.save_screenshot(os.path.join(os.environ.get('ZENOVARIS_SHOTS', '/tmp'), 'dice-phone.png'))
        finally:
            webtest.quit_browser(driver)


if __name__ == '__main__':
    webtest.main()
