#!/usr/bin/env python3
"""The offline copy across a rebuild, in headless Chromium: a copy of the built site is served by
web/serve.py and loaded once; then its files are rewritten as a rebuild would (each marked with
the build's number, the service worker made again by the build's own script). The first reload
online gives the new build, page, scripts and WebAssembly alike; with the server gone, the
copy kept offline is one build whole, never a mix, even when a deploy was caught halfway."""
import os
import re
import shutil
import subprocess
import tempfile
import threading
import unittest

from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

import webtest

MARKED = ('index.html', 'main.js', 'zenovaris.js', 'zenovaris.wasm')


def leb128(number):
    out = bytearray()
    while True:
        byte, number = number & 0x7F, number >> 7
        out.append(byte | (0x80 if number else 0))
        if not number:
            return bytes(out)


def marked(name, text, build):
    """The built file `name` marked as build number `build`, in a way the page can read back."""
    if name == 'index.html':
        start = '<html lang="en">'
        assert start.encode() in text, 'the page no longer starts with its <html> tag'
        return text.replace(start.encode(), f'<html lang="en" data-build="{build}">'.encode())
    if name == 'main.js':
        return text + f"\nwindow.siteScript = '{build}';\n".encode()
    if name == 'zenovaris.js':
        return text + f"\nglobalThis.siteModule = '{build}';\n".encode()
    # WebAssembly: a custom section the module ignores, of a length that tells the build.
    body = leb128(len(b'build')) + b'build' + b'\0' * (100 * build)
    return text + b'\0' + leb128(len(body)) + body


class Build:
    """A copy of the built site in a temporary folder, rewritten as builds 1, 2, ..."""

    def __init__(self, build):
        self.build = build
        self.folder = tempfile.mkdtemp(prefix='zenovaris-site-')
        self.site = os.path.join(self.folder, 'site')
        shutil.copytree(os.path.join(build, 'site'), self.site)

    def write(self, number, only=MARKED, worker=True):
        """Rewrites the files in `only` as build `number`, then (unless `worker` is false) the
        service worker for what is now in the folder."""
        for name in only:
            with open(os.path.join(self.build, 'site', name), 'rb') as file:
                data = marked(name, file.read(), number)
            with open(os.path.join(self.site, name), 'wb') as file:
                file.write(data)
        if worker:
            subprocess.run(['cmake', f'-DSITE={self.site}', f'-DTEMPLATE={webtest.TOP}/web/page/sw.js',
                            f'-DLIST={self.build}/offline-files.txt', f'-DLATER={self.build}/later-files.txt',
                            '-P', f'{webtest.TOP}/web/ServiceWorker.cmake'],
                           check=True)
        return self.version()

    def version(self):
        with open(os.path.join(self.site, 'sw.js'), encoding='utf-8') as file:
            return 'zenovaris-' + re.search(r"const kVersion = '([0-9a-f]+)'", file.read()).group(1)

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


class Server:
    """web/serve.py on one loopback port that stays the page's origin while the server is stopped
    (the network off) and started again."""

    def __init__(self, folder):
        self.folder = folder
        self.port = 0
        self.requests = []
        self.server = None

    def start(self):
        requests = self.requests

        class Logged(webtest.serve.Handler):
            def log_message(self, format, *args):
                requests.append(self.path)

        self.server = webtest.serve.make_server(self.folder, self.port, handler=Logged)
        self.port = self.server.server_address[1]
        self.url = f'http://127.0.0.1:{self.port}/'
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def wait_for_window(driver):
    # Generous: the sanitizer suite runs beside it and can starve the browser for a while.
    WebDriverWait(driver, 90).until(lambda d: d.execute_script(
        'const f = document.getElementById("Form1"); return f.children.length > 30 && !f.hasAttribute("aria-busy");'))


def builds_shown(driver):
    """The build each of the page's parts came from: the page, its script, the module's script
    and its WebAssembly (told by the size the page received)."""
    return driver.execute_script('''
        const wasm = performance.getEntriesByType('resource').find(e => e.name.endsWith('/zenovaris.wasm'));
        return [document.documentElement.dataset.build ?? '', window.siteScript ?? '', globalThis.siteModule ?? '',
                wasm ? wasm.decodedBodySize : -1];''')


