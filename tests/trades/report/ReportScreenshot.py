#!/usr/bin/env python3
"""Screenshot of a report page as the browser check takes them: headless Chromium, file://, after
the page's script ran, and checked not blank.

usage: ReportScreenshot.py PAGE.html OUT.png [--width 1200] [--height 2400]"""

import argparse
import os
import sys
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from chromium_page import Browser, png_pixels_vary  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("page")
    parser.add_argument("out")
    parser.add_argument("--width", type=int, default=1200)
    parser.add_argument("--height", type=int, default=2400, help="most of the page to keep")
    parser.add_argument("--chromium")
    args = parser.parse_args()
    with Browser(args.chromium, width=args.width, height=args.height) as browser:
        browser.open("file://" + urllib.parse.quote(os.path.abspath(args.page)))
        problems = browser.console_problems()
        if problems:
            raise SystemExit("the page complained: %s" % problems)
        png = browser.screenshot(args.out, full_page=False)
    if not png_pixels_vary(png):
        raise SystemExit("the screenshot is blank")
    print("wrote " + args.out)


if __name__ == "__main__":
    main()
