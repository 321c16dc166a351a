#!/usr/bin/env python3
"""Two screens, one form: careers played by real clicks and key presses in headless Chromium give,
after every action, the same state of every control (caption, enabled, visible, items, text) and
the same focus as the native form model given the same actions and draws; and every control of
the page stands at the layout table's place, at its size."""
import json

import careers
import replay
import webtest


def px(twips):
    return (twips + 7) // 15


class TestWebScreens(webtest.PageTest):
    native_form = True

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.driver = webtest.chromium(height=700)
        cls.addClassCleanup(webtest.quit_browser, cls.driver)
        cls.layout = cls.native.do(Do='layout')

    def test_every_career_gives_the_same_form(self):
        chosen, missing = careers.sessions_covering_roads(self.native)
        # A road no session takes fails here, so the coverage cannot quietly shrink.
        self.assertEqual(missing, set(), 'no session among those searched takes these roads')
        for seed, (steps, roads) in chosen.items():
            with self.subTest(session=seed, roads=roads):
                self.play_session(seed, steps)
        self.assertTrue(getattr(self, 'measured', False), 'no session showed the sheet, so the layout went unchecked')

    def play_session(self, seed, steps):
        driver = self.driver
        webtest.open_test_page(driver, self.site)
        kinds = replay.kinds_of(driver)
        before = self.native.do(Do='start', Seed=seed)
        self.assertEqual(replay.differences(json.loads(webtest.page_state(driver)), before, kinds), [], 'at start')
        saves = 0
        for number, (action, after) in enumerate(steps, 1):
            replay.queue_draws(driver, after['Draws'])
            replay.play(driver, action, before)
            page = json.loads(webtest.page_state(driver))
            where = f'step {number} of session {seed}: {action}'
            self.assertEqual(replay.differences(page, after, kinds), [], where)
            dice = driver.execute_script('return window.zenovarisTest.form.Dice();')
            self.assertEqual((dice['Pending'], dice['Overruns']), (0, 0), f'{where}: the page took other draws')
            if after['Task']['What'] == 'ChooseFileAndSave':
                saves += 1
                saved = driver.execute_script('return window.savedFiles;')
                self.assertEqual(len(saved), saves, where)
                self.assertEqual(bytes(saved[-1]['bytes']).hex(), after['Task']['BytesHex'], f'{where}: saved bytes')
                offered = next(t['Name'] for t in after['Task']['Types'] if t['Key'] == 'text')
                self.assertEqual(saved[-1]['name'], offered, where)
            if after['Task']['What'] == 'Print':
                printed = driver.execute_script('return window.printed;')
                self.assertEqual(printed[-1], '\n' + after['Task']['Text'].replace('\r\n', '\n'), f'{where}: printout')
            if action.get('Do') != 'type' and replay.differences(page, after, kinds) == [] \
                    and careers.control(after, 'Text4')['Visible'] and not getattr(self, 'measured', False):
                self.check_layout()
            before = after
        self.assertEqual(webtest.console_errors(driver), [], f'session {seed}')

    def check_layout(self):
        """With the sheet shown, so that every control is laid out, each box equals the table's."""
        self.measured = True
        boxes = json.loads(self.driver.execute_script('''
            const form = document.getElementById('Form1').getBoundingClientRect();
            const boxes = {};
            for (const element of document.getElementById('Form1').children) {
              const r = element.getBoundingClientRect();
              boxes[element.id] = [r.left - form.left, r.top - form.top, r.width, r.height];
            }
            boxes.Form1 = [0, 0, form.width, form.height];
            return JSON.stringify(boxes);'''))
        self.assertEqual(boxes['Form1'][2:], [px(self.layout['Width']), px(self.layout['Height'])])
        for place in self.layout['Controls']:
            expected = [px(place['Left']), px(place['Top']), px(place['Width']), px(place['Height'])]
            self.assertEqual(boxes[place['Name']], expected, place['Name'])
        for line in self.layout['Lines']:
            half = line['WidthPx'] / 2
            expected = [px(line['X1']), px(line['Y']) - half, px(line['X2']) - px(line['X1']), line['WidthPx']]
            self.assertEqual(boxes[line['Name']], expected, line['Name'])
        self.assertEqual(len(self.layout['Controls']), 36)


if __name__ == '__main__':
    webtest.main()
