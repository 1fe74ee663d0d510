#!/usr/bin/env python3
"""The macOS bundle's Info.plist template, checked on every system.

A plist the system cannot read, or one that names another minimum system
than the build targets, gives a bundle that does not start or starts where
it cannot run; neither shows up until someone tries on a Mac.

usage: bundle_info_test.py INFO_PLIST_IN DEPLOYMENT_TARGET
"""
import plistlib
import re
import sys
import unittest

TEMPLATE, DEPLOYMENT_TARGET = sys.argv[1], sys.argv[2]


def filled_template():
    with open(TEMPLATE, encoding="utf-8") as f:
        text = f.read()
    # What CMake puts in at configure time.
    values = {"MACOSX_BUNDLE_EXECUTABLE_NAME": "Wendle", "MACOSX_BUNDLE_BUNDLE_NAME": "Wendle",
              "MACOSX_BUNDLE_GUI_IDENTIFIER": "io.wendle.app", "MACOSX_BUNDLE_ICON_FILE": "icon.icns",
              "MACOSX_BUNDLE_BUNDLE_VERSION": "1.2.3", "MACOSX_BUNDLE_SHORT_VERSION_STRING": "1.2.3"}
    return re.sub(r"\$\{(\w+)\}", lambda m: values[m.group(1)], text)


class InfoPlist(unittest.TestCase):
    def setUp(self):
        self.info = plistlib.loads(filled_template().encode("utf-8"))

    def test_names_the_program_and_the_deployment_target(self):
        self.assertEqual(self.info["CFBundleExecutable"], "Wendle")
        self.assertEqual(self.info["CFBundlePackageType"], "APPL")
        self.assertEqual(self.info["LSMinimumSystemVersion"], DEPLOYMENT_TARGET)

    def test_explains_the_documents_access_in_korean(self):
        text = self.info["NSDocumentsFolderUsageDescription"]
        self.assertRegex(text, "[가-힣]")
        self.assertIn("Wendle", text)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
