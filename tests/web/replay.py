"""Plays a native session's actions in the page with real clicks and key presses, handing the
page the same draws the native model took."""
import json
import time

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys


def queue_draws(driver, draws):
    if draws:
        driver.execute_script('window.zenovarisTest.form.QueueDraws(arguments[0]);', draws)


def element_of(driver, name, item=None):
    """The control, or the list's row that shows the item."""
    if item is None:
        return driver.find_element(By.ID, name)
    for option in driver.find_elements(By.CSS_SELECTOR, f'#{name} > [role="option"]'):
        if option.get_attribute('textContent') == item:
            return option
    raise AssertionError(f'{name} shows no item {item!r}')


def click_control(driver, name, item=None):
    element_of(driver, name, item).click()


_last_tap = {}


def tap(driver, element):
    """A finger's tap on the element's middle, once it is scrolled into sight as a user would.
    Taps on one spot in quick succession count as a double tap: a tap that is meant as a click of
    its own waits until the one before it is past that."""
    x, y = driver.execute_script("""
        const e = arguments[0];
        e.scrollIntoView({ block: 'nearest', inline: 'nearest' });
        const r = e.getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2];""", element)
    last = _last_tap.get(id(driver))
    if last and abs(last[0] - x) < 40 and abs(last[1] - y) < 40:
        time.sleep(max(0.0, last[2] + 0.7 - time.monotonic()))
    driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchStart', 'touchPoints': [{'x': x, 'y': y}]})
    driver.execute_cdp_cmd('Input.dispatchTouchEvent', {'type': 'touchEnd', 'touchPoints': []})
    _last_tap[id(driver)] = (x, y, time.monotonic())


def tap_control(driver, name, item=None):
    tap(driver, element_of(driver, name, item))


def type_into(driver, name, old, new):
    """Types into a box as a user does: the name box anew, a multi-line box at its end."""
    element = driver.find_element(By.ID, name)
    if name == 'Text3':
        element.clear()
        element.send_keys(new)
        return
    assert new.startswith(old), 'only typing at the end of a box is played'
    driver.execute_script('const e = arguments[0]; e.focus(); e.setSelectionRange(e.value.length, e.value.length);', element)
    element.send_keys(new[len(old):].replace('\r\n', Keys.ENTER))


def play(driver, action, before, press=click_control):
    """Carries out one native action in the page; `before` is the native state before it. A
    click is made by `press` (click_control, or tap_control)."""
    what = action['Do']
    if what == 'click':
        press(driver, action['Control'], action.get('Item'))
    elif what == 'type':
        old = next(c for c in before['Controls'] if c['Name'] == action['Control'])['Text']
        type_into(driver, action['Control'], old, action['Text'])
    elif what == 'return':
        driver.find_element(By.ID, 'Text3').send_keys(Keys.ENTER)
    else:
        raise AssertionError(f'unknown action {action}')


KIND_FIELDS = {
    'Label': ('Caption', 'Enabled', 'Visible'),
    'Button': ('Caption', 'Enabled', 'Visible'),
    'List': ('Items', 'Enabled', 'Visible'),
    'LineBox': ('Text', 'Enabled', 'Visible'),
    'MultiLineBox': ('Text', 'Enabled', 'Visible'),
}


def differences(page, native, kinds):
    """Where the page's controls and focus differ from the native state, as readable lines."""
    shown = {c['Name']: c for c in page['Controls']}
    lines = []
    for control in native['Controls']:
        name = control['Name']
        for field in KIND_FIELDS[kinds[name]]:
            if shown[name].get(field) != control[field]:
                lines.append(f'{name}.{field}: page {shown[name].get(field)!r}, model {control[field]!r}')
    if page['Focus'] != native['Focus']:
        lines.append(f"focus: page {page['Focus']!r}, model {native['Focus']!r}")
    return lines


def kinds_of(driver):
    return json.loads(driver.execute_script(
        'return JSON.stringify(Object.fromEntries([...window.zenovarisTest.screen.byName].map(([n, e]) => [n, e.dataset.kind])));'))
