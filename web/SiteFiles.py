#!/usr/bin/python3
"""Build steps of the site that Debian's Python libraries do:

    SiteFiles.py faces TTF OUT_FOLDER NAME    the face as two WOFF2 files: NAME-latin.woff2 with
                                              only the window's own characters, NAME.woff2 whole
    SiteFiles.py compress FOLDER LIST         FILE.br and FILE.gz beside each file of LIST
                                              (names relative to FOLDER, one a line)

The faces lose their hinting instructions: the browser does not use them on most screens, and
they are two thirds of each file.
"""
import gzip
import os
import sys

# What the window writes itself: captions, prompts and the sheet are printable ASCII. Anything
# else (a name in another script, say) takes the whole face, loaded only when such text appears.
LATIN = 'U+0020-007E'


def faces(ttf, folder, name):
    from fontTools import subset
    os.makedirs(folder, exist_ok=True)
    for unicodes, out in ((LATIN, f'{name}-latin.woff2'), ('*', f'{name}.woff2')):
        # All the names are kept, the licence's among them; the font editor's time stamp is not.
        subset.main([ttf, f'--unicodes={unicodes}', '--flavor=woff2', '--no-hinting', '--name-IDs=*',
                     '--drop-tables+=FFTM', '--notdef-outline', f'--output-file={os.path.join(folder, out)}'])


def write_if_changed(path, data):
    try:
        with open(path, 'rb') as file:
            if file.read() == data:
                return
    except FileNotFoundError:
        pass
    with open(path + '.new', 'wb') as file:
        file.write(data)
    os.replace(path + '.new', path)


def compress(folder, listing):
    import brotli
    with open(listing, encoding='utf-8') as file:
        names = [line.strip() for line in file if line.strip()]
    for name in names:
        path = os.path.join(folder, name)
        with open(path, 'rb') as file:
            data = file.read()
        # No name or time in the gzip header: the same file gives the same bytes.
        write_if_changed(path + '.gz', gzip.compress(data, 9, mtime=0))
        write_if_changed(path + '.br', brotli.compress(data, quality=11))


def main(argv):
    if len(argv) == 5 and argv[1] == 'faces':
        faces(argv[2], argv[3], argv[4])
    elif len(argv) == 4 and argv[1] == 'compress':
        compress(argv[2], argv[3])
    else:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
