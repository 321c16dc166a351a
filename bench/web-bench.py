#!/usr/bin/env python3
"""Benchmarks of the browser edition in headless Chromium (never run as a test; the figures are in
the README). Build it first (scripts/web.sh --build), then:

    /usr/bin/python3 bench/web-bench.py [--rounds 20] [--careers 500]

1. First visit: every byte web/serve.py sends for a first visit, service worker and its offline
   copy included, file by file and in all.
2. Load: navigation to the first usable window (painted, New Character taking clicks, the faces
   loaded), against a static page of the same 36 controls with the system's faces and no script,
   the two loaded alternately as first visits (no HTTP cache, no service worker), on loopback and
   on a phone: 150 ms round trip, 1.6 Mbit/s down, 750 kbit/s up, the processor 4 x slower, a
   360 x 640 screen, and none of the window's faces among the system's.
3. Click to update: performance.now around each action's handler and drawing, over whole careers
   played by a random valid choice at every step.
"""
import argparse
import functools
import json
import os
import re
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'tests', 'web'))
import webtest  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

PROFILES = {
    'loopback': None,
    'phone': {'latency': 150, 'downloadThroughput': 1_600_000 / 8, 'uploadThroughput': 750_000 / 8, 'cpu': 4},
}


def quantile(values, q):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(q * len(ordered)))]


class Counted(webtest.TestHandler):
    """Counts every byte it sends, by path."""

    def setup(self):
        super().setup()
        counted, path_of = self.server.sent, lambda: getattr(self, 'path', '?')
        write = self.wfile.write

        def counting(data):
            counted.append((path_of(), len(data)))
            return write(data)
        self.wfile.write = counting


def first_visit(site, window_faces):
    """The bytes served for one first visit, until the service worker holds the offline copy;
    on a machine with the window's faces installed, or without (as a phone)."""
    driver = webtest.chromium(height=700, window_faces=window_faces)
    try:
        site.server.sent = []
        driver.get(site.url)
        WebDriverWait(driver, 60).until(lambda d: d.execute_async_script('''
            const done = arguments[arguments.length - 1];
            navigator.serviceWorker.getRegistration().then(r => done(!!r && !!r.active && !r.installing && !r.waiting));'''))
        time.sleep(1)
        encodings = driver.execute_script('''
            return performance.getEntriesByType('resource').map(e => [e.name, e.encodedBodySize, e.decodedBodySize]);''')
    finally:
        webtest.quit_browser(driver)
    sizes = {}
    for path, size in site.server.sent:
        sizes[path] = sizes.get(path, 0) + size
    return sizes, encodings


def static_copy(folder):
    """The window as index.html paints it first, with the style sheet less its faces, and no script."""
    site = os.path.join(folder, 'site')
    with open(os.path.join(site, 'index.html'), encoding='utf-8') as file:
        page = file.read()
    page = re.sub(r'<link rel="(preload|modulepreload|manifest|icon)"[^>]*>\n|<script[^>]*></script>\n', '', page)
    page = page.replace('href="style.css"', 'href="static-style.css"').replace('<title>', '<title>Static window ')
    with open(os.path.join(site, 'style.css'), encoding='utf-8') as file:
        style = re.sub(r'@font-face \{[^}]*\}\n', '', file.read())
    with open(os.path.join(site, 'static-window.html'), 'w', encoding='utf-8') as file:
        file.write(page)
    with open(os.path.join(site, 'static-style.css'), 'w', encoding='utf-8') as file:
        file.write(style)


USABLE = '''
const paint = performance.getEntriesByName('first-contentful-paint')[0]?.startTime;
const usable = performance.getEntriesByName('zenovaris-usable')[0]?.startTime;
const faces = performance.getEntriesByType('resource').filter(e => /[.]woff2$/.test(e.name)).map(e => e.responseEnd);
const static_ = document.title.startsWith('Static window');
if (paint === undefined || document.fonts.status !== 'loaded' || (!static_ && usable === undefined)) return null;
return [paint, Math.max(paint, usable ?? 0, ...faces)];'''


def load_times(site, rounds, profile):
    # A phone has none of the window's faces: the page brings its own, the static page has the
    # phone's.
    driver = webtest.chromium(height=700, window_faces=profile is None)
    try:
        driver.execute_cdp_cmd('Network.enable', {})
        driver.execute_cdp_cmd('Network.setCacheDisabled', {'cacheDisabled': True})
        driver.execute_cdp_cmd('Network.setBypassServiceWorker', {'bypass': True})
        # No worker fetching the offline copy in the background of the next load.
        driver.execute_cdp_cmd('Network.setBlockedURLs', {'urls': ['*/sw.js']})
        if profile:
            webtest.emulate(driver, webtest.PHONE)
            driver.execute_cdp_cmd('Network.emulateNetworkConditions', {
                'offline': False, 'latency': profile['latency'], 'downloadThroughput': profile['downloadThroughput'],
                'uploadThroughput': profile['uploadThroughput']})
            driver.execute_cdp_cmd('Emulation.setCPUThrottlingRate', {'rate': profile['cpu']})
        times = {'page': [], 'static': [], 'page paint': []}
        for round in range(rounds):
            order = ['page', 'static'] if round % 2 == 0 else ['static', 'page']
            for which in order:
                driver.get('about:blank')
                driver.get(site.url + ('static-window.html' if which == 'static' else ''))
                paint, usable = WebDriverWait(driver, 60, poll_frequency=0.05).until(lambda d: d.execute_script(USABLE))
                times[which].append(usable)
                if which == 'page':
                    times['page paint'].append(paint)
        return times
    finally:
        webtest.quit_browser(driver)


