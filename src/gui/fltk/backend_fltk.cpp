// The Linux backend: FLTK 1.3 on X11.
//
// FLTK would end the process on a missing display, a fatal error or a lost X
// connection. The display is therefore opened here first (its absence becomes
// an error text), FLTK's error handlers only take note, and Xlib's I/O error
// exit is replaced so a lost server marks the window gone instead of exiting.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/XKBlib.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <unordered_map>

#include "gui/backend.hpp"
#include "platform/os.hpp"

namespace {

constexpr const char* NO_DISPLAY_WINDOW = "Could not open a window: no display was found";
constexpr const char* NO_DISPLAY_DIALOG = "Could not open a dialog: no display was found";
constexpr Fl_Font TEXT_FONT = FL_HELVETICA;
constexpr Fl_Fontsize TEXT_SIZE = 14;

const unsigned char ICON_RGBA[] = {
#include "gui/fltk/icon_data.inc"
};
constexpr int ICON_SIZE = 32;

enum class handle_kind { window, canvas, label, input, button };

struct native_entry {
    Fl_Widget* widget;
    handle_kind kind;
    std::string caption;  // a label's or button's text as the script gave it
};

// ---- process-wide backend state ----------------------------------------------------

bool g_display_open = false;
bool g_display_lost = false;
bool g_quit_posted = false;
Fl_Double_Window* g_main = nullptr;
Fl_Widget* g_canvas_widget = nullptr;
// Handles are tokens that are never reused, so a handle kept by a script after
// its window closed can never name a newer widget.
std::unordered_map<uintptr_t, native_entry> g_handles;
uintptr_t g_next_token = 1;
std::set<unsigned> g_keys_down;  // filters the automatic repeats of a held key

qz_native register_handle(Fl_Widget* widget, handle_kind kind) {
    uintptr_t token = g_next_token++;
    g_handles[token] = {widget, kind, std::string()};
    return reinterpret_cast<qz_native>(token);
}

native_entry* find_handle(qz_native handle) {
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(handle));
    return it == g_handles.end() ? nullptr : &it->second;
}

// FLTK reads "@" in a label as the start of a symbol and "&" in a button's
// label as a shortcut mark; doubling them shows the text as written.
void show_caption(native_entry& entry, const std::string& text) {
    entry.caption = text;
    std::string shown;
    for (char c : text) {
        shown += c;
        if (c == '@' || (c == '&' && entry.kind == handle_kind::button)) shown += c;
    }
    entry.widget->copy_label(shown.c_str());
    entry.widget->redraw();
}

// ---- keeping FLTK and Xlib from ending the process -------------------------------------

void quiet_fltk_message(const char*, ...) {}

// FLTK's fatal handler must not exit; the only fatal paths left once the display
// is open come from a broken connection.
void fltk_fatal(const char*, ...) { g_display_lost = true; }

int x_io_error(Display*) {
    g_display_lost = true;
    return 0;
}

// Returning from here keeps Xlib from calling exit(); the display is unusable afterwards.
void x_io_error_exit(Display*, void*) { g_display_lost = true; }

void install_error_handlers() {
    Fl::warning = quiet_fltk_message;
    Fl::error = quiet_fltk_message;
    Fl::fatal = fltk_fatal;
}

bool ensure_display() {
    if (g_display_lost) return false;
    if (g_display_open) return true;
    install_error_handlers();
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    fl_open_display(display);
    // FLTK's own I/O handler ends the process; these replace it.
    XSetIOErrorHandler(x_io_error);
    XSetIOErrorExitHandler(display, x_io_error_exit, nullptr);
    // A held key then repeats as presses only, without releases in between.
    XkbSetDetectableAutoRepeat(display, True, nullptr);
    // The file chooser is FLTK's own: the same on every desktop.
    Fl::option(Fl::OPTION_FNFC_USES_GTK, false);
    g_display_open = true;
    return true;
}

