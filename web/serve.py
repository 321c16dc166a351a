#!/usr/bin/env python3
"""Serves a folder of static files on the loopback address only.

    serve.py FOLDER [PORT]     PORT 0 (the default) takes a free one

Prints the address on one line once it listens. Used by scripts/web.sh and by the browser tests.

Only regular files whose real path lies inside FOLDER are served; a path that leads anywhere
else, through a link or otherwise, is not found, and no folder is listed (a folder gives its
index.html). A malformed path is answered 400. Every answer carries the Content-Security-Policy
of FOLDER/index.html, read from its meta tag, so the header and the page always agree.

A file with a compressed copy beside it (FILE.br, FILE.gz) is sent as that copy to a browser that
takes its encoding, when the copy is a regular file inside FOLDER too and holds the same bytes
(a copy left from an earlier build is not). Connections are kept open between requests
(HTTP/1.1) until the server is closed, which closes them too.
"""
import functools
import gzip
import html.parser
import http
import http.server
import os
import re
import socket
import stat
import sys
import threading
import urllib.parse

# Types a static host must send for the page: a module script, WebAssembly compiled as it streams in.
TYPES = {
    '.js': 'text/javascript',
    '.mjs': 'text/javascript',
    '.wasm': 'application/wasm',
    '.webmanifest': 'application/manifest+json',
    '.svg': 'image/svg+xml',
    '.ttf': 'font/ttf',
    '.css': 'text/css',
    '.html': 'text/html; charset=utf-8',
    '.txt': 'text/plain; charset=utf-8',
}

BAD_ESCAPE = re.compile(rb'%(?![0-9A-Fa-f]{2})')


def _decoders():
    """The encodings of the compressed copies, best first, each with its file suffix and its
    decoder."""
    decoders = []
    try:
        import brotli
        decoders.append(('br', '.br', brotli.decompress))
    except ImportError:
        pass  # no brotli here: the gzip copies only
    decoders.append(('gzip', '.gz', gzip.decompress))
    return decoders


ENCODINGS = _decoders()


class BadRequest(Exception):
    pass


def path_names(target):
    """The decoded names of a request target's path, and whether it names a folder (ends in
    "/"). Raises BadRequest for anything but a path of UTF-8 names without NUL."""
    raw = target.encode('latin-1')  # http.server decoded the request line as Latin-1
    raw = raw.split(b'?', 1)[0].split(b'#', 1)[0]
    if not raw.startswith(b'/') or b'\0' in raw or BAD_ESCAPE.search(raw):
        raise BadRequest()
    names = []
    for part in raw.split(b'/'):
        try:
            name = urllib.parse.unquote_to_bytes(part).decode('utf-8')
        except UnicodeDecodeError:
            raise BadRequest() from None
        if '\0' in name:
            raise BadRequest()
        if name not in ('', '.'):
            names.append(name)
    return names, raw.endswith(b'/')


def inside(path, folder):
    return os.path.commonpath([path, folder]) == folder


def find(folder, names, folder_path):
    """What a request's names lead to in `folder`: the real path of the file to serve, or of the
    index.html of a folder asked for without its closing "/" (then `redirect` is true), or None
    when they lead outside it or name a file as a folder."""
    folder = os.path.realpath(folder)
    if any('/' in name for name in names):  # an escaped "/" names no file
        return None, False
    path = os.path.realpath(os.path.join(folder, *names))
    if not inside(path, folder):
        return None, False
    if os.path.isdir(path):
        index = os.path.realpath(os.path.join(path, 'index.html'))
        return (index, not folder_path and bool(names)) if inside(index, folder) else (None, False)
    return (None, False) if folder_path else (path, False)


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}
    # Connections kept open between requests. Over HTTP/1.0, Chromium asks for each file whole
    # again where it would ask whether its copy is still current (the service worker's install
    # after a first visit would fetch the whole site twice).
    protocol_version = 'HTTP/1.1'
    # Headers and body go out as separate writes: on a kept connection, the first would otherwise
    # wait for the browser's delayed acknowledgement.
    disable_nagle_algorithm = True

    def locate(self, names):
        """The folder a request's names are looked up in, and the names within it."""
        return self.directory, names

    def send_head(self):
        try:
            names, folder_path = path_names(self.path)
        except BadRequest:
            self.send_error(http.HTTPStatus.BAD_REQUEST, 'Bad request')
            return None
        folder, names = self.locate(names)
        path, redirect = find(folder, names, folder_path)
        file = open_regular(path, folder) if path else None
        if file is None:
            self.send_error(http.HTTPStatus.NOT_FOUND, 'File not found')
            return None
        if redirect:
            # The page's relative addresses need the folder's closing "/".
            file.close()
            where, mark, query = self.path.partition('?')
            self.send_response(http.HTTPStatus.MOVED_PERMANENTLY)
            self.send_header('Location', where + '/' + mark + query)
            self.send_header('Content-Length', '0')
            self.end_headers()
            return None
        return self.send_file(file, path, folder)

    def send_file(self, file, path, folder):
        encoding, copy = self.compressed_copy(file, path, folder)
        if copy is not None:
            file.close()
            file = copy
        status = os.fstat(file.fileno())
        tag = f'"{status.st_ino:x}-{status.st_size:x}-{status.st_mtime_ns:x}"'
        if self.not_modified(tag):
            file.close()
            self.send_response(http.HTTPStatus.NOT_MODIFIED)
            self.send_header('ETag', tag)
            self.send_header('Vary', 'Accept-Encoding')
            self.end_headers()
            return None
        self.send_response(http.HTTPStatus.OK)
        self.send_header('Content-Type', self.guess_type(path))
        if encoding:
            self.send_header('Content-Encoding', encoding)
        self.send_header('Vary', 'Accept-Encoding')
        self.send_header('Content-Length', str(status.st_size))
        self.send_header('ETag', tag)
        self.send_header('Last-Modified', self.date_time_string(int(status.st_mtime)))
        self.end_headers()
        return file

    def compressed_copy(self, file, path, folder):
        """The encoding and the open copy to send in place of `file`, or (None, None)."""
        accepted = accepted_encodings(self.headers.get('Accept-Encoding', ''))
        folder = os.path.realpath(folder)
        for encoding, suffix, decode in ENCODINGS:
            if encoding not in accepted:
                continue
            copy = open_regular(path + suffix, folder) if inside(os.path.realpath(path + suffix), folder) else None
            if copy is None:
                continue
            if same_contents(file, copy, decode):
                return encoding, copy
            copy.close()
        return None, None

    def not_modified(self, tag):
        # Only the tag tells: Last-Modified counts whole seconds, and a rebuild can come within one.
        match = self.headers.get('If-None-Match')
        return match is not None and any(t.strip().removeprefix('W/') in (tag, '*') for t in match.split(','))

    def end_headers(self):
        # Always asks again, so a rebuilt page is seen at once; offline, the service worker answers.
        self.send_header('Cache-Control', 'no-cache')
        policy = page_policy(self.directory)
        if policy:
            self.send_header('Content-Security-Policy', policy)
        super().end_headers()

    def log_message(self, format, *args):
        if self.server.verbose:
            super().log_message(format, *args)