PLAYER = '''
const done = arguments[arguments.length - 1];
const careers = arguments[0];
const page = window.zenovarisTest;
page.timings = [];
const on = id => { const e = document.getElementById(id); return e && !e.hidden && !e.disabled && !e.classList.contains('disabled') && !e.inert; };
let left = careers, steps = 0;
document.getElementById('Command1').click();
while (left > 0 && steps < careers * 400) {
  ++steps;
  const lists = ['List1', 'List3', 'List2'].filter(id => on(id) && document.getElementById(id).children.length > 0);
  if (lists.length) {
    const options = document.getElementById(lists[0]).children;
    options[Math.floor(Math.random() * options.length)].click();
  } else if (on('Command6') || on('Command7')) {
    const open = ['Command6', 'Command7'].filter(on);
    document.getElementById(open[Math.floor(Math.random() * open.length)]).click();
  } else if (on('Command2')) {
    document.getElementById('Text3').value = 'Bench';
    document.getElementById('Command2').click();
  } else {
    --left;
    document.getElementById('Command1').click();
  }
}
done(page.timings);
'''


def click_times(site, careers):
    driver = webtest.chromium(height=700)
    try:
        driver.get(site.url + 'test.html?dice=engine')
        WebDriverWait(driver, 30).until(lambda d: d.execute_script('return !!window.zenovarisTest'))
        driver.set_script_timeout(600)
        return driver.execute_async_script(PLAYER, careers)
    finally:
        webtest.quit_browser(driver)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--rounds', type=int, default=20)
    parser.add_argument('--careers', type=int, default=500)
    args = parser.parse_args()
    folder = webtest.site_folder()
    if folder is None:
        sys.exit('Build the browser edition first: scripts/web.sh --build')
    static_copy(folder)
    site = webtest.Site(folder)
    site.server.RequestHandlerClass = functools.partial(Counted, directory=os.path.join(folder, 'site'))
    with site:
        try:
            visits = {name: first_visit(site, name == 'desktop') for name in ('desktop', 'phone')}
            print(f'Site {folder}/site')
            print('\n1. A first visit, as served (headers and bodies), service worker and offline copy included, bytes:')
            print('   on a machine with the window\'s faces installed, and on one without (a phone)')
            paths = sorted(set(visits['desktop'][0]) | set(visits['phone'][0]))
            for path in paths:
                print(f'  {path:44} {visits["desktop"][0].get(path, 0):8} {visits["phone"][0].get(path, 0):8}')
            for name, (sizes, encodings) in visits.items():
                total = sum(sizes.values())
                coded = [entry for entry in encodings if entry[1] != entry[2]]
                print(f'  {name}: {total} bytes ({total / 1000:.1f} KB) in {len(sizes)} files, {len(coded)} of the '
                      f'{len(encodings)} the page asked for sent compressed; target 100 KB')
            print(f'\n2. Navigation to the first usable window, {args.rounds} rounds alternating, ms (median, quartiles)')
            for name, profile in PROFILES.items():
                times = load_times(site, args.rounds, profile)
                ratios = [p / s for p, s in zip(times['page'], times['static'])]
                print(f'  {name}:')
                for which in ('page', 'page paint', 'static'):
                    values = times[which]
                    print(f'    {which:11} {statistics.median(values):7.1f}  ({quantile(values, 0.25):.1f} to {quantile(values, 0.75):.1f})')
                target = 3 if profile else 1.3
                print(f'    ratio page / static, median of rounds: {statistics.median(ratios):.2f} '
                      f'({quantile(ratios, 0.25):.2f} to {quantile(ratios, 0.75):.2f}); target {target}')

            timings = click_times(site, args.careers)
            print(f'\n3. Click to updated page, {args.careers} careers, {len(timings)} actions, ms')
            print(f'  median {statistics.median(timings):.3f}, p99 {quantile(timings, 0.99):.3f}, '
                  f'max {max(timings):.3f}; targets 1 and 4')
        finally:
            for name in ('static-window.html', 'static-style.css'):
                path = os.path.join(folder, 'site', name)
                if os.path.exists(path):
                    os.remove(path)


if __name__ == '__main__':
    main()