Fl_Color to_fl(qz_color c) { return fl_rgb_color(qz_color_r(c), qz_color_g(c), qz_color_b(c)); }

// ---- key codes -------------------------------------------------------------------------

struct key_pair {
    int fltk;
    unsigned vk;
};

const key_pair KEY_CODES[] = {
    {FL_BackSpace, 8},  {FL_Tab, 9},        {FL_Enter, 13},     {FL_KP_Enter, 13},  {FL_Shift_L, 16},
    {FL_Shift_R, 16},   {FL_Control_L, 17}, {FL_Control_R, 17}, {FL_Alt_L, 18},     {FL_Alt_R, 18},
    {FL_Pause, 19},     {FL_Caps_Lock, 20}, {FL_Escape, 27},    {' ', 32},          {FL_Page_Up, 33},
    {FL_Page_Down, 34}, {FL_End, 35},       {FL_Home, 36},      {FL_Left, 37},      {FL_Up, 38},
    {FL_Right, 39},     {FL_Down, 40},      {FL_Print, 44},     {FL_Insert, 45},    {FL_Delete, 46},
    {FL_Meta_L, 91},    {FL_Meta_R, 92},    {FL_Menu, 93},      {FL_KP + '*', 106}, {FL_KP + '+', 107},
    {FL_KP + '-', 109}, {FL_KP + '.', 110}, {FL_KP + '/', 111}, {FL_Num_Lock, 144}, {FL_Scroll_Lock, 145},
    {';', 186},         {'=', 187},         {',', 188},         {'-', 189},         {'.', 190},
    {'/', 191},         {'`', 192},         {'[', 219},         {'\\', 220},        {']', 221},
    {'\'', 222},
};

// The Windows virtual-key code of an FLTK key; 0 for keys Windows does not know.
unsigned virtual_key(int key) {
    if (key >= 'a' && key <= 'z') return static_cast<unsigned>(key - 'a' + 'A');
    if (key >= '0' && key <= '9') return static_cast<unsigned>(key);
    if (key >= FL_KP + '0' && key <= FL_KP + '9') return static_cast<unsigned>(96 + key - (FL_KP + '0'));
    if (key > FL_F && key <= FL_F + 24) return static_cast<unsigned>(111 + key - FL_F);
    for (const key_pair& pair : KEY_CODES)
        if (pair.fltk == key) return pair.vk;
    return 0;
}

// ---- the canvas ------------------------------------------------------------------------

class Canvas : public Fl_Widget {
public:
    Canvas(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}

    void draw() override {
        fl_push_clip(x(), y(), w(), h());
        fl_rectf(x(), y(), w(), h(), to_fl(qz_gui_canvas_background()));
        for (const qz_shape& shape : qz_gui_shapes()) draw_shape(shape);
        fl_line_style(0);
        fl_pop_clip();
    }

    int handle(int event) override {
        if (event == FL_PUSH && Fl::event_button() == FL_LEFT_MOUSE) {
            // Signed 16-bit, as the Windows click message carries them.
            qz_gui_canvas_click(static_cast<int16_t>(Fl::event_x() - x()), static_cast<int16_t>(Fl::event_y() - y()));
            return 1;
        }
        return Fl_Widget::handle(event);
    }

private:
    void draw_shape(const qz_shape& s) {
        int left = x() + std::min(s.x1, s.x2), top = y() + std::min(s.y1, s.y2);
        int width = std::abs(s.x2 - s.x1), height = std::abs(s.y2 - s.y1);
        int pen = s.pen_width > 0 ? s.pen_width : 1;
        switch (s.kind) {
            case QZ_SHAPE_RECT:
                if (s.has_fill) fl_rectf(left, top, width, height, to_fl(s.fill));
                fl_color(to_fl(s.outline));
                fl_line_style(FL_SOLID, pen);
                fl_rect(left, top, width, height);
                break;
            case QZ_SHAPE_ELLIPSE:
                if (s.has_fill) {
                    fl_color(to_fl(s.fill));
                    fl_pie(left, top, width, height, 0, 360);
                }
                fl_color(to_fl(s.outline));
                fl_line_style(FL_SOLID, pen);
                fl_arc(left, top, width, height, 0, 360);
                break;
            case QZ_SHAPE_LINE:
                fl_color(to_fl(s.outline));
                fl_line_style(FL_SOLID | FL_CAP_ROUND, pen);
                fl_line(x() + s.x1, y() + s.y1, x() + s.x2, y() + s.y2);
                break;
            case QZ_SHAPE_TEXT:
                fl_color(to_fl(s.outline));
                fl_font(TEXT_FONT, TEXT_SIZE);
                fl_draw(s.text.c_str(), x() + s.x1, y() + s.y1 + fl_height() - fl_descent());
                break;
        }
    }
};

