#!/usr/bin/env python3
"""kavri-printer-app in a real browser: headless Chromium driven by Selenium.

  web_test.py BASE_URL PRINTER

Sets the ribbon to a resin ribbon on the printing-defaults page, sets a track
format on the card-settings page, prints the test card, and waits for the
last-card page to show the card's picture. Exit status 0 on success, 1 on a
failure, 77 when Chromium, its driver or Selenium is missing.
"""
import os
import shutil
import sys
import tempfile
import time

SKIP = 77


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    base, printer = sys.argv[1].rstrip("/"), sys.argv[2]
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.options import Options
        from selenium.webdriver.chrome.service import Service
        from selenium.webdriver.common.by import By
        from selenium.webdriver.support import expected_conditions
        from selenium.webdriver.support.ui import Select, WebDriverWait
    except ImportError:
        print("SKIP: python3-selenium is not installed")
        return SKIP
    browser = next((p for p in ("/usr/bin/chromium", "/usr/bin/chromium-browser") if os.access(p, os.X_OK)), None)
    driver_path = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    if not browser or not os.access(driver_path, os.X_OK):
        print("SKIP: chromium or chromium-driver is not installed")
        return SKIP

    profile = tempfile.mkdtemp(prefix="kavri-chromium-")
    options = Options()
    options.binary_location = browser
    for arg in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage", "--window-size=1280,4000",
                "--user-data-dir=" + profile):
        options.add_argument(arg)
    # The sandbox cannot start as root; elsewhere it stays on.
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = None

    def press(value):
        # A click only starts the form's submission: wait until the answer has replaced
        # the page, or the next look (or get) sees the old page or cuts the POST short.
        page = driver.find_element(By.TAG_NAME, "html")
        button = driver.find_element(By.CSS_SELECTOR, f"input[type=submit][value='{value}']")
        driver.execute_script("arguments[0].scrollIntoView({block: 'center'})", button)
        button.click()
        wait = WebDriverWait(driver, 60)
        wait.until(expected_conditions.staleness_of(page))
        wait.until(lambda d: d.execute_script("return document.readyState") == "complete")

    try:
        driver = webdriver.Chrome(service=Service(driver_path), options=options)
        driver.set_page_load_timeout(60)

        # The printing defaults: a resin ribbon, saved.
        driver.get(f"{base}/{printer}/printing")
        Select(driver.find_element(By.NAME, "kavri-ribbon")).select_by_value("premium-resin")
        press("Save Changes")
        driver.get(f"{base}/{printer}/printing")
        chosen = Select(driver.find_element(By.NAME, "kavri-ribbon")).first_selected_option
        if chosen.get_attribute("value") != "premium-resin":
            print("FAIL: the ribbon default was not saved:", chosen.get_attribute("value"))
            return 1

        # The printer-wide track format, on the app's own page.
        driver.get(f"{base}/{printer}/kavri-settings")
        Select(driver.find_element(By.NAME, "mag1bitdensity")).select_by_value("75bpi")
        press("Save Changes")
        if "Changes saved." not in driver.page_source:
            print("FAIL: the card settings page did not save")
            return 1
        driver.get(f"{base}/{printer}/kavri-settings")
        if Select(driver.find_element(By.NAME, "mag1bitdensity")).first_selected_option.get_attribute("value") != "75bpi":
            print("FAIL: the track format was not kept")
            return 1

        # The test card, from the printer's page.
        driver.get(f"{base}/{printer}")
        press("Print Test Page")

        # The last-card page shows the front once the card is printed.
        deadline = time.time() + 90
        while True:
            driver.get(f"{base}/{printer}/kavri-preview")
            images = driver.find_elements(By.ID, "front")
            if images:
                loaded = driver.execute_script(
                    "return arguments[0].complete && arguments[0].naturalWidth", images[0])
                if loaded:
                    break
            if time.time() > deadline:
                print("FAIL: the preview shows no picture:", driver.page_source[:2000])
                return 1
            time.sleep(0.3)
        if "K premium" not in driver.find_element(By.ID, "commands").text:
            print("FAIL: the listing does not show the resin ribbon")
            return 1
        print("OK: width", loaded)
        return 0
    except Exception:
        # What the browser showed, for the failure message.
        if driver:
            print("URL:", driver.current_url)
            print(driver.page_source[:4000])
        raise
    finally:
        if driver:
            driver.quit()
        shutil.rmtree(profile, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
