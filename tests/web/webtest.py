"""What the browser tests share: a file server on a free loopback port for the built site (with
the test build of the model beside it), and headless Chromium driven through Selenium."""
import io
import json
import os
import shutil
import sys
import tempfile
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(TOP, 'web'))
import serve  # noqa: E402

SKIP = 77


def site_folder():
    """The built site (build-web/site), or None when it is not built."""
    build = os.environ.get('ZENOVARIS_WEB_BUILD', os.path.join(TOP, 'build-web'))
    site = os.path.join(build, 'site')
    return build if os.path.isfile(os.path.join(site, 'zenovaris.wasm')) else None


class TestHandler(serve.Handler):
    """Serves the site; /testing/ holds the test build of the model and the test page's script,
    and /test.html is the site's own index.html started by that script instead of main.js."""

    def locate(self, names):
        if len(names) > 1 and names[0] == 'testing':
            for folder in (self.server.testing, HERE):
                if os.path.isfile(os.path.join(folder, *names[1:])):
                    return folder, names[1:]
        return super().locate(names)

    def send_head(self):
        if self.path.partition('?')[0] != '/test.html':
            return super().send_head()
        with open(os.path.join(self.directory, 'index.html'), encoding='utf-8') as page:
            text = page.read()
        start = '<script type="module" src="main.js"></script>'
        assert start in text, 'the page no longer starts from main.js'
        body = text.replace(start, '<script type="module" src="testing/hook.js"></script>').encode()
        self.send_response(200)
        self.send_header('Content-Type', 'text/html; charset=utf-8')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        return io.BytesIO(body)

    def log_message(self, format, *args):
        self.server.requests.append(self.path)


class Site:
    """The site on a free loopback port, for the life of a `with` block."""

    def __init__(self, build):
        self.server = serve.make_server(os.path.join(build, 'site'), handler=TestHandler)
        self.server.testing = os.path.join(build, 'testing')
        self.server.requests = []
        self.url = f'http://127.0.0.1:{self.server.server_address[1]}/'
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()


class PageTest(unittest.TestCase):
    """A test case with the site served for the whole class (`self.site`), and, where the class
    sets `native_form`, the native form model beside it (`self.native`) to check the page against."""

    native_form = False

    @classmethod
    def setUpClass(cls):
        cls.site = Site(site_folder()).__enter__()
        cls.addClassCleanup(cls.site.__exit__, None, None, None)
        if cls.native_form:
            import careers
            cls.native = careers.NativeForm()
            cls.addClassCleanup(cls.native.close)


def main():
    """Runs the file's tests, or reports them skipped when the site is not built."""
    if site_folder() is None:
        print('The browser edition is not built (scripts/web.sh --build): skipped.')
        sys.exit(SKIP)
    unittest.main(module='__main__')


# The system's fonts less the window's faces, as on a phone: the page must bring its own.
NO_WINDOW_FACES = """<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <selectfont><rejectfont><glob>/usr/share/fonts/truetype/liberation*/*</glob></rejectfont></selectfont>
</fontconfig>
"""


def chromium(download_dir=None, width=700, height=620, window_faces=True):
    """Headless Chromium with console and network logs, downloads going to `download_dir`;
    without the system's copy of the window's faces when `window_faces` is false."""
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = '/usr/bin/chromium'
    options.add_argument('--headless=new')
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    options.add_argument(f'--window-size={width},{height}')
    options.add_argument('--disable-gpu')
    # Containers often give /dev/shm only a few megabytes.
    options.add_argument('--disable-dev-shm-usage')
    options.add_argument('--no-first-run')
    options.add_argument('--force-device-scale-factor=1')
    profile = tempfile.mkdtemp(prefix='zenovaris-chromium-')
    options.add_argument(f'--user-data-dir={profile}')
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL', 'performance': 'ALL'})
    if download_dir:
        options.add_experimental_option('prefs', {
            'download.default_directory': download_dir,
            'download.prompt_for_download': False,
        })
    env = dict(os.environ)
    if not window_faces:
        env['FONTCONFIG_FILE'] = os.path.join(profile, 'fonts.conf')
        with open(env['FONTCONFIG_FILE'], 'w', encoding='utf-8') as file:
            file.write(NO_WINDOW_FACES)
    driver = webdriver.Chrome(options=options, service=Service('/usr/bin/chromedriver', env=env))
    driver.profile_dir = profile
    if download_dir:
        driver.execute_cdp_cmd('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': download_dir})
    return driver


# A phone's screen: 360 x 640 CSS pixels, three device pixels to one, touch.
PHONE = {'width': 360, 'height': 640, 'deviceScaleFactor': 3, 'mobile': True}


def emulate(driver, metrics, touch=True):
    """Gives the page a screen of `metrics` (as Emulation.setDeviceMetricsOverride takes them),
    with touch or without, for the rest of the session."""
    driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride', metrics)
    driver.execute_cdp_cmd('Emulation.setTouchEmulationEnabled', {'enabled': touch, 'maxTouchPoints': 5})


def downloaded(folder, name, timeout=15):
    """The bytes of a finished download. Chromium makes the file empty first and writes it under a
    temporary name, so the file counts once that name is gone and the file has its bytes."""
    import time
    path = os.path.join(folder, name)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        busy = any(entry.endswith('.crdownload') for entry in os.listdir(folder))
        if not busy and os.path.isfile(path) and os.path.getsize(path) > 0:
            with open(path, 'rb') as file:
                return file.read()
        time.sleep(0.05)
    raise AssertionError(f'no download of {name} in {folder}: {os.listdir(folder)}')


def quit_browser(driver):
    try:
        driver.quit()
    finally:
        shutil.rmtree(driver.profile_dir, ignore_errors=True)


def open_test_page(driver, site, query=''):
    """Opens the test page and waits until the model is ready."""
    from selenium.webdriver.support.ui import WebDriverWait
    driver.get(site.url + 'test.html' + (('?' + query) if query else ''))
    WebDriverWait(driver, 30).until(lambda d: d.execute_script('return !!window.zenovarisTest'))


def page_state(driver):
    """Every control as the page shows it, and the focused control's name."""
    return driver.execute_script('''
        const page = window.zenovarisTest;
        const controls = [...page.screen.byName.keys()].map(name => page.screen.Shown(name));
        return JSON.stringify({ Controls: controls, Focus: document.activeElement?.id ?? '' });''')


def console_errors(driver):
    """Console messages at error level since the last call."""
    return [entry for entry in driver.get_log('browser') if entry.get('level') == 'SEVERE']


def network(driver):
    """Since the last call: (the URLs asked for, the requests that failed or were answered 400
    or above), from the performance log."""
    urls, failed = [], []
    for entry in driver.get_log('performance'):
        message = json.loads(entry['message'])['message']
        if message['method'] == 'Network.requestWillBeSent':
            urls.append(message['params']['request']['url'])
        elif message['method'] == 'Network.loadingFailed':
            failed.append(message['params'].get('errorText', 'failed'))
        elif message['method'] == 'Network.responseReceived':
            response = message['params']['response']
            if response.get('status', 0) >= 400:
                failed.append(f"{response['status']} {response['url']}")
    return urls, failed