// ---- the main window ---------------------------------------------------------------------

void destroy_main_window();

bool focus_is_text_input() {
    const native_entry* entry = nullptr;
    for (const auto& [token, e] : g_handles)
        if (e.widget == Fl::focus()) entry = &e;
    return entry && entry->kind == handle_kind::input;
}

class MainWindow : public Fl_Double_Window {
public:
    MainWindow(int w, int h, const char* title) : Fl_Double_Window(w, h) { copy_label(title); }

    int handle(int event) override {
        switch (event) {
            case FL_FOCUS:
                if (!focus_is_text_input()) Fl::focus(this);
                return 1;
            case FL_KEYDOWN:
            case FL_SHORTCUT:
                if (focus_is_text_input()) break;
                key_down(virtual_key(Fl::event_key()));
                return 1;
            case FL_KEYUP:
                if (focus_is_text_input()) break;
                key_up(virtual_key(Fl::event_key()));
                return 1;
            default: break;
        }
        return Fl_Double_Window::handle(event);
    }

    void resize(int x, int y, int w, int h) override {
        bool resized = w != this->w() || h != this->h();
        Fl_Double_Window::resize(x, y, w, h);
        if (resized) qz_gui_resized(w, h);
    }

private:
    static void key_down(unsigned vk) {
        if (!g_keys_down.insert(vk).second) return;
        qz_gui_key_down(vk);
    }

    static void key_up(unsigned vk) {
        g_keys_down.erase(vk);
        qz_gui_key_up(vk);
    }
};

// The close box (and Escape inside an input, which FLTK turns into a close).
void on_window_callback(Fl_Widget*, void*) {
    if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
    destroy_main_window();
}

void on_button(Fl_Widget*, void* id) { qz_gui_command(static_cast<int64_t>(reinterpret_cast<intptr_t>(id))); }

void on_timer(void* id) { qz_gui_timer(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(id))); }

// The destroy handling: the portable state forgets the window, every handle
// dies with it, and the quit request ends the loop. Returns the window to delete.
Fl_Double_Window* forget_main_window() {
    Fl_Double_Window* window = g_main;
    g_main = nullptr;
    g_canvas_widget = nullptr;
    g_keys_down.clear();
    qz_gui_window_destroyed();
    g_handles.clear();
    g_quit_posted = true;
    return window;
}

// Deletion waits until FLTK is done with the event that may be running inside the window.
void destroy_main_window() {
    if (!g_main) return;
    g_main->hide();
    Fl::delete_widget(forget_main_window());
}

// A lost display takes the window with it; nothing may touch X afterwards.
void forget_lost_window() {
    if (g_main) forget_main_window();
}

const Fl_RGB_Image& window_icon() {
    static Fl_RGB_Image icon(ICON_RGBA, ICON_SIZE, ICON_SIZE, 4);
    return icon;
}

}  // namespace