def open_regular(path, folder):
    """The file at `path` opened for reading if it is a regular file still inside `folder` once
    open (a link swapped in meanwhile is caught here), else None."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC)
    except OSError:
        return None
    try:
        opened = os.readlink(f'/proc/self/fd/{fd}')
    except OSError:
        opened = path  # no /proc: the check before the open stands
    if not stat.S_ISREG(os.fstat(fd).st_mode) or not inside(opened, os.path.realpath(folder)):
        os.close(fd)
        return None
    return os.fdopen(fd, 'rb')


def accepted_encodings(header):
    """The content codings an Accept-Encoding header takes (those with a weight above 0)."""
    accepted = set()
    for item in header.split(','):
        name, _, parameters = item.partition(';')
        name = name.strip().lower()
        weight = 1.0
        for parameter in parameters.split(';'):
            key, _, value = parameter.partition('=')
            if key.strip().lower() == 'q':
                try:
                    weight = float(value)
                except ValueError:
                    weight = 0.0
        if name and weight > 0:
            accepted.add(name)
    return accepted


_same = {}


def same_contents(file, copy, decode):
    """Whether the compressed copy decodes to the file's bytes; worked out again only when one of
    the two changes."""
    key = tuple((s.st_dev, s.st_ino, s.st_size, s.st_mtime_ns) for s in (os.fstat(file.fileno()), os.fstat(copy.fileno())))
    if key not in _same:
        try:
            same = decode(os.pread(copy.fileno(), key[1][2], 0)) == os.pread(file.fileno(), key[0][2], 0)
        except Exception:  # a copy that does not decode is no copy of the file
            same = False
        if len(_same) > 1000:
            _same.clear()
        _same[key] = same
    return _same[key]


class PolicyReader(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.policy = None

    def handle_starttag(self, tag, attrs):
        values = dict(attrs)
        if (tag == 'meta' and (values.get('http-equiv') or '').lower() == 'content-security-policy'
                and self.policy is None):
            self.policy = values.get('content')


_policies = {}


def page_policy(folder):
    """The Content-Security-Policy in the folder's index.html ('' without one), read again only
    when the file changes."""
    path, _ = find(folder, ['index.html'], False)
    file = open_regular(path, folder) if path else None
    if file is None:
        return ''
    with file:
        status = os.fstat(file.fileno())
        key = (status.st_dev, status.st_ino, status.st_size, status.st_mtime_ns)
        if _policies.get(folder, (None,))[0] != key:
            reader = PolicyReader()
            reader.feed(file.read().decode('utf-8', 'replace'))
            # A header is one line: the policy's own line breaks are only spaces between words.
            policy = ' '.join((reader.policy or '').split())
            _policies[folder] = key, policy if policy.isascii() else ''
    return _policies[folder][1]


class Server(http.server.ThreadingHTTPServer):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.connections = set()
        self.connections_lock = threading.Lock()

    def process_request(self, request, client_address):
        with self.connections_lock:
            self.connections.add(request)
        super().process_request(request, client_address)

    def shutdown_request(self, request):
        with self.connections_lock:
            self.connections.discard(request)
        super().shutdown_request(request)

    def server_close(self):
        # A stopped server answers nothing more, on the connections kept open either.
        super().server_close()
        with self.connections_lock:
            connections = list(self.connections)
        for connection in connections:
            try:
                connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass  # closed meanwhile

    def handle_error(self, request, client_address):
        # A browser that closes a connection early is no fault of the server's.
        if isinstance(sys.exc_info()[1], ConnectionError):
            return
        super().handle_error(request, client_address)


def make_server(folder, port=0, verbose=False, handler=Handler):
    server = Server(('127.0.0.1', port), functools.partial(handler, directory=folder))
    server.verbose = verbose
    return server


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    server = make_server(sys.argv[1], int(sys.argv[2]) if len(sys.argv) == 3 else 0, verbose=True)
    print(f'http://127.0.0.1:{server.server_address[1]}/', flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == '__main__':
    sys.exit(main())
