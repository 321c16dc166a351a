#!/usr/bin/env python3
"""Benchmarks of the browser edition in headless Chromium (never run as a test; the figures are in
the README). Build it first (scripts/web.sh --build), then:

    /usr/bin/python3 bench/web-bench.py [--rounds 40] [--careers 500]

1. Transfer size: every byte the page asks for on a first visit, fonts apart.
2. Load: navigation to the first usable window, against a static page with the same 36 controls
   and no script, the two loaded alternately, with the HTTP cache and the service worker bypassed.
3. Click to update: performance.now around each action's handler and drawing, over whole careers
   played by a random valid choice at every step.
"""
import argparse
import gzip
import json
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'tests', 'web'))
import webtest  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402


def quantile(values, q):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(q * len(ordered)))]


def transfer_size(driver, site, folder):
    driver.get('about:blank')
    driver.execute_cdp_cmd('Network.enable', {})
    driver.execute_cdp_cmd('Network.setCacheDisabled', {'cacheDisabled': True})
    driver.execute_cdp_cmd('Network.setBypassServiceWorker', {'bypass': True})
    webtest.network(driver)
    driver.get(site.url)
    WebDriverWait(driver, 30).until(lambda d: d.execute_script('return performance.getEntriesByName("zenovaris-usable").length > 0'))
    sizes = {}
    urls = {}
    for entry in driver.get_log('performance'):
        message = json.loads(entry['message'])['message']
        if message['method'] == 'Network.responseReceived':
            urls[message['params']['requestId']] = message['params']['response']['url']
        elif message['method'] == 'Network.loadingFinished':
            sizes[message['params']['requestId']] = message['params']['encodedDataLength']
    rows = []
    for request, size in sizes.items():
        url = urls.get(request, '?')
        if url.startswith(site.url):
            name = url[len(site.url):] or 'index.html'
            path = os.path.join(folder, 'site', name if name != '' else 'index.html')
            zipped = len(gzip.compress(open(path, 'rb').read(), 9)) if os.path.isfile(path) else 0
            rows.append((name, size, zipped))
    # The service worker's script is fetched by the browser itself, outside the page's log.
    if not any(name == 'sw.js' for name, _, _ in rows):
        data = open(os.path.join(folder, 'site', 'sw.js'), 'rb').read()
        rows.append(('sw.js', len(data), len(gzip.compress(data, 9))))
    return sorted(rows)


def static_copy(driver, site, folder):
    """The page's window as drawn at start, saved as a page with no script."""
    webtest.open_test_page(driver, site)
    markup = driver.execute_script('return document.getElementById("Form1").outerHTML;')
    page = f'''<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Static window</title>
<link rel="stylesheet" href="style.css"></head>
<body>{markup}</body></html>'''
    with open(os.path.join(folder, 'site', 'static-window.html'), 'w', encoding='utf-8') as file:
        file.write(page)


def load_times(driver, site, rounds):
    driver.execute_cdp_cmd('Network.enable', {})
    driver.execute_cdp_cmd('Network.setCacheDisabled', {'cacheDisabled': True})
    driver.execute_cdp_cmd('Network.setBypassServiceWorker', {'bypass': True})
    times = {'page': [], 'static': []}
    for round in range(rounds):
        order = ['page', 'static'] if round % 2 == 0 else ['static', 'page']
        for which in order:
            driver.get('about:blank')
            driver.get(site.url + ('static-window.html' if which == 'static' else ''))
            WebDriverWait(driver, 30).until(lambda d: d.execute_script(
                'return document.fonts.status === "loaded" && performance.getEntriesByName("first-contentful-paint").length > 0'
                ' && (document.title === "Static window" || performance.getEntriesByName("zenovaris-usable").length > 0)'))
            times[which].append(driver.execute_script('''
                const paint = performance.getEntriesByName('first-contentful-paint')[0].startTime;
                const usable = performance.getEntriesByName('zenovaris-usable')[0];
                return Math.max(paint, usable ? usable.startTime : 0);'''))
    return times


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


def click_times(driver, site, careers):
    driver.get(site.url + 'test.html?dice=engine')
    WebDriverWait(driver, 30).until(lambda d: d.execute_script('return !!window.zenovarisTest'))
    driver.set_script_timeout(600)
    return driver.execute_async_script(PLAYER, careers)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--rounds', type=int, default=40)
    parser.add_argument('--careers', type=int, default=500)
    args = parser.parse_args()
    folder = webtest.site_folder()
    if folder is None:
        sys.exit('Build the browser edition first: scripts/web.sh --build')
    with webtest.Site(folder) as site:
        driver = webtest.chromium(height=700)
        try:
            print(f'Chromium {driver.capabilities.get("browserVersion")}, site {folder}/site')
            rows = transfer_size(driver, site, folder)
            print('\n1. Transfer size on a first visit (bytes as sent, and gzip -9 for a host that compresses)')
            total = zipped_total = 0
            for name, size, zipped in rows:
                face = name.startswith('fonts/')
                print(f'  {name:34} {size:8} {zipped:8}{"   (face)" if face else ""}')
                if not face:
                    total += size
                    zipped_total += zipped
            print(f'  without the faces: {total} bytes ({total / 1024:.1f} KiB), gzip {zipped_total} ({zipped_total / 1024:.1f} KiB); target 250 KB')

            static_copy(driver, site, folder)
            times = load_times(driver, site, args.rounds)
            ratios = [p / s for p, s in zip(times['page'], times['static'])]
            print(f'\n2. Navigation to the first usable window, {args.rounds} rounds alternating, ms (median, quartiles)')
            for which in ('page', 'static'):
                values = times[which]
                print(f'  {which:8} {statistics.median(values):7.1f}  ({quantile(values, 0.25):.1f} to {quantile(values, 0.75):.1f})')
            print(f'  ratio page / static, median of rounds: {statistics.median(ratios):.2f} '
                  f'({quantile(ratios, 0.25):.2f} to {quantile(ratios, 0.75):.2f}); target 1.5')

            timings = click_times(driver, site, args.careers)
            print(f'\n3. Click to updated page, {args.careers} careers, {len(timings)} actions, ms')
            print(f'  median {statistics.median(timings):.3f}, p99 {quantile(timings, 0.99):.3f}, '
                  f'max {max(timings):.3f}; targets 1 and 4')
        finally:
            webtest.quit_browser(driver)
            static = os.path.join(folder, 'site', 'static-window.html')
            if os.path.exists(static):
                os.remove(static)


if __name__ == '__main__':
    main()