bool qz_backend_open_window(const std::string& title, int w, int h, qz_native* window, qz_native* canvas,
                            std::string* error) {
    if (!ensure_display()) {
        *error = NO_DISPLAY_WINDOW;
        return false;
    }
    w = std::max(w, 1);
    h = std::max(h, 1);
    MainWindow* main = new MainWindow(w, h, title.c_str());
    main->callback(on_window_callback);
    Canvas* area = new Canvas(0, 0, w, h);
    // An empty box far outside the window is the resize anchor: children keep
    // their places and sizes when the window is resized; the portable layer
    // moves the canvas itself.
    Fl_Box* anchor = new Fl_Box(32000, 32000, 0, 0);
    main->resizable(anchor);
    main->size_range(1, 1);
    main->end();
    main->icon(&window_icon());
    g_main = main;
    g_canvas_widget = area;
    *window = register_handle(main, handle_kind::window);
    *canvas = register_handle(area, handle_kind::canvas);
    main->show();
    Fl::focus(main);
    Fl::flush();
    return true;
}

void qz_backend_close_window() { destroy_main_window(); }

void qz_backend_discard_quit() { g_quit_posted = false; }

void qz_backend_place_canvas(int x, int y, int w, int h) {
    if (!g_canvas_widget) return;
    g_canvas_widget->resize(x, y, std::max(w, 0), std::max(h, 0));
    if (g_main) g_main->redraw();
}

// The whole window is repainted: controls lie on top of the canvas, and a canvas
// painted alone would cover them. Double buffering keeps that free of flicker.
void qz_backend_invalidate_canvas() {
    if (g_canvas_widget && g_main) g_main->redraw();
}

void qz_backend_focus_window() {
    if (g_main) Fl::focus(g_main);
}

qz_native qz_backend_create_control(qz_control_kind kind, const std::string& text, int x, int y, int w, int h,
                                    int64_t id) {
    if (!g_main) return nullptr;
    Fl_Widget* widget = nullptr;
    handle_kind hk = handle_kind::label;
    w = std::max(w, 0);
    h = std::max(h, 0);
    switch (kind) {
        case qz_control_kind::label: {
            Fl_Box* box = new Fl_Box(FL_FLAT_BOX, x, y, w, h, nullptr);
            box->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP | FL_ALIGN_WRAP);
            box->labelsize(TEXT_SIZE);
            widget = box;
            break;
        }
        case qz_control_kind::input: {
            Fl_Input* input = new Fl_Input(x, y, w, h);
            input->value(text.c_str());
            input->textsize(TEXT_SIZE);
            widget = input;
            hk = handle_kind::input;
            break;
        }
        case qz_control_kind::button: {
            Fl_Button* button = new Fl_Button(x, y, w, h);
            button->labelsize(TEXT_SIZE);
            // Clicking must leave the keyboard with the window, as key handlers expect.
            button->visible_focus(0);
            button->callback(on_button, reinterpret_cast<void*>(static_cast<intptr_t>(id)));
            widget = button;
            hk = handle_kind::button;
            break;
        }
    }
    g_main->add(widget);  // added last, so drawn above the canvas
    widget->redraw();
    qz_native handle = register_handle(widget, hk);
    if (hk != handle_kind::input) show_caption(*find_handle(handle), text);
    return handle;
}

void qz_backend_raise_control(qz_native control) {
    const native_entry* entry = find_handle(control);
    if (!entry || !g_main) return;
    g_main->remove(entry->widget);
    g_main->add(entry->widget);
    entry->widget->redraw();
}

bool qz_backend_handle_alive(qz_native handle) { return find_handle(handle) != nullptr; }

bool qz_backend_get_text(qz_native handle, std::string* text) {
    const native_entry* entry = find_handle(handle);
    if (!entry) return false;
    const char* raw = nullptr;
    switch (entry->kind) {
        case handle_kind::input: raw = static_cast<Fl_Input*>(entry->widget)->value(); break;
        case handle_kind::canvas: raw = ""; break;
        case handle_kind::window: raw = entry->widget->label(); break;
        default: raw = entry->caption.c_str(); break;
    }
    *text = raw ? raw : "";
    return true;
}

