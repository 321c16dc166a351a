#!/usr/bin/env python3
"""Save and print in the page: the file the browser downloads holds exactly the bytes the native
form model gives the desktop's Save (the sheet, CRLF, UTF-8, one CRLF at the end), names in other
scripts too; and the page rendered for print (Chromium's Page.printToPDF) is one empty line, then
the sheet's lines, and nothing else of the page."""
import base64
import json
import os
import subprocess
import tempfile

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

import careers
import replay
import webtest


def finished_session(native, seed, name):
    """A native session played to a shown sheet of a character with this name: its steps."""
    player = careers.Player(seed)
    player.careers_left = 1
    state = native.do(Do='start', Seed=seed)
    steps = []
    while not careers.control(state, 'Text4')['Visible']:
        action = player.next(state)
        if action is None:
            return None  # died: no sheet in this session
        if action['Do'] == 'type' and action['Control'] == 'Text3':
            action['Text'] = name
        after = native.do(**action)
        steps.append((action, after))
        state = after
    return steps


def play_to_sheet(test, native, driver, name):
    """Plays, in the page, the first native session that reaches a sheet for `name`."""
    for seed in range(1, 200):
        steps = finished_session(native, seed, name)
        if steps:
            break
    before = native.do(Do='start', Seed=seed)
    steps = finished_session(native, seed, name)
    for action, after in steps:
        replay.queue_draws(driver, after['Draws'])
        replay.play(driver, action, before)
        before = after
    test.assertEqual(careers.control(before, 'Text3')['Text'], name)
    return before