def wait_for_worker(driver, cache, timeout=60):
    """Waits until the active service worker controls the page and `cache` is the only copy
    kept; returns the names of the caches."""
    script = '''
        const done = arguments[arguments.length - 1];
        Promise.all([navigator.serviceWorker.getRegistration(), caches.keys()]).then(([registration, names]) =>
            done({ names, controlled: !!navigator.serviceWorker.controller,
                   busy: !registration || !!registration.installing || !!registration.waiting }));'''
    state = {}

    def ready(d):
        state.update(d.execute_async_script(script))
        return state['controlled'] and not state['busy'] and state['names'] == [cache]
    try:
        WebDriverWait(driver, timeout, poll_frequency=0.2).until(ready)
    except Exception:
        raise AssertionError(f'the worker never settled on {cache}: {state}') from None


def settle_update(driver):
    """Has the browser look for a new service worker now, and waits until it is installed or
    given up."""
    driver.execute_async_script('''
        const done = arguments[arguments.length - 1];
        navigator.serviceWorker.getRegistration().then(r => r.update()).catch(() => {}).then(done);''')
    WebDriverWait(driver, 60, poll_frequency=0.2).until(lambda d: d.execute_async_script('''
        const done = arguments[arguments.length - 1];
        navigator.serviceWorker.getRegistration().then(r => done(!r.installing && !r.waiting));'''))


class TestWebUpdate(unittest.TestCase):
    def setUp(self):
        self.build = Build(webtest.site_folder())
        self.server = Server(self.build.site)
        self.driver = webtest.chromium(height=700)

    def tearDown(self):
        webtest.quit_browser(self.driver)
        if self.server.server:
            self.server.stop()
        self.build.remove()

    def wasm_size(self, number):
        with open(os.path.join(self.build.build, 'site', 'zenovaris.wasm'), 'rb') as file:
            return len(marked('zenovaris.wasm', file.read(), number))

    def expected(self, number):
        return [str(number)] * 3 + [self.wasm_size(number)]

    def reload(self):
        self.driver.refresh()
        wait_for_window(self.driver)
        return builds_shown(self.driver)

    def load_first_build(self):
        first = self.build.write(1)
        self.server.start()
        self.driver.get(self.server.url)
        wait_for_window(self.driver)
        wait_for_worker(self.driver, first)
        self.assertEqual(builds_shown(self.driver), self.expected(1))
        return first

    def test_a_rebuild_is_seen_at_the_first_reload_and_kept_offline(self):
        first = self.load_first_build()
        # Nothing changed: everything comes from the copy kept; only the worker's script is asked for.
        asked = len(self.server.requests)
        self.assertEqual(self.reload(), self.expected(1))
        self.assertLessEqual(set(self.server.requests[asked:]), {'/sw.js'})

        second = self.build.write(2)
        self.assertNotEqual(second, first)
        self.assertEqual(self.reload(), self.expected(2), 'the first reload after the rebuild')
        wait_for_worker(self.driver, second)

        self.server.stop()
        self.assertEqual(self.reload(), self.expected(2), 'offline after the rebuild')
        # It runs, too: the model answers a click.
        self.driver.find_element(By.ID, 'Command1').click()
        self.assertIn('Select service', self.driver.find_element(By.ID, 'Text2').get_attribute('value'))
        self.assertEqual(webtest.console_errors(self.driver), [])

    def test_a_deploy_caught_halfway_never_becomes_the_offline_copy(self):
        first = self.load_first_build()
        # The new worker's script is there, but one file it names is still the old one.
        self.build.write(2)
        self.build.write(1, only=('zenovaris.js',), worker=False)
        self.assertEqual(self.reload()[0], '2', 'the first reload after the rebuild')
        settle_update(self.driver)
        wait_for_worker(self.driver, first)

        self.server.stop()
        self.assertEqual(self.reload(), self.expected(1), 'offline: the first build whole')

        self.server.start()
        second = self.build.write(2)
        self.assertEqual(self.reload(), self.expected(2), 'the deploy completed')
        wait_for_worker(self.driver, second)
        self.server.stop()
        self.assertEqual(self.reload(), self.expected(2), 'offline after the completed deploy')


if __name__ == '__main__':
    webtest.main()