bool qz_backend_set_text(qz_native handle, const std::string& text) {
    native_entry* entry = find_handle(handle);
    if (!entry) return false;
    switch (entry->kind) {
        case handle_kind::input: static_cast<Fl_Input*>(entry->widget)->value(text.c_str()); break;
        case handle_kind::canvas:
            break;  // the canvas shows no text of its own
        // Fl_Widget::copy_label is not virtual: only the window's own one renames it on screen.
        case handle_kind::window: static_cast<Fl_Window*>(entry->widget)->copy_label(text.c_str()); break;
        default: show_caption(*entry, text); break;
    }
    return true;
}

bool qz_backend_start_timer(uint64_t id, int ms) {
    if (!g_main) return false;
    Fl::add_timeout(ms / 1000.0, on_timer, reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
    return true;
}

void qz_backend_kill_timer(uint64_t id) {
    if (g_display_open) Fl::remove_timeout(on_timer, reinterpret_cast<void*>(static_cast<uintptr_t>(id)));
}

bool qz_backend_pump() {
    if (g_display_open && !g_display_lost) Fl::check();
    if (g_display_lost) forget_lost_window();
    return g_quit_posted;
}

void qz_backend_run_loop() {
    // Ctrl-C wakes Fl::wait and ends the loop, so that gui_start stops like any statement.
    while (!g_quit_posted && g_display_open && !g_display_lost && !qz_os_interrupt_pending()) Fl::wait();
    if (g_display_lost) forget_lost_window();
    g_quit_posted = false;
}

namespace {

qz_dialog_result run_chooser(int type, const char* title) {
    qz_dialog_result result;
    if (!ensure_display()) {
        result.outcome = qz_dialog_outcome::failed;
        result.error = NO_DISPLAY_DIALOG;
        return result;
    }
    Fl_Native_File_Chooser chooser;
    chooser.type(type);
    chooser.title(title);
    if (type == Fl_Native_File_Chooser::BROWSE_SAVE_FILE) chooser.options(Fl_Native_File_Chooser::SAVEAS_CONFIRM);
    switch (chooser.show()) {
        case 0:
            for (int i = 0; i < chooser.count(); ++i)
                if (const char* path = chooser.filename(i)) result.paths.emplace_back(path);
            // A folder comes back as ".../name/"; the path of a folder has no slash at its end.
            if (type == Fl_Native_File_Chooser::BROWSE_DIRECTORY)
                for (std::string& path : result.paths)
                    while (path.size() > 1 && path.back() == '/') path.pop_back();
            result.outcome = result.paths.empty() ? qz_dialog_outcome::cancelled : qz_dialog_outcome::chosen;
            break;
        case 1: result.outcome = qz_dialog_outcome::cancelled; break;
        default:
            result.outcome = qz_dialog_outcome::failed;
            result.error = chooser.errmsg() ? chooser.errmsg() : "";
            break;
    }
    if (g_display_lost) forget_lost_window();
    return result;
}

}  // namespace

qz_dialog_result qz_backend_pick_file(bool multiple) {
    return run_chooser(multiple ? Fl_Native_File_Chooser::BROWSE_MULTI_FILE : Fl_Native_File_Chooser::BROWSE_FILE,
                       multiple ? "Open Files" : "Open File");
}

qz_dialog_result qz_backend_save_file() { return run_chooser(Fl_Native_File_Chooser::BROWSE_SAVE_FILE, "Save File"); }

qz_dialog_result qz_backend_pick_folder() {
    return run_chooser(Fl_Native_File_Chooser::BROWSE_DIRECTORY, "Select a folder");
}

// The platform layer owns the console window (Linux has none of that kind).
bool qz_backend_show_console(bool show) { return qz_os_show_console(show); }