class TestWebOutput(webtest.PageTest):
    native_form = True

    def test_download_is_the_desktop_save(self):
        # (the character's name, the downloads' stem: the name as the window's save dialog offers it)
        rows = [('Anna', 'Anna'), ('Ωμέγα Ζήνων', 'Ωμέγα Ζήνων'), ('李小龍', '李小龍'),
                ('Мирослава Ёлкина', 'Мирослава Ёлкина'), (' Ann/Bob ', 'Ann-Bob')]
        for name, stem in rows:
            with self.subTest(name=name), tempfile.TemporaryDirectory() as folder:
                driver = webtest.chromium(download_dir=folder, height=700)
                try:
                    webtest.open_test_page(driver, self.site, 'save=download')
                    sheet = play_to_sheet(self, self.native, driver, name)
                    saved = self.native.do(Do='click', Control='Command3')
                    data = save_as(driver, 'text', folder, f'{stem}.TXT')
                    # The sheet box's text, one CRLF after it, in UTF-8: what the desktop writes.
                    expected = (careers.control(sheet, 'Text4')['Text'] + '\r\n').encode('utf-8')
                    self.assertEqual(data, expected)
                    self.assertEqual(data.hex(), saved['Task']['BytesHex'])
                    self.assertTrue(data.endswith(b'ZAS Form 2\r\n') and not data.startswith(b'\xef\xbb\xbf'))
                    self.assertIn(f'NAME: {name}\r\n'.encode('utf-8'), data)
                    # The same sheet as JSON: the desktop's JSON save, byte for byte.
                    data = save_as(driver, 'json', folder, f'{stem}.json')
                    self.assertEqual(data.hex(), saved['Task']['JsonHex'])
                    self.assertEqual(json.loads(data)['sheet'], expected.decode('utf-8'))
                    # Closed with no choice: nothing is written.
                    replay.click_control(driver, 'Command3')
                    self.assertEqual(driver.switch_to.active_element.get_attribute('value'), 'json', 'the last type first')
                    driver.find_element(By.CSS_SELECTOR, '#SaveAs button[value=""]').click()
                    self.assertEqual(sorted(os.listdir(folder)), sorted([f'{stem}.TXT', f'{stem}.json']))
                    self.assertEqual(webtest.console_errors(driver), [])
                finally:
                    webtest.quit_browser(driver)

    def test_the_save_picker_writes_the_type_the_name_ends_in(self):
        # (the name chosen in the picker, the file it gets)
        rows = [('Kim.TXT', 'BytesHex'), ('Kim.json', 'JsonHex'), ('Kim.JSON', 'JsonHex'), ('Kim', 'BytesHex'),
                ('Kim.txt', 'BytesHex')]
        driver = webtest.chromium(height=700)
        try:
            webtest.open_test_page(driver, self.site)
            play_to_sheet(self, self.native, driver, 'Kim')
            saved = self.native.do(Do='click', Control='Command3')
            for number, (chosen, bytes_of) in enumerate(rows, 1):
                with self.subTest(chosen=chosen):
                    driver.execute_script('window.pickedName = arguments[0];', chosen)
                    replay.click_control(driver, 'Command3')
                    WebDriverWait(driver, 10).until(lambda d: d.execute_script('return window.savedFiles.length;') == number)
                    file = driver.execute_script('return window.savedFiles.at(-1);')
                    self.assertEqual((file['name'], bytes(file['bytes']).hex()), (chosen, saved['Task'][bytes_of]))
            # Text, PDF and JSON are offered, the type of the last save first, with its extension.
            offers = driver.execute_script('return window.pickerOffers;')
            self.assertEqual([offer['types'][0]['description'] for offer in offers[:3]],
                             ['Text files (*.TXT)', 'Text files (*.TXT)', 'JSON files (*.json)'])
            self.assertEqual({t['description']: t['accept'] for t in offers[0]['types']},
                             {'Text files (*.TXT)': {'text/plain': ['.TXT', '.txt']},
                              'PDF files (*.pdf)': {'application/pdf': ['.pdf']},
                              'JSON files (*.json)': {'application/json': ['.json']}})
            self.assertEqual([offer['suggestedName'] for offer in offers[:3]], ['Kim.TXT', 'Kim.TXT', 'Kim.json'])
            self.assertEqual(webtest.console_errors(driver), [])
        finally:
            webtest.quit_browser(driver)

    def test_a_pasted_name_is_one_line(self):
        driver = webtest.chromium(height=700)
        try:
            webtest.open_test_page(driver, self.site)
            for seed in range(1, 200):
                steps = finished_session(self.native, seed, 'Kim')
                if steps:
                    break
            before = self.native.do(Do='start', Seed=seed)
            for action, after in steps:
                if action['Do'] == 'type' and action['Control'] == 'Text3':
                    break
                self.native.do(**action)
                replay.queue_draws(driver, after['Draws'])
                replay.play(driver, action, before)
                before = after
            # A paste of two lines and a tab puts one line in the name box.
            driver.execute_script('''
                const box = document.getElementById('Text3');
                box.focus();
                box.select();
                const data = new DataTransfer();
                data.setData('text/plain', arguments[0]);
                box.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));''',
                                  'Anna\r\nLee\tK')
            self.assertEqual(driver.find_element(By.ID, 'Text3').get_attribute('value'), 'Anna Lee K')
            self.native.do(Do='type', Control='Text3', Text='Anna\r\nLee\tK')
            viewed = self.native.do(Do='click', Control='Command2')
            replay.click_control(driver, 'Command2')
            sheet = driver.find_element(By.ID, 'Text4').get_attribute('value')
            self.assertIn('NAME: Anna Lee K\n', sheet)
            self.assertEqual(sheet.replace('\n', '\r\n'), careers.control(viewed, 'Text4')['Text'])
        finally:
            webtest.quit_browser(driver)

    def test_a_failed_save_is_told_and_changes_nothing(self):
        driver = webtest.chromium(height=700)
        try:
            webtest.open_test_page(driver, self.site)
            play_to_sheet(self, self.native, driver, 'Kim')
            shown = webtest.page_state(driver)
            driver.execute_script('window.failWrites = true;')
            replay.click_control(driver, 'Command3')
            message = driver.find_element(By.ID, 'Message')
            WebDriverWait(driver, 10).until(lambda d: message.get_attribute('open') is not None)
            self.assertEqual(driver.find_element(By.ID, 'MessageText').text,
                             'The sheet could not be saved: There is not enough space on the disk.')
            self.assertEqual(driver.execute_script('return window.savedFiles.length;'), 0)
            message.find_element(By.TAG_NAME, 'button').click()
            self.assertIsNone(message.get_attribute('open'))
            self.assertEqual(webtest.console_errors(driver), [])
            self.assertEqual(json.loads(webtest.page_state(driver))['Controls'], json.loads(shown)['Controls'])
        finally:
            webtest.quit_browser(driver)

    def test_printout_is_an_empty_line_then_the_sheet(self):
        driver = webtest.chromium(height=700)
        try:
            webtest.open_test_page(driver, self.site)
            sheet = play_to_sheet(self, self.native, driver, 'Ωμέγα Ζήνων')
            # The user's edit in the sheet box is printed too.
            text = careers.control(sheet, 'Text4')['Text']
            replay.type_into(driver, 'Text4', text, text + '\r\nPrinted by hand')
            replay.click_control(driver, 'Command4')
            printed = driver.execute_script('return window.printed;')
            self.assertEqual(printed, ['\n' + (text + '\r\nPrinted by hand').replace('\r\n', '\n')])
            pdf = driver.execute_cdp_cmd('Page.printToPDF', {'marginTop': 0, 'marginBottom': 0.4, 'marginLeft': 0.4,
                                                              'marginRight': 0.4, 'printBackground': False})
            with tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, 'print.pdf')
                with open(path, 'wb') as file:
                    file.write(base64.b64decode(pdf['data']))
                lines = PdfLines(path)
                if os.environ.get('ZENOVARIS_KEEP_PRINT'):
                    subprocess.run(['cp', path, os.environ['ZENOVARIS_KEEP_PRINT']], check=True)
            expected = [line for line in (text + '\r\nPrinted by hand').split('\r\n') if line.strip()]
            self.assertEqual([words for words, _ in lines], expected)
            # The first line is empty: the sheet's first line stands one line pitch down the page.
            first, name = lines[0][1], lines[1][1]
            pitch = (name - first) / 2  # "PERSONAL DATA", an empty line, then "NAME: ..."
            self.assertTrue(pitch <= first < 1.5 * pitch, f'first line at {first}, line pitch {pitch}')
        finally:
            webtest.quit_browser(driver)


def save_as(driver, kind, folder, name):
    """Saves the shown sheet by the download's choice of type; the bytes downloaded."""
    replay.click_control(driver, 'Command3')
    driver.find_element(By.CSS_SELECTOR, f'#SaveAs button[value="{kind}"]').click()
    return webtest.downloaded(folder, name)


def PdfLines(path):
    """The PDF's text lines in order, each as (its words joined by a blank, its top in points)."""
    html = subprocess.run(['pdftotext', '-bbox-layout', path, '-'], check=True, capture_output=True, text=True).stdout
    import xml.etree.ElementTree as ET
    root = ET.fromstring(html.replace('<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN"\n"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">', ''))
    lines = []
    for page_number, page in enumerate(root.iter('{http://www.w3.org/1999/xhtml}page')):
        for line in page.iter('{http://www.w3.org/1999/xhtml}line'):
            words = [word.text for word in line.iter('{http://www.w3.org/1999/xhtml}word')]
            lines.append((' '.join(words), float(line.get('yMin')) + 10000 * page_number))
    return lines


if __name__ == '__main__':
    webtest.main()
