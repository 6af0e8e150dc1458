"""Each kind of box of a real pelmark run, read over AT-SPI as a screen
reader reads it: an alert named with its caption, whose static text is
exactly the box's text, with its icon named and the focus on its default
button. The boxes come from real inputs (a damaged table, a folder that is
not there, a journal that cannot be read) and are answered through the
buttons' own actions.

    boxes.py PELMARK AT_SPI_BUS_LAUNCHER    (on a session bus of its own)
"""

import os
import shutil
import struct
import sys
import tempfile
import traceback
from dataclasses import dataclass

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reader  # noqa: E402

MAIN_WINDOW = "Восстановление баз данных"


def damaged_table():
    """The worked example: 10 records of 50 bytes after a 97-byte header
    that says 12, and the end marker."""
    header = bytearray(97)
    header[0:4] = bytes([0x03, 125, 6, 30])
    struct.pack_into("<IHH", header, 4, 12, 97, 50)
    for k, (name, length) in enumerate([(b"NAME", 25), (b"CITY", 24)]):
        field = 32 + 32 * k
        header[field:field + len(name)] = name
        header[field + 11] = ord("C")
        header[field + 16] = length
    header[96] = 0x0D
    return bytes(header) + (b" " + b"x" * 49) * 10 + b"\x1a"


@dataclass
class Box:
    """One box as it must be heard, and the button that answers it."""
    caption: str
    text: str
    icon: str | None  # the icon's name; None, no icon
    default: str
    press: str
    details: str | None = None  # the start of the details, opened before the answer


@dataclass
class Close:
    """The main window's close box."""


@dataclass
class PressInMainWindow:
    button: str


def closing():
    return [Close(), Box("Сообщение", "Вы действительно желаете выйти из программы?", "Вопрос", "Да", "Да")]


def question(table):
    return "\n".join([table, " ", "Количество записей в заголовке: 12", "Количество записей фактически: 10", " ",
                      "Восстановить базу данных?"])


def tables_folder(root):
    """A folder a long Cyrillic way down, the kind of path a box must wrap,
    with one damaged table."""
    folder = os.path.join(root, "Бухгалтерия предприятия", "архив документов за 2026 год",
                          "филиал номер двенадцать", "отдел снабжения и сбыта")
    os.makedirs(folder)
    with open(os.path.join(folder, "ORDERS.DBF"), "wb") as table:
        table.write(damaged_table())
    return folder


def answered_no(root, report):
    folder = tables_folder(root)
    return [folder], [
        Box("База данных испорчена", question(folder + "/ORDERS.DBF"), "Предупреждение", "Да", "Нет"),
        Box("Pelmark", f"Проверка баз в пути: {folder} завершёна!", None, "OK", "OK",
            details="Осталось повреждённым:\n" + folder + "/ORDERS.DBF"),
        *closing(),
    ]


def answered_yes(root, report):
    folder = tables_folder(root)
    return [folder], [
        Box("База данных испорчена", question(folder + "/ORDERS.DBF"), "Предупреждение", "Да", "Да"),
        Box("Сообщение", "База данных исправлена!", "Предупреждение", "OK", "OK"),
        Box("Pelmark", f"Проверка баз в пути: {folder} завершёна!", None, "OK", "OK"),
        *closing(),
    ]


def folder_not_there(root, report):
    return [os.path.join(root, "нет такой папки")], [
        Box("Сообщение", "\n".join(["Параметр коммандной строки задан не верно!",
                                    "Ошибка в пути или путь не существует.", " ", "Использование:",
                                    "pelmark <Путь к базам>", " ", "Пример:", "pelmark /home/user/bases/"]),
            "Ошибка", "OK", "OK"),
        *closing(),
    ]


def journal_unreadable(root, report):
    """REPORT.TXT a folder: the general error box, then the empty journal."""
    os.makedirs(os.path.join(report, "REPORT.TXT"))
    return [], [
        PressInMainWindow("Журнал"),
        Box("Pelmark", f"Cannot open file {report}/REPORT.TXT.", "Ошибка", "OK", "OK"),
        Box("Сообщение", "Журнал пуст! Нечего показывать.", "Ошибка", "OK", "OK"),
        *closing(),
    ]


CASES = [
    ("a damaged table, answered No: the question, the end window with its details", answered_no),
    ("a damaged table, answered Yes: the repaired box, the plain window", answered_yes),
    ("a folder on the command line that is not there: an error box", folder_not_there),
    ("a journal that cannot be read: the general error box", journal_unreadable),
]


