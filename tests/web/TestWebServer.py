#!/usr/bin/env python3
"""web/serve.py as scripts/web.sh runs it, asked by raw requests: it serves only regular files
whose real path is inside its folder (links that lead out, folders, pipes and malformed paths
are refused, with no traceback), gives a folder's index.html and never a listing, tells a
rewritten file from the copy a browser holds, and sends the page's own Content-Security-Policy
as a header; and sends a file's compressed copy to a browser that takes it, only while the copy
holds the file's bytes."""
import gzip
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

import webtest

POLICY = "default-src 'none'; script-src 'self'"
PAGE = f'<!DOCTYPE html>\n<html><head>\n<meta http-equiv="Content-Security-Policy" content="{POLICY}">\n</head></html>\n'

# Request path (as sent, byte for byte) → status, and the body for a 200.
CASES = [
    (b'/', 200, PAGE.encode()),
    (b'/index.html', 200, PAGE.encode()),
    (b'/a.txt', 200, b'a\n'),
    (b'/a.txt?v=2', 200, b'a\n'),
    (b'/%61.txt', 200, b'a\n'),
    (b'/%C3%A9.txt', 200, b'e\n'),
    (b'/sub/', 200, b'sub page\n'),
    (b'/sub/../a.txt', 200, b'a\n'),
    # Links that stay inside are followed.
    (b'/link-in.txt', 200, b'a\n'),
    (b'/folder-link-in/', 200, b'sub page\n'),
    # Links that lead out, to a file or through a folder, and paths that climb out.
    (b'/link-out.txt', 404, None),
    (b'/folder-link-out/secret.txt', 404, None),
    (b'/folder-link-out/', 404, None),
    (b'/index-out/', 404, None),
    (b'/../secret/secret.txt', 404, None),
    (b'/%2e%2e/secret/secret.txt', 404, None),
    (b'/..%2fsecret/secret.txt', 404, None),
    (b'/../site-beside/a.txt', 404, None),
    # No folder is listed; a file is no folder; what is not a regular file is not served.
    (b'/fonts/', 404, None),
    (b'/fonts', 404, None),
    (b'/a.txt/', 404, None),
    (b'/pipe', 404, None),
    (b'/broken-link', 404, None),
    (b'/loop', 404, None),
    (b'/missing.txt', 404, None),
    # Malformed: NUL, bad escapes, names that are not UTF-8, no path at all.
    (b'/a.txt%00', 400, None),
    (b'/a\0.txt', 400, None),
    (b'/%zz', 400, None),
    (b'/a%2', 400, None),
    (b'/a%', 400, None),
    (b'/%ff.txt', 400, None),
    (b'/\xff.txt', 400, None),
    (b'a.txt', 400, None),
    (b'http://127.0.0.1/a.txt', 400, None),
]


def write(path, text):
    with open(path, 'w', encoding='utf-8') as file:
        file.write(text)


def make_fixture(top):
    site = os.path.join(top, 'site')
    for folder in ('site/sub', 'site/fonts', 'site/index-out', 'secret', 'site-beside'):
        os.makedirs(os.path.join(top, folder))
    write(os.path.join(site, 'index.html'), PAGE)
    write(os.path.join(site, 'a.txt'), 'a\n')
    write(os.path.join(site, 'é.txt'), 'e\n')
    write(os.path.join(site, 'sub', 'index.html'), 'sub page\n')
    write(os.path.join(site, 'fonts', 'face.ttf'), 'face\n')
    write(os.path.join(top, 'secret', 'secret.txt'), 'secret\n')
    write(os.path.join(top, 'secret', 'index.html'), 'secret page\n')
    write(os.path.join(top, 'site-beside', 'a.txt'), 'beside\n')
    os.symlink('a.txt', os.path.join(site, 'link-in.txt'))
    os.symlink('sub', os.path.join(site, 'folder-link-in'))
    os.symlink('../secret/secret.txt', os.path.join(site, 'link-out.txt'))
    os.symlink(os.path.join(top, 'secret'), os.path.join(site, 'folder-link-out'))
    os.symlink('../../secret/index.html', os.path.join(site, 'index-out', 'index.html'))
    os.symlink('nowhere', os.path.join(site, 'broken-link'))
    os.symlink('loop', os.path.join(site, 'loop'))
    os.mkfifo(os.path.join(site, 'pipe'))
    return site


