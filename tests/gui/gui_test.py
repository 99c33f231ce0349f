#!/usr/bin/env python3
"""GUI tests under a virtual X display.

Usage: gui_test.py QUAZELLE CASE [SCREENSHOT_FOLDER]

Each case runs one script from cases/ (or examples/gui/), drives it with keys
and clicks, and checks its output and the pixels of its window. Screenshots
of the examples are kept in SCREENSHOT_FOLDER when given. Exit status 77
means skipped (no Xvfb, xdotool or import).
"""
import os
import shutil
import sys
import time

from xsession import Display, Script, near, require_tools

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "examples", "gui")

BLACK_BG = (24, 24, 32)  # the default canvas background
BLUE, WHITE, RED = (52, 152, 219), (250, 250, 250), (255, 0, 0)
GREEN, ORANGE, MAGENTA = (46, 204, 113), (243, 156, 18), (187, 107, 217)
CYAN, YELLOW = (0, 229, 255), (241, 196, 15)
RED_TARGET = (235, 64, 52)  # the colour name red


def check_pixels(image, table):
    for x, y, colour, what in table:
        actual = image.at(x, y)
        assert near(actual, colour), f"{what} at ({x}, {y}): {actual}, wanted {colour}"


def case_shapes(d, binary, shots):
    script = Script(d, binary, os.path.join(HERE, "cases", "shapes.qz"))
    script.expect("ready")
    window = d.find_window("Shapes")
    image = d.screenshot(window)
    assert (image.width, image.height) == (400, 300), f"client size {image.width}x{image.height}"
    bg = (16, 32, 48)
    check_pixels(image, [
        (5, 5, bg, "background (a shape drawn before the window is gone)"),
        (390, 290, bg, "background"),
        (70, 50, BLUE, "rectangle fill"),
        (20, 50, WHITE, "rectangle outline"),
        (170, 50, RED, "#FF0000 rectangle"),
        (270, 50, GREEN, "oval"),
        (222, 22, bg, "outside the oval, inside its box"),
        (350, 50, ORANGE, "circle (name in capitals)"),
        (350, 22, ORANGE, "circle top, radius truncated to 30"),
        (350, 18, bg, "above the circle"),
        (200, 150, MAGENTA, "line"),
        (200, 147, MAGENTA, "line width 8"),
        (200, 140, bg, "beside the line"),
        (40, 260, CYAN, "unknown colour name falls back to the default fill"),
    ])
    ink = image.count(20, 200, 160, 222, lambda p: p[0] > 150 and p[1] > 120 and p[2] < 100)
    assert ink > 30, f"text: only {ink} yellow pixels"
    d.xdotool("windowsize", "--sync", window, 500, 400)
    time.sleep(0.3)
    image = d.screenshot(window)
    check_pixels(image, [(480, 380, bg, "canvas grown with the window")])
    d.key(window, "q")
    script.expect("0")
    script.expect("closed")
    script.finish()


# Controls as placed by the script: (x, y, w, h) of the real widgets.
WIDGET_BOXES = [
    (12, 12, 220, 24), (12, 42, 220, 24), (12, 72, 220, 24),  # three automatic labels
    (12, 102, 140, 30),  # automatic button
    (12, 138, 200, 26),  # automatic input
    (300, 50, 220, 24),  # explicit place
    (300, 170, 220, 24),  # explicit y not a number: automatic y, not advancing
    (12, 170, 220, 24),  # next automatic label at the same y
]