def reading(window):
    """What a screen reader has of a box: the window, then what is inside."""
    window.clear_cache()  # states as they are now, not as the client last heard
    inside = list(reader.descendants(window))
    return {
        "role": window.getRoleName(),
        "name": window.name,
        "description": window.description,
        "static texts": [a.name for a in inside if a.getRoleName() in reader.STATIC_TEXT_ROLES],
        "images": [a.name for a in inside if a.getRoleName() == "image"],
        "text fields": [a.name for a in inside if a.getRoleName() == "text" and reader.showing(a)],
        "focus": [a.name for a in inside if a.getRoleName() == "push button" and reader.focused(a)],
    }


def hear(program, box):
    """The box, read once its default button has the focus, or as it is
    when the deadline passed."""
    window = program.window(box.caption, box.text)
    latest = {}

    def focused():
        latest.clear()
        latest.update(reading(window))
        return latest if latest["focus"] == [box.default] else None

    try:
        reader.poll(f"the focus on «{box.default}» in «{box.caption}»", focused, deadline=5)
    except AssertionError:
        pass  # compare() tells where the focus was
    return window, latest


def expected(box, details_open):
    return {
        "role": "alert",
        "name": box.caption,
        "description": box.text,
        "static texts": [box.text],
        "images": [box.icon] if box.icon else [],
        # The details are a text to move through; the box's text is not.
        "text fields": ["Подробности"] if details_open else [],
        "focus": [box.default],
    }


def compare(what, heard, wanted):
    return [f"{what}: {key} is {heard.get(key)!r}, wanted {wanted[key]!r}" for key in wanted
            if heard.get(key) != wanted[key]]


def details_text(window):
    """The details' text once they show; None before."""
    window.clear_cache()
    for accessible in reader.descendants(window):
        if accessible.getRoleName() == "text" and accessible.name == "Подробности" and reader.showing(accessible):
            text = accessible.queryText()
            return text.getText(0, text.characterCount)
    return None


def answer(program, box):
    """Reads the box (its details opened first, where it has some), answers
    it, and says what a screen reader would have got wrong."""
    failures = []
    window, heard = hear(program, box)
    failures += compare(f"«{box.caption}»", heard, expected(box, False))
    if box.details is not None:
        reader.press(program.button(window, "Показать подробности..."))
        reader.poll("the details", lambda: details_text(window))
        window, heard = hear(program, box)
        failures += compare(f"«{box.caption}» with its details open", heard, expected(box, True))
        shown = details_text(window) or ""
        if not shown.startswith(box.details):
            failures.append(f"«{box.caption}»: the details read {shown!r}, wanted them to start {box.details!r}")
    reader.press(program.button(window, box.press))
    program.window_gone(box.caption, box.text)
    return failures


def run_case(pelmark, setup):
    root = tempfile.mkdtemp(prefix="pelmark-screen-reader-")
    program = None
    try:
        report = os.path.join(root, "report")
        runtime = os.path.join(root, "runtime")
        os.makedirs(report)
        os.makedirs(runtime, mode=0o700)
        args, steps = setup(os.path.join(root, "tables"), report)
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", PELMARK_REPORT_DIR=report + "/",
                   XDG_RUNTIME_DIR=runtime)
        env.pop("QT_QPA_PLATFORM", None)
        program = reader.Program(pelmark, args, env)
        failures = []
        for step in steps:
            if isinstance(step, Close):
                program.window(MAIN_WINDOW)
                program.close_window(MAIN_WINDOW)
            elif isinstance(step, PressInMainWindow):
                reader.press(program.button(program.window(MAIN_WINDOW), step.button))
            else:
                failures += answer(program, step)
        status = program.wait()
        if status != 0:
            failures.append(f"the program ended with status {status}")
        return failures
    finally:
        if program is not None:
            program.kill()
        shutil.rmtree(root, ignore_errors=True)


def main(pelmark, launcher):
    try:
        display = reader.Display()
    except reader.Skip as why:
        print(f"[  SKIPPED ] {why}")
        return 0
    os.environ["DISPLAY"] = display.name
    try:
        bus = reader.AccessibilityBus(launcher, display.name)
    except reader.Skip as why:
        display.close()
        print(f"[  SKIPPED ] {why}")
        return 0
    failed = 0
    try:
        for what, setup in CASES:
            print(f"[ RUN      ] {what}", flush=True)
            try:
                failures = run_case(pelmark, setup)
            except AssertionError as error:
                failures = [str(error)]
            except Exception:  # noqa: BLE001 - a broken case is told, the others still run
                failures = [traceback.format_exc()]
            for failure in failures:
                print(f"    {failure}")
            print(f"[ {'  FAILED' if failures else '      OK'} ] {what}", flush=True)
            failed += bool(failures)
    finally:
        bus.close()
        display.close()
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