class Response:
    def __init__(self, data):
        head, _, self.body = data.partition(b'\r\n\r\n')
        lines = head.decode('latin-1').split('\r\n')
        self.status = int(lines[0].split()[1])
        self.headers = {}
        for line in lines[1:]:
            name, _, value = line.partition(':')
            self.headers[name.strip().lower()] = value.strip()


class TestWebServer(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix='zenovaris-serve-')
        self.site = make_fixture(self.top)

    def tearDown(self):
        shutil.rmtree(self.top, ignore_errors=True)

    def serve(self, folder):
        """Starts serve.py on a free port as a program; returns its port."""
        self.server = subprocess.Popen([sys.executable, os.path.join(webtest.TOP, 'web', 'serve.py'), folder],
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.addCleanup(self.stop)
        address = self.server.stdout.readline().decode()
        match = re.fullmatch(r'http://127\.0\.0\.1:(\d+)/\n', address)
        self.assertIsNotNone(match, address)
        return int(match.group(1))

    def stop(self):
        self.server.terminate()
        self.server.communicate(timeout=10)

    def log(self):
        """What the server wrote on standard error, once it is stopped."""
        self.server.terminate()
        return self.server.communicate(timeout=10)[1].decode(errors='replace')

    @staticmethod
    def ask(port, target, headers=b''):
        with socket.create_connection(('127.0.0.1', port), timeout=10) as connection:
            connection.sendall(b'GET ' + target + b' HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n' + headers + b'\r\n')
            data = b''
            while chunk := connection.recv(65536):
                data += chunk
        return Response(data)

    def test_only_regular_files_inside_the_folder_and_bad_requests_refused(self):
        port = self.serve(self.site)
        for target, status, body in CASES:
            with self.subTest(target=target):
                response = self.ask(port, target)
                self.assertEqual(response.status, status)
                if body is not None:
                    self.assertEqual(response.body, body)
                self.assertNotIn(b'secret', response.body)
                self.assertNotIn(b'face.ttf', response.body)
        # A folder asked for without its "/" is sent there, so that the page's relative addresses work.
        moved = self.ask(port, b'/sub?x=1')
        self.assertEqual((moved.status, moved.headers.get('location')), (301, '/sub/?x=1'))
        log = self.log()
        self.assertNotIn('Traceback', log)
        self.assertEqual(log.count('" 400 '), sum(1 for case in CASES if case[1] == 400), log)

    def test_the_policy_header_is_the_pages_own(self):
        port = self.serve(self.site)
        for target in (b'/', b'/a.txt', b'/missing.txt', b'/%zz'):
            with self.subTest(target=target):
                response = self.ask(port, target)
                self.assertEqual(response.headers.get('content-security-policy'), POLICY)
                self.assertEqual(response.headers.get('cache-control'), 'no-cache')
        # The page's policy changes: the header follows it, with no restart.
        changed = "default-src 'self'"
        write(os.path.join(self.site, 'index.html'), PAGE.replace(POLICY, changed))
        self.assertEqual(self.ask(port, b'/a.txt').headers.get('content-security-policy'), changed)

    def test_the_built_page_and_its_header_carry_one_policy(self):
        build = webtest.site_folder()
        if build is None:
            self.skipTest('the browser edition is not built')
        port = self.serve(os.path.join(build, 'site'))
        response = self.ask(port, b'/')
        meta = re.search(rb'<meta http-equiv="Content-Security-Policy" content="([^"]+)">', response.body)
        self.assertEqual(response.headers.get('content-security-policy'), meta.group(1).decode())
        self.assertIn("default-src 'none'", meta.group(1).decode())

    def test_a_compressed_copy_only_where_it_is_taken_and_current(self):
        import brotli
        text = b'the window ' * 200
        write(os.path.join(self.site, 'page.js'), text.decode())
        with open(os.path.join(self.site, 'page.js.br'), 'wb') as file:
            file.write(brotli.compress(text))
        with open(os.path.join(self.site, 'page.js.gz'), 'wb') as file:
            file.write(gzip.compress(text))
        # A copy of another file, as an earlier build leaves it; a copy that is a link out.
        with open(os.path.join(self.site, 'a.txt.gz'), 'wb') as file:
            file.write(gzip.compress(b'an earlier a\n'))
        with open(os.path.join(self.top, 'secret', 'b.txt.gz'), 'wb') as file:
            file.write(gzip.compress(b'b\n'))
        write(os.path.join(self.site, 'b.txt'), 'b\n')
        os.symlink(os.path.join(self.top, 'secret', 'b.txt.gz'), os.path.join(self.site, 'b.txt.gz'))
        port = self.serve(self.site)
        # (path, Accept-Encoding, the encoding sent)
        rows = [
            (b'/page.js', b'gzip, deflate, br', 'br'),
            (b'/page.js', b'gzip, deflate', 'gzip'),
            (b'/page.js', b'br;q=0, gzip;q=0.5', 'gzip'),
            (b'/page.js', b'identity', None),
            (b'/page.js', None, None),
            (b'/page.js', b'BR', 'br'),
            (b'/a.txt', b'gzip', None),
            (b'/b.txt', b'gzip', None),
        ]
        tags = {}
        for path, accepted, sent in rows:
            with self.subTest(path=path, accepted=accepted):
                response = self.ask(port, path, b'Accept-Encoding: ' + accepted + b'\r\n' if accepted else b'')
                self.assertEqual(response.status, 200)
                self.assertEqual(response.headers.get('content-encoding'), sent)
                self.assertEqual(response.headers.get('vary'), 'Accept-Encoding')
                body = {'br': brotli.decompress, 'gzip': gzip.decompress, None: bytes}[sent](response.body)
                self.assertEqual(body, {b'/page.js': text, b'/a.txt': b'a\n', b'/b.txt': b'b\n'}[path])
                self.assertEqual(int(response.headers['content-length']), len(response.body))
                tags.setdefault(path, {})[sent] = response.headers['etag']
        # Each encoding has its own tag, and a browser's copy of one is still good for it.
        self.assertEqual(len(set(tags[b'/page.js'].values())), 3)
        again = self.ask(port, b'/page.js', b'Accept-Encoding: br\r\nIf-None-Match: ' + tags[b'/page.js']['br'].encode() + b'\r\n')
        self.assertEqual(again.status, 304)
        # The file rewritten, its copies not: the file itself is sent.
        write(os.path.join(self.site, 'page.js'), 'rebuilt')
        rebuilt = self.ask(port, b'/page.js', b'Accept-Encoding: gzip, br\r\n')
        self.assertEqual((rebuilt.headers.get('content-encoding'), rebuilt.body), (None, b'rebuilt'))
        self.assertNotIn('Traceback', self.log())

    def test_a_closed_server_answers_no_kept_connection(self):
        import threading
        server = webtest.serve.make_server(self.site)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        with socket.create_connection(('127.0.0.1', server.server_address[1]), timeout=10) as connection:
            request = b'GET /a.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n'
            connection.sendall(request)
            first = b''
            while not first.endswith(b'\r\n\r\na\n'):
                chunk = connection.recv(65536)
                self.assertTrue(chunk, first)
                first += chunk
            self.assertTrue(first.startswith(b'HTTP/1.1 200'), first)
            # The connection stays open for the next request, until the server is closed.
            server.shutdown()
            server.server_close()
            try:
                connection.sendall(request)
                after = connection.recv(65536)
            except OSError:
                after = b''
            self.assertEqual(after, b'')

    def test_a_file_rewritten_within_the_second_is_sent_again(self):
        port = self.serve(self.site)
        first = self.ask(port, b'/a.txt')
        tag = first.headers['etag'].encode()
        self.assertEqual(self.ask(port, b'/a.txt', b'If-None-Match: ' + tag + b'\r\n').status, 304)
        write(os.path.join(self.site, 'a.txt'), 'b\n')
        again = self.ask(port, b'/a.txt', b'If-None-Match: ' + tag + b'\r\n'
                         + b'If-Modified-Since: ' + first.headers['last-modified'].encode() + b'\r\n')
        self.assertEqual((again.status, again.body), (200, b'b\n'))


if __name__ == '__main__':
    unittest.main()