def case_widgets(d, binary, shots):
    script = Script(d, binary, os.path.join(HERE, "cases", "widgets.qz"))
    for line in ("first", "1", "42", "Widgets", "typed", "Tom & Jerry @home", "ready"):
        script.expect(line)
    window = d.find_window("Widgets Renamed")
    image = d.screenshot(window)
    for x, y, w, h in WIDGET_BOXES:
        px = x + min(w, 100) - 8
        assert not near(image.at(px, y + h // 2), BLACK_BG), f"no control at ({x}, {y})"
        assert near(image.at(px, y - 3), BLACK_BG), f"control at ({x}, {y}) reaches above"
        assert near(image.at(px, y + h + 2), BLACK_BG), f"control at ({x}, {y}) reaches below {y + h}"
    d.click(window, 80, 117)
    script.expect("pressed typed")
    d.key(window, "x")  # the click gave the keyboard back to the window
    script.expect("key x")
    d.click(window, 150, 151)
    d.type_text("+more")  # into the input, not the key handler
    d.click(window, 80, 117)
    script.expect("pressed typed+more")
    d.click(window, 0, 0)
    script.expect("click 0 0")
    d.key(window, "q")
    script.expect("key q")
    for line in ("gui_get(widget): widget no longer exists",) * 2 + (
            "gui_set(widget, value): widget no longer exists", "Widget limit reached", "fresh"):
        script.expect(line)
    script.finish()


def case_keys(d, binary, shots):
    script = Script(d, binary, os.path.join(HERE, "cases", "keys.qz"))
    script.expect("first timer 1")
    script.expect("ready")
    window = d.find_window("Keys")
    # xdotool's key name, then the name the handlers get.
    for key, name in (("a", "a"), ("shift", "Key_16"), ("Return", "Return"), ("space", "space"), ("7", "7")):
        d.key(window, key)
        script.expect("key " + name)
        script.expect("up " + name)
    d.hold_key(window, "Left", 1.2)  # long enough for the server to repeat it
    script.expect("key Left")
    script.expect("up Left")  # no second "key Left" in between
    d.key(window, "e")
    script.expect("failing")
    script.expect("up e")
    d.key(window, "z")  # events after the failing callback still run
    script.expect("key z")
    script.expect("up z")
    d.key(window, "q")
    script.expect("key q")
    script.expect("up q")
    script.expect("start returned 0")
    script.expect("last timer 130")
    script.expect("Too many active timers")
    script.expect("closing")  # gui_start waited for the timer
    script.expect("second start 0")
    rest = script.finish()
    assert "ready" not in rest and "never" not in rest, f"a timer fired twice or after its window: {rest}"
    errors = "\n".join(script.stderr)
    assert "no such function" in errors or "no_such_function" in errors.replace(" ", "_"), errors


def case_wait(d, binary, shots):
    script = Script(d, binary, os.path.join(HERE, "cases", "wait.qz"))
    script.expect("waiting")
    window = d.find_window("Waiting")
    time.sleep(0.3)
    check_pixels(d.screenshot(window), [(100, 100, GREEN, "painted while waiting")])
    d.key(window, "k")
    script.expect("key k")
    script.expect("waited")
    script.finish()


def case_lost_display(d, binary, shots):
    script = Script(d, binary, os.path.join(HERE, "cases", "lost_display.qz"))
    script.expect("waiting")
    d.find_window("Lost")
    d.server.kill()
    script.expect("waited")
    script.expect("Could not open a window: no display was found")
    script.expect("Could not open a dialog: no display was found")
    script.finish()


def case_shell_reset(d, binary, shots):
    """A timer left behind by a shell session that :reset ended must not run in
    the freed interpreter."""
    session = "\n".join([
        'gui_window("Shell", 100, 100)',
        'after(50, make() => print("fired"))',
        "wait 300 ms",
        'after(50, make() => print("fired after reset"))',
        ":reset",
        "wait 300 ms",
        'say "alive"',
        "",
    ])
    result = d.run(binary, timeout=60, check=False, input=session.encode())
    out = result.stdout.decode()
    assert result.returncode == 0, f"status {result.returncode}: {result.stderr.decode()}"
    assert "fired\n" in out and "alive" in out, out


def case_dialogs(d, binary, shots):
    # The chooser's name field starts in the working folder, so a file name completes the path.
    folder = os.path.join(HERE, "cases")
    picked = os.path.join(folder, "dialogs.qz")
    script = Script(d, binary, "dialogs.qz", cwd=folder)
    for title, answer, line in (
            ("Open File", "dialogs.qz", "picked " + picked),
            ("Open Files", "dialogs.qz", f'picked many ["{picked}"]'),
            ("Select a folder", None, "folder " + folder),  # the working folder, as offered
            ("Save File", "Escape", "saved None")):
        dialog = d.find_window(title)
        time.sleep(0.5)
        d.focus(dialog)
        if answer == "Escape":
            d.key(dialog, "Escape")
        else:
            if answer:
                d.type_text(answer)
            d.key(dialog, "Return")
        script.expect(line)
    script.finish()


def run_example(d, binary, name, title):
    script = Script(d, binary, os.path.join(EXAMPLES, name + ".qz"))
    window = d.find_window(title)
    time.sleep(0.5)  # the first paint
    return script, window


def keep_screenshot(d, window, shots, name):
    if not shots:
        return d.screenshot(window)
    os.makedirs(shots, exist_ok=True)
    return d.screenshot(window, os.path.join(shots, name + ".png"))


def case_example_drawing(d, binary, shots):
    script, window = run_example(d, binary, "drawing", "My Drawing")
    image = keep_screenshot(d, window, shots, "drawing")
    check_pixels(image, [
        (10, 200, (135, 206, 235), "sky"), (400, 70, YELLOW, "sun"), (60, 300, GREEN, "grass"),
        (160, 250, ORANGE, "house"), (220, 250, (139, 69, 19), "door"), (175, 136, (235, 64, 52), "roof"),
    ])
    if shutil.which("xprop"):  # the window carries our 32-pixel icon
        icon = d.run("xprop", "-id", window, "_NET_WM_ICON").stdout.decode()
        assert "Icon (32 x 32)" in icon, icon[:200]
    script.kill()


def centre_of(image, colour):
    """The middle of the pixels of this colour below the controls; None when there are none."""
    points = [(x, y) for y in range(40, image.height, 3) for x in range(0, image.width, 3)
              if image.at(x, y) == colour]
    if not points:
        return None
    return sum(p[0] for p in points) / len(points), sum(p[1] for p in points) / len(points)


def chase_target(d, window, script, seconds=15):
    """Steers the square onto the target, as a player would, until the game scores."""
    end = time.time() + seconds
    while time.time() < end and not any(line.startswith("Caught it!") for line in script.stdout):
        image = d.screenshot(window)
        target, square = centre_of(image, RED_TARGET), centre_of(image, BLUE)
        if not target or not square:
            continue
        dx, dy = target[0] - square[0], target[1] - square[1]
        key = ("Right" if dx > 0 else "Left") if abs(dx) > abs(dy) else ("Down" if dy > 0 else "Up")
        steps = max(1, min(4, int(max(abs(dx), abs(dy)) // 15)))
        d.xdotool("key", "--delay", "10", *[key] * steps)
    script.expect("Caught it! Score: 1")


def case_example_game(d, binary, shots):
    script, window = run_example(d, binary, "game", "Catch the Target")
    image = d.screenshot(window)
    # The red target is drawn last and may jump over any point of the square.
    assert image.at(55, 175) in (BLUE, RED_TARGET), "the square is not at its start"
    assert not near(image.at(400, 24), BLACK_BG), "no score label"
    assert not near(image.at(60, 27), BLACK_BG), "no restart button"
    d.key(window, "Right", "Right", "Right", "Down")
    time.sleep(0.3)
    image = keep_screenshot(d, window, shots, "game")
    assert image.at(100, 190) in (BLUE, RED_TARGET), "the square did not move right and down"
    assert not near(image.at(45, 165), BLUE), "the square is still at its start"
    chase_target(d, window, script)
    d.click(window, 60, 27)
    script.expect("New game", skip_prefix="Caught it!")  # keys still on their way may score again
    time.sleep(0.3)
    assert d.screenshot(window).at(45, 165) in (BLUE, RED_TARGET), "the square is not back at its start"
    script.kill()


def case_example_form(d, binary, shots):
    script, window = run_example(d, binary, "form", "Greeting Form")
    d.focus(window)
    d.click(window, 100, 55)
    d.type_text("Ada")
    d.click(window, 80, 89)
    script.expect("Hello, Ada!")
    time.sleep(0.3)
    image = keep_screenshot(d, window, shots, "form")
    ink = image.count(12, 110, 232, 134, lambda p: p[0] < 80 and p[1] < 80 and p[2] < 80)
    assert ink > 20, "the greeting label shows no text"
    script.kill()


CASES = {name[5:]: fn for name, fn in globals().items() if name.startswith("case_")}


def main():
    binary, case = os.path.abspath(sys.argv[1]), sys.argv[2]
    shots = sys.argv[3] if len(sys.argv) > 3 else None
    require_tools()
    with Display() as d:
        CASES[case](d, binary, shots)
    print(f"{case}: ok")


if __name__ == "__main__":
    main()
